#include "control/camera/game_camera_behavior.h"

#include <algorithm>
#include <cmath>

#include "runtime/math/quaternion.h"
#include "runtime/math/vector_ops.h"

namespace app::system {

namespace {

using qor::math::kPi;
using qor::math::kTwoPi;
constexpr float kEpsilon = 1.1920929e-7f;

// Into (-pi, pi].
float WrapSigned(float a) {
  a = std::fmod(a, kTwoPi);
  if (a <= -kPi) a += kTwoPi;
  if (a > kPi) a -= kTwoPi;
  return a;
}

}  // namespace

GameCameraBehaviorForControl::GameCameraBehaviorForControl(const qor::math::Quaternion& initial_rotation,
                                                           const qor::math::Vector3& initial_position) {
  rotation = initial_rotation;
  position = initial_position;
  qor::math::Vector3 a;
  qor::math::QuaternionToEuler(initial_rotation, a);
  if (a.x < -kPi * 0.5f || a.x > kPi * 0.5f) {
    a = {WrapSigned(a.x - kPi), WrapSigned(kPi - a.y), WrapSigned(a.z - kPi)};
  }
  pitch = a.x, yaw = a.y, roll = a.z;
}

void GameCameraBehaviorForControl::ConfigureShared(const ParamView& p) {
  min_pitch = CameraParamField(p, 5);
  max_pitch = CameraParamField(p, 6);
  stick_speed[kPitch] = CameraParamField(p, 7);
  stick_speed[kYaw] = CameraParamField(p, 8);
  stick_accel = CameraParamField(p, 9);
  mouse_factor[kPitch] = CameraParamField(p, 10);
  mouse_factor[kYaw] = CameraParamField(p, 11);
  for (uint32_t i = 0; i < 5; ++i) {
    stick_sensitivity[i] = CameraParamField(p, 12 + i);
    mouse_sensitivity[i] = CameraParamField(p, 17 + i);
  }
}

void GameCameraBehaviorForControl::ConfigureOrbit(const ParamView& p) {
  distance = CameraParamField(p, 1);
  side_offset = CameraParamField(p, 2);
  height_offset = CameraParamField(p, 3);
  depth_offset = CameraParamField(p, 4);
  ConfigureShared(p);
}

void GameCameraBehaviorForControl::ConfigureSnipe(const ParamView& p) {
  distance = CameraParamField(p, 22);
  side_offset = CameraParamField(p, 23);
  height_offset = CameraParamField(p, 24);
  depth_offset = CameraParamField(p, 25);
  ConfigureShared(p);
}

void GameCameraBehaviorForControl::Update(float step_seconds, const GameCameraContext& context) {
  const uint32_t speed = std::min<uint32_t>(context.speed_index, 4);
  if (control_enabled) {
    float* angles[2] = {&pitch, &yaw};
    const float divisors[2] = {540.0f, 960.0f};
    const bool inverted[2] = {(context.invert_flags & GameCameraContext::kInvertVertical) != 0,
                              (context.invert_flags & GameCameraContext::kInvertHorizontal) != 0};
    // Pitch follows the vertical inputs (index 1), yaw the horizontal ones (index 0).
    const float sticks[2] = {stick_input[1], stick_input[0]};
    const float mice[2] = {mouse_input[1], mouse_input[0]};
    for (uint32_t a = 0; a < 2; ++a) {
      const float s = inverted[a] ? -sticks[a] : sticks[a];
      const float sign = s > 0.0f ? 1.0f : -1.0f;
      const float curve = std::pow(std::fabs(std::clamp(s, -1.0f, 1.0f)), context.stick_exponent);
      const float goal = curve * stick_speed[a] * sign;
      const float step = s * stick_accel;
      float next = 0.0f;
      if (std::fabs(step) > kEpsilon) {
        const float v = angular_speed[a] + step;
        if (step > 0.0f) {
          next = v < 0.0f ? 0.0f : (v > goal ? goal : v);
        } else {
          next = v > 0.0f ? 0.0f : (v < goal ? goal : v);
        }
      }
      const float m = inverted[a] ? -mice[a] : mice[a];
      angular_speed[a] =
          next * stick_sensitivity[speed] + (1.0f / divisors[a]) * m * mouse_sensitivity[speed] * mouse_factor[a];
      *angles[a] += angular_speed[a] * step_seconds * context.time_scale;
    }
    if (yaw < -kPi) yaw += kTwoPi;
    else if (yaw > kPi) yaw -= kTwoPi;
    pitch = std::clamp(pitch, min_pitch, max_pitch);
  }
  qor::math::EulerToQuaternion(rotation, pitch, yaw, roll);
  qor::math::Vector3 offset{side_offset, 0.0f, distance - depth_offset};
  qor::math::RotateByQuaternion(offset, rotation);
  position = {target.x + offset.x, target.y + height_offset + offset.y, target.z + offset.z};
}

void GameCameraBehaviorForControl::SetDirection(const qor::math::Vector3& direction) {
  qor::math::QuaternionFromTo(rotation, direction, {0.0f, 0.0f, -1.0f});
  const qor::math::Vector3 d{-direction.x, -direction.y, -direction.z};
  if (std::fabs(d.x) <= kEpsilon && std::fabs(d.z) <= kEpsilon) {
    pitch = d.y >= 0.0f ? -kPi * 0.5f : kPi * 0.5f;
    yaw = roll = 0.0f;
    return;
  }
  yaw = std::atan2(d.x, d.z);
  pitch = -std::atan2(d.y, std::cos(yaw) * d.z + std::sin(yaw) * d.x);
  roll = 0.0f;
}

}  // namespace app::system
