#include "graphics_device/render_state.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "gfx_fixture.h"
#include "graphics_device/release_ring_testing.h"
#include "graphics_device/sampler_table.h"

namespace qor::gfx {
namespace {

namespace gpu = host::gpu;

class RenderStates : public GfxTest {
 protected:
  void SetUp() override {
    GfxTest::SetUp();
    CreatePredefinedRenderStates();
  }
  void TearDown() override {
    ReleaseRenderStates();
    GfxTest::TearDown();
  }
};

size_t LiveSamplers() {
  size_t n = 0;
  for (const gpu::LiveObject& o : gpu::LiveObjects()) n += o.kind == gpu::ObjectKind::kSamplerState;
  return n;
}

bool IsAlive(uint64_t serial) {
  for (const gpu::LiveObject& o : gpu::LiveObjects())
    if (o.serial == serial) return true;
  return false;
}

TEST_F(RenderStates, PredefinedSamplersAreLazyTableSlots) {
  const size_t before = LiveSamplers();
  EXPECT_EQ(GetRenderState(1, 1, 1, 1), SamplerBilinearClamp());
  EXPECT_EQ(GetRenderState(0, 1, 1, 1), &SamplerPointClamp);
  EXPECT_EQ(GetRenderState(3, 2, 2, 1), SamplerAnisoMirror());
  EXPECT_EQ(GetRenderState(4, 0, 0, 1), SamplerAniso4Wrap());
  EXPECT_EQ(LiveSamplers(), before);
  ASSERT_NE(SamplerPointClamp.get(), nullptr);
  EXPECT_EQ(SamplerPointClamp.get()->desc().filter, 0x0u);
  EXPECT_EQ(SamplerPointClamp.get()->desc().address_u, 3u);
  EXPECT_EQ(SamplerShadowBilinear()->get()->desc().filter, 0x94u);
  EXPECT_EQ(SamplerShadowPoint()->get()->desc().comparison_func, 2u);  // less
  EXPECT_NE(SamplerShadowPoint(), GetRenderState(0, 1, 1, 1));
}

TEST_F(RenderStates, LazySlotsAreCreatedOnceAndOutOfRangeIsNull) {
  const size_t before = LiveSamplers();
  SamplerHandle* slot = GetRenderState(4, 2, 0, 1);
  ASSERT_NE(slot, nullptr);
  ASSERT_NE(slot->get(), nullptr);
  const gpu::SamplerDesc& d = slot->get()->desc();
  EXPECT_EQ(d.filter, 0x55u);
  EXPECT_EQ(d.max_anisotropy, 4u);
  EXPECT_EQ(d.address_u, 2u);  // mirror
  EXPECT_EQ(d.address_v, 1u);  // wrap
  EXPECT_EQ(d.address_w, 3u);  // clamp
  EXPECT_EQ(d.comparison_func, 1u);
  EXPECT_EQ(slot->address_u, 2);
  EXPECT_EQ(slot->address_v, 0);
  EXPECT_EQ(slot->address_w, 1);
  EXPECT_EQ(LiveSamplers(), before + 1);
  EXPECT_EQ(GetRenderState(4, 2, 0, 1), slot);
  EXPECT_EQ(LiveSamplers(), before + 1);

  EXPECT_EQ(GetRenderState(5, 0, 0, 0), nullptr);
  EXPECT_EQ(GetRenderState(0, 3, 0, 0), nullptr);
  EXPECT_EQ(GetRenderState(0, 0, 0, 3), nullptr);
}

TEST_F(RenderStates, ConcurrentFirstRequestsShareOneSampler) {
  constexpr int kThreads = 6;
  std::atomic<int> ready{0};
  std::vector<std::thread> threads;
  std::vector<SamplerHandle*> answers(kThreads * 27);
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      ready.fetch_add(1);
      while (ready.load() < kThreads) std::this_thread::yield();
      for (uint32_t i = 0; i < 27; ++i) answers[t * 27 + i] = LookupRenderState(2, i / 9, i / 3 % 3, i % 3);
    });
  }
  for (std::thread& t : threads) t.join();
  for (uint32_t i = 0; i < 27; ++i) {
    SamplerHandle* slot = answers[i];
    ASSERT_NE(slot->get(), nullptr);
    for (int t = 1; t < kThreads; ++t) EXPECT_EQ(answers[t * 27 + i], slot);
    // Equal descriptions share one device object: the slot holds the only reference.
    EXPECT_EQ(slot->get()->RefCount(), 1u) << i;
  }
}

TEST_F(RenderStates, SamplerDescriptions) {
  struct Case {
    uint32_t filter, comparison;
    int32_t bias;
    uint32_t anisotropy;
    uint32_t want_filter, want_func, want_anisotropy;
    float want_bias;
  } cases[] = {
      {2, 0, 0, 1, 0x95, 2, 1, 0.0f},     // comparison trilinear, less
      {2, 6, 0, 1, 0x15, 1, 1, 0.0f},     // plain trilinear, never
      {1, 3, 0, 1, 0x94, 7, 1, 0.0f},     // comparison bilinear, greater-equal
      {0, 4, 0, 1, 0x80, 3, 1, 0.0f},     // comparison point, equal
      {3, 9, 0, 0, 0xD5, 8, 4, 0.0f},     // comparison anisotropic, always; anisotropy 0 gives 4
      {4, 6, -50, 32, 0x55, 1, 16, -0.5f},
      {7, 6, 250, 16, 0x00, 1, 16, 2.5f},  // unknown filter: point
  };
  for (const Case& c : cases) {
    const gpu::SamplerDesc d = SamplerDescFromCodes(c.filter, 0, 1, 2, c.comparison, c.bias, c.anisotropy, 0);
    EXPECT_EQ(d.filter, c.want_filter) << c.filter << "/" << c.comparison;
    EXPECT_EQ(d.comparison_func, c.want_func) << c.filter << "/" << c.comparison;
    EXPECT_EQ(d.max_anisotropy, c.want_anisotropy);
    EXPECT_FLOAT_EQ(d.mip_lod_bias, c.want_bias);
    EXPECT_EQ(d.min_lod, 0.0f);
  }
  const gpu::SamplerDesc d = SamplerDescFromCodes(0, 3, 7, 2, 6, 0, 0, 0x80FF3300u);
  EXPECT_EQ(d.address_u, 4u);  // border
  EXPECT_EQ(d.address_v, 1u);  // unknown: wrap
  EXPECT_EQ(d.address_w, 2u);
  EXPECT_FLOAT_EQ(d.border_color[0], 0.0f);
  EXPECT_FLOAT_EQ(d.border_color[1], 0x33 / 255.0f);
  EXPECT_FLOAT_EQ(d.border_color[2], 1.0f);
  EXPECT_FLOAT_EQ(d.border_color[3], 0x80 / 255.0f);

  SamplerHandle slot;
  CreateSamplerState(&slot, 2, 1, 2, 0, 6, 0, 0, 0);
  EXPECT_EQ(slot.address_u, 1);
  EXPECT_EQ(slot.address_v, 2);
  EXPECT_EQ(slot.address_w, 0);
  ReleaseAndClear(&slot);
  EXPECT_EQ(slot.get(), nullptr);
}

TEST_F(RenderStates, BlendStates) {
  BlendStateSlot slot;
  BlendTarget targets[8];
  for (uint32_t i = 0; i < 8; ++i) targets[i] = {i, 0x1F};
  CreateBlendState(&slot, targets);
  const gpu::BlendDesc& d = slot.get()->desc();
  EXPECT_EQ(d.independent_blend, 1u);
  EXPECT_EQ(d.alpha_to_coverage, 0u);
  for (const gpu::RenderTargetBlendDesc& t : d.target) EXPECT_EQ(t.write_mask, 0xFu);
  struct Row {
    uint32_t enable, src, dst, op, src_a, dst_a, op_a;
  } rows[7] = {{0, 2, 1, 1, 2, 1, 1}, {1, 5, 6, 1, 2, 1, 1}, {1, 2, 2, 1, 2, 2, 1}, {1, 1, 3, 1, 2, 1, 1},
               {1, 5, 2, 3, 2, 1, 1}, {1, 5, 2, 1, 2, 1, 1}, {1, 2, 6, 1, 2, 2, 1}};
  for (int i = 0; i < 7; ++i) {
    const gpu::RenderTargetBlendDesc& t = d.target[i];
    EXPECT_EQ(t.blend_enable, rows[i].enable) << i;
    EXPECT_EQ(t.src_blend, rows[i].src) << i;
    EXPECT_EQ(t.dest_blend, rows[i].dst) << i;
    EXPECT_EQ(t.blend_op, rows[i].op) << i;
    EXPECT_EQ(t.src_blend_alpha, rows[i].src_a) << i;
    EXPECT_EQ(t.dest_blend_alpha, rows[i].dst_a) << i;
    EXPECT_EQ(t.blend_op_alpha, rows[i].op_a) << i;
  }
  EXPECT_EQ(d.target[7].blend_enable, 0u);  // mode 7: zeroed apart from the mask
  EXPECT_EQ(d.target[7].src_blend, 0u);
  ReleaseAndClear(&slot);

  EXPECT_EQ(BlendPremultiplied()->get()->desc().target[0].dest_blend, 6u);
  EXPECT_EQ(BlendPremultiplied()->get()->desc().target[1].blend_enable, 0u);
  EXPECT_EQ(BlendOpaque()->get()->desc().target[0].blend_enable, 0u);
}

TEST_F(RenderStates, DepthStencilStates) {
  struct Row {
    uint32_t enable, write, func;
  } rows[12] = {{0, 0, 8}, {1, 0, 2}, {1, 0, 3}, {1, 0, 5}, {1, 1, 8}, {1, 1, 2},
                {1, 1, 3}, {1, 1, 5}, {1, 0, 4}, {1, 0, 7}, {1, 1, 4}, {1, 1, 7}};
  for (uint32_t mode = 0; mode < 12; ++mode) {
    const gpu::DepthStencilDesc& d = DepthState(mode)->get()->desc();
    EXPECT_EQ(d.depth_enable, rows[mode].enable) << mode;
    EXPECT_EQ(d.depth_write_mask, rows[mode].write) << mode;
    EXPECT_EQ(d.depth_func, rows[mode].func) << mode;
    EXPECT_EQ(d.stencil_enable, 0u);
    EXPECT_EQ(d.front.func, 8u);
    EXPECT_EQ(d.back.pass_op, 1u);
  }
  EXPECT_EQ(DepthWriteLessEqual(), DepthState(10));
  EXPECT_EQ(DepthState(12), nullptr);

  // A mode out of the table is mode 0; stencil codes map onto the device's.
  DepthStencilStateSlot slot;
  CreateDepthStencilState(&slot, 40, 1, 5, 2, 3, 7, 6, 9, 4, 1, 0x0F, 0xF0);
  const gpu::DepthStencilDesc& d = slot.get()->desc();
  EXPECT_EQ(d.depth_enable, 0u);
  EXPECT_EQ(d.depth_write_mask, 0u);
  EXPECT_EQ(d.depth_func, 8u);
  EXPECT_EQ(d.stencil_enable, 1u);
  EXPECT_EQ(d.stencil_read_mask, 0x0Fu);
  EXPECT_EQ(d.stencil_write_mask, 0xF0u);
  EXPECT_EQ(d.front.func, 6u);  // not-equal
  EXPECT_EQ(d.front.fail_op, 3u);
  EXPECT_EQ(d.front.depth_fail_op, 4u);
  EXPECT_EQ(d.front.pass_op, 8u);
  EXPECT_EQ(d.back.func, 1u);       // never
  EXPECT_EQ(d.back.fail_op, 1u);    // unknown: keep
  EXPECT_EQ(d.back.depth_fail_op, 5u);
  EXPECT_EQ(d.back.pass_op, 2u);
  ReleaseAndClear(&slot);
}

TEST_F(RenderStates, RasterizerStates) {
  RasterizerStateSlot slot;
  CreateRasterizerState(&slot, 1, 0, 0, 5, 1.5f, 0.5f, 1, 0);
  const gpu::RasterizerDesc& d = slot.get()->desc();
  EXPECT_EQ(d.cull_mode, 2u);  // front
  EXPECT_EQ(d.depth_bias, 0);
  EXPECT_EQ(d.slope_scaled_depth_bias, 0.0f);
  EXPECT_EQ(d.depth_bias_clamp, 0.0f);
  EXPECT_EQ(d.multisample_enable, 1u);
  EXPECT_EQ(d.depth_clip_enable, 0u);
  ReleaseAndClear(&slot);

  struct Case {
    RasterizerStateSlot* slot;
    uint32_t fill, cull, clip;
    float slope, clamp;
  } cases[] = {
      {RasterCullBack(), 3, 3, 1, 0.0f, 0.0f},          {RasterCullNone(), 3, 1, 1, 0.0f, 0.0f},
      {RasterCullFrontBias(), 3, 2, 0, 2.0f, 0.025f},   {RasterWireCullNone(), 2, 1, 1, 2.0f, 0.025f},
      {RasterWireCullBack(), 2, 3, 1, 2.0f, 0.025f},
  };
  for (const Case& c : cases) {
    const gpu::RasterizerDesc& r = c.slot->get()->desc();
    EXPECT_EQ(r.fill_mode, c.fill);
    EXPECT_EQ(r.cull_mode, c.cull);
    EXPECT_EQ(r.depth_clip_enable, c.clip);
    EXPECT_FLOAT_EQ(r.slope_scaled_depth_bias, c.slope);
    EXPECT_FLOAT_EQ(r.depth_bias_clamp, c.clamp);
    EXPECT_EQ(r.depth_bias, 0);
    EXPECT_EQ(r.front_counter_clockwise, 1u);
    EXPECT_EQ(r.scissor_enable, 1u);
    EXPECT_EQ(r.multisample_enable, 0u);
  }
}

TEST_F(RenderStates, RebuiltSamplersLiveUntilTheirThirdFrameEnd) {
  SamplerTable table;
  table.Set(4, 8, 0);
  for (uint32_t i = 0; i < 27; ++i) {
    ASSERT_NE(table.slots[i].get(), nullptr);
    EXPECT_EQ(table.slots[i].get()->desc().max_anisotropy, 8u);
  }
  EXPECT_EQ(table.Get(2, 0, 1)->address_u, 2);
  EXPECT_EQ(table.Get(2, 0, 1)->get()->desc().address_w, 3u);
  const uint64_t old_serial = table.Get(1, 1, 1)->get()->serial();

  table.Set(2, 1, -50);  // a recorded list may still use the old samplers
  EXPECT_EQ(table.Get(1, 1, 1)->get()->desc().filter, 0x15u);
  EXPECT_FLOAT_EQ(table.Get(1, 1, 1)->get()->desc().mip_lod_bias, -0.5f);
  ReleaseRing& ring = GlobalReleaseRing();
  testing::ReleaseRingProbe probe(ring);
  for (uint64_t advance = 1; advance <= 3; ++advance) {
    EXPECT_TRUE(IsAlive(old_serial)) << advance;
    AdvanceReleaseRing(ring);
    probe.WaitForPasses(advance);
  }
  EXPECT_FALSE(IsAlive(old_serial));
  table.ReleaseAll();
}

}  // namespace
}  // namespace qor::gfx
