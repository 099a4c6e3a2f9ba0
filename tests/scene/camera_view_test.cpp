#include "scene/display/camera_view.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>

#include "runtime/math/matrix_ops.h"

namespace qor::gfxt {
namespace {

float Side(const math::Plane& p, const float q[3]) { return p.nx * q[0] + p.ny * q[1] + p.nz * q[2] + p.d; }

bool InsideAllPlanes(const CameraView& v, const float q[3]) {
  for (const math::Plane& p : v.planes) {
    if (Side(p, q) > 0.0f) return false;
  }
  return true;
}

// A perspective look-at view from `eye` towards `target`.
CameraView Perspective(bool reversed, const float eye[3], const float target[3], float fov = 0.87266463f,
                       float aspect = 16.0f / 9.0f) {
  CameraView v;
  v.projection_kind = CameraView::kPerspective;
  v.projection_params[0] = fov;
  v.aspect = aspect;
  v.near_z = 0.5f;
  v.far_z = 200.0f;
  v.reversed_depth = reversed ? 1 : 0;
  v.view_kind = CameraView::kLookAt;
  for (int i = 0; i < 3; ++i) {
    v.eye[i] = eye[i];
    v.target[i] = target[i];
  }
  v.projection_dirty = v.view_dirty = 1;
  v.Update();
  return v;
}

TEST(CameraView, NewViewOwnsItsProjectionAndIsClean) {
  CameraView v;
  EXPECT_EQ(v.projection_kind, 3u);
  EXPECT_EQ(v.reversed_depth, 0);
  EXPECT_EQ(v.projection_dirty, 0);
  EXPECT_EQ(v.view_dirty, 0);
}

TEST(CameraView, PlanesAreTheSameWithReversedDepthAndPointOutwards) {
  const float eye[3] = {3, 4, 5}, target[3] = {-2, 1, -30};
  const CameraView normal = Perspective(false, eye, target);
  const CameraView reversed = Perspective(true, eye, target);
  EXPECT_NE(normal.projection.m[2][2], reversed.projection.m[2][2]);
  for (int i = 0; i < 6; ++i) {
    EXPECT_NEAR(normal.planes[i].nx, reversed.planes[i].nx, 1e-5f) << i;
    EXPECT_NEAR(normal.planes[i].ny, reversed.planes[i].ny, 1e-5f) << i;
    EXPECT_NEAR(normal.planes[i].nz, reversed.planes[i].nz, 1e-5f) << i;
    EXPECT_NEAR(normal.planes[i].d, reversed.planes[i].d, 1e-3f) << i;
    const float len = std::hypot(normal.planes[i].nx, normal.planes[i].ny, normal.planes[i].nz);
    EXPECT_NEAR(len, 1.0f, 1e-5f) << i;
  }
  // A point on the axis between near and far is inside every plane; stepping out of
  // each side crosses that side's plane.
  const float* f = normal.forward;
  const float inside[3] = {eye[0] + f[0] * 50, eye[1] + f[1] * 50, eye[2] + f[2] * 50};
  EXPECT_TRUE(InsideAllPlanes(normal, inside));
  const float behind[3] = {eye[0] - f[0], eye[1] - f[1], eye[2] - f[2]};
  EXPECT_GT(Side(normal.planes[CameraView::kNear], behind), 0.0f);
  const float beyond[3] = {eye[0] + f[0] * 300, eye[1] + f[1] * 300, eye[2] + f[2] * 300};
  EXPECT_GT(Side(normal.planes[CameraView::kFar], beyond), 0.0f);
  const float up[3] = {normal.world.m[0][1], normal.world.m[1][1], normal.world.m[2][1]};
  const float above[3] = {inside[0] + up[0] * 1000, inside[1] + up[1] * 1000, inside[2] + up[2] * 1000};
  EXPECT_GT(Side(normal.planes[CameraView::kTop], above), 0.0f);
  const float right[3] = {normal.world.m[0][0], normal.world.m[1][0], normal.world.m[2][0]};
  const float to_right[3] = {inside[0] + right[0] * 1000, inside[1] + right[1] * 1000, inside[2] + right[2] * 1000};
  EXPECT_GT(Side(normal.planes[CameraView::kRight], to_right), 0.0f);
}

TEST(CameraView, RandomPointsAgreeWithTheClipSpaceTest) {
  const float eye[3] = {10, 2, -4}, target[3] = {0, 0, -60};
  for (bool reversed : {false, true}) {
    const CameraView v = Perspective(reversed, eye, target);
    std::mt19937 rng(1234);
    std::uniform_real_distribution<float> coord(-250.0f, 250.0f);
    int inside_count = 0, compared = 0;
    for (int i = 0; i < 10000; ++i) {
      const float p[3] = {coord(rng), coord(rng) * 0.3f, coord(rng)};
      float clip[4];
      for (int r = 0; r < 4; ++r) {
        clip[r] = v.view_projection.m[r][0] * p[0] + v.view_projection.m[r][1] * p[1] +
                  v.view_projection.m[r][2] * p[2] + v.view_projection.m[r][3];
      }
      const float w = clip[3];
      const bool inside = w > 0.0f && std::fabs(clip[0]) <= w && std::fabs(clip[1]) <= w && clip[2] >= 0.0f &&
                          clip[2] <= w;
      // Points within rounding of a plane are not compared.
      bool near_boundary = false;
      for (const math::Plane& plane : v.planes) near_boundary = near_boundary || std::fabs(Side(plane, p)) < 1e-3f;
      if (near_boundary) continue;
      ++compared;
      inside_count += inside;
      EXPECT_EQ(InsideAllPlanes(v, p), inside) << p[0] << " " << p[1] << " " << p[2];
      EXPECT_EQ(v.IsSphereInFrustum(p, 0.0f, v.near_z, v.far_z), inside) << p[0] << " " << p[1] << " " << p[2];
    }
    EXPECT_GT(compared, 9900);
    EXPECT_GT(inside_count, 100);  // the sample reaches both answers
  }
}

TEST(CameraView, EulerViewsLookDownMinusZAtYawZeroAndUpWithPositivePitch) {
  struct Case {
    float pitch, yaw;
    float forward[3];
  };
  const Case cases[] = {
      {0.0f, 0.0f, {0, 0, -1}},
      {0.3f, 0.0f, {0, std::sin(0.3f), -std::cos(0.3f)}},
      {0.0f, math::kPi / 2, {-1, 0, 0}},
      {-0.5f, 1.0f, {-std::sin(1.0f) * std::cos(0.5f), -std::sin(0.5f), -std::cos(1.0f) * std::cos(0.5f)}},
  };
  for (const Case& c : cases) {
    CameraView v;
    v.view_kind = CameraView::kEuler;
    v.eye[0] = 1;
    v.eye[1] = 2;
    v.eye[2] = 3;
    v.angles[0] = c.pitch;
    v.angles[1] = c.yaw;
    v.view_dirty = 1;
    v.Update();
    for (int i = 0; i < 3; ++i) {
      EXPECT_NEAR(v.forward[i], c.forward[i], 1e-5f) << c.pitch << " " << c.yaw << " axis " << i;
      EXPECT_NEAR(v.target[i], v.eye[i] + c.forward[i], 1e-5f);  // one unit ahead
    }
    EXPECT_NEAR(v.eye[2], 3.0f, 1e-5f);
    EXPECT_NEAR(v.pitch, c.pitch, 1e-5f);
    EXPECT_NEAR(v.yaw, c.yaw, 1e-5f);
    EXPECT_NEAR(v.up[1], std::cos(c.pitch), 1e-5f);
  }
}

TEST(CameraView, BoxesStraddlingSidesAreVisibleAndBoxesOnOneSideAreNot) {
  const float eye[3] = {0, 0, 0}, target[3] = {0, 0, -1};
  const CameraView v = Perspective(false, eye, target, math::kPi / 2, 1.0f);
  struct Case {
    float min[3], max[3];
    bool visible;
  };
  const Case cases[] = {
      {{-1, -1, -11}, {1, 1, -9}, true},                // corner inside
      {{-1000, -0.1f, -11}, {1000, 0.1f, -10}, true},   // beyond left and right, none inside
      {{-1000, 5000, -11}, {1000, 6000, -10}, false},   // all above
      {{20, -1, -11}, {30, 1, -10}, false},             // all to the right
      {{-1, -1, 1}, {1, 1, 5}, false},                  // behind: all nearer than near
      {{-1, -1, -500}, {1, 1, -400}, false},            // beyond far
  };
  for (const Case& c : cases) {
    EXPECT_EQ(v.IsBoxInFrustum(c.min, c.max, v.near_z, v.far_z), c.visible) << c.min[0] << " " << c.min[1];
  }
  const float behind_within_radius[3] = {0, 0, 0.5f};
  EXPECT_TRUE(v.IsSphereInFront(behind_within_radius, 1.0f));
  EXPECT_FALSE(v.IsSphereInFront(behind_within_radius, 0.25f));
}

TEST(CameraView, OrthographicViewsCullNoBoxAndBoundTheScreenRectangle) {
  CameraView v;
  v.projection_kind = CameraView::kOrthographic;
  v.projection_params[0] = 0;    // left
  v.projection_params[1] = 0;    // top
  v.projection_params[2] = 320;  // right
  v.projection_params[3] = 180;  // bottom: y runs down the screen
  v.near_z = -1000;
  v.far_z = 1000;
  v.view_kind = CameraView::kOwnerView;
  v.view = math::IdentityMatrix34();
  v.projection_dirty = v.view_dirty = 1;
  v.Update();
  EXPECT_EQ(v.projection.m[3][3], 1.0f);
  EXPECT_LT(v.projection.m[1][1], 0.0f);
  const float inside[3] = {160, 90, 0};
  EXPECT_TRUE(InsideAllPlanes(v, inside));
  const float outside[][3] = {{-1, 90, 0}, {321, 90, 0}, {160, -1, 0}, {160, 181, 0}, {160, 90, 1001}, {160, 90, -1001}};
  for (const auto& p : outside) EXPECT_FALSE(InsideAllPlanes(v, p)) << p[0] << " " << p[1] << " " << p[2];
  const float far_box_min[3] = {5000, 5000, 5000}, far_box_max[3] = {6000, 6000, 6000};
  EXPECT_TRUE(v.IsBoxInFrustum(far_box_min, far_box_max, v.near_z, v.far_z));
}

TEST(CameraView, UpdateWithoutDirtyFlagsOnlyRebuildsThePlanes) {
  const float eye[3] = {0, 0, 0}, target[3] = {0, 0, -1};
  CameraView v = Perspective(false, eye, target);
  const math::Plane far_plane = v.planes[CameraView::kFar];
  const float vp = v.view_projection.m[0][0];
  // The owner's own projection: kind 3 keeps it, and the planes follow the new far field.
  v.projection_kind = CameraView::kOwnerProjection;
  v.far_z = 100.0f;
  v.projection.m[0][0] *= 2.0f;
  v.Update();
  EXPECT_EQ(v.view_projection.m[0][0], vp);
  EXPECT_NEAR(v.planes[CameraView::kFar].d, far_plane.d + 100.0f, 1e-3f);
  v.projection_dirty = 1;
  v.Update();
  EXPECT_EQ(v.projection.m[0][0], 2.0f * vp);  // kept, and now in the product
  EXPECT_EQ(v.view_projection.m[0][0], 2.0f * vp);

  // View kind 2 keeps the owner's view matrix and derives the rest from it.
  v.view_kind = CameraView::kOwnerView;
  v.view = math::IdentityMatrix34();
  v.view.m[0][3] = -5.0f;  // camera at x = 5
  v.view_dirty = 1;
  v.Update();
  EXPECT_EQ(v.view.m[0][3], -5.0f);
  EXPECT_FLOAT_EQ(v.eye[0], 5.0f);
  EXPECT_FLOAT_EQ(v.target[2], -1.0f);
}

}  // namespace
}  // namespace qor::gfxt
