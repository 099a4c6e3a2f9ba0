#include "behaviours/locomotion/facing.h"

#include <cmath>

#include "actors/actor_component.h"
#include "behaviours/action_world_link.h"
#include "behaviours/battle_state_behavior_component.h"
#include "behaviours/behavior_support.h"
#include "collision/collision_checker.h"
#include "collision/collision_shape_3d.h"
#include "collision/collision_shape_group.h"
#include "entity/core/entity_operations.h"
#include "entity/move/entity_move_collision.h"

namespace app::actor::behaviors {

namespace {
const Actor* FindTargetActor(uint32_t id) {
  const auto* actor = static_cast<const Actor*>(core::FindActorById(id));
  return actor != nullptr && actor->HasTypeName(Actor::kTypeHash) ? actor : nullptr;
}
}  // namespace

bool ActionTargetPointXZ(const Character* owner, float* x, float* z) {
  const auto* target = owner->FindComponent<ActorComponentForActionTarget>();
  if (target == nullptr || target->has_target == 0) return false;
  if (target->target_actor_id == 0) {
    *x = target->target_point[0], *z = target->target_point[2];
    return true;
  }
  const Actor* actor = FindTargetActor(target->target_actor_id);
  if (actor == nullptr) return false;
  if (target->target_shape_id == 0) {
    // The middle of the target's move capsule, turned with the target: only its x and z
    // count (an upright capsule's middle lies straight above the position).
    *x = actor->position()[0], *z = actor->position()[2];
    const core::EntityMove* m = MoveOf(actor);
    if (m != nullptr && m->collision != nullptr) {
      const auto& w = m->collision->worker;
      const float mid[3] = {w.capsule_offset[0], w.capsule_offset[1] + w.radius + 0.5f * w.height,
                            w.capsule_offset[2]};
      const float* r = m->rotation;  // row-major
      *x += r[0] * mid[0] + r[1] * mid[1] + r[2] * mid[2];
      *z += r[6] * mid[0] + r[7] * mid[1] + r[8] * mid[2];
    }
    return true;
  }
  auto* shape = static_cast<zk::CollisionShape3D*>(zk::CollisionChecker::FindShape(target->target_shape_id));
  if (shape == nullptr || !shape->IsEnabled()) return false;
  if (shape->HasParentGroup() && !shape->GetParentGroup()->IsEnabled()) return false;
  float p[3];
  shape->GetPosition(p);
  *x = p[0], *z = p[2];
  return true;
}

void FaceActionTarget(CharacterComponentForStateBehavior* component, float elapsed, bool by_rate) {
  Character* owner = component->owner_character();
  const float pending = owner->pending_turn;
  if (std::fabs(pending) <= kTiny && !by_rate) return;
  const auto* target = owner->FindComponent<ActorComponentForActionTarget>();
  if (target == nullptr || target->has_target == 0) return;
  float rate = 0.0f;
  if (by_rate) {
    const auto* action = owner->FindComponent<ActorComponentForStandardAction>();
    if (action == nullptr || action->turning_blocked != 0 || !(action->turn_rate > 0.0f)) return;
    rate = action->turn_rate;
  }
  float tx = 0.0f, tz = 0.0f;
  if (!ActionTargetPointXZ(owner, &tx, &tz)) return;
  const float* p = owner->position();
  const float yaw = std::atan2(tx - p[0], tz - p[2]);
  if (rate > 0.0f) {
    owner->TurnToward(yaw, elapsed * 60.0f * rate);
  } else if (pending != 0.0f) {
    const float from = Wrap(owner->root_yaw());
    owner->StartTurn(from + FoldedDifference(from, yaw), pending);
    owner->pending_turn = 0.0f;
  }
}

void FaceActionTargetTimed(CharacterComponentForStateBehavior* component) {
  Character* owner = component->owner_character();
  if (!(std::fabs(owner->pending_turn) > kTiny)) return;
  const float yaw0 = owner->root_yaw();
  float dx = std::sin(yaw0), dz = std::cos(yaw0);
  const float* p = owner->position();
  if (const auto* target = owner->FindComponent<ActorComponentForActionTarget>(); target && target->has_target) {
    if (target->target_actor_id == 0) {
      dx = target->target_point[0] - p[0], dz = target->target_point[2] - p[2];
    } else if (const Actor* actor = FindTargetActor(target->target_actor_id)) {
      dx = actor->position()[0] - p[0], dz = actor->position()[2] - p[2];
    }
  }
  if (std::fabs(dx) > kTiny || std::fabs(dz) > kTiny)
    owner->StartTurnFrom(Wrap(yaw0), Wrap(std::atan2(dx, dz)), std::fabs(owner->pending_turn));
  owner->pending_turn = 0.0f;
}

namespace {
const CharacterComponentForBattleStateBehavior::BehaviorWorkForAttack* CurrentAttackWork(
    CharacterComponentForStateBehavior* component) {
  if (component == nullptr || !component->IsA(&CharacterComponentForBattleStateBehavior::kTypeTag)) return nullptr;
  const auto* work = static_cast<CharacterComponentForBattleStateBehavior*>(component)
                         ->BattleWorkAs<CharacterComponentForBattleStateBehavior::BehaviorWorkForAttack>();
  return work != nullptr && work->hasTarget != 0 ? work : nullptr;
}
}  // namespace

bool GetCurrentAttackTargetOffset(CharacterComponentForStateBehavior* component, const float origin[3],
                                  float out[3]) {
  const auto* work = CurrentAttackWork(component);
  if (work == nullptr) return false;
  for (int i = 0; i < 3; ++i) out[i] = work->targetPoint[i] - origin[i];
  return true;
}

bool AttackTargetLookCallback(void* context, float out_point[3]) {
  const auto* work = CurrentAttackWork(static_cast<CharacterComponentForStateBehavior*>(context));
  if (work == nullptr) return false;
  for (int i = 0; i < 3; ++i) out_point[i] = work->targetPoint[i];
  return true;
}

void StartWorkIKJob(CharacterComponentForStateBehavior* component, WorkIKJob* work) {
  if (work->job != nullptr) return;
  work->job = FindPhysicsJob(&component->owner_character()->physics_jobs, work->jobKind);
  if (work->job == nullptr) return;
  SetIKTarget(work->job, &AttackTargetLookCallback, work->maxAngle, component);
  work->job->Enable(1, work->blendSeconds * 60.0f);
}

void StopWorkIKJobTimed(CharacterComponentForStateBehavior*, WorkIKJob* work, float seconds) {
  if (work->job != nullptr) work->job->Disable(1, seconds * 60.0f);
}

bool GetCameraLookDirection(CharacterComponentForStateBehavior* component, float out[3]) {
  if (component == nullptr) return false;
  const auto* bind = component->owner_character()->FindComponent<ActorComponentForBindCamera>();
  if (bind == nullptr || bind->camera_mode == ActorComponentForBindCamera::kUnbound) return false;
  return GetViewCameraForward(out);
}

}  // namespace app::actor::behaviors
