// The environment's frame steps on the reference device: the time hold's still-image
// dispatches and their constants, the lighting constants bound to them, the volumes
// applied by the frame, and the render scale following the GPU time.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "graphics_device/frame_submission.h"
#include "host/gpu/testing.h"
#include "host/os/clock.h"
#include "host/os/testing.h"
#include "renderer/environment/environment_application.h"
#include "renderer/environment/environment_fixture.h"
#include "renderer/environment/render_clock.h"
#include "renderer/environment/still_image_passes.h"
#include "renderer/frame/scene_targets.h"
#include "renderer/lighting/deferred_lighting.h"
#include "renderer/post/ambient_occlusion.h"
#include "renderer/support/frame_fixture.h"

namespace mirra {
namespace {

namespace gpu = host::gpu;
using renderer_testing::Work;

constexpr uint32_t kCompute = 2;

class EnvironmentFrame : public renderer_testing::FrameFixture {
 protected:
  void SetUp() override {
    FrameFixture::SetUp();
    environment_testing::StartVolumes();
  }
  void ReleaseResources() override {
    FrameFixture::ReleaseResources();
    environment_testing::StopVolumes();
    ResetRenderClock();
  }
  static std::vector<gpu::CapturedCall> Dispatches(const std::vector<gpu::CapturedCall>& calls, uint32_t program) {
    std::vector<gpu::CapturedCall> out;
    for (const gpu::CapturedCall& c : Work(calls))
      if (c.kind == gpu::CallKind::kDispatch && c.state->shader_container[kCompute] == program) out.push_back(c);
    return out;
  }
};

TEST_F(EnvironmentFrame, AHeldFrameCompositesTheStillImageWithItsConstants) {
  // The computed lighting constants are copied over the frame's block: a pass-through
  // stands in for their program, so the block keeps what the frame wrote.
  gpu::testing::SetComputeKernel(kComputedLightingProgram, [](const gpu::KernelViews& v) {
    if (v.unordered[0].data != nullptr && v.constants[0].data != nullptr)
      std::memcpy(v.unordered[0].data, v.constants[0].data, std::min(v.unordered[0].size, v.constants[0].size));
  });
  host::os::testing::ScopedManualClock clock(host::os::PerfCounter());
  Create(160, 96);
  EXPECT_TRUE(Dispatches(RunFrame(), 0x67AC6B13).empty());  // no hold: no still passes
  ExecuteSetTimeHold(1);
  host::os::testing::AdvanceClockMs(375);
  const std::vector<gpu::CapturedCall> calls = RunFrame();
  // The hold's first frame already notes the still capture and clears the still depth.
  EXPECT_EQ(Renderer().still_capture, 1);
  SceneTargets& t = GetSceneTargets();
  ASSERT_NE(t.still_depth.depth_view, nullptr);
  const auto still_clears = std::count_if(calls.begin(), calls.end(), [&t](const gpu::CapturedCall& c) {
    return c.kind == gpu::CallKind::kClearDepthStencil && c.target == t.still_depth.depth_view->serial();
  });
  EXPECT_EQ(still_clears, 1);
  const std::vector<gpu::CapturedCall> down = Dispatches(calls, 0xA6FDF257);
  const std::vector<gpu::CapturedCall> comp = Dispatches(calls, 0x67AC6B13);
  ASSERT_EQ(down.size(), 1u);
  ASSERT_EQ(comp.size(), 1u);
  // Quarter target 40 x 24: groups of 16; the composite covers the 160 x 96 view.
  EXPECT_EQ(down[0].args[0], 3u);
  EXPECT_EQ(down[0].args[1], 2u);
  EXPECT_EQ(comp[0].args[0], 10u);
  EXPECT_EQ(comp[0].args[1], 6u);
  const std::vector<uint8_t>& hold = comp[0].state->constant_bytes[kCompute][1];
  ASSERT_EQ(hold.size(), 16u);
  uint32_t phase;
  float values[3];
  std::memcpy(&phase, hold.data(), 4);
  std::memcpy(values, hold.data() + 4, 12);
  EXPECT_EQ(phase, 0u);
  EXPECT_FLOAT_EQ(values[0], 0.5f);  // 0.375 s into the 0.75 s fade
  EXPECT_EQ(values[1], 1.0f);
  EXPECT_EQ(values[2], 1.0f);
  const std::vector<uint8_t>& lighting = comp[0].state->constant_bytes[kCompute][2];
  ASSERT_EQ(lighting.size(), 512u);
  float first;
  std::memcpy(&first, lighting.data(), 4);
  EXPECT_EQ(first, 6.1035156e-5f);
  // It writes the HDR target that the frame's colour (read in slot 7) is not.
  const uint64_t input = comp[0].state->shader_resources[kCompute][7];
  const bool reads_first = input == t.hdr[0].shader_view->serial();
  EXPECT_TRUE(reads_first || input == t.hdr[1].shader_view->serial());
  EXPECT_EQ(comp[0].state->unordered_access[0], (reads_first ? t.hdr[1] : t.hdr[0]).unordered_view->serial());
  // The occlusion result stands in slot 4 while the occlusion pass runs.
  EXPECT_EQ(comp[0].state->shader_resources[kCompute][4], GetAmbientOcclusion().result.shader_view->serial());

  // Held (phase 1): the lighting block is skipped and the composite reads HDR colour 1.
  host::os::testing::AdvanceClockMs(800);
  RunFrame();
  EXPECT_EQ(TimeHold().phase, 1u);
  const std::vector<gpu::CapturedCall> held = Dispatches(RunFrame(), 0x67AC6B13);
  ASSERT_EQ(held.size(), 1u);
  EXPECT_EQ(Renderer().render_scene_enabled, 0);
  EXPECT_EQ(held[0].state->unordered_access[0], t.hdr[0].unordered_view->serial());
  ReleaseStillImageTargets();
}

TEST_F(EnvironmentFrame, TheFrameAppliesTheVolumeAroundTheCamera) {
  Create(64, 64);
  const float centre[3] = {0.0f, 0.0f, 0.0f};
  PostProcessParameters p = environment_testing::Sections(kSectionFogC | kSectionLightDirection);
  p.fog_c.value = 6.0f;
  p.light_direction.direction[0] = 0.0f;
  p.light_direction.direction[1] = 0.0f;
  p.light_direction.direction[2] = -1.0f;
  environment_testing::AddBox(centre, 5.0f, 0, 0.0f, p);
  for (int i = 0; i < 3; ++i) RunFrame();  // hand-over and frames until the fade (1 s floor) ends
  host::os::testing::ScopedManualClock clock(host::os::PerfCounter());
  RunFrame();
  host::os::testing::AdvanceClockMs(1500);
  RunFrame();
  EXPECT_EQ(ActiveEnvironment().fog.c.value, 6.0f);
  EXPECT_FLOAT_EQ(Sun().direction[2], -1.0f);
}

TEST_F(EnvironmentFrame, TheFramesRenderScaleFollowsTheGpuTime) {
  host::os::testing::ScopedManualClock clock(host::os::PerfCounter());
  Create(200, 100);
  // 36 ms frames at 30 frames per second. The first frames read no time yet, or the time
  // of the frame that spans the set-up before the manual clock; within a few frames the
  // scale drops by 0.1, never before the third frame, and the view constants of the frame
  // that drops carry the new scale.
  gpu::testing::SetGpuCost(0, 0, 36000000);
  std::vector<float> scales;
  for (int frame = 1; frame <= 8 && (scales.empty() || scales.back() == 1.0f); ++frame) {
    RendererSyncFrame();
    RenderFrame();
    qor::gfx::SubmitFrame(0, 0);
    qor::gfx::FlushAndWaitForDevice();
    scales.push_back(Renderer().view.constants.data().render_scale[0]);
    EXPECT_EQ(scales.back(), Renderer().render_scale);
  }
  gpu::testing::SetGpuCost(0, 0, 0);
  ASSERT_GE(scales.size(), 3u);
  EXPECT_FLOAT_EQ(scales.back(), 0.9f);
}

}  // namespace
}  // namespace mirra
