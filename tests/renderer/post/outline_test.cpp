#include "renderer/post/outline.h"

#include <gtest/gtest.h>

#include <cstring>

#include "host/os/clock.h"
#include "host/os/testing.h"
#include "renderer/environment/environment_application.h"
#include "renderer/environment/post_process_volume.h"
#include "renderer/environment/render_clock.h"
#include "renderer/frame/depth_derivatives.h"
#include "renderer/frame/renderer_lifecycle.h"
#include "renderer/frame/renderer_state.h"
#include "renderer/frame/scene_targets.h"
#include "renderer/post/post_fixture.h"
#include "renderer/resources/screen_quad.h"

namespace mirra {
namespace {

namespace gpu = host::gpu;
using post_testing::OfProgram;
using post_testing::Read;
using post_testing::Uploads;

TEST(CelLineParamTest, SizesStrokeWidthAndCapacityFollowTheRenderSizeAndMode) {
  struct Case {
    uint32_t w, h;
    bool mode2;
    float ratio_x, ratio_y, stroke;
  };
  const Case cases[] = {{1920, 1080, true, 1.0f, 1.0f, 1.15f},
                        {1920, 1080, false, 1.0f, 1.0f, 1.0f},
                        {2400, 1350, true, 1.25f, 1.25f, 1.0f},
                        {2400, 1350, false, 1.25f, 1.25f, 1.0f},
                        // Halfway to 1.25 times 1080p the widening is half gone.
                        {2160, 1215, true, 1.125f, 1.125f, 1.075f},
                        {960, 540, true, 0.5f, 0.5f, 1.15f}};
  qor::gfxt::CameraView camera = renderer_testing::FrameFixture::MakeCamera(false);
  camera.view.m[0][3] = 7.0f;
  camera.view.m[2][1] = -3.0f;
  for (const Case& k : cases) {
    SCOPED_TRACE(testing::Message() << k.w << "x" << k.h << " mode2 " << k.mode2);
    const CelLineParam p = BuildCelLineParam(k.w, k.h, camera, k.mode2, false, CelLineCapacity(k.w, k.h));
    EXPECT_EQ(p.render_size[0], static_cast<float>(k.w));
    EXPECT_FLOAT_EQ(p.inverse_render_size[1], 1.0f / k.h);
    EXPECT_FLOAT_EQ(p.size_ratio[0], k.ratio_x);
    EXPECT_FLOAT_EQ(p.size_ratio[1], k.ratio_y);
    EXPECT_FLOAT_EQ(p.stroke_width, k.stroke);
    EXPECT_EQ(p.capacity, static_cast<uint32_t>(uint64_t{k.w} * k.h / 16));
    EXPECT_EQ(std::memcmp(p.view, camera.view.m, sizeof p.view), 0);
    EXPECT_EQ(p.view_row3[0], 0.0f);
    EXPECT_EQ(p.view_row3[3], 1.0f);
  }
  EXPECT_EQ(CelLineCapacity(1920, 1080), 129600u);
  // A target under 16 pixels still holds one segment.
  EXPECT_EQ(CelLineCapacity(3, 5), 1u);
  EXPECT_EQ(CelLineCapacity(0, 0), 1u);
  // The half-width factors, though the renderer never sets the flag.
  const CelLineParam half = BuildCelLineParam(1920, 1080, camera, false, true, 1);
  EXPECT_FLOAT_EQ(half.size_ratio[0], 1.2f);
  EXPECT_FLOAT_EQ(half.size_ratio[1], 1.45f);
}

class CelLineTest : public post_testing::PostFixture {
 protected:
  void ReleaseResources() override {
    gpu::testing::SetComputeKernel(kCelLineExtractProgram, nullptr);
    gpu::testing::SetComputeKernel(kCelLineFixupProgram, nullptr);
    PostFixture::ReleaseResources();
  }
  // The renderer with the cel-line switch on in the stage base, as engine start-up sets it.
  void CreateWithOutline(uint32_t w, uint32_t h) {
    Create(w, h);
    SetBaseEnvironment(StartupBaseEnvironment());
  }
  // The extraction stands in by appending `*count` records through the append counter;
  // the fix-up turns the copied count into the draw's arguments within the capacity.
  void InstallKernels(const uint32_t* count) {
    gpu::testing::SetComputeKernel(kCelLineExtractProgram, [count](const gpu::KernelViews& v) {
      ASSERT_NE(v.counters[0], nullptr);
      ASSERT_GE(v.constants[0].size, sizeof(CelLineParam));
      uint32_t capacity = 0;
      std::memcpy(&capacity, v.constants[0].data + offsetof(CelLineParam, capacity), 4);
      for (uint32_t i = 0; i < *count && *v.counters[0] < capacity; ++i) {
        const uint64_t at = uint64_t{*v.counters[0]} * kCelLineSegmentBytes;
        ASSERT_LE(at + kCelLineSegmentBytes, v.unordered[0].size);
        std::memset(v.unordered[0].data + at, 0x5A, kCelLineSegmentBytes);
        ++*v.counters[0];
      }
    });
    gpu::testing::SetComputeKernel(kCelLineFixupProgram, [](const gpu::KernelViews& v) {
      ASSERT_GE(v.unordered[0].size, 20u);
      ASSERT_GE(v.constants[0].size, sizeof(CelLineParam));
      uint32_t n = 0, capacity = 0;
      std::memcpy(&n, v.unordered[0].data, 4);
      std::memcpy(&capacity, v.constants[0].data + offsetof(CelLineParam, capacity), 4);
      const uint32_t args[5] = {6, std::min(n, capacity), 0, 0, 0};
      std::memcpy(v.unordered[0].data, args, sizeof args);
    });
  }
};

TEST_F(CelLineTest, TheAppendCountBecomesTheIndirectDrawsInstanceCountEachFrame) {
  CreateWithOutline(160, 96);
  uint32_t count = 37;
  InstallKernels(&count);
  const CelLineState& s = GetCelLine();
  const SceneTargets& t = GetSceneTargets();
  // The counter restarts at 0 every frame, so the same appends give the same count; an
  // empty frame draws nothing.
  for (uint32_t n : {37u, 37u, 0u}) {
    SCOPED_TRACE(n);
    count = n;
    const std::vector<gpu::CapturedCall> calls = RunFrame();
    const auto extract = OfProgram(calls, kCelLineExtractProgram);
    const auto fixup = OfProgram(calls, kCelLineFixupProgram);
    const auto draw = OfProgram(calls, kCelLineDrawProgram);
    ASSERT_EQ(extract.size(), 1u);
    ASSERT_EQ(fixup.size(), 1u);
    ASSERT_EQ(draw.size(), 1u);
    EXPECT_EQ(extract[0].args[0], 10u);  // 160 / 16
    EXPECT_EQ(extract[0].args[1], 6u);   // 96 / 16
    const gpu::BoundState& e = *extract[0].state;
    EXPECT_EQ(e.unordered_access[0], s.segments.unordered_view->serial());
    EXPECT_EQ(e.shader_resources[2][0], t.gbuffer[0].shader_view->serial());
    EXPECT_EQ(e.shader_resources[2][2], t.gbuffer[2].shader_view->serial());
    EXPECT_EQ(e.shader_resources[2][3], GetDepthTargets().linear_depth.shader_view->serial());
    EXPECT_EQ(e.shader_resources[2][4], t.hdr[0].shader_view->serial());
    EXPECT_EQ(Read<uint32_t>(e.constant_bytes[2][0], 92), 960u);  // 160 x 96 / 16

    ASSERT_EQ(draw[0].kind, gpu::CallKind::kDrawIndexedInstancedIndirect);
    EXPECT_FALSE(draw[0].dropped);
    const uint32_t expected[5] = {6, n, 0, 0, 0};
    for (int i = 0; i < 5; ++i) EXPECT_EQ(draw[0].args[i], expected[i]) << i;
    const gpu::BoundState& d = *draw[0].state;
    EXPECT_EQ(d.render_targets[0], t.hdr[0].render_target_view->serial());
    EXPECT_EQ(d.shader_resources[0][0], s.segments.shader_view->serial());
    EXPECT_EQ(d.shader_resources[1][0], qor::gfxt::ScreenQuad().white.shader_view->serial());
    EXPECT_EQ(d.index_buffer, s.quad_indices.resource->serial());
    EXPECT_EQ(d.input_layout, 0u);
    EXPECT_EQ(d.vertex_buffers[0].buffer, 0u) << "no vertex input";
    EXPECT_EQ(d.blend, s.blend.get()->serial());
    EXPECT_EQ(d.viewport.width, 160.0f);
    EXPECT_EQ(d.viewport.height, 96.0f);
  }
}

TEST_F(CelLineTest, ConstantsAreRebuiltOnlyWhenTheScaleTheModeTheCameraOrTheBufferChanged) {
  CreateWithOutline(128, 64);
  RunFrame();
  CelLineState& s = GetCelLine();
  RendererState& r = Renderer();
  const auto record = [this, &r, &s](float scale, float previous, bool mode2) {
    r.view.scale = scale;
    r.view.previous_scale = previous;
    CelLineInputs in;
    SceneTargets& t = GetSceneTargets();
    in.scene_colour = &t.hdr[0];
    in.gbuffer_a = &t.gbuffer[0];
    in.gbuffer_c = &t.gbuffer[2];
    in.linear_depth = &GetDepthTargets().linear_depth;
    in.camera = &r.render_camera;
    in.view = &r.view;
    in.aa_mode2 = mode2;
    RenderCelLine(Context(), in);
    const std::vector<gpu::CapturedCall> calls = Submit();
    return Uploads(calls, s.params.buffer().resource);
  };
  const bool mode2 = s.last_aa_mode2 != 0;
  EXPECT_EQ(record(1.0f, 1.0f, mode2), 0u);
  EXPECT_EQ(record(0.8f, 1.0f, mode2), 1u);  // the render scale changed since the last frame
  EXPECT_EQ(record(0.8f, 0.8f, mode2), 0u);
  EXPECT_EQ(record(0.8f, 0.8f, !mode2), 1u);
  EXPECT_EQ(record(0.8f, 0.8f, !mode2), 0u);
  // The constants carry the camera's view matrix: a camera that moved rebuilds them.
  r.render_camera.view.m[0][3] += 2.0f;
  EXPECT_EQ(record(0.8f, 0.8f, !mode2), 1u);
  EXPECT_EQ(s.params.data().view[0][3], r.render_camera.view.m[0][3]);
  EXPECT_EQ(record(0.8f, 0.8f, !mode2), 0u);
  // A resize makes the buffer again and the next frame uploads its capacity.
  OnBackBufferResized(256, 64);
  EXPECT_EQ(s.segments.element_count, 1024u);
  EXPECT_EQ(record(0.8f, 0.8f, !mode2), 1u);
  EXPECT_EQ(s.params.data().capacity, 1024u);
}

TEST_F(CelLineTest, TheCelLineGroupSwitchesThePassAndAMaskWithoutItKeepsIt) {
  CreateWithOutline(64, 64);
  EXPECT_EQ(OfProgram(RunFrame(), kCelLineExtractProgram).size(), 1u);
  PostProcessVolumes().current.cel_line.enabled = 0;
  ApplyEnvironmentChanges(kGroupCelLine);
  EXPECT_EQ(GetCelLine().enabled, 0);
  PostProcessVolumes().current.cel_line.enabled = 1;
  ApplyEnvironmentChanges(kBlendMask);
  EXPECT_EQ(GetCelLine().enabled, 0);
  EXPECT_TRUE(OfProgram(RunFrame(), kCelLineExtractProgram).empty());
}

TEST_F(CelLineTest, AHeldFrameOutlinesGBufferBBeforeTheStillComposite) {
  host::os::testing::ScopedManualClock clock(host::os::PerfCounter());
  CreateWithOutline(64, 32);
  RunFrame();
  ExecuteSetTimeHold(1);
  host::os::testing::AdvanceClockMs(100);
  const std::vector<gpu::CapturedCall> calls = post_testing::Work(RunFrame());
  // Fading in, the lighting block still runs: one outline over HDR 0, then one over
  // G-buffer B inside the still passes, before their composite.
  std::vector<uint64_t> outlined;
  size_t composite = calls.size(), last_outline = 0;
  for (size_t i = 0; i < calls.size(); ++i) {
    if (calls[i].kind == gpu::CallKind::kDrawIndexedInstancedIndirect) {
      outlined.push_back(calls[i].state->render_targets[0]);
      last_outline = i;
    }
    if (calls[i].kind == gpu::CallKind::kDispatch && calls[i].state->shader_container[2] == kStillCompositeCompute)
      composite = i;
  }
  const SceneTargets& t = GetSceneTargets();
  ASSERT_EQ(outlined.size(), 2u);
  EXPECT_EQ(outlined[0], t.hdr[0].render_target_view->serial());
  EXPECT_EQ(outlined[1], t.gbuffer[1].render_target_view->serial());
  EXPECT_LT(last_outline, composite);
  ASSERT_LT(composite, calls.size());
}

}  // namespace
}  // namespace mirra
