#include "control/camera/game_camera.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <map>
#include <vector>

#include "control/camera/camera_screen.h"
#include "runtime/math/quaternion.h"
#include "runtime/math/vector_ops.h"
#include "scene/display/camera_view.h"
#include "scene/display/screen_projection.h"
#include "scene/nodes/transform_node.h"

namespace {

using app::system::GameCamera;
using app::system::GameCameraBehaviorForControl;
using app::system::GameCameraContext;
using app::system::ParamView;
using qor::math::Vector3;

// A "camera_param" record: 27 fields and the two state bytes.
struct CameraParam {
  float fields[26] = {};
  uint8_t no_orbit = 0, no_aim = 0, pad[2] = {};
  explicit CameraParam(float distance, float snipe_distance = 3.0f) {
    fields[1] = distance;
    fields[5] = -0.7f, fields[6] = 0.7f;
    fields[7] = fields[8] = 0.1f;
    fields[9] = 0.005f;
    fields[10] = fields[11] = 1.0f;
    for (int i = 12; i < 22; ++i) fields[i] = 1.0f;
    fields[22] = snipe_distance;
  }
  ParamView view() const { return ParamView(this, sizeof(*this)); }
};
static_assert(offsetof(CameraParam, no_orbit) == 104);

class GameCameraTest : public ::testing::Test {
 protected:
  void SetUp() override {
    node_.world_store.m[0][3] = 1.0f;
    node_.world_store.m[2][3] = -2.0f;
    camera_.set_target_node(&node_);
    camera_.SetParamLookup(&Lookup, this);
    params_.emplace(10, CameraParam(6.0f));
    params_.emplace(20, CameraParam(20.0f));
  }
  void SetUpCamera(const CameraParam& record) {
    app::system::GameCameraSetup setup{record.view(), nullptr};
    camera_.Setup(&setup);
    camera_.set_target_node(&node_);
  }
  static ParamView Lookup(void* context, uint32_t id) {
    auto& params = static_cast<GameCameraTest*>(context)->params_;
    auto it = params.find(id);
    return it != params.end() ? it->second.view() : ParamView();
  }
  // Looks at a point off the axis, so that the layers' rotations are not the identity.
  void FocusAside() {
    camera_.focus_point = {30.0f, 0.0f, -100.0f};
    camera_.camera_flags |= GameCamera::kFocusPointGiven;
  }

  CameraParam default_{10.0f};
  std::map<uint32_t, CameraParam> params_;
  qor::node::TransformNode node_;
  GameCamera camera_{nullptr};
};

TEST_F(GameCameraTest, OneFullLayerGivesItsPoseExactly) {
  FocusAside();
  SetUpCamera(default_);
  ASSERT_EQ(camera_.layer_count(), 1u);
  camera_.Update(1.0f);
  const auto* b = camera_.head()->behavior;
  EXPECT_EQ(camera_.pose_position.x, b->position.x);
  EXPECT_EQ(camera_.pose_position.z, b->position.z);
  EXPECT_EQ(camera_.pose_rotation.y, b->rotation.y);
  EXPECT_EQ(camera_.pose_rotation.w, b->rotation.w);
  // The orbit sits `distance` from the followed point.
  const Vector3 d = b->position - Vector3{1.0f, 0.0f, -2.0f};
  EXPECT_NEAR(std::sqrt(qor::math::Dot(d, d)), 10.0f, 1e-4f);
  EXPECT_EQ(camera_.view->view_kind, qor::gfxt::CameraView::kOwnerView);
}

TEST_F(GameCameraTest, AParameterChangeFadesInOverItsBlendWithTheSineEase) {
  FocusAside();
  SetUpCamera(default_);
  FocusAside();
  camera_.SetCameraParam(20, 30.0f);
  ASSERT_EQ(camera_.layer_count(), 2u);
  EXPECT_FLOAT_EQ(camera_.head()->rate, 2.0f) << "30 frames are half a second";
  camera_.Update(15.0f);
  ASSERT_EQ(camera_.layer_count(), 2u);
  EXPECT_NEAR(camera_.head()->weight, 0.5f, 1e-5f);
  const Vector3 from = camera_.tail()->behavior->position, to = camera_.head()->behavior->position;
  const float t = std::sin(0.5f * 1.5707964f);
  EXPECT_NEAR(camera_.pose_position.x, from.x + (to.x - from.x) * t, 1e-4f);
  EXPECT_NEAR(camera_.pose_position.z, from.z + (to.z - from.z) * t, 1e-4f);
  camera_.Update(16.0f);
  EXPECT_EQ(camera_.layer_count(), 1u) << "a layer fully in drops the older ones";
}

TEST_F(GameCameraTest, StickSpeedAcceleratesStopsAtOnceAndNeverCarriesOver) {
  GameCameraBehaviorForControl b(qor::math::kIdentityQuaternion, {});
  const GameCameraContext context;
  b.stick_input[0] = 1.0f;
  for (int i = 0; i < 3; ++i) b.Update(1.0f / 60.0f, context);
  EXPECT_NEAR(b.angular_speed[1], 0.015f, 1e-6f);
  b.stick_input[0] = -1.0f;
  b.Update(1.0f / 60.0f, context);
  EXPECT_EQ(b.angular_speed[1], 0.0f) << "a reversed stick first drops to 0";
  b.stick_input[0] = 0.0f;
  b.mouse_input[0] = 96.0f;
  const float yaw = b.yaw;
  b.Update(1.0f, context);
  EXPECT_FLOAT_EQ(b.angular_speed[1], 0.1f) << "no stick: only the mouse term";
  EXPECT_NEAR(b.yaw - yaw, 0.1f, 1e-6f);
}

TEST_F(GameCameraTest, PitchStaysInItsLimitsAndYawWraps) {
  GameCameraBehaviorForControl b(qor::math::kIdentityQuaternion, {});
  b.ConfigureOrbit(default_.view());
  const GameCameraContext context;
  for (int i = 0; i < 200; ++i) {
    b.mouse_input[0] = 2000.0f;
    b.mouse_input[1] = (i < 100 ? 3000.0f : -3000.0f);
    b.Update(0.1f, context);
    ASSERT_GE(b.pitch, -0.7f);
    ASSERT_LE(b.pitch, 0.7f);
    ASSERT_GE(b.yaw, -3.1415927f);
    ASSERT_LE(b.yaw, 3.1415927f);
  }
}

TEST_F(GameCameraTest, ANinthLayerRecyclesTheOldestAndStatesWithoutBehaviourPushNone) {
  SetUpCamera(default_);
  const GameCamera::Layer* first = camera_.tail();
  for (int i = 0; i < 8; ++i) camera_.PushBehaviorLayer(0, 0);
  EXPECT_EQ(camera_.layer_count(), GameCamera::kLayerCapacity);
  EXPECT_NE(camera_.tail()->behavior, nullptr);
  EXPECT_NE(camera_.tail(), first);
  camera_.Update(60.0f);
  const Vector3 settled = camera_.pose_position;
  // States 2 and 3 carry no behaviour: no layer, and the pose is not pulled to the origin.
  const uint32_t before = camera_.layer_count();
  camera_.PushBehaviorLayer(0, GameCamera::kStateNone);
  camera_.PushBehaviorLayer(0, 3);
  EXPECT_EQ(camera_.layer_count(), before);
  camera_.Update(1.0f);
  EXPECT_NEAR(camera_.pose_position.z, settled.z, 1e-4f);

  CameraParam neither(10.0f);
  neither.no_orbit = neither.no_aim = 1;
  GameCamera other(nullptr);
  app::system::GameCameraSetup setup{neither.view(), nullptr};
  other.Setup(&setup);
  EXPECT_EQ(other.state_machine.current(), 3u);
  EXPECT_EQ(other.layer_count(), 0u);
}

TEST_F(GameCameraTest, StartTransitionOfZeroArmsTheRecentreWithoutALayer) {
  SetUpCamera(default_);
  camera_.recentre_hold = 0.5f;
  camera_.StartTransition(0.0f);
  EXPECT_EQ(camera_.layer_count(), 1u);
  EXPECT_FLOAT_EQ(camera_.recentre_timer, 0.5f);
  EXPECT_TRUE(camera_.IsLayerHolding());
  // A positive duration pushes a layer that fades in at 1 / duration.
  camera_.StartTransition(0.25f);
  EXPECT_EQ(camera_.layer_count(), 2u);
  EXPECT_FLOAT_EQ(camera_.head()->rate, 4.0f);
  // The re-centre turns the head toward the followed node's forward axis.
  camera_.Update(1.0f);
  EXPECT_NEAR(std::fabs(camera_.head()->behavior->yaw), 3.1415927f, 1e-3f) << "looking along +Z";
}

TEST_F(GameCameraTest, ParamMachinePrioritiesBlendsAndRelease) {
  SetUpCamera(default_);
  FocusAside();
  auto& m = camera_.param_machine;
  m.SetParam(10, 5, 15.0f, false);
  m.SetParam(20, 3, 25.0f, false);
  m.Update();
  EXPECT_EQ(m.current_id(), 20u) << "the lower priority value wins";
  m.RemoveParamsOfPriority(3, 20.0f);
  m.Update();
  EXPECT_EQ(m.current_id(), 10u);
  EXPECT_FLOAT_EQ(camera_.head()->rate, 3.0f) << "the release's blend of 20 frames";
  m.SetParam(20, 3, 25.0f, false);
  m.Update();
  EXPECT_FLOAT_EQ(camera_.head()->rate, 60.0f / 25.0f) << "then the winner's own blend";
  const uint32_t layers = camera_.layer_count();
  m.SetParam(20, 3, 40.0f, false);
  EXPECT_TRUE(m.dirty());
  m.Update();
  EXPECT_EQ(camera_.layer_count(), layers) << "re-setting the winner switches nothing";
  m.RemoveParamsOfPriority(3, 0.0f);
  m.RemoveParamsOfPriority(5, 0.0f);
  m.Update();
  EXPECT_EQ(m.current_id(), 0u);
  EXPECT_FLOAT_EQ(camera_.head()->rate, 2.0f) << "the default record over 30 frames";
}

TEST_F(GameCameraTest, ParamMachineEqualPrioritiesAndExclusiveRequests) {
  app::system::GameCameraParamMachine m;
  m.SetParam(1, 4, 0.0f, false);
  m.SetParam(2, 4, 0.0f, false);
  m.SetParam(3, 9, 0.0f, false);
  m.Update();
  EXPECT_EQ(m.current_id(), 2u) << "the newest of equal priorities";
  m.SetParam(5, 4, 0.0f, true);
  std::vector<uint32_t> ids;
  for (const auto& p : m.params()) ids.push_back(p.id);
  EXPECT_EQ(ids, (std::vector<uint32_t>{5, 3}));
}

TEST_F(GameCameraTest, StateMachineFollowsTheAimBit) {
  SetUpCamera(default_);
  EXPECT_EQ(camera_.state_machine.current(), GameCamera::kStateOrbit);
  EXPECT_FALSE(camera_.state_machine.AddCondition(0, 7, 1)) << "a missing state";
  camera_.camera_flags |= GameCamera::kAimRequested;
  camera_.Update(1.0f);
  EXPECT_EQ(camera_.state_machine.current(), GameCamera::kStateAim);
  EXPECT_TRUE(camera_.head()->snipe);
  EXPECT_FLOAT_EQ(camera_.head()->behavior->distance, 3.0f);
  camera_.camera_flags &= static_cast<uint8_t>(~GameCamera::kAimRequested);
  camera_.Update(1.0f);
  EXPECT_EQ(camera_.state_machine.current(), GameCamera::kStateOrbit);
}

TEST_F(GameCameraTest, TurnToReachesThePointOverItsDuration) {
  FocusAside();
  SetUpCamera(default_);
  camera_.Update(60.0f);
  camera_.TurnTo({1.0f, 0.0f, 50.0f}, 1.0f);
  for (int i = 0; i < 70; ++i) camera_.Update(1.0f);
  EXPECT_FLOAT_EQ(camera_.turn_to.progress, 1.0f);
  Vector3 forward{0.0f, 0.0f, -1.0f};
  qor::math::RotateByQuaternion(forward, camera_.pose_rotation);
  Vector3 to = Vector3{1.0f, 0.0f, 50.0f} - camera_.pose_position;
  qor::math::NormalizeVector3(to);
  EXPECT_GT(qor::math::Dot(forward, to), 0.99f);
  camera_.StopTurnTo();
  EXPECT_EQ(camera_.turn_to.mode, 0u);
}

TEST(ScreenProjectionTest, ProjectionAndUnprojectionRoundTrip) {
  GameCamera camera(nullptr);
  camera.view->eye[0] = 3.0f, camera.view->eye[1] = 2.0f, camera.view->eye[2] = 10.0f;
  camera.view->view_dirty = 1;
  camera.view->Update();
  const Vector3 points[] = {{0.0f, 0.0f, 0.0f}, {1.5f, -2.0f, -4.0f}, {-3.0f, 1.0f, 2.0f}};
  for (const Vector3& p : points) {
    Vector3 screen;
    ASSERT_TRUE(app::system::ProjectWorldToScreenDefault(camera, p, &screen));
    Vector3 near_point, far_point;
    ASSERT_TRUE(app::system::UnprojectScreenPoint(screen, app::system::DefaultScreenViewport(), camera, &near_point,
                                                 &far_point));
    // p lies on the ray between the two points.
    Vector3 dir = far_point - near_point;
    qor::math::NormalizeVector3(dir);
    const Vector3 rel = p - near_point;
    const Vector3 off = rel - dir * qor::math::Dot(rel, dir);
    EXPECT_LT(std::sqrt(qor::math::Dot(off, off)), 1e-4f);
  }
  Vector3 behind;
  EXPECT_FALSE(app::system::ProjectWorldToScreenDefault(camera, {3.0f, 2.0f, 20.0f}, &behind));
}

}  // namespace
