#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "entity/camera/camera_manager.h"
#include "entity/camera/motion_camera.h"
#include "formats/motion_writer.h"
#include "runtime/math/matrix_ops.h"
#include "runtime/math/quaternion.h"
#include "runtime/util/thread_random.h"
#include "scene/motion_data.h"
#include "scene/motion_player.h"
#include "support/fake_collision_mesh_world.h"

namespace core {
namespace {

using qor::gfxt::CameraView;

// A camera that counts its updates and binds.
class CountingCamera : public Camera {
 public:
  using Camera::Camera;
  uint32_t GetCameraType() const override { return kGameCamera; }
  void Update(float) override { ++updates; }
  void OnBind() override { ++binds; }
  int updates = 0;
  int binds = 0;
};

void ExpectPoint(const float p[3], float x, float y, float z, float tolerance = 1e-4f) {
  EXPECT_NEAR(p[0], x, tolerance);
  EXPECT_NEAR(p[1], y, tolerance);
  EXPECT_NEAR(p[2], z, tolerance);
}

struct Manager {
  explicit Manager(uint32_t views = 2, uint32_t cameras = 4) : m(views, cameras, nullptr) {}
  // A fixed camera in slot i at the eye, looking at the target with +Y up.
  void Fixed(uint32_t i, const float eye[3], const float target[3]) {
    const float up[3] = {0, 1, 0};
    m.CreateFixedCamera(i);
    m.CallCameraSetup(i, eye, target, up);
  }
  void Frame(float dt = 1.0f) {
    m.UpdateCameras(dt);
    m.Update(dt);
  }
  CameraManager m;
};

TEST(CameraManager, BindingStartsBlendsOnlyFromAPreviousCamera) {
  Manager f;
  const float a[3] = {0, 0, 10}, b[3] = {10, 0, 10}, o[3] = {0, 0, 0};
  f.Fixed(0, a, o);
  f.Fixed(1, b, o);
  f.m.SetViewCamera(0, 0, 30.0f, 1);
  CameraViewRecord* r = f.m.GetViewCamera(0);
  ASSERT_NE(r, nullptr);
  EXPECT_EQ(r->blend_time, 0.0f);
  EXPECT_EQ(f.m.GetCamera(0)->view_mask, 1u);
  f.m.SetViewCamera(0, 1, 30.0f, 1);
  EXPECT_EQ(r->blend_time, 30.0f);
  EXPECT_EQ(r->previous, f.m.GetCamera(0));
  EXPECT_EQ(f.m.GetCamera(0)->view_mask, 0u);
  EXPECT_EQ(f.m.GetCamera(1)->view_mask, 1u);
  EXPECT_EQ(f.m.GetViewCamera(1), nullptr);

  // A free slot, an unknown view or slot changes nothing.
  f.m.SetViewCamera(0, 3, 5.0f, 0);
  f.m.SetViewCamera(0, 99, 5.0f, 0);
  f.m.SetViewCamera(7, 0, 5.0f, 0);
  EXPECT_EQ(r->current, f.m.GetCamera(1));
  EXPECT_EQ(r->current_index, 1u);
  EXPECT_EQ(f.m.GetViewCamera(7), nullptr);
  f.m.ClearViewCamera(0);
  EXPECT_EQ(f.m.GetViewCamera(0), nullptr);
}

TEST(CameraManager, RebindingTheCurrentCameraStopsItsUpdates) {
  Manager f;
  CountingCamera counting(nullptr);
  f.m.AddCamera(2, &counting, false);
  f.m.SetViewCamera(1, 2, 0.0f, 0);
  f.Frame();
  EXPECT_EQ(counting.updates, 1);
  f.m.SetViewCamera(1, 2, 10.0f, 0);
  EXPECT_EQ(counting.binds, 2);
  EXPECT_EQ(counting.view_mask, 0u);
  f.Frame();
  EXPECT_EQ(counting.updates, 1);

  // Paused cameras and cameras in a paused category stand still too.
  f.m.SetViewCamera(0, 2, 0.0f, 0);
  struct Case {
    uint64_t category, pause;
    bool paused;
    int updates;
  } cases[] = {{0, 0, false, 1}, {0x4, 0x6, false, 0}, {0x4, 0x3, false, 1}, {0, 0, true, 0}};
  for (const Case& c : cases) {
    counting.updates = 0;
    f.m.SetCameraCategory(2, c.category);
    f.m.SetPauseMask(c.pause);
    f.m.SetCameraPaused(2, c.paused);
    f.Frame();
    EXPECT_EQ(counting.updates, c.updates) << c.category << " " << c.pause;
  }
  f.m.RemoveCamera(2);  // not owned: left to its owner
  EXPECT_EQ(f.m.GetViewCamera(0), nullptr);
}

TEST(CameraManager, BlendEasesFromThePreviousCameraAndEndsAtItsTime) {
  struct Case {
    uint32_t kind;
    float fraction;  // of the way after the first of two frames
  } cases[] = {{0, 0.5f}, {8, 0.5f}, {4, 0.25f}, {5, 0.75f}, {1, 0.70710677f}, {42, 0.5f}};
  for (const Case& c : cases) {
    Manager f;
    const float a[3] = {0, 0, 10}, b[3] = {8, 4, 10}, o[3] = {0, 0, 0};
    f.Fixed(0, a, o);
    f.Fixed(1, b, o);
    f.m.SetViewCamera(0, 0, 0.0f, 0);
    f.Frame();
    f.m.SetViewCamera(0, 1, 2.0f, c.kind);
    f.Frame();
    const CameraViewRecord& r = *f.m.GetViewCamera(0);
    ExpectPoint(r.camera.eye, 8 * c.fraction, 4 * c.fraction, 10);
    EXPECT_EQ(r.camera.view_kind, CameraView::kLookAt);
  }

  Manager f;
  const float a[3] = {0, 0, 10}, b[3] = {30, 0, 10}, o[3] = {0, 0, 0};
  f.Fixed(0, a, o);
  f.Fixed(1, b, o);
  f.m.SetCameraAspect(1, 2.0f);
  f.m.SetViewCamera(0, 0, 0.0f, 0);
  f.Frame();
  f.m.SetViewCamera(0, 1, 30.0f, 0);
  const CameraViewRecord& r = *f.m.GetViewCamera(0);
  for (int frame = 1; frame <= 30; ++frame) {
    f.Frame();
    EXPECT_NEAR(r.camera.eye[0], static_cast<float>(frame), 1e-4f);
    EXPECT_EQ(r.blend_time, frame < 30 ? 30.0f : 0.0f);
  }
  EXPECT_FLOAT_EQ(r.camera.aspect, 2.0f);
  // From now on the record is the current camera's view.
  f.m.CallCameraSetup(1, a, o, o);
  f.Frame();
  ExpectPoint(r.camera.eye, 0, 0, 10);
}

TEST(CameraManager, RemovingTheBlendSourceShowsTheCurrentCamera) {
  Manager f;
  const float a[3] = {0, 0, 10}, b[3] = {10, 0, 10}, o[3] = {0, 0, 0};
  f.Fixed(0, a, o);
  f.Fixed(1, b, o);
  f.m.SetViewCamera(0, 0, 0.0f, 0);
  f.m.SetViewCamera(0, 1, 30.0f, 0);
  f.m.RemoveCamera(0);
  EXPECT_EQ(f.m.GetCamera(0), nullptr);
  f.Frame();
  const CameraViewRecord& r = *f.m.GetViewCamera(0);
  EXPECT_EQ(r.previous, nullptr);
  EXPECT_EQ(r.blend_time, 0.0f);
  ExpectPoint(r.camera.eye, 10, 0, 10);
  f.m.RemoveCamera(0);  // a free slot: nothing
  f.m.RemoveCamera(1);
  EXPECT_EQ(f.m.GetViewCamera(0), nullptr);
}

// A camera whose view matrix is written directly: world rotation yaw about +Y, eye at p.
void MatrixCamera(CameraManager& m, uint32_t i, float yaw, const float p[3]) {
  m.CreateFixedCamera(i);
  CameraView& v = *m.GetCamera(i)->view;
  qor::math::Matrix34 world;
  qor::math::EulerToMatrix34(world, {0.0f, yaw, 0.0f}, {p[0], p[1], p[2]});
  qor::math::InvertAffineMatrix34(v.view, world);
  v.view_kind = CameraView::kOwnerView;
  v.view_dirty = 1;
}

TEST(CameraManager, MatrixViewsBlendTheirRotationsSpherically) {
  Manager f;
  const float a[3] = {0, 0, 0}, b[3] = {4, 2, 0};
  MatrixCamera(f.m, 0, 0.0f, a);
  MatrixCamera(f.m, 1, 1.5707964f, b);
  f.m.SetViewCamera(0, 0, 0.0f, 0);
  f.Frame();
  f.m.SetViewCamera(0, 1, 2.0f, 0);
  f.Frame();
  const CameraViewRecord& r = *f.m.GetViewCamera(0);
  EXPECT_EQ(r.camera.view_kind, CameraView::kOwnerView);
  ExpectPoint(r.camera.eye, 2, 1, 0);
  // Half way between looking along -Z and along -X.
  ExpectPoint(r.camera.forward, -0.70710677f, 0, -0.70710677f);
  f.Frame();
  ExpectPoint(r.camera.forward, -1, 0, 0);
}

TEST(CameraManager, StackHoldsFourIndices) {
  Manager f(1, 8);
  for (uint32_t i = 0; i < 6; ++i) f.m.CreateFixedCamera(i);
  EXPECT_EQ(f.m.PopViewCamera(0), 0u);
  for (uint32_t i = 1; i <= 5; ++i) {
    f.m.SetViewCamera(0, i, 0.0f, 0);
    f.m.PushViewCamera(0);  // the fifth is refused
  }
  const CameraViewRecord& r = *f.m.GetViewCamera(0);
  EXPECT_EQ(r.stack_depth, 4u);
  for (uint32_t expect : {4u, 3u, 2u, 1u}) EXPECT_EQ(f.m.PopViewCamera(0), expect);
  EXPECT_EQ(f.m.PopViewCamera(0), 1u);  // empty: the bottom entry, depth stays 0
  EXPECT_EQ(r.stack_depth, 0u);
  EXPECT_EQ(f.m.PopViewCamera(3), 0u);
  f.m.PushViewCamera(3);
}

struct ShakeFixture : Manager {
  ShakeFixture() {
    const float eye[3] = {0, 0, 10}, o[3] = {0, 0, 0};
    Fixed(0, eye, o);
    m.SetCameraShakeEnabled(0, true);
    m.SetViewCamera(0, 0, 0.0f, 0);
    m.SetViewShakeScale(0, 1.0f);
    Frame();
  }
  const CameraViewRecord& r() { return *m.GetViewCamera(0); }
};

TEST(CameraManager, ShakeCyclesRunAndEnd) {
  ShakeFixture f;
  f.m.StartViewShake(0, 0, 10.0f, 0.5f, 0.25f, 0);
  EXPECT_EQ(f.r().shake_cycles1, 1u);
  EXPECT_EQ(f.r().shake_cycles2, 2u);
  EXPECT_TRUE(f.m.IsViewShaking(0));
  bool moved = false;
  for (int frame = 0; frame < 10; ++frame) {
    f.Frame();
    const float* eye = f.r().camera.eye;
    // Translation moves eye and target together, across the line of sight.
    EXPECT_NEAR(eye[2], 10.0f, 1e-5f);
    EXPECT_NEAR(f.r().camera.target[0], eye[0], 1e-5f);
    moved = moved || std::fabs(eye[0]) > 1e-3f;
  }
  EXPECT_TRUE(moved);
  EXPECT_FALSE(f.m.IsViewShaking(0));
  f.Frame();
  ExpectPoint(f.r().camera.eye, 0, 0, 10);

  // A looping shake runs until stopped, then fades out over the given time; binding a
  // camera ends it at once.
  f.m.StartViewShake(0, 1, 10.0f, 0.5f, 0.25f, 1);
  for (int frame = 0; frame < 40; ++frame) f.Frame();
  EXPECT_TRUE(f.m.IsViewShaking(0));
  f.m.StopViewShake(0, 3.0f);
  for (int frame = 0; frame < 3; ++frame) f.Frame();
  EXPECT_FALSE(f.m.IsViewShaking(0));
  f.m.StartViewShake(0, 1, 10.0f, 0.5f, 0.25f, 1);
  f.m.SetViewCamera(0, 0, 0.0f, 0);
  EXPECT_FALSE(f.m.IsViewShaking(0));

  // Without a current camera, or with shaking disabled, nothing shakes.
  f.m.SetCameraShakeEnabled(0, false);
  f.m.StartViewShake(0, 0, 10.0f, 5.0f, 5.0f, 0);
  f.Frame();
  ExpectPoint(f.r().camera.eye, 0, 0, 10);
  f.m.StartViewShake(1, 0, 10.0f, 5.0f, 5.0f, 0);
  EXPECT_FALSE(f.m.IsViewShaking(1));
}

TEST(CameraManager, RotationShakeTurnsAtMostItsLimits) {
  ShakeFixture f;
  f.m.SetViewShakeScale(0, 1000.0f);
  f.m.StartViewShake(0, 1, 60.0f, 1.0f, 1.0f, 0);
  float most_pitch = 0.0f, most_yaw = 0.0f;
  for (int frame = 0; frame < 60; ++frame) {
    f.Frame();
    const float* dir = f.r().camera.forward;
    most_pitch = std::max(most_pitch, std::fabs(std::asin(std::clamp(dir[1], -1.0f, 1.0f))));
    // The camera looks along -Z at rest: yaw 0 there.
    most_yaw = std::max(most_yaw, std::fabs(std::atan2(-dir[0], -dir[2])));
    ExpectPoint(f.r().camera.eye, 0, 0, 10);
  }
  EXPECT_LE(most_pitch, 0.523599f + 1e-4f);
  EXPECT_GT(most_pitch, 0.5f);
  EXPECT_GT(most_yaw, 0.523599f);
  EXPECT_LE(most_yaw, 3.1415927f * 0.523599f + 1e-4f);
}

// A square wall in the plane z = at, spanning [-s, s] in x and y, with both windings so
// sweeps meet it from either side.
std::vector<float> Wall(float at, float s) { return {-s, -s, at, s, -s, at, s, s, at, -s, s, at}; }
const std::vector<uint32_t> kBothSides = {0, 1, 2, 0, 2, 3, 0, 2, 1, 0, 3, 2};

struct WallFixture : Manager {
  WallFixture() {
    const float eye[3] = {0, 0, 10}, o[3] = {0, 0, 0};
    Fixed(0, eye, o);
    m.SetTerrainCollisionWorld(&world);
    m.SetViewCamera(0, 0, 0.0f, 0);
  }
  const CameraViewRecord& r() { return *m.GetViewCamera(0); }
  test_support::FakeCollisionMeshWorld world;
};

TEST(CameraManager, ObstaclesPullTheEyeInFrontOfThem) {
  WallFixture f;
  ASSERT_NE(f.world.AddTriangles(Wall(6, 20), kBothSides, 0x1), nullptr);
  f.Frame();
  ExpectPoint(f.r().camera.eye, 0, 0, 10);  // radius 0: never pulled in
  f.m.SetCameraCollisionRadius(0, 0.5f);
  f.Frame();
  EXPECT_NEAR(f.r().camera.eye[2], 5.5f, 1e-3f);
  EXPECT_NEAR(f.r().camera.world.m[2][3], 5.5f, 1e-3f);
  // Meshes outside the masks are not obstacles.
  f.m.SetCollisionMasks(0x25, 0x1);
  f.Frame();
  EXPECT_NEAR(f.r().camera.eye[2], 10.0f, 1e-4f);
}

}  // namespace
}  // namespace core
