#include "behaviours/locomotion/locomotion_steps.h"

#include <algorithm>
#include <cmath>

#include "actors/collision_world/collision_mesh_worlds.h"
#include "behaviours/behavior_support.h"
#include "behaviours/locomotion/ground_locomotion.h"
#include "behaviours/locomotion/locomotion_form.h"
#include "entity/move/collision_mesh_world.h"
#include "entity/move/entity_move_collision.h"

namespace app::actor::behaviors {

namespace {
// Categories of the ceiling sweep.
constexpr uint32_t kCeilingIncludeMask = 5;
constexpr uint32_t kCeilingExcludeMask = 0x100;
}  // namespace

float InputBlend(float magnitude) {
  if (magnitude <= 0.4f) return 0.0f;
  if (magnitude < 0.9f) return (magnitude - 0.4f) / 0.49999997f;
  return 1.0f;
}

void EaseBlend(float* value, float target, float elapsed) {
  const float rate = std::clamp(elapsed / 0.099999994f, 0.0f, 1.0f);
  const float step = rate * (target - *value);
  if (std::fabs(step) <= kTiny) {
    *value = target;
  } else {
    *value += step;
  }
}

void UpdateGroundMove(CharacterComponentForStateBehavior* component, float elapsed, float yaw_delta, bool straight) {
  Character* owner = component->owner_character();
  core::EntityMove* m = MoveOf(owner);
  const float s = owner->max_speed;
  const float a = owner->acceleration;
  const bool turning = owner->IsTurning();
  if (m != nullptr) {
    if (!straight && turning) {
      m->steer_direction[0] = a * std::sin(yaw_delta), m->steer_direction[1] = 0.0f;
      m->steer_direction[2] = a * std::cos(yaw_delta);
    } else {
      m->steer_direction[0] = 0.0f, m->steer_direction[1] = 0.0f, m->steer_direction[2] = a;
    }
    m->max_speed[0] = s, m->max_speed[1] = 0.0f, m->max_speed[2] = s;
    m->acceleration_model = 3;
    m->steer_mode = 1;
  }
  if (!straight && !turning) {
    const float limit = elapsed * owner->turn_rate;  // the previous frame's rate
    owner->AddYaw(std::clamp(yaw_delta, -limit, limit));
  }
  if (m != nullptr) SetBrake(m, owner->deceleration, form::VerticalBrake(owner), 3);
  const float gait = GaitLevelForSpeed(owner, s);
  owner->turn_rate = MoveTurnRateForGait(owner, gait);
  const float lean = LocomotionLeanForGait(owner, gait, yaw_delta);
  if (straight) {
    owner->gait_level = gait;
    owner->lean_level = lean;
  } else {
    EaseBlend(&owner->gait_level, gait, elapsed);
    EaseBlend(&owner->lean_level, lean, elapsed);
  }
  owner->SetMoveLevel(1);
}

namespace {
void SetUpTurnFrom(Character* owner, AerialTurn* turn, float x, float z) {
  turn->progress = turn->elapsed = 0.0f;
  turn->duration = AerialTurn::kSeconds;
  turn->startYaw = Wrap(owner->root_yaw());
  turn->targetYaw = turn->startYaw + FoldedDifference(turn->startYaw, std::atan2(x, z));
}
}  // namespace

void SetUpAerialTurn(CharacterComponentForStateBehavior* component, AerialTurn* turn, float progress) {
  const core::EntityMove* m = MoveOf(component->owner_character());
  SetUpAerialTurnToward(component, turn, progress, m != nullptr ? m->world_velocity : nullptr);
}

void SetUpAerialTurnToward(CharacterComponentForStateBehavior* component, AerialTurn* turn, float progress,
                           const float direction[3]) {
  if (progress > 0.0f) {
    turn->progress = progress;
    turn->duration = AerialTurn::kSeconds;
    turn->elapsed = progress * AerialTurn::kSeconds;
    return;
  }
  // The test is on the sum of the two components, as the turn has always read it.
  if (direction == nullptr || std::fabs(direction[0] + direction[2]) <= kTiny) {
    turn->progress = turn->duration = 0.0f;
    return;
  }
  SetUpTurnFrom(component->owner_character(), turn, direction[0], direction[2]);
}

bool UpdateAerialTurn(CharacterComponentForStateBehavior* component, AerialTurn* turn, float elapsed) {
  if (turn->duration <= 0.0f) return true;
  Character* owner = component->owner_character();
  turn->elapsed += elapsed;
  turn->progress = turn->elapsed / turn->duration;
  bool finished = false;
  if (turn->progress >= 1.0f) {
    turn->progress = 1.0f;
    turn->duration = 0.0f;
    finished = true;
  }
  const float yaw = turn->startYaw + (turn->targetYaw - turn->startYaw) * turn->progress;
  SetActorYaw(owner, yaw);
  if (core::EntityMove* m = MoveOf(owner)) {
    const float d = FoldedDifference(yaw, turn->targetYaw);
    float a = 0.0f, s = 0.0f;
    const float* v = m->steer_direction;
    if (m->acceleration_model == 0 || m->acceleration_model == 3) {
      a = std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
      s = m->max_speed[0];
    } else {
      a = std::sqrt(v[0] * v[0] + v[2] * v[2]);
      s = m->max_speed[0];
    }
    m->acceleration_model = 3;
    m->steer_mode = 1;
    m->max_speed[0] = s, m->max_speed[1] = 0.0f, m->max_speed[2] = s;
    m->steer_direction[0] = std::sin(d) * a, m->steer_direction[1] = 0.0f, m->steer_direction[2] = std::cos(d) * a;
  }
  return finished;
}

bool StageDiveLineCorrection(const float direction[3], const float o[3], float out[3]) {
  out[0] = out[1] = out[2] = 0.0f;
  if (std::fabs(direction[1]) <= kTiny) return false;
  const float k = o[1] / direction[1];
  for (int i = 0; i < 3; ++i) out[i] = direction[i] * k - o[i];
  return true;
}

bool StageDiveRiseShouldBrake(float remaining_height, float direction_y, float landing_speed, float speed,
                              float brake) {
  if (std::fabs(direction_y) <= kTiny || !(brake > 0.0f)) return false;
  const float per_climb = remaining_height / direction_y;
  const float braking = (landing_speed * landing_speed - speed * speed) / (-2.0f * brake);
  return per_climb < braking;
}

void ClampRiseToCeiling(CharacterComponentForStateBehavior* component, float* target_height) {
  Character* owner = component->owner_character();
  if (!(*target_height > 0.0f)) return;
  const core::EntityMove* m = MoveOf(owner);
  float r = 0.0f, h = 0.0f;
  if (m != nullptr && m->collision != nullptr) {
    r = m->collision->worker.radius + m->collision->worker.skin;
    h = 2.0f * m->collision->worker.radius + m->collision->worker.height;
  } else {
    r = BodyRadiusOf(owner);
    h = 2.0f * r + BodyHeightOf(owner);
  }
  core::CollisionMeshWorld* world = GetTerrainCollisionWorld();
  if (world == nullptr) return;
  const float* p = owner->position();
  const float start[3] = {p[0], p[1] + h, p[2]};
  // From the head up to the target height plus the body height.
  const float length = std::max(*target_height - p[1], 0.0f) + h;
  const float delta[3] = {0.0f, length, 0.0f};
  core::CollisionMeshQuery query;
  query.include_mask = kCeilingIncludeMask;
  query.exclude_mask = kCeilingExcludeMask;
  zk::CollisionHitRecord hit;
  if (core::PickCollisionMeshes(*world, start, delta, 0.75f * r, query, &hit) && hit.hit != 0)
    *target_height = std::min(*target_height, hit.point[1] - h);
}

}  // namespace app::actor::behaviors
