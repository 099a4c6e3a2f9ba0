#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "entity/camera/camera_manager.h"
#include "entity/camera/motion_camera.h"
#include "entity/move/terrain_collision_worker.h"
#include "formats/motion_writer.h"
#include "runtime/math/matrix_ops.h"
#include "runtime/math/quaternion.h"
#include "runtime/util/thread_random.h"
#include "scene/motion/motion_data.h"
#include "scene/motion/motion_player.h"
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

  // Views beyond the mask's 32 bits bind without a bit.
  Manager wide(40, 1);
  wide.Fixed(0, a, o);
  wide.m.SetViewCamera(39, 0, 0.0f, 0);
  wide.Frame();
  ASSERT_NE(wide.m.GetViewCamera(39), nullptr);
  ExpectPoint(wide.m.GetViewCamera(39)->camera.eye, 0, 0, 10);
  EXPECT_EQ(wide.m.GetCamera(0)->view_mask, 0u);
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
  // An occupied slot keeps its camera; an owned added camera dies with the manager.
  f.m.AddCamera(3, Camera::New<CountingCamera>(nullptr), true);
  f.m.AddCamera(3, &counting, false);
  EXPECT_NE(f.m.GetCamera(3), &counting);
  EXPECT_NE(f.m.GetCamera(3)->flags & Camera::kOwned, 0);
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

// The talks raise a camera's projection option for one frame after each shot: the byte
// travels with the view, and the camera keeps its reversed-depth projection throughout.
TEST(CameraManager, ProjectionOptionLeavesTheDepthConventionAlone) {
  Manager f;
  const float eye[3] = {0, 0, 10}, o[3] = {0, 0, 0};
  f.Fixed(0, eye, o);
  f.m.SetViewCamera(0, 0, 0.0f, 0);
  f.Frame();
  const CameraViewRecord& r = *f.m.GetViewCamera(0);
  ASSERT_EQ(r.camera.reversed_depth, 1);
  const qor::math::Matrix44 reversed = r.camera.projection;
  for (uint8_t option : {1, 0}) {
    SCOPED_TRACE(option);
    f.m.SetProjectionFlag(0, option);
    f.m.SetCameraAspect(0, r.camera.aspect);  // the projection is rebuilt
    f.Frame();
    EXPECT_EQ(r.camera.projection_option, option);
    EXPECT_EQ(f.m.GetCamera(0)->view->reversed_depth, 1);
    EXPECT_EQ(r.camera.reversed_depth, 1);
    EXPECT_EQ(std::memcmp(&r.camera.projection, &reversed, sizeof reversed), 0);
  }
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
    SetTerrainCollisionWorld(&world);
    m.SetViewCamera(0, 0, 0.0f, 0);
  }
  ~WallFixture() { SetTerrainCollisionWorld(nullptr); }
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

TEST(CameraManager, TheEyeEasesBackOutAsTheObstacleClears) {
  WallFixture f;
  zk::CollisionShapeMesh* wall = f.world.AddTriangles(Wall(6, 20), kBothSides, 0x1);
  ASSERT_NE(wall, nullptr);
  f.m.SetCameraCollisionRadius(0, 0.5f);
  Camera& c = *f.m.GetCamera(0);
  c.recover_time = 10.0f;
  f.Frame();
  EXPECT_NEAR(f.r().camera.eye[2], 5.5f, 1e-3f);
  // The pull-in state is the one whose eased pull-in is the 4.5 the wall asked for.
  const float state = std::acos(0.55f) / 1.5707964f * 10.0f;
  EXPECT_NEAR(c.recover_pull, state, 1e-3f);
  f.world.Remove(wall);
  float last = 5.5f;
  int frames = 0;
  while (f.r().camera.eye[2] < 10.0f - 1e-5f && frames < 20) {
    f.Frame();
    ++frames;
    const float expect = 10.0f * std::cos(std::max(0.0f, state - static_cast<float>(frames)) / 10.0f * 1.5707964f);
    EXPECT_NEAR(f.r().camera.eye[2], expect, 1e-3f) << frames;
    EXPECT_GT(f.r().camera.eye[2], last);
    last = f.r().camera.eye[2];
  }
  EXPECT_EQ(frames, static_cast<int>(std::ceil(state)));
  EXPECT_EQ(c.recover_pull, 0.0f);
}

TEST(CameraManager, PulledInMatrixViewsKeepAnOrthonormalRotation) {
  WallFixture f;
  ASSERT_NE(f.world.AddTriangles(Wall(-6, 20), kBothSides, 0x1), nullptr);
  const float p[3] = {0, 0, -10};
  MatrixCamera(f.m, 1, 0.3f, p);
  f.m.SetCameraCollisionRadius(1, 0.5f);
  // The sweep starts at the origin, not one unit ahead of the eye.
  f.m.GetCamera(1)->flags |= Camera::kUseCollisionOrigin;
  f.m.SetViewCamera(0, 1, 0.0f, 0);
  f.Frame();
  const CameraView& v = f.r().camera;
  EXPECT_EQ(v.view_kind, CameraView::kOwnerView);
  ExpectPoint(v.eye, 0, 0, -5.5f, 1e-3f);
  const qor::math::Matrix34& w = v.world;
  const float yaw = 0.3f;
  ExpectPoint(v.forward, -std::sin(yaw), 0, -std::cos(yaw));
  for (int a = 0; a < 3; ++a) {
    for (int b = 0; b < 3; ++b) {
      const float dot = w.m[0][a] * w.m[0][b] + w.m[1][a] * w.m[1][b] + w.m[2][a] * w.m[2][b];
      EXPECT_NEAR(dot, a == b ? 1.0f : 0.0f, 1e-5f);
    }
  }
}

// One clip of `seconds` whose camera moves along +X from 0 to 10 while its field of view
// widens from 0.5 to 1; with `camera` false the channel is a node channel instead.
std::vector<uint8_t> SlideImage(float seconds, bool camera = true) {
  using qor::motion::kCameraChannel;
  formats::MotionTrackDesc tx{qor::motion::kNodeTrackNames[0], 0, {0.0f, seconds}, {0.0f, 10.0f}};
  formats::MotionTrackDesc fov{qor::motion::kFovyTrack, 0, {0.0f, seconds}, {0.5f, 1.0f}};
  const uint32_t kind = camera ? kCameraChannel : qor::motion::kTransformChannel;
  return formats::WriteMotionImage({{1, seconds, {{0, kind, {tx, fov}}}}});
}

TEST(CameraManager, MotionCameraPlaysItsClipOnceThenFinishes) {
  std::vector<uint8_t> image = SlideImage(0.5f);
  qor::node::TransformNode parent;
  parent.position[0] = 5.0f;
  parent.UpdateHierarchy();
  struct Case {
    bool under_parent;
    float x0, y0;
  } cases[] = {{false, 0, 2}, {true, 5, 0}};
  for (const Case& c : cases) {
    Manager f;
    f.m.CreateMotionCamera(0);
    EXPECT_EQ(f.m.IsCameraFlagSet(0), 1);
    const float at[3] = {0, 2, 0};
    if (c.under_parent) {
      f.m.SetupMotionCamera(0, image.data(), image.size(), &parent);
    } else {
      f.m.SetupMotionCameraAt(0, image.data(), image.size(), at, nullptr);
    }
    EXPECT_EQ(f.m.IsCameraFlagSet(0), 0);
    f.m.SetViewCamera(0, 0, 0.0f, 0);
    const CameraViewRecord& r = *f.m.GetViewCamera(0);
    int frames = 0;
    while (f.m.IsCameraFlagSet(0) == 0 && frames < 40) {
      f.Frame();
      ++frames;
      if (frames == 15) {
        ExpectPoint(r.camera.eye, c.x0 + 5, c.y0, 0, 1e-3f);
        EXPECT_NEAR(r.camera.projection_params[0], 0.75f, 1e-3f);
      }
    }
    EXPECT_GE(frames, 29);
    EXPECT_LE(frames, 31);
    const auto& camera = static_cast<const MotionCamera&>(*f.m.GetCamera(0));
    EXPECT_EQ(camera.player(), nullptr);
    EXPECT_EQ(camera.node().parent, nullptr);
    // The view keeps the clip's last pose.
    f.Frame();
    ExpectPoint(r.camera.eye, c.x0 + 10, c.y0, 0, 1e-3f);
    EXPECT_NEAR(r.camera.projection_params[0], 1.0f, 1e-4f);
  }
  EXPECT_EQ(parent.first_child, nullptr);
}

TEST(CameraManager, MotionWithoutCameraChannelFinishesAtOnce) {
  std::vector<uint8_t> image = SlideImage(0.5f, false);
  Manager f;
  f.m.CreateMotionCamera(1);
  f.m.CreateFixedCamera(2);
  f.m.SetupMotionCameraAt(1, image.data(), image.size(), nullptr, nullptr);
  f.m.SetViewCamera(0, 1, 0.0f, 0);
  for (int frame = 0; frame < 2; ++frame) f.Frame();
  EXPECT_EQ(f.m.IsCameraFlagSet(1), 1);
  // Motion set-up on a fixed camera, and the flag of a camera that plays no motion.
  f.m.SetupMotionCameraAt(2, image.data(), image.size(), nullptr, nullptr);
  EXPECT_EQ(f.m.IsCameraFlagSet(2), 0);
  EXPECT_EQ(f.m.IsCameraFlagSet(3), 0);
}

// A scripted sequence: a bound camera, an eased blend to a second one, a translation shake,
// then an eased blend onto a playing motion camera. The eye positions are recorded.
TEST(CameraManager, ScriptedSequenceFollowsItsRecordedEyes) {
  std::vector<uint8_t> image = SlideImage(0.5f);
  Manager f(1, 3);
  const float a[3] = {0, 2, 10}, b[3] = {10, 2, 0}, o[3] = {0, 1, 0}, at[3] = {0, 3, 5};
  f.Fixed(0, a, o);
  f.Fixed(1, b, o);
  f.m.CreateMotionCamera(2);
  for (uint32_t i = 0; i < 3; ++i) f.m.SetCameraShakeEnabled(i, true);
  f.m.SetViewCamera(0, 0, 0.0f, 0);
  f.m.SetViewShakeScale(0, 0.5f);
  struct Expect {
    int frame;
    float eye[3];
  } const recorded[] = {
      {0, {0.0f, 2.0f, 10.0f}},
      {10, {0.0615582f, 2.0f, 9.93844f}},
      {15, {2.06107f, 2.0f, 7.93893f}},
      {20, {5.78217f, 2.0f, 4.21783f}},
      {25, {9.04508f, 2.0f, 0.954915f}},
      {30, {10.0f, 2.0f, 0.0f}},
      {35, {9.99166f, 2.08343f, -0.0715479f}},
      {40, {9.9928f, 2.07196f, 0.06171f}},
      {45, {9.99458f, 2.05423f, -0.0465061f}},
      {50, {9.99698f, 2.03024f, 0.0259361f}},
      {55, {10.0f, 2.0f, 0.0f}},
      {60, {8.16333f, 2.19f, 0.95f}},
      {65, {3.28f, 2.84f, 4.2f}},
      {70, {3.66667f, 3.0f, 5.0f}},
      {75, {5.33333f, 3.0f, 5.0f}},
      {80, {7.0f, 3.0f, 5.0f}},
      {85, {8.66667f, 3.0f, 5.0f}},
      {89, {10.0f, 3.0f, 5.0f}},
  };
  size_t next = 0;
  for (int frame = 0; frame < 90; ++frame) {
    if (frame == 10) f.m.SetViewCamera(0, 1, 20.0f, 3);
    if (frame == 35) {
      qor::util::ThreadRandom::Get().Seed(7);
      f.m.StartViewShake(0, 0, 20.0f, 0.3f, 0.2f, 0);
    }
    if (frame == 60) {
      f.m.SetupMotionCameraAt(2, image.data(), image.size(), at, nullptr);
      f.m.SetViewCamera(0, 2, 10.0f, 5);
    }
    f.Frame();
    const float* eye = f.m.GetViewCamera(0)->camera.eye;
    if (next < std::size(recorded) && recorded[next].frame == frame) {
      ExpectPoint(eye, recorded[next].eye[0], recorded[next].eye[1], recorded[next].eye[2]);
      ++next;
    }
  }
  EXPECT_EQ(next, std::size(recorded));
}

}  // namespace
}  // namespace core
