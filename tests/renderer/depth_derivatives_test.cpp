#include "renderer/frame/depth_derivatives.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>

#include "renderer/fog/volumetric_fog.h"
#include "renderer/frame/full_screen_pass.h"
#include "renderer/frame/scene_targets.h"
#include "renderer/post/depth_of_field.h"
#include "renderer/support/frame_fixture.h"

namespace mirra {
namespace {

namespace gpu = host::gpu;
using renderer_testing::Serial;
using renderer_testing::Work;

TEST(DepthTargetSizes, FollowTheRenderSizeAndNeverReachZero) {
  struct Case {
    uint32_t w, h;
    DepthTargetSizes expected;
  };
  const Case cases[] = {
      {1920, 1080, {1920, 1080, 960, 540, 120, 67, 128, 8}},
      {2560, 1440, {2560, 1440, 1280, 720, 160, 90, 256, 9}},
      {256, 16, {256, 16, 128, 8, 16, 1, 16, 5}},
      {8, 8, {8, 8, 4, 4, 1, 1, 1, 1}},
      {0, 0, {1, 1, 1, 1, 1, 1, 1, 1}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.w) + "x" + std::to_string(c.h));
    const DepthTargetSizes s = ComputeDepthTargetSizes(c.w, c.h);
    EXPECT_EQ(std::memcmp(&s, &c.expected, sizeof s), 0)
        << s.width << 'x' << s.height << ' ' << s.half_width << 'x' << s.half_height << ' ' << s.base_width << 'x'
        << s.base_height << " P " << s.pyramid_size << " mips " << s.pyramid_mips;
  }
}

class DepthDerivativesTest : public renderer_testing::FrameFixture {};

TEST_F(DepthDerivativesTest, DrawOrderProgramsTargetsAndViewportsAt1920x1080) {
  Create(1920, 1080);
  DepthTargets& d = GetDepthTargets();
  EXPECT_EQ(d.pyramid.width, 128u);
  EXPECT_EQ(d.pyramid.mip_count, 8u);
  EXPECT_EQ(d.pyramid_base.width, 120u);
  EXPECT_EQ(d.pyramid_base.height, 67u);
  EXPECT_NE(d.pyramid_base.unordered_view, nullptr);
  EXPECT_EQ(d.half_depth.width, 960u);
  EXPECT_EQ(d.half_normals.height, 540u);

  UpdateDepthComputeParam(Context());
  Submit();
  DownsampleDepthHalf(Context());
  BuildDepthPyramid(Context());
  RenderDepthDerivatives(Context());
  const std::vector<gpu::CapturedCall> work = Work(Submit());
  struct Step {
    uint32_t program;
    uint64_t target;
    uint32_t width, height;
  };
  std::vector<Step> expected = {{kHalfDepthProgram, Serial(d.half_depth.render_target_view), 960, 540},
                                {kPyramidBaseCompute, 0, 0, 0}};
  for (uint32_t m = 0; m < 8; ++m)
    expected.push_back({m == 0 ? kPyramidMip0Program : kPyramidMipProgram,
                        Serial(d.pyramid_mip_views[m].render_target_view), 128u >> m, 128u >> m});
  expected.push_back({kLinearDepthProgram, Serial(d.linear_depth.render_target_view), 1920, 1080});
  expected.push_back({kHalfDepthNormalsProgram, Serial(d.half_linear_depth.render_target_view), 960, 540});
  expected.push_back({kVelocityProgram, Serial(d.velocity[d.velocity_index].render_target_view), 1920, 1080});
  ASSERT_EQ(work.size(), expected.size());
  for (size_t i = 0; i < work.size(); ++i) {
    SCOPED_TRACE(i);
    const gpu::BoundState& s = *work[i].state;
    EXPECT_FALSE(work[i].dropped);
    if (work[i].kind == gpu::CallKind::kDispatch) {
      EXPECT_EQ(s.shader_container[2], expected[i].program);
      EXPECT_EQ(work[i].args[0], 120u);
      EXPECT_EQ(work[i].args[1], 67u);
      EXPECT_EQ(work[i].args[2], 1u);
      EXPECT_EQ(s.unordered_access[0], Serial(d.pyramid_base.unordered_view));
      EXPECT_EQ(s.shader_resources[2][0], Serial(d.half_depth.shader_view));
      continue;
    }
    EXPECT_EQ(s.shader_container[1], expected[i].program);
    EXPECT_EQ(s.render_targets[0], expected[i].target);
    EXPECT_EQ(s.viewport.width, static_cast<float>(expected[i].width));
    EXPECT_EQ(s.viewport.height, static_cast<float>(expected[i].height));
    EXPECT_EQ(s.constant_buffers[1][0], Serial(d.constants.buffer().resource));
  }
  // The half linear depth pass writes the normals as its second target; the velocity pass
  // has the scene depth bound and the constants in its vertex stage too.
  EXPECT_EQ(work[11].state->render_targets[1], Serial(d.half_normals.render_target_view));
  EXPECT_EQ(work[12].state->depth_stencil, Serial(GetSceneTargets().scene_depth.depth_view));
  EXPECT_EQ(work[12].state->constant_buffers[0][0], Serial(d.constants.buffer().resource));
  // Mip m > 0 reads mip m - 1.
  EXPECT_EQ(work[3].state->shader_resources[1][0], Serial(d.pyramid_mip_views[0].shader_view));
}

TEST_F(DepthDerivativesTest, ConstantsReprojectAndClampToTheScaledArea) {
  Create(200, 100);
  RendererState& r = Renderer();
  camera.reversed_depth = 1;
  r.unjittered_view.camera = &camera;
  r.unjittered_view.scale = 0.65f;
  qor::gfxt::ViewParameters& vp = r.unjittered_view.constants.data();
  vp.projection[2][2] = 0.25f;
  vp.projection[2][3] = 3.0f;
  // previous = translation by (1, 2, 3), inverse = uniform scale by 2: previous x inverse
  // scales first, then translates.
  std::memset(vp.previous_view_projection, 0, sizeof vp.previous_view_projection);
  std::memset(vp.inverse_view_projection, 0, sizeof vp.inverse_view_projection);
  for (int i = 0; i < 4; ++i) {
    vp.previous_view_projection[i][i] = 1.0f;
    vp.inverse_view_projection[i][i] = i < 3 ? 2.0f : 1.0f;
  }
  vp.previous_view_projection[0][3] = 1.0f;
  vp.previous_view_projection[1][3] = 2.0f;
  vp.previous_view_projection[2][3] = 3.0f;
  UpdateDepthComputeParam(Context());
  Submit();
  const std::vector<uint8_t> bytes = gpu::testing::ReadSubresource(GetDepthTargets().constants.buffer().resource, 0);
  ASSERT_EQ(bytes.size(), sizeof(DepthComputeParam));
  DepthComputeParam p;
  std::memcpy(&p, bytes.data(), sizeof p);
  EXPECT_EQ(p.projection22, 0.25f);
  EXPECT_EQ(p.projection23, 3.0f);
  EXPECT_EQ(p.depth_far, 0.0f);
  // floor(0.65 x 200) = 130, floor(0.65 x 100) = 65; half: 65 of 100, floor(32.5) = 32 of 50.
  EXPECT_EQ(p.render_size[0], 130.0f);
  EXPECT_EQ(p.render_size[1], 65.0f);
  EXPECT_FLOAT_EQ(p.inverse_render_size[0], 1.0f / 130.0f);
  const float full[4] = {130.0f / 200, 65.0f / 100, 129.5f / 200, 64.5f / 100};
  const float half[4] = {65.0f / 100, 32.0f / 50, 64.5f / 100, 31.5f / 50};
  for (int i = 0; i < 4; ++i) {
    EXPECT_FLOAT_EQ(p.full_uv[i], full[i]) << i;
    EXPECT_FLOAT_EQ(p.half_uv[i], half[i]) << i;
  }
  const float reprojection[4][4] = {{2, 0, 0, 1}, {0, 2, 0, 2}, {0, 0, 2, 3}, {0, 0, 0, 1}};
  EXPECT_EQ(std::memcmp(p.reprojection, reprojection, sizeof reprojection), 0);
  EXPECT_EQ(p.size[0], 200u);
  EXPECT_EQ(p.size[1], 100u);
  EXPECT_EQ(p.base_size[0], 12u);
  EXPECT_EQ(p.base_size[1], 6u);
}

// The scaled extent and UV window every pass shares: floor(s x W), at least 1, with NaN,
// negative and overflowing scales clamped before the cast; the passes' own helpers give
// the same answers.
TEST(ScaledExtent, FloorOfTheScaledSizeWithBadScalesClamped) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const float inf = std::numeric_limits<float>::infinity();
  struct Case {
    uint32_t size;
    float scale;
    uint32_t extent;
  } cases[] = {{90, 0.65f, 58},  {160, 0.65f, 104},   {1920, 0.5f, 960}, {1, 0.5f, 1},
               {100, nan, 1},    {100, -2.0f, 1},     {100, -inf, 1},    {100, 0.0f, 1},
               {100, inf, 0xFFFFFFFFu}, {0xFFFFFFFFu, 2.0f, 0xFFFFFFFFu}, {100, 1e30f, 0xFFFFFFFFu}};
  for (const Case& k : cases) {
    EXPECT_EQ(ScaledExtent(k.size, k.scale), k.extent) << k.size << " x " << k.scale;
    EXPECT_EQ(DOFScaledSize(k.scale, k.size), k.extent) << k.size << " x " << k.scale;
  }
  float uv[4];
  ScaledUvWindow(uv, 160, 90, 0.65f);
  EXPECT_FLOAT_EQ(uv[1], 58.0f / 90.0f);
  EXPECT_FLOAT_EQ(uv[3], 57.5f / 90.0f);
  const uint32_t volume[3] = {160, 90, 64};
  float fog[4];
  FogVolumeUv(nan, volume, fog);
  EXPECT_FLOAT_EQ(fog[0], 1.0f / 160.0f);
  EXPECT_FLOAT_EQ(fog[3], 0.5f / 90.0f);
}

}  // namespace
}  // namespace mirra
