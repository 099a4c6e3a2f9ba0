#include "renderer/post/ambient_occlusion.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "formats/environment_image_writer.h"
#include "host/gpu/testing.h"
#include "renderer/environment/environment_application.h"
#include "renderer/environment/post_process_volume.h"
#include "renderer/environment/still_image_passes.h"
#include "renderer/frame/depth_derivatives.h"
#include "renderer/frame/renderer_state.h"
#include "renderer/lighting/deferred_lighting.h"
#include "renderer/resources/screen_quad.h"
#include "renderer/support/frame_fixture.h"

namespace mirra {
namespace {

namespace gpu = host::gpu;
using renderer_testing::Serial;
using renderer_testing::Work;

uint32_t PixelProgram(const gpu::CapturedCall& c) { return c.state->shader_container[1]; }

// A large-scale occlusion block: bytes 0-3, twelve rows, the area, then a texture image.
std::vector<uint8_t> LSAOBlock(float min_x, float max_x, float min_z, float max_z, bool image = true) {
  std::vector<uint8_t> block(kLSAOImageOffset, 0);
  for (uint32_t i = 0; i < 48; ++i) {
    const float v = static_cast<float>(i) + 0.5f;
    std::memcpy(block.data() + 4 + 4 * i, &v, 4);
  }
  std::memcpy(block.data() + 196, &min_x, 4);
  std::memcpy(block.data() + 204, &min_z, 4);
  std::memcpy(block.data() + 208, &max_x, 4);
  std::memcpy(block.data() + 216, &max_z, 4);
  if (image) {
    const std::vector<uint8_t> qtex = formats::BuildLookupTexture(0x77);
    block.insert(block.end(), qtex.begin(), qtex.end());
  } else {
    block.resize(block.size() + 64, 0xAB);
  }
  return block;
}

std::vector<gpu::CapturedCall> OcclusionDraws(const std::vector<gpu::CapturedCall>& calls) {
  std::vector<gpu::CapturedCall> out;
  for (const gpu::CapturedCall& c : Work(calls)) {
    const uint32_t p = PixelProgram(c);
    if (p == kAOProgram || p == kAOTemporalProgram || p == kAOTemporalLSAOProgram || p == kAOFirstBlurProgram ||
        p == kAOSecondBlurProgram || p == kAOUpsampleProgram)
      out.push_back(c);
  }
  return out;
}

class AmbientOcclusionTest : public renderer_testing::FrameFixture {
 protected:
  void SetUp() override {
    FrameFixture::SetUp();
    if (HasFatalFailure()) return;
    Create(64, 32);
  }
  void ReleaseResources() override {
    Renderer().view.camera = nullptr;
    Renderer().unjittered_view.camera = nullptr;
    FrameFixture::ReleaseResources();
  }
};

TEST_F(AmbientOcclusionTest, SSAOParamFollowsTheTargetScaleProjectionAndJitter) {
  AmbientOcclusion& a = GetAmbientOcclusion();
  RendererState& r = Renderer();
  const float jitter[2] = {0.002f, -0.004f};
  struct Case {
    uint32_t w, h;
    float scale;
    float ws, hs, rx, ry;
  };
  for (const Case& k : {Case{1920, 1080, 1.0f, 960, 540, 1.0f, 1.0f}, Case{1920, 1080, 0.5f, 480, 270, 0.5f, 0.5f},
                        Case{1, 1, 1.0f, 1, 1, 1.0f / 1920, 1.0f / 1080}}) {
    ResizeAmbientOcclusion(k.w, k.h);
    r.render_scale = k.scale;
    UpdateSSAOParam(Context(), jitter);
    const SSAOParam& p = a.constants.data();
    EXPECT_EQ(p.scaled_size[0], k.ws) << k.w;
    EXPECT_EQ(p.scaled_size[1], k.hs) << k.w;
    EXPECT_EQ(p.inverse_scaled_size[0], 1.0f / k.ws);
    EXPECT_FLOAT_EQ(p.reference_scale[0], k.rx);
    EXPECT_FLOAT_EQ(p.reference_scale[1], k.ry);
    EXPECT_GE(p.random_angle, 0.0f);
    EXPECT_LT(p.random_angle, 3.1415f);
    const float p00 = r.render_camera.projection.m[0][0], p11 = r.render_camera.projection.m[1][1];
    EXPECT_FLOAT_EQ(p.projection_scale[0], -2.0f / (k.ws * p00));
    EXPECT_FLOAT_EQ(p.projection_scale[1], 2.0f / (k.hs * p11));
    EXPECT_FLOAT_EQ(p.projection_offset[0], 1.0f / p00 - 0.001f);
    EXPECT_FLOAT_EQ(p.projection_offset[1], -1.0f / p11 + 0.002f);
    const float wh = static_cast<float>(a.half_width);
    EXPECT_FLOAT_EQ(p.half_uv[0], k.ws / wh);
    EXPECT_FLOAT_EQ(p.half_uv[2], (k.ws - 0.5f) / wh);
  }
  // The previous window keeps the last frame's scale.
  ResizeAmbientOcclusion(1920, 1080);
  r.render_scale = 1.0f;
  UpdateSSAOParam(Context(), jitter);
  r.render_scale = 0.5f;
  UpdateSSAOParam(Context(), jitter);
  EXPECT_FLOAT_EQ(a.constants.data().half_uv[0], 0.5f);
  EXPECT_FLOAT_EQ(a.constants.data().half_uv_previous[0], 1.0f);
  r.render_scale = 1.0f;
  ResizeAmbientOcclusion(64, 32);
  Submit();
}

TEST_F(AmbientOcclusionTest, TheFrameRunsFivePassesAndClearsTheHistoriesWhileTheyAreInvalid) {
  AmbientOcclusion& a = GetAmbientOcclusion();
  ASSERT_EQ(a.result.width, 64u);
  ASSERT_EQ(a.history[0].width, 32u);
  const uint64_t h0 = Serial(a.history[0].render_target_view), h1 = Serial(a.history[1].render_target_view);
  const auto white_clears = [&](const std::vector<gpu::CapturedCall>& calls) {
    uint32_t n = 0;
    for (const gpu::CapturedCall& c : calls)
      if (c.kind == gpu::CallKind::kClearRenderTarget && (c.target == h0 || c.target == h1) && c.values[0] == 1.0f &&
          c.values[3] == 1.0f)
        ++n;
    return n;
  };
  std::vector<gpu::CapturedCall> calls = RunFrame();
  EXPECT_EQ(white_clears(calls), 2u);
  std::vector<gpu::CapturedCall> draws = OcclusionDraws(calls);
  ASSERT_EQ(draws.size(), 4u);
  const DepthTargets& d = GetDepthTargets();
  // This frame's history is 1: the occlusion pass writes it and reads history 0.
  EXPECT_EQ(PixelProgram(draws[0]), kAOTemporalProgram);
  EXPECT_EQ(draws[0].state->render_targets[0], h1);
  EXPECT_EQ(draws[0].state->shader_resources[1][3], Serial(a.history[0].shader_view));
  EXPECT_EQ(draws[0].state->shader_resources[1][5], Serial(a.previous_half_depth.shader_view));
  EXPECT_EQ(draws[0].state->viewport.width, 32.0f);
  EXPECT_EQ(draws[1].state->render_targets[0], h0);
  EXPECT_EQ(draws[2].state->render_targets[0], Serial(a.blur.render_target_view));
  EXPECT_EQ(PixelProgram(draws[3]), kAOUpsampleProgram);
  EXPECT_EQ(draws[3].state->render_targets[0], Serial(a.result.render_target_view));
  EXPECT_EQ(draws[3].state->shader_resources[1][1], Serial(d.linear_depth.shader_view));
  EXPECT_EQ(draws[3].state->viewport.width, 64.0f);
  // The lighting reads the result, and its constants say occlusion is on.
  bool lit = false;
  for (const gpu::CapturedCall& c : Work(calls)) {
    if (PixelProgram(c) != kLightingPrograms[1]) continue;
    lit = true;
    EXPECT_EQ(c.state->shader_resources[1][8], Serial(a.result.shader_view));
  }
  EXPECT_TRUE(lit);
  EXPECT_EQ(DeferredLightingBuffer().data().flags & 1u, 1u);

  // A valid history is not cleared again; the other history is written next.
  calls = RunFrame();
  EXPECT_EQ(white_clears(calls), 0u);
  draws = OcclusionDraws(calls);
  ASSERT_EQ(draws.size(), 4u);
  EXPECT_EQ(draws[0].state->render_targets[0], h0);

  // Switched off and on again by the environment: the histories left from before are cleared.
  EnvironmentParameters& block = PostProcessVolumes().current;
  block.ambient_occlusion.second = 1;
  for (const uint8_t on : {0, 1}) {
    block.ambient_occlusion.enabled = on;
    ApplyEnvironmentChanges(kGroupAmbientOcclusion);
    calls = RunFrame();
    EXPECT_EQ(OcclusionDraws(calls).empty(), on == 0);
    EXPECT_EQ(white_clears(calls), on == 0 ? 0u : 2u);
  }
  EXPECT_EQ(white_clears(RunFrame()), 0u);
  block.Reset();
  a.enabled = a.temporal = 1;

  // Without the temporal switch the plain program runs.
  a.temporal = 0;
  draws = OcclusionDraws(RunFrame());
  ASSERT_FALSE(draws.empty());
  EXPECT_EQ(PixelProgram(draws[0]), kAOProgram);
  a.temporal = 1;

  // Switched off: no pass, the lighting gets white and the flag is clear.
  a.enabled = 0;
  calls = RunFrame();
  EXPECT_TRUE(OcclusionDraws(calls).empty());
  EXPECT_EQ(DeferredLightingBuffer().data().flags & 1u, 0u);
  for (const gpu::CapturedCall& c : Work(calls)) {
    if (PixelProgram(c) == kLightingPrograms[1]) {
      EXPECT_EQ(c.state->shader_resources[1][8], Serial(qor::gfxt::ScreenQuad().white.shader_view));
    }
  }
  a.enabled = 1;
}

TEST_F(AmbientOcclusionTest, TheEnvironmentGroupKeepsOrInvalidatesTheHistory) {
  AmbientOcclusion& a = GetAmbientOcclusion();
  EnvironmentParameters& block = PostProcessVolumes().current;
  struct Case {
    uint8_t before, after, second, valid;
  };
  for (const Case& k : {Case{1, 0, 1, 0}, Case{0, 1, 0, 1}, Case{1, 1, 0, 1}, Case{0, 0, 1, 1}}) {
    a.enabled = k.before;
    a.history_valid = 7;
    block.ambient_occlusion.enabled = k.after;
    block.ambient_occlusion.second = k.second;
    ApplyEnvironmentChanges(kGroupAmbientOcclusion);
    EXPECT_EQ(a.history_valid, k.valid) << int(k.before) << int(k.after);
    EXPECT_EQ(a.enabled, k.after);
    EXPECT_EQ(a.temporal, k.second);
  }
  block.Reset();
  a.enabled = a.temporal = 1;
}

TEST_F(AmbientOcclusionTest, ALargeScaleBlockIsTakenOnlyWhenWholeAndOverANonEmptyArea) {
  AmbientOcclusion& a = GetAmbientOcclusion();
  const std::vector<uint8_t> good = LSAOBlock(-500.0f, 1500.0f, 0.0f, 250.0f);
  ASSERT_TRUE(SetLSAOData(good.data(), good.size()));
  ASSERT_NE(a.lsao_texture.resource, nullptr);
  const LSAOParameters& p = a.lsao_constants.data();
  EXPECT_FLOAT_EQ(p.inverse_extent[0], 0.0005f);
  EXPECT_FLOAT_EQ(p.inverse_extent[1], 0.004f);
  EXPECT_EQ(p.rows[0][0], 0.5f);
  EXPECT_EQ(p.rows[11][3], 47.5f);
  // With the texture the temporal program with the large-scale term runs.
  std::vector<gpu::CapturedCall> draws = OcclusionDraws(RunFrame());
  ASSERT_FALSE(draws.empty());
  EXPECT_EQ(PixelProgram(draws[0]), kAOTemporalLSAOProgram);
  EXPECT_EQ(draws[0].state->shader_resources[1][6], Serial(a.lsao_texture.shader_view));
  EXPECT_TRUE(a.lsao_constants.created());
  EXPECT_FALSE(a.lsao_constants.dirty());

  struct Case {
    const char* what;
    std::vector<uint8_t> block;
  };
  std::vector<Case> bad = {{"empty x", LSAOBlock(3.0f, 3.0f, 0.0f, 1.0f)},
                           {"empty z", LSAOBlock(0.0f, 1.0f, -2.0f, -2.0f)},
                           {"not a texture", LSAOBlock(0.0f, 1.0f, 0.0f, 1.0f, false)},
                           {"rows only", std::vector<uint8_t>(good.begin(), good.begin() + 200)},
                           {"no image", std::vector<uint8_t>(good.begin(), good.begin() + kLSAOImageOffset)},
                           {"cut image", std::vector<uint8_t>(good.begin(), good.end() - 1)}};
  for (const Case& k : bad) {
    ASSERT_TRUE(SetLSAOData(good.data(), good.size()));
    EXPECT_FALSE(SetLSAOData(k.block.data(), k.block.size())) << k.what;
    EXPECT_EQ(a.lsao_texture.resource, nullptr) << k.what;
  }
  EXPECT_FALSE(SetLSAOData(nullptr, 0));
  draws = OcclusionDraws(RunFrame());
  ASSERT_FALSE(draws.empty());
  EXPECT_EQ(PixelProgram(draws[0]), kAOTemporalProgram);
}

TEST_F(AmbientOcclusionTest, QualityAndResizeRecreateTheTargets) {
  AmbientOcclusion& a = GetAmbientOcclusion();
  SetAmbientOcclusionQuality(0);
  EXPECT_EQ(a.result.resource, nullptr);
  EXPECT_EQ(AmbientOcclusionResult(), nullptr);
  EXPECT_TRUE(OcclusionDraws(RunFrame()).empty());
  SetAmbientOcclusionQuality(1);
  ASSERT_NE(AmbientOcclusionResult(), nullptr);
  EXPECT_EQ(a.history_valid, 0);
  OnBackBufferResized(3, 1);
  EXPECT_EQ(a.result.width, 3u);
  EXPECT_EQ(a.blur.width, 1u);
  EXPECT_EQ(a.blur.height, 1u);
  EXPECT_EQ(OcclusionDraws(RunFrame()).size(), 4u);
}

}  // namespace
}  // namespace mirra
