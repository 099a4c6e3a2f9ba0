#include "scene/display/screen_projection.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "runtime/math/matrix_ops.h"

namespace qor::gfxt {
namespace {

// Eye at the origin looking down -Z, a 90-degree vertical field (slope 1) and aspect 2:
// at depth 10 the view spans x -20..20 and y -10..10.
CameraView Camera(bool reversed) {
  CameraView v;
  v.projection_kind = CameraView::kPerspective;
  v.projection_params[0] = 1.5707964f;
  v.aspect = 2.0f;
  v.near_z = 0.5f;
  v.far_z = 500.0f;
  v.reversed_depth = reversed ? 1 : 0;
  v.view_kind = CameraView::kLookAt;
  v.target[2] = -1.0f;
  v.projection_dirty = v.view_dirty = 1;
  v.Update();
  return v;
}

TEST(ScreenProjection, MapsTheViewOntoTheViewportWithYDown) {
  const ScreenViewport viewport{10.0f, 20.0f, 200.0f, 100.0f};
  struct Case {
    float point[3];
    bool in_front;
    float x, y;
  };
  const Case cases[] = {
      {{0, 0, -10}, true, 110, 70},      // centre
      {{-20, 10, -10}, true, 10, 20},    // top-left corner
      {{20, -10, -10}, true, 210, 120},  // bottom-right corner
      {{-20, -10, -10}, true, 10, 120},  // bottom-left
      {{10, 5, -100}, true, 115, 67.5f}, // far away
      {{0, 0, 10}, false, 110, 70},      // behind: mirrored, not in front
      {{-20, 10, 10}, false, 210, 120},
  };
  for (bool reversed : {false, true}) {
    const CameraView camera = Camera(reversed);
    for (const Case& c : cases) {
      float out[2] = {-1, -1};
      EXPECT_EQ(ProjectWorldToScreen(c.point, viewport, camera, out), c.in_front)
          << c.point[0] << " " << c.point[1] << " " << c.point[2];
      EXPECT_NEAR(out[0], c.x, 1e-3f) << c.point[2];
      EXPECT_NEAR(out[1], c.y, 1e-3f) << c.point[2];
    }
  }
}

TEST(ScreenProjection, AnOrthographicViewTellsFrontFromBackByDepth) {
  CameraView v;
  v.projection_kind = CameraView::kOrthographic;
  const float box[4] = {-10.0f, 5.0f, 10.0f, -5.0f};  // left, top, right, bottom
  for (int i = 0; i < 4; ++i) v.projection_params[i] = box[i];
  v.near_z = 0.5f;
  v.far_z = 100.0f;
  v.view_kind = CameraView::kLookAt;
  v.target[2] = -1.0f;
  v.projection_dirty = v.view_dirty = 1;
  v.Update();
  const ScreenViewport viewport{0, 0, 200, 100};
  float out[2];
  const float ahead[3] = {-10, 5, -20};
  ASSERT_TRUE(ProjectWorldToScreen(ahead, viewport, v, out));
  EXPECT_NEAR(out[0], 0.0f, 1e-3f);
  EXPECT_NEAR(out[1], 0.0f, 1e-3f);
  const float behind[3] = {5, -2.5f, 20};
  EXPECT_FALSE(ProjectWorldToScreen(behind, viewport, v, out));
  EXPECT_NEAR(out[0], 150.0f, 1e-3f);
  EXPECT_NEAR(out[1], 75.0f, 1e-3f);
}

TEST(ScreenProjection, CameraPlaneAndNonFinitePointsLeaveTheOutputAlone) {
  const CameraView camera = Camera(false);
  const ScreenViewport viewport{0, 0, 640, 480};
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const float points[][3] = {{5, 1, 0}, {nan, 0, -10}, {0, std::numeric_limits<float>::infinity(), -10}};
  for (const auto& p : points) {
    float out[2] = {-7, -7};
    EXPECT_FALSE(ProjectWorldToScreen(p, viewport, camera, out));
    EXPECT_EQ(out[0], -7.0f);
    EXPECT_EQ(out[1], -7.0f);
  }
}

TEST(ScreenProjection, ACopyOfAnExternalViewKeepsTheMatrixOfItsTime) {
  math::Matrix34 external = math::IdentityMatrix34();
  external.m[0][3] = 4.0f;  // view of an eye at x = -4
  CameraView live = Camera(false);
  live.view_kind = CameraView::kExternalView;
  live.external_view = &external;
  live.view_dirty = 1;
  live.Update();
  CameraView copy;
  CopyCameraView(copy, live);
  EXPECT_EQ(copy.external_view, nullptr);
  EXPECT_EQ(copy.view_kind, static_cast<uint32_t>(CameraView::kOwnerView));
  external.m[0][3] = 100.0f;
  copy.view_dirty = 1;
  copy.Update();
  const ScreenViewport viewport{0, 0, 200, 100};
  const float p[3] = {-4, 0, -10};
  float out[2];
  ASSERT_TRUE(ProjectWorldToScreen(p, viewport, copy, out));
  EXPECT_NEAR(out[0], 100.0f, 1e-3f);
  // A plain view copies as it is.
  const CameraView plain = Camera(true);
  CameraView plain_copy;
  CopyCameraView(plain_copy, plain);
  EXPECT_EQ(plain_copy.view_kind, static_cast<uint32_t>(CameraView::kLookAt));
  EXPECT_EQ(plain_copy.reversed_depth, 1);
  EXPECT_EQ(plain_copy.view_projection.m[0][0], plain.view_projection.m[0][0]);
}

}  // namespace
}  // namespace qor::gfxt
