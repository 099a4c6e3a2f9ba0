#include "renderer/shadow/shadow_cascades.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "renderer/frame/renderer_lifecycle.h"
#include "renderer/render_settings.h"
#include "renderer/support/frame_fixture.h"
#include "renderer/support/renderer_fixture.h"
#include "renderer/math_operations.h"
#include "runtime/math/matrix_ops.h"
#include "runtime/math/vector_ops.h"
#include "runtime/memory/allocator.h"

namespace mirra {
namespace {

using qor::gfxt::CameraView;
using qor::math::Vector3;

constexpr float kPi = 3.14159265358979323846f;
const float kSun[3] = {0.0f, -0.97014250f, 0.24253563f};

CameraView MakeCamera(float fov, float aspect, const float eye[3] = nullptr) {
  CameraView c;
  c.projection_kind = CameraView::kPerspective;
  c.projection_params[0] = fov;
  c.aspect = aspect;
  c.near_z = 0.1f;
  c.far_z = 1000.0f;
  c.view_kind = CameraView::kLookAt;
  const float at[3] = {0, 1.5f, 0};
  for (int i = 0; i < 3; ++i) {
    c.eye[i] = eye != nullptr ? eye[i] : at[i];
    c.target[i] = c.eye[i] + (i == 0 ? 0.6f : i == 2 ? -0.8f : -0.1f);
  }
  c.projection_dirty = c.view_dirty = 1;
  c.Update();
  return c;
}

// World-space corners of the camera's slice between distances a and b, in the order the
// cascade fit numbers them.
void WorldCorners(Vector3 out[8], const CameraView& c, float a, float b) {
  const float sx = 1.0f / c.projection.m[0][0], sy = 1.0f / c.projection.m[1][1];
  for (int k = 0; k < 8; ++k) {
    const float d = k < 4 ? a : b;
    out[k] = {(k & 1) ? d * sx : -d * sx, (k & 2) ? -d * sy : d * sy, -d};
    qor::math::TransformPoint34InPlace(out[k], c.world);
  }
}

class ShadowCascadesTest : public renderer_testing::RendererFixture {
 protected:
  void ReleaseResources() override { ReleaseShadowMaps(); }
  void Init(uint32_t quality) { InitShadowCascades(quality, 200.0f, qor::memory::GlobalAllocator()); }
};

TEST_F(ShadowCascadesTest, SplitsFollowTheQualitysCascadeCount) {
  struct Case {
    uint32_t quality;
    std::vector<float> splits;
  };
  const Case cases[] = {{3, {0.1f, 5.0975f, 20.09f, 50.075f, 130.035f}}, {2, {0.1f, 6.097f, 40.08f, 130.035f}}};
  for (const Case& k : cases) {
    Init(k.quality);
    CameraView views[kMaxShadowCascades];
    const uint32_t n = PrepareShadowCascadeViews(kSun, MakeCamera(kPi / 4, 16.0f / 9.0f), views);
    ASSERT_EQ(n + 1, k.splits.size());
    const ShadowCascades& s = GetShadowCascades();
    for (uint32_t i = 0; i < n; ++i) {
      EXPECT_NEAR(s.cascades[i].split_near, k.splits[i], 1e-3f) << "quality " << k.quality << " cascade " << i;
      EXPECT_NEAR(s.cascades[i].split_far, k.splits[i + 1], 1e-3f) << "quality " << k.quality << " cascade " << i;
    }
    EXPECT_EQ(s.shadow_map.depth, n);
    EXPECT_EQ(s.cascade_targets.size(), n);
  }
}

TEST_F(ShadowCascadesTest, EveryCornerOfEverySliceLandsInItsCascade) {
  struct Case {
    float fov, aspect;
  };
  const Case cases[] = {{kPi / 4, 16.0f / 9.0f}, {kPi / 4, 21.0f / 9.0f}, {1.2f, 16.0f / 9.0f}, {1.2f, 21.0f / 9.0f}};
  Init(3);
  for (const Case& k : cases) {
    const CameraView camera = MakeCamera(k.fov, k.aspect);
    CameraView views[kMaxShadowCascades];
    const uint32_t n = PrepareShadowCascadeViews(kSun, camera, views);
    const ShadowCascades& s = GetShadowCascades();
    // The snap moves a cascade by under a texel.
    const float slack = 2.0f / static_cast<float>(s.map_width);
    for (uint32_t i = 0; i < n; ++i) {
      Vector3 corners[8];
      WorldCorners(corners, camera, s.cascades[i].split_near, s.cascades[i].split_far);
      Vector3 centre;
      const float r = BoundSliceSphere(corners, centre);
      for (int c = 0; c < 8; ++c) {
        const Vector3 d = corners[c] - centre;
        EXPECT_LE(std::sqrt(Dot(d, d)), r * 1.0001f) << "fov " << k.fov << " cascade " << i << " corner " << c;
        const auto& m = views[i].view_projection.m;
        const float p[3] = {corners[c].x, corners[c].y, corners[c].z};
        float clip[3];
        for (int row = 0; row < 3; ++row) clip[row] = m[row][0] * p[0] + m[row][1] * p[1] + m[row][2] * p[2] + m[row][3];
        EXPECT_LE(std::fabs(clip[0]), 1.0f + slack) << "cascade " << i << " corner " << c;
        EXPECT_LE(std::fabs(clip[1]), 1.0f + slack) << "cascade " << i << " corner " << c;
        EXPECT_GE(clip[2], -1e-4f);
        EXPECT_LE(clip[2], 1.0f + 1e-4f);
      }
    }
  }
}

TEST_F(ShadowCascadesTest, SphereRadiusRoundsUpToASixteenth) {
  const float a = 3.01f / std::sqrt(3.0f);
  Vector3 corners[8];
  for (int k = 0; k < 8; ++k) corners[k] = {(k & 1) ? a : -a, (k & 2) ? -a : a, k < 4 ? a : -a};
  Vector3 centre;
  EXPECT_FLOAT_EQ(BoundSliceSphere(corners, centre), 3.0625f);
  EXPECT_NEAR(centre.x, 0.0f, 1e-5f);
}

TEST_F(ShadowCascadesTest, SnapPutsTheOriginOnWholeTexelsAndTranslationKeepsTheScale) {
  Init(4);
  CameraView views[kMaxShadowCascades];
  const float start[3] = {3.3f, 1.5f, -7.7f}, moved[3] = {45.17f, 1.5f, 12.61f};
  PrepareShadowCascadeViews(kSun, MakeCamera(kPi / 4, 16.0f / 9.0f, start), views);
  const ShadowCascades& s = GetShadowCascades();
  ShadowCascadeRecord before[kMaxShadowCascades];
  std::copy(s.cascades, s.cascades + s.cascade_count, before);
  PrepareShadowCascadeViews(kSun, MakeCamera(kPi / 4, 16.0f / 9.0f, moved), views);
  const float w = static_cast<float>(s.map_width);
  const auto& vp = s.light_camera.view_projection.m;
  const float ox = vp[0][3], oy = vp[1][3];
  for (int32_t i = 0; i < s.cascade_count; ++i) {
    const ShadowCascadeRecord& r = s.cascades[i];
    const float u = ((0.5f * ox + 0.5f) * r.scale[0] + r.offset[0]) * w;
    const float v = ((0.5f - 0.5f * oy) * r.scale[1] + r.offset[1]) * w;
    EXPECT_NEAR(u, std::round(u), 2e-2f) << "cascade " << i;
    EXPECT_NEAR(v, std::round(v), 2e-2f) << "cascade " << i;
    EXPECT_NEAR(r.scale[0] / before[i].scale[0], 1.0f, 1e-4f) << "cascade " << i;
    EXPECT_NEAR(r.scale[1] / before[i].scale[1], 1.0f, 1e-4f) << "cascade " << i;
  }
}

TEST_F(ShadowCascadesTest, StraightDownLightGivesAFiniteLightCamera) {
  Init(3);
  CameraView views[kMaxShadowCascades];
  const float down[3] = {0.0f, -1.0f, 0.0f};
  const uint32_t n = PrepareShadowCascadeViews(down, MakeCamera(kPi / 4, 16.0f / 9.0f), views);
  const ShadowCascades& s = GetShadowCascades();
  float inverse[16];
  EXPECT_TRUE(InvertMatrix44(inverse, &s.shadow_matrix.m[0][0]));
  for (uint32_t i = 0; i < n; ++i)
    for (float f : {s.cascades[i].scale[0], s.cascades[i].scale[1], s.cascades[i].offset[0]})
      EXPECT_TRUE(std::isfinite(f)) << "cascade " << i;
}

TEST_F(ShadowCascadesTest, QualityZeroFitsTheLightCameraOnly) {
  Init(0);
  CameraView views[kMaxShadowCascades];
  EXPECT_EQ(PrepareShadowCascadeViews(kSun, MakeCamera(kPi / 4, 16.0f / 9.0f), views), 0u);
  const ShadowCascades& s = GetShadowCascades();
  EXPECT_EQ(s.cascade_count, 0);
  EXPECT_EQ(s.cascade_targets.size(), 0u);
  EXPECT_EQ(s.shadow_map.resource, nullptr);
  EXPECT_NE(s.shadow_matrix.m[0][0], 1.0f);  // fitted, no longer the identity
}

class ShadowQualityTest : public renderer_testing::FrameFixture {};

TEST_F(ShadowQualityTest, AQualityChangeRemakesTheCascadeMaps) {
  Create(64, 64);
  struct Case {
    uint32_t quality, size, cascades;
  };
  for (const Case& k : {Case{1, 512, 3}, Case{4, 2048, 4}, Case{0, 0, 0}, Case{2, 1024, 3}}) {
    GraphicsSettingsBlock block = RenderSettings().graphics;
    block.shadowQuality = k.quality;
    SetGraphicsSettings(block);
    const ShadowCascades& s = GetShadowCascades();
    EXPECT_EQ(s.map_width, k.size) << "quality " << k.quality;
    EXPECT_EQ(static_cast<uint32_t>(s.cascade_count), k.cascades) << "quality " << k.quality;
    EXPECT_EQ(s.cascade_targets.size(), k.cascades) << "quality " << k.quality;
    EXPECT_EQ(s.shadow_map.resource != nullptr, k.cascades != 0) << "quality " << k.quality;
  }
}

// Every view block carries the engine's view render scale, the cascades' view too.
TEST_F(ShadowQualityTest, TheCascadeViewCarriesTheEnginesRenderScale) {
  Create(64, 64);
  ASSERT_GT(GetShadowCascades().cascade_count, 0);
  Renderer().engine_scale = 2.0f;
  RunFrame();
  Renderer().engine_scale = 1.0f;
  EXPECT_EQ(Renderer().view.constants.data().inverse_engine_scale, 0.5f);
  EXPECT_EQ(Renderer().shadow_view.constants.data().inverse_engine_scale, 0.5f);
}

}  // namespace
}  // namespace mirra
