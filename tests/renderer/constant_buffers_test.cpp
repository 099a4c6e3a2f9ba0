#include "renderer/resources/constant_buffers.h"

#include <gtest/gtest.h>

#include "graphics_device/pixel_format.h"
#include "renderer/support/renderer_fixture.h"
#include "runtime/name_hash.h"

namespace qor::gfxt {
namespace {

namespace gpu = host::gpu;

struct alignas(16) Block112 {
  float values[28];
};
static_assert(sizeof(Block112) == 112);

TEST(RendererConstantBufferNames, IdsAreTheNameHashesAndBothClusteredEntriesShareOne) {
  EXPECT_EQ(RendererConstantBufferId("ViewParameters"), util::NameHash("ViewParameters"));
  EXPECT_EQ(RendererConstantBufferSize("ViewParameters"), 592u);
  EXPECT_EQ(RendererConstantBufferSize("DeferredLightingConstants"), 512u);
  EXPECT_EQ(RendererConstantBufferId("NoSuchBlock"), 0u);
  uint32_t clustered = 0;
  for (uint32_t i = 0; i < kRendererConstantBufferCount; ++i) {
    EXPECT_EQ(kRendererConstantBuffers[i].size % 16, 0u) << kRendererConstantBuffers[i].name;
    if (kRendererConstantBuffers[i].name == "ClusteredShadingConstants") {
      ++clustered;
      EXPECT_EQ(RendererConstantBufferId(i), util::NameHash("ClusteredShadingConstants"));
    }
  }
  EXPECT_EQ(clustered, 2u);
}

TEST(RendererConstantBufferNames, AnUnusedBufferNeverMakesADeviceObject) {
  RendererConstantBuffer<Block112> unused("ClusteredShadingConstants");
  EXPECT_FALSE(unused.created());
  EXPECT_TRUE(unused.dirty());
  EXPECT_EQ(unused.buffer().resource, nullptr);
}

class ConstantBufferTest : public renderer_testing::RendererFixture {
 protected:
  void ReleaseResources() override {
    first.Release();
    second.Release();
  }
  RendererConstantBuffer<Block112> first{"ClusteredShadingConstants"};
  RendererConstantBuffer<Block112> second{"ClusteredShadingConstants"};
};

TEST_F(ConstantBufferTest, FirstUploadCreatesLaterOnesUpdateAndTwinsStayIndependent) {
  first.data().values[0] = 1.5f;
  second.data().values[0] = -2.0f;
  first.Upload(Context());
  gpu::Buffer* made = first.buffer().buffer;
  ASSERT_NE(made, nullptr);
  gpu::BufferDesc desc;
  made->GetDesc(&desc);
  EXPECT_EQ(desc.byte_width, 112u);
  EXPECT_EQ(desc.usage, gpu::kUsageDefault);
  EXPECT_EQ(first.buffer().name_id, util::NameHash("ClusteredShadingConstants"));
  EXPECT_TRUE(first.created());
  EXPECT_FALSE(first.dirty());
  EXPECT_FALSE(second.created());

  second.Upload(Context());
  first.data().values[0] = 3.0f;
  first.Upload(Context());  // updates the same device buffer
  EXPECT_EQ(first.buffer().buffer, made);
  EXPECT_NE(second.buffer().buffer, made);
  EXPECT_EQ(second.buffer().name_id, first.buffer().name_id);

  uint32_t updates = 0;
  for (const gpu::CapturedCall& c : Submit()) updates += c.kind == gpu::CallKind::kUpdateSubresource;
  EXPECT_EQ(updates, 3u);
  float a = 0, b = 0;
  std::memcpy(&a, gpu::testing::ReadSubresource(first.buffer().resource, 0).data(), 4);
  std::memcpy(&b, gpu::testing::ReadSubresource(second.buffer().resource, 0).data(), 4);
  EXPECT_EQ(a, 3.0f);
  EXPECT_EQ(b, -2.0f);
}

TEST_F(ConstantBufferTest, ReleaseAfterTheDeviceShutDownDoesNothing) {
  first.Upload(Context());
  Submit();
  gpu::Resource* made = first.buffer().resource;
  ASSERT_NE(made, nullptr);
  const uint32_t refs = made->RefCount();
  qor::gfx::ShutdownGraphicsDevice();
  first.Release();  // as the exit-time destructor does: no ring, no device call
  EXPECT_EQ(first.buffer().resource, nullptr);
  EXPECT_FALSE(first.created());
  EXPECT_EQ(made->RefCount(), refs);
  made->Release();  // the test's own clean-up of the forgotten buffer
}

TEST_F(ConstantBufferTest, AFamilyReleasedAndCreatedAgainKeepsItsConstantBuffer) {
  // A resize releases and re-creates a family's targets; its constant buffers stay.
  first.Upload(Context());
  gpu::Buffer* made = first.buffer().buffer;
  const uint32_t rgba8 = qor::gfx::DxgiToEngineFormat(gpu::Format::kR8G8B8A8Unorm);
  qor::gfx::ColorBuffer target;
  target.Create(rgba8, 8, 8, 0, 1, 1, 1);
  target.Release();
  target.Create(rgba8, 16, 16, 0, 1, 1, 1);
  first.Upload(Context());
  EXPECT_EQ(first.buffer().buffer, made);
  target.Release();
  Submit();
}

}  // namespace
}  // namespace qor::gfxt
