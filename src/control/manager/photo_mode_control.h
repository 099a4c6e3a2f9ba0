#pragma once
// Photo mode: play is frozen (the control manager's photo bit) and the player flies a free
// camera within 40 units of where the game camera was, with field of view, roll, focus,
// exposure and a picture filter set from the photo menu. The block owns the photo camera
// (camera 6 of the camera manager) and carries its pose itself; it is stepped first in
// every control manager tick. The filter values are process-wide, read by the renderer's
// filter pass.
#include <cstdint>

#include "entity/camera/camera.h"
#include "renderer/environment/post_process_parameters.h"
#include "runtime/math/math_types.h"
#include "runtime/name_hash.h"

namespace qor::system {
class InputDevice;
class MouseState;
class KeyboardState;
}  // namespace qor::system
namespace core {
class CameraManager;
}
namespace app::system {
class Database;
struct UserDataForSystem;
}  // namespace app::system

namespace app::game::action {

// The filter pass's constants, uploaded as they are (80 bytes).
struct PhotoFilterConstants {
  float params[5] = {};  // 0, 1 and 4 are set by the menu
  uint32_t selection = 0;
  float output_width = 0.0f;
  float output_height = 0.0f;
  float inverse_pixel_scale = 1.0f;
  float reserved[11] = {};
};
static_assert(sizeof(PhotoFilterConstants) == 80);
PhotoFilterConstants& PhotoFilter();

// The photo camera: its view is the inverse of the world matrix the photo mode writes.
class PhotoCamera : public core::Camera {
 public:
  using core::Camera::Camera;
  uint32_t GetCameraType() const override { return kGameCamera; }
  void Update(float) override {}
  void UpdateView() override;
  qor::math::Matrix34 world{};
};

class PhotoModeControl {
 public:
  static constexpr uint32_t kButtonCount = 20;
  static constexpr uint32_t kCameraSlot = 6;
  static constexpr uint32_t kParamId = 0x16FBF55Fu;
  static constexpr float kBoxHalfSize = 40.0f;
  static constexpr float kEyeHeight = 1.25f;
  enum State : uint8_t { kOff = 0, kEntering = 1, kActive = 2, kLeaving = 3 };

  struct Button {
    uint32_t key_code = 0;
    uint32_t mouse_mask = 0;
    uint32_t pad_mask = 0;
  };
  struct Input {
    qor::math::Vector3 move{0.0f, 0.0f, 0.0f};
    float look[2] = {0.0f, 0.0f};
    float mouse[2] = {0.0f, 0.0f};
    uint32_t held = 0;
  };

  // `cameras` (may be null) receives the photo camera as camera 6; `database` (may be
  // null) gives the photo key set, the camera record and the user's settings.
  PhotoModeControl(core::CameraManager* cameras, const app::system::Database* database);
  ~PhotoModeControl();
  PhotoModeControl(const PhotoModeControl&) = delete;
  PhotoModeControl& operator=(const PhotoModeControl&) = delete;

  void ResetPhotoButtons();
  void ResetPhotoButtons(const app::system::UserDataForSystem& config);
  Input ReadPhotoInput() const;
  void Update(bool requested, float dt);

  // The photo menu's setters; v is a slider value 0..1.
  void SetPhotoFilterParam0(float v) { PhotoFilter().params[0] = 2.0f * (v - 0.5f); }
  void SetPhotoFilterParam1(float v) { PhotoFilter().params[1] = 2.0f * (v - 0.5f); }
  void SetPhotoFilterParam4(float v) { PhotoFilter().params[4] = 2.0f * (v - 0.5f) * 0.49f; }
  void SetPhotoFilterSelection(uint32_t index) { PhotoFilter().selection = index; }
  void SetPhotoFieldOfView(float v);
  void SetPhotoRoll(float v);
  void SetPhotoFocus(float v);
  void SetPhotoExposure(float v);
  float GetExposureSliderBase() const { return exposure_base_ / 10.0f; }

  void SetDevices(const qor::system::InputDevice* pad, const qor::system::MouseState* mouse,
                  const qor::system::KeyboardState* keyboard) {
    pad_ = pad, mouse_ = mouse, keyboard_ = keyboard;
  }
  // The hero's position for the focus base; null: none.
  void SetHeroPosition(const float* position);

  uint8_t state() const { return state_; }
  PhotoCamera* camera() const { return camera_; }
  const qor::math::Vector3& position() const { return position_; }
  const qor::math::Vector3& entry_position() const { return entry_position_; }
  float pitch() const { return pitch_; }
  float yaw() const { return yaw_; }
  float roll() const { return roll_; }
  float move_ramp(uint32_t axis) const { return move_ramp_[axis]; }
  float field_of_view() const { return field_of_view_; }
  float focus_distance() const { return focus_distance_; }
  bool focus_set() const { return focus_set_ != 0; }
  float exposure() const { return exposure_; }
  void set_exposure_base(float base) { exposure_base_ = base; }
  const Button& button(uint32_t i) const { return buttons_[i]; }
  // The block photo mode hands to the engine's post-process slot 2 every active tick.
  const mirra::PostProcessParameters& post_process() const { return post_; }
  static constexpr uint32_t kPostProcessSlot = 2;

 private:
  // The 2-D sound of the reset to the entry pose (the id of its name).
  static constexpr uint32_t kCancelSoundId = qor::util::NameHashConst("cancel");
  void Enter();
  void Active(float dt);
  void Fly(const Input& in, float dt);
  void Leave();
  void WriteCamera();
  // The renderer's defaults with every section overriding and photo mode's depth of field.
  void ResetPostProcess();

  const qor::system::InputDevice* pad_;
  const qor::system::MouseState* mouse_;
  const qor::system::KeyboardState* keyboard_;
  core::CameraManager* cameras_;
  const app::system::Database* database_;
  Button buttons_[kButtonCount];
  float move_ramp_[3] = {};
  bool resetting_ = false;  // the reset button was held last tick
  float look_ramp_[2] = {};
  float stick_gain_[5] = {1, 1, 1, 1, 1};
  float mouse_gain_[5] = {1, 1, 1, 1, 1};
  float min_pitch_ = -1.5533431f;
  float max_pitch_ = 1.5533431f;
  float stick_pitch_rate_ = 0.010471975f;
  float stick_yaw_rate_ = 0.010471975f;
  float mouse_yaw_rate_ = 0.10471976f;
  float mouse_pitch_rate_ = 0.10471976f;
  PhotoCamera* camera_ = nullptr;
  uint8_t state_ = kOff;
  qor::math::Vector3 entry_position_{0.0f, 0.0f, 0.0f};
  float entry_angles_[3] = {};
  qor::math::Vector3 position_{0.0f, 0.0f, 0.0f};
  float pitch_ = 0.0f, yaw_ = 0.0f, roll_ = 0.0f;
  float field_of_view_ = 0.7853982f;
  float focus_base_ = -1.7658076f;
  float focus_distance_ = -1.7658076f;
  uint8_t focus_set_ = 0;
  float exposure_base_ = 1.0f;
  float exposure_ = 1.0f;
  mirra::PostProcessParameters post_;
  bool has_hero_ = false;
  float hero_[3] = {};
  uint8_t saved_dynamic_resolution_ = 1;  // the renderer's switch when photo mode began
};

}  // namespace app::game::action
