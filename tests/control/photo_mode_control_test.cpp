#include "control/manager/photo_mode_control.h"

#include <gtest/gtest.h>

#include <cmath>

#include "engine/commands/render_command_queue.h"
#include "engine/fake_engine.h"
#include "engine/objects/engine_layer.h"
#include "engine/tick/tick_manager.h"
#include "entity/camera/camera_manager.h"
#include "entity/core/entity_system.h"
#include "entity/core/task_foundation.h"
#include "entity/move/terrain_collision_worker.h"
#include "platform/input_device.h"
#include "renderer/commands/game_render_commands.h"
#include "renderer/render_settings.h"
#include "scene/display/camera_view.h"
#include "support/fake_collision_mesh_world.h"
#include "support/terrain_course.h"

namespace {

using app::game::action::PhotoFilter;
using app::game::action::PhotoModeControl;

qor::system::PadRawState g_pad;
void ReadPad(qor::system::InputDevice*, qor::system::PadRawState* raw) { *raw = g_pad; }

class PhotoModeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    g_pad = {};
    pad_.SetCustomReader(&ReadPad);
    cameras_.CreateFixedCamera(0);
    const float eye[3] = {10.0f, 5.0f, 20.0f}, target[3] = {10.0f, 5.0f, 0.0f}, up[3] = {0.0f, 1.0f, 0.0f};
    cameras_.CallCameraSetup(0, eye, target, up);
    cameras_.SetViewCamera(0, 0, 0.0f, 0);
    cameras_.Update(0.0f);
    photo_.SetDevices(&pad_, nullptr, nullptr);
  }
  void Tick(bool requested, uint32_t buttons = 0) {
    g_pad.buttons = buttons;
    pad_.Poll();
    pad_.Latch();
    photo_.Update(requested, 1.0f / 30.0f);
  }
  static uint8_t FrameFlag() {
    mirra::RenderCommandQueue::Instance().ExecuteAll();
    return mirra::GameRender().photo_mode_frame_flag;
  }

  qor::system::InputDevice pad_{0};
  core::CameraManager cameras_{2, 9, nullptr};
  PhotoModeControl photo_{&cameras_, nullptr};
};

TEST_F(PhotoModeTest, ARequestForOneTickEntersAndLeavesOnTheNext) {
  EXPECT_EQ(cameras_.GetCamera(PhotoModeControl::kCameraSlot), photo_.camera());
  mirra::ResetRenderSettings();
  Tick(true);
  EXPECT_EQ(photo_.state(), PhotoModeControl::kEntering);
  Tick(true);
  EXPECT_EQ(photo_.state(), PhotoModeControl::kActive);
  EXPECT_EQ(cameras_.GetViewCamera(0)->current_index, PhotoModeControl::kCameraSlot);
  EXPECT_EQ(FrameFlag(), 1);
  EXPECT_EQ(mirra::RenderSettings().dynamic_resolution_enabled, 0) << "off while photo mode runs";
  EXPECT_NEAR(photo_.entry_position().x, 10.0f, 1e-4f);
  EXPECT_NEAR(photo_.entry_position().y, 5.0f - PhotoModeControl::kEyeHeight, 1e-4f);
  EXPECT_NEAR(photo_.entry_position().z, 20.0f, 1e-4f);
  // The photo camera's eye starts where the game camera was.
  const auto& w = photo_.camera()->view->world.m;
  EXPECT_NEAR(w[1][3], 5.0f, 1e-4f);
  // The block for post-process slot 2: every section overriding, the menu's exposure and focus.
  photo_.SetPhotoFocus(0.75f);
  Tick(true);
  EXPECT_EQ(photo_.post_process().flags & 0xFFu, 0xFFu);
  EXPECT_EQ(photo_.post_process().exposure.exposure_mode, 1);
  EXPECT_FLOAT_EQ(photo_.post_process().exposure.exposure_value, photo_.exposure());
  EXPECT_EQ(photo_.post_process().depth_of_field.enabled, 1);
  EXPECT_FLOAT_EQ(photo_.post_process().depth_of_field.values[3], photo_.focus_distance());
  Tick(false);
  EXPECT_EQ(photo_.state(), PhotoModeControl::kOff);
  EXPECT_EQ(cameras_.GetViewCamera(0)->current_index, 0u);
  EXPECT_EQ(FrameFlag(), 0);
  EXPECT_EQ(mirra::RenderSettings().dynamic_resolution_enabled, 1) << "the saved switch is back";
  mirra::RenderSettings().dynamic_resolution_enabled = 0;
  Tick(true);
  Tick(true);
  Tick(false);
  EXPECT_EQ(FrameFlag(), 0);
  EXPECT_EQ(mirra::RenderSettings().dynamic_resolution_enabled, 0) << "a switch that was off stays off";
  mirra::ResetRenderSettings();
}

TEST_F(PhotoModeTest, TheFreeCameraStaysInsideItsBoxAndEasesOutTwiceAsFast) {
  Tick(true);
  Tick(true);
  g_pad.left_x = 1.0f;
  for (int i = 0; i < 9; ++i) Tick(true, 0x1000);  // right and rising
  EXPECT_NEAR(photo_.move_ramp(0), 0.3f, 1e-5f) << "0.3 s at 1/30 s per tick";
  for (int i = 0; i < 600; ++i) Tick(true, 0x1000);
  const auto& p = photo_.position();
  const auto& e = photo_.entry_position();
  EXPECT_LE(std::fabs(p.x - e.x), PhotoModeControl::kBoxHalfSize + 1e-3f);
  EXPECT_NEAR(p.y - e.y, PhotoModeControl::kBoxHalfSize, 1e-3f);
  g_pad.left_x = 0.0f;
  for (int i = 0; i < 4; ++i) Tick(true);
  EXPECT_NEAR(photo_.move_ramp(0), 0.3f - 8.0f / 30.0f, 1e-5f);
  Tick(true);
  EXPECT_EQ(photo_.move_ramp(0), 0.0f) << "half the rise time";
  Tick(true, 0x8000);  // reset the view
  EXPECT_NEAR(photo_.position().x, e.x, 1e-5f);
}

TEST_F(PhotoModeTest, TheResetPoseOfAViewFacingBackwardsStaysUpright) {
  // The game camera looks along +z (yaw half a turn from the default -z).
  const float eye[3] = {10.0f, 5.0f, 20.0f}, target[3] = {10.0f, 5.0f, 40.0f}, up[3] = {0.0f, 1.0f, 0.0f};
  cameras_.CallCameraSetup(0, eye, target, up);
  cameras_.Update(0.0f);
  Tick(true);
  for (uint32_t buttons : {0x8000u, 0u, 0x8000u}) {  // reset held on entry, released, held again
    Tick(true, buttons);
    SCOPED_TRACE(buttons);
    const auto& w = photo_.camera()->view->world.m;
    EXPECT_NEAR(w[1][1], 1.0f, 1e-4f) << "up stays up";
    EXPECT_NEAR(-w[2][2], 1.0f, 1e-4f) << "looking along +z";
    EXPECT_NEAR(w[1][3], 5.0f, 1e-4f);
  }
}

TEST_F(PhotoModeTest, SetterFormulas) {
  photo_.set_exposure_base(1.0f);
  struct Row {
    const char* what;
    void (*set)(PhotoModeControl&, float);
    float (*get)(const PhotoModeControl&);
    float slider;
    float expect;
  };
  const Row rows[] = {
      {"param 0", [](PhotoModeControl& p, float v) { p.SetPhotoFilterParam0(v); },
       [](const PhotoModeControl&) { return PhotoFilter().params[0]; }, 1.0f, 1.0f},
      {"param 1", [](PhotoModeControl& p, float v) { p.SetPhotoFilterParam1(v); },
       [](const PhotoModeControl&) { return PhotoFilter().params[1]; }, 0.25f, -0.5f},
      {"param 4", [](PhotoModeControl& p, float v) { p.SetPhotoFilterParam4(v); },
       [](const PhotoModeControl&) { return PhotoFilter().params[4]; }, 0.0f, -0.49f},
      {"field of view", [](PhotoModeControl& p, float v) { p.SetPhotoFieldOfView(v); },
       [](const PhotoModeControl& p) { return p.field_of_view(); }, 1.0f, 65.0f * 3.14159265f / 180.0f},
      {"roll", [](PhotoModeControl& p, float v) { p.SetPhotoRoll(v); },
       [](const PhotoModeControl& p) { return p.roll(); }, 0.0f, -1.5707964f},
      {"focus", [](PhotoModeControl& p, float v) { p.SetPhotoFocus(v); },
       [](const PhotoModeControl& p) { return p.focus_distance(); }, 0.75f, -1.7658076f + 16.0f},
      {"exposure high", [](PhotoModeControl& p, float v) { p.SetPhotoExposure(v); },
       [](const PhotoModeControl& p) { return p.exposure(); }, 1.0f, 1.875f},
      {"exposure low", [](PhotoModeControl& p, float v) { p.SetPhotoExposure(v); },
       [](const PhotoModeControl& p) { return p.exposure(); }, 0.0f, 0.4f},
  };
  for (const Row& row : rows) {
    row.set(photo_, row.slider);
    EXPECT_NEAR(row.get(photo_), row.expect, 1e-5f) << row.what;
  }
  EXPECT_TRUE(photo_.focus_set());
  photo_.SetPhotoFocus(0.5f);
  EXPECT_FALSE(photo_.focus_set()) << "exactly 0.5 clears the focus";
  EXPECT_FLOAT_EQ(photo_.GetExposureSliderBase(), 0.1f);
  photo_.SetPhotoFilterSelection(4);
  EXPECT_EQ(PhotoFilter().selection, 4u);
}

// Photo mode on engine frames under the photo pause's run masks: the photo step in phase
// 2, the camera entity's move and collision in phase 3, its hierarchy update writing the
// camera in phase 4, and view 0 built from it. Ground (y = 0) and a wall at x = 8 facing
// the camera, which enters at the eye (0, 3, 0) looking along +x.
class PhotoStep : public zk::TickProxy {
 public:
  PhotoStep(qor::system::InputDevice* pad, PhotoModeControl* photo)
      : zk::TickProxy("PhotoStep", 2), pad_(pad), photo_(photo) {}
  void Tick(const zk::TickArgument& argument) override {
    pad_->Poll();
    pad_->Latch();
    photo_->Update(requested, argument.time_step);
  }
  bool requested = true;

 private:
  qor::system::InputDevice* pad_;
  PhotoModeControl* photo_;
};

class PhotoModeOnTerrainTest : public ::testing::Test {
 protected:
  static constexpr uint64_t kPhotoPauseBits = 0x800001F06;

  void SetUp() override {
    g_pad = {};
    pad_.SetCustomReader(&ReadPad);
    engine_.set_frame_pacing_off(true);
    engine_.InitTasks();
    zk::CreateEngineLayer();
    ASSERT_NE(core::SetUpEntityFramework(), nullptr);
    core::EntitySystem::Get()->SetTimeScale(1.0f);
    course::Source ground, wall;
    ground.Floor(-60, 20, -20, 20, 0.0f);
    const float face[4][3] = {{8, 0, -20}, {8, 0, 20}, {8, 20, 20}, {8, 20, -20}};
    const float toward_camera[3] = {-1, 0, 0};
    wall.Quad(face, toward_camera);
    ASSERT_NE(world_.AddTriangles(ground.v, ground.i, course::kGround), nullptr);
    ASSERT_NE(world_.AddTriangles(wall.v, wall.i, course::kWall), nullptr);
    core::SetTerrainCollisionWorld(&world_);
    cameras_.CreateFixedCamera(0);
    const float eye[3] = {0.0f, 3.0f, 0.0f}, target[3] = {10.0f, 3.0f, 0.0f}, up[3] = {0.0f, 1.0f, 0.0f};
    cameras_.CallCameraSetup(0, eye, target, up);
    cameras_.SetViewCamera(0, 0, 0.0f, 0);
    cameras_.Update(0.0f);
    photo_ = std::make_unique<PhotoModeControl>(&cameras_, nullptr);
    photo_->SetDevices(&pad_, nullptr, nullptr);
    step_ = new PhotoStep(&pad_, photo_.get());
    zk::TickManager::Get()->AddTicker(step_);
    // Play is frozen as the photo editor's pause freezes it.
    core::GetEntityTaskManager()->run_mask = ~kPhotoPauseBits;
    zk::TickManager::Get()->set_run_mask(~kPhotoPauseBits);
  }
  void TearDown() override {
    zk::TickManager::Get()->set_run_mask(~uint64_t{0});
    if (step_ != nullptr) step_->Detach();
    delete step_;
    photo_.reset();
    core::SetTerrainCollisionWorld(nullptr);
    core::TearDownEntityFramework();
    zk::TickManager::Get()->DetachAll();
    zk::DestroyEngineLayer();
    engine_.ShutdownTasks();
  }
  // One frame, then the camera manager builds view 0 as "CameraSystem" does in phase 5.
  void Frame() {
    engine_.UpdateFrame(1.0f / 60.0f);
    cameras_.Update(1.0f);
  }
  qor::math::Vector3 Eye() const {
    const auto& w = cameras_.GetViewCamera(0)->camera.world.m;
    return {w[0][3], w[1][3], w[2][3]};
  }

  zk::testing::TestScheme scheme_;
  zk::testing::TestEngine engine_{&scheme_};
  test_support::FakeCollisionMeshWorld world_;
  qor::system::InputDevice pad_{0};
  core::CameraManager cameras_{2, 9, nullptr};
  std::unique_ptr<PhotoModeControl> photo_;
  PhotoStep* step_ = nullptr;
};

TEST_F(PhotoModeOnTerrainTest, WallsAndGroundStopTheCameraInsideItsBox) {
  app::game::action::CameraEntity* entity = photo_->camera_entity();
  ASSERT_NE(entity->move, nullptr);
  EXPECT_EQ(entity->layer(), zk::GetGameLayer()) << "no world layers: the game layer holds it";
  EXPECT_NE(entity->PeekDisableWord() & core::kReasonNotActivated, 0u) << "disabled while photo mode is off";
  struct Case {
    const char* what;
    float left_y;
    uint32_t buttons;
    qor::math::Vector3 eye;  // where the camera comes to rest
  } cases[] = {
      {"forward into the wall: the sphere about the eye touches it", 1.0f, 0, {8.0f - 1.25f, 3.0f, 0.0f}},
      {"down to the ground: the sphere rests on it", 0.0f, 0x2000, {0.0f, 1.25f, 0.0f}},
      {"back over open ground: the box holds it", -1.0f, 0, {-40.0f, 3.0f, 0.0f}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    step_->requested = true;
    g_pad = {};
    Frame();
    Frame();
    ASSERT_EQ(photo_->state(), PhotoModeControl::kActive);
    EXPECT_EQ(entity->PeekDisableWord(), 0u);
    EXPECT_NEAR(Eye().x, 0.0f, 1e-4f);
    EXPECT_NEAR(Eye().y, 3.0f, 1e-4f);
    g_pad.left_y = c.left_y;
    g_pad.buttons = c.buttons;
    for (int f = 0; f < 600; ++f) {
      Frame();
      const qor::math::Vector3 e = Eye();
      ASSERT_LE(std::fabs(e.x), PhotoModeControl::kBoxHalfSize + 1e-3f) << "frame " << f;
      ASSERT_LE(std::fabs(e.y - 3.0f), PhotoModeControl::kBoxHalfSize + 1e-3f) << "frame " << f;
      ASSERT_LT(e.x, 8.0f - 1.25f + 1e-2f) << "frame " << f;
      ASSERT_GT(e.y, 1.25f - 1e-2f) << "frame " << f;
    }
    EXPECT_NEAR(Eye().x, c.eye.x, 0.02f);
    EXPECT_NEAR(Eye().y, c.eye.y, 0.02f);
    EXPECT_NEAR(Eye().z, c.eye.z, 0.02f);
    step_->requested = false;
    Frame();
    EXPECT_EQ(photo_->state(), PhotoModeControl::kOff);
    EXPECT_NE(entity->PeekDisableWord() & core::kReasonNotActivated, 0u);
    EXPECT_EQ(cameras_.GetViewCamera(0)->current_index, 0u);
  }
}

TEST_F(PhotoModeOnTerrainTest, TheRollReachesTheViewWhileTheCameraStandsStill) {
  Frame();
  Frame();
  ASSERT_EQ(photo_->state(), PhotoModeControl::kActive);
  photo_->SetPhotoRoll(1.0f);  // a quarter turn about the viewing axis
  Frame();
  const auto& w = cameras_.GetViewCamera(0)->camera.world.m;
  EXPECT_NEAR(std::fabs(w[1][0]), 1.0f, 1e-4f) << "the right axis points up";
  EXPECT_NEAR(w[1][1], 0.0f, 1e-4f);
  EXPECT_NEAR(w[0][2], -1.0f, 1e-4f) << "still looking along +x";
  EXPECT_NEAR(Eye().y, 3.0f, 1e-4f);
  photo_->SetPhotoRoll(0.5f);
  Frame();
  EXPECT_NEAR(cameras_.GetViewCamera(0)->camera.world.m[1][1], 1.0f, 1e-4f);
}

}  // namespace
