#pragma once
// Behaviours of the game camera's layers: each computes a whole pose (rotation and
// position) around the followed point. The orbit behaviour turns under stick and mouse
// input with an accelerating stick response; the aiming behaviour is the same orbit
// built with the record's closer framing.
#include <cstdint>

#include "game_data/param_view.h"
#include "runtime/math/math_types.h"

namespace app::system {

// What a behaviour's update reads besides its own fields: the user's camera settings,
// the stick response exponent and the camera manager's time scale.
struct GameCameraContext {
  static constexpr uint32_t kInvertVertical = 0x1;
  static constexpr uint32_t kInvertHorizontal = 0x2;
  uint32_t invert_flags = 0;
  uint32_t speed_index = 2;  // 0-4
  float stick_exponent = 1.0f;
  float time_scale = 1.0f;
};

class GameCameraBehavior {
 public:
  virtual ~GameCameraBehavior() = default;
  virtual void Update(float step_seconds, const GameCameraContext& context) { (void)step_seconds, (void)context; }
  virtual void SetDirection(const qor::math::Vector3& direction) { (void)direction; }

  qor::math::Quaternion rotation{0.0f, 0.0f, 0.0f, 1.0f};
  qor::math::Vector3 position{0.0f, 0.0f, 0.0f};
};

class GameCameraBehaviorForControl : public GameCameraBehavior {
 public:
  enum Axis : uint32_t { kPitch = 0, kYaw = 1 };
  // Angles from the initial rotation; a pitch outside [-pi/2, pi/2] is taken as the
  // equivalent triple with it inside.
  GameCameraBehaviorForControl(const qor::math::Quaternion& initial_rotation, const qor::math::Vector3& initial_position);

  // Fields 1-21 of a "camera_param" record (distance and offsets from fields 1-4).
  void ConfigureOrbit(const ParamView& param);
  // Distance and offsets from fields 22-25, the rest from 5-21.
  void ConfigureSnipe(const ParamView& param);

  void Update(float step_seconds, const GameCameraContext& context) override;
  // Looks along direction; the angles follow, so the orbit continues from there.
  void SetDirection(const qor::math::Vector3& direction) override;

  qor::math::Vector3 target{0.0f, 0.0f, 0.0f};
  float side_offset = 0.0f;
  float height_offset = 0.0f;
  float depth_offset = 0.0f;
  float stick_input[2] = {0.0f, 0.0f};  // horizontal, vertical
  float mouse_input[2] = {0.0f, 0.0f};
  float distance = 0.0f;
  float pitch = 0.0f;
  float yaw = 0.0f;
  float roll = 0.0f;
  float angular_speed[2] = {0.0f, 0.0f};  // pitch, yaw
  float mouse_factor[2] = {1.0f, 1.0f};
  float stick_speed[2] = {0.1f, 0.1f};
  float min_pitch = -0.7853982f;
  float max_pitch = 0.7853982f;
  float stick_accel = 0.005f;
  float stick_sensitivity[5] = {1.0f, 1.0f, 1.0f, 1.0f, 1.0f};
  float mouse_sensitivity[5] = {1.0f, 1.0f, 1.0f, 1.0f, 1.0f};
  uint8_t control_enabled = 1;

 private:
  void ConfigureShared(const ParamView& param);
};

// The aiming framing: an orbit built from the record's snipe fields.
class GameCameraBehaviorForSnipe : public GameCameraBehaviorForControl {
 public:
  using GameCameraBehaviorForControl::GameCameraBehaviorForControl;
};

// Field n of a "camera_param" record (the n-th 4-byte value).
inline float CameraParamField(const ParamView& param, uint32_t n) { return param.F32(uint64_t{n} * 4); }
inline constexpr uint64_t kCameraParamNoOrbitByte = 104;
inline constexpr uint64_t kCameraParamNoAimByte = 105;

}  // namespace app::system
