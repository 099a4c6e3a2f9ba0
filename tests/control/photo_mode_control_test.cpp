#include "control/manager/photo_mode_control.h"

#include <gtest/gtest.h>

#include <cmath>

#include "engine/commands/render_command_queue.h"
#include "entity/camera/camera_manager.h"
#include "platform/input_device.h"
#include "renderer/commands/game_render_commands.h"
#include "renderer/render_settings.h"
#include "scene/display/camera_view.h"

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

}  // namespace
