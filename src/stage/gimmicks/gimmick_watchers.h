#pragma once
// The two gimmick components that watch the player: the alarm, a lookout sweeping its
// view cone that alerts the characters bound to its alarm id when it sees the player,
// and the turret, which turns a bone toward the player within its limits and asks to
// fire when on target (its shots come from the motion event "Fire", category "turret").
#include <cstdint>

#include "effects_sound/service/effect_service.h"
#include "runtime/math/math_types.h"
#include "stage/gimmicks/gimmick_components.h"

namespace qor::node {
class ControlNode;
}

namespace app::actor {

// World notification kind 32: an alarm saw the player. The payload the world's
// observers read (alarm id, never 0).
inline constexpr uint32_t kNotifyGimmickAlarm = 32;
struct GimmickAlarmNotification {
  uint32_t alarm_id;
};
static_assert(sizeof(GimmickAlarmNotification) == 4);

inline constexpr uint32_t kAlarmSettingSize = 84;
inline constexpr uint32_t kTurretSettingSize = 44;
inline constexpr uint32_t kTurretFireEventSize = 20;
// Ray casts of both against the terrain world.
inline constexpr uint32_t kWatchIncludeMask = 0x0D;
inline constexpr uint32_t kWatchExcludeMask = 0x300;

// Steps `current` toward `target` by at most max_step, the short way round (the
// difference wrapped once into [-pi, pi]).
float StepAngle(float current, float target, float max_step);

// The point of segment a..a+ab closest to segment 0..d (clamped closest points of two
// segments, with the degenerate cases of either having zero length).
void ClosestPointToViewSegment(const float a[3], const float ab[3], const float d[3], float out[3]);

// Whether the closest point q of the player's segment (a to p, in the alarm's frame with
// the eye at the origin) to the view segment lies within range along `dir` and inside
// the cone of cos_half; q is written. A range of 0 sees nothing.
bool AlarmConeSees(const float a[3], const float p[3], const float dir[3], float range, float cos_half, float q[3]);

// Yaw and pitch of a direction in the aim frame; straight up or down gives yaw 0 and
// pitch -pi/2 (up) or pi/2.
void DirectionAngles(const float v[3], float* yaw, float* pitch);

class GimmickComponentForAlarm : public GimmickComponent {
  VELDRAKE_ACTOR_COMPONENT(GimmickComponentForAlarm, GimmickComponent, "Alarm")

 public:
  explicit GimmickComponentForAlarm(Gimmick* gimmick) : GimmickComponent(kRoleKey, gimmick) {}
  ~GimmickComponentForAlarm() override;
  // From an AlarmSetting record of at least kAlarmSettingSize bytes.
  void SetUpAlarm(const void* payload);
  void UpdateAlarm(float dt);
  void StopAlarm();
  void ResetAlarm();

  uint32_t pitch_bone = 0, yaw_bone = 0, eye_bone = 0;
  uint32_t beam_effect_id = 0;
  float range = 0.0f;
  float view_angle = 0.0f;
  float cos_half_angle = 1.0f;
  float sweep_speed_base = 0.0f;
  float yaw_min = -1.5707964f, yaw_max = 1.5707964f;
  float pause_time = 0.0f;
  uint32_t alarm_id = 0;
  qor::node::ControlNode* pitch_node = nullptr;
  qor::node::ControlNode* yaw_node = nullptr;
  qor::node::ControlNode* eye_node = nullptr;
  float rest_rotation[9] = {};
  float inverse_rest[9] = {};
  qor::math::Quaternion pitch_rotation{0, 0, 0, 1};
  qor::math::Quaternion yaw_rotation{0, 0, 0, 1};
  qor::math::Quaternion view_rotation{0, 0, 0, 1};
  app::system::EffectHandle beam_effect;
  float sweep_speed = 0.0f;
  float pitch = 0.0f;
  float yaw = 0.0f;
  float initial_pitch = 0.0f, initial_yaw = 0.0f;
  float pause_timer = 0.0f;
  uint8_t triggered = 0;

 private:
  void ApplyRotations();
  void Detect();
};

class GimmickComponentForTurret : public GimmickComponent {
  VELDRAKE_ACTOR_COMPONENT(GimmickComponentForTurret, GimmickComponent, "Turret")

 public:
  explicit GimmickComponentForTurret(Gimmick* gimmick) : GimmickComponent(kRoleKey, gimmick) {}
  // From a TurretSetting record of at least kTurretSettingSize bytes.
  void SetUpTurret(const void* payload);
  void UpdateTurret(float dt);
  // The "Fire" event (at least kTurretFireEventSize bytes: attack id, bone, offset).
  void FireTurretShot(const void* data, uint32_t size);

  uint32_t aim_bone = 0;
  float range = 0.0f, range_squared = 0.0f;
  float pitch_speed = 0.0f, yaw_speed = 0.0f;
  float pitch_min = 0.0f, pitch_max = 0.0f, yaw_min = 0.0f, yaw_max = 0.0f;
  float spread_radius = 0.0f;
  float spread_distance = 0.0f;
  uint32_t burst_length = 0;
  qor::node::ControlNode* aim_node = nullptr;
  float inverse_rest[9] = {};
  qor::math::Quaternion aim_rotation{0, 0, 0, 1};
  float pitch = 0.0f, yaw = 0.0f;
  float last_distance_squared = 0.0f;
  uint32_t shot_count = 0;
};

}  // namespace app::actor
