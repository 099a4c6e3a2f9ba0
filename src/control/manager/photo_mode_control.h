#pragma once
// Photo mode: play is frozen (the control manager's photo bit) and the player flies a free
// camera within 40 units of where the game camera was, with field of view, roll, focus,
// exposure and a picture filter set from the photo menu. The block owns the photo camera
// (camera 6 of the camera manager) and the camera entity that carries it through the
// world: the entity's move sweeps a sphere about the eye through the terrain, so walls and
// ground stop the camera. The block is stepped first in every control manager tick. The
// filter values are process-wide, read by the renderer's filter pass.
#include <cstdint>

#include "entity/camera/camera.h"
#include "entity/core/entity.h"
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

// The photo camera: its view is the inverse of the world matrix its entity writes.
class PhotoCamera : public core::Camera {
 public:
  using core::Camera::Camera;
  uint32_t GetCameraType() const override { return kGameCamera; }
  void Update(float) override {}
  void UpdateView() override;
  qor::math::Matrix34 world{};
};

// The eye's height above the camera entity's position.
inline constexpr float kPhotoEyeHeight = 1.25f;

// The entity that carries the photo camera. Its move flies (no gravity) and its collision
// sweeps a sphere of radius 1.25 centred on the eye: walls slide it, and the ground below
// holds it up, since the sphere's lowest point is the entity's position. Disabled (reason
// 1) while photo mode is off. Its update mask stays 0, so its move and collision run under
// the run masks of every pause, the photo editor's included. Each hierarchy update writes
// the camera's world matrix.
class CameraEntity : public core::Entity {
 public:
  static const zk::TypeTag kTypeTag;
  static constexpr uint32_t kTypeHash = qor::util::NameHashConst("app::game::action::CameraEntity");
  static constexpr const char* kName = "photo mode camera entity";
  // The collision's terrain classes: ground (1 and 0x20), walls (4), and what it passes
  // through (0x100).
  static constexpr uint32_t kGroundMask = 33;
  static constexpr uint32_t kWallMask = 4;
  static constexpr uint32_t kExcludeMask = 256;
  static constexpr float kSphereRadius = kPhotoEyeHeight;

  // Without an entity system there is no move: the entity is then only placed.
  explicit CameraEntity(PhotoCamera* owner);

  bool IsA(const zk::TypeTag* tag) const override { return tag == &kTypeTag || core::Entity::IsA(tag); }
  bool HasTypeHash(uint32_t hash) const override { return hash == kTypeHash || core::Entity::HasTypeHash(hash); }
  void OnHierarchyUpdated() override { UpdateCameraMatrix(); }
  // The camera's world matrix: the entity's, turned by the roll about the viewing axis and
  // raised to the eye.
  void UpdateCameraMatrix();

  PhotoCamera* camera;
  float roll = 0.0f;  // radians
};

class PhotoModeControl {
 public:
  static constexpr uint32_t kButtonCount = 20;
  static constexpr uint32_t kCameraSlot = 6;
  static constexpr uint32_t kParamId = 0x16FBF55Fu;
  static constexpr float kBoxHalfSize = 40.0f;
  static constexpr float kEyeHeight = kPhotoEyeHeight;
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
  // null) gives the photo key set, the camera record and the user's settings. The camera
  // entity goes into the layer "GamePlayable", else the world's layer, else the game layer.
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
  CameraEntity* camera_entity() const { return entity_; }
  // The camera entity's position (the eye less its height), where its collision left it.
  qor::math::Vector3 position() const;
  const qor::math::Vector3& entry_position() const { return entry_position_; }
  float pitch() const { return pitch_; }
  float yaw() const { return yaw_; }
  float roll() const { return entity_->roll; }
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
  // Sets the entity's position and angles (pitch, yaw, 0). A warp goes through its move
  // without a sweep from the old place; otherwise the move's collision sweeps there from
  // where it stands. An entity without a move is refreshed here, as nothing else does it.
  void PlaceEntity(const qor::math::Vector3& position, bool warp);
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
  CameraEntity* entity_ = nullptr;
  uint8_t state_ = kOff;
  qor::math::Vector3 entry_position_{0.0f, 0.0f, 0.0f};
  float entry_angles_[3] = {};
  float pitch_ = 0.0f, yaw_ = 0.0f;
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
