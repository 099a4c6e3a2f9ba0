#include "renderer/resources/sampler_state_table.h"

#include <gtest/gtest.h>

#include "renderer/support/renderer_fixture.h"

namespace qor::gfxt {
namespace {

namespace gpu = host::gpu;

class SamplerStateTableTest : public renderer_testing::RendererFixture {
 protected:
  void ReleaseResources() override { ReleaseSamplerStateTable(); }
};

TEST_F(SamplerStateTableTest, EntriesFollowTheAddressIndexAndTheAnisotropySetting) {
  gfx::SamplerTable& table = GetSamplerStateTable();
  RebuildSamplerStateTable(3);
  EXPECT_EQ(table.filter, 4u);
  EXPECT_EQ(table.max_anisotropy, 8u);
  for (uint32_t u = 0; u < 3; ++u)
    for (uint32_t v = 0; v < 3; ++v)
      for (uint32_t w = 0; w < 3; ++w) {
        const gfx::SamplerHandle& slot = table.slots[SamplerIndex(u, v, w)];
        ASSERT_NE(slot.get(), nullptr);
        EXPECT_EQ(slot.address_u, u);
        EXPECT_EQ(slot.address_v, v);
        EXPECT_EQ(slot.address_w, w);
        gpu::SamplerDesc desc;
        slot.get()->GetDesc(&desc);
        EXPECT_EQ(desc.max_anisotropy, 8u);
      }
  EXPECT_EQ(SamplerIndex(2, 1, 0), 21u);

  // Off: filter 2 and no anisotropy; the replaced samplers wait in the release ring.
  gpu::SamplerState* old = table.slots[0].get();
  old->AddRef();
  const uint32_t refs = old->RefCount();
  RebuildSamplerStateTable(0);
  EXPECT_EQ(table.filter, 2u);
  EXPECT_EQ(table.max_anisotropy, 0u);
  EXPECT_NE(table.slots[0].get(), nullptr);
  EXPECT_EQ(old->RefCount(), refs);  // not released yet: the ring holds it
  old->Release();
}

}  // namespace
}  // namespace qor::gfxt
