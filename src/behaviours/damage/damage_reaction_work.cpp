#include "behaviours/damage/damage_reaction_work.h"

#include <algorithm>
#include <cmath>
#include <new>

#include "actors/actor_component.h"
#include "actors/actor_physics.h"
#include "behaviours/behavior_support.h"
#include "behaviours/locomotion/cling_behaviors.h"
#include "characters/character.h"
#include "characters/character_barrel.h"
#include "entity/core/entity_operations.h"
#include "entity/move/entity_move_collision.h"
#include "runtime/math/quaternion.h"
#include "scene/nodes/control_node.h"

namespace app::actor::behaviors {

const zk::TypeTag BehaviorWorkForDamageReaction::kTypeTag{"BehaviorWorkForDamageReaction"};

namespace {
using Component = CharacterComponentForStateBehavior;
using Node = qor::node::TransformNode;

// The node a reaction tilts: the body node's first child (the root's without a body node).
Node* TiltNode(Character* owner) { return owner->body_node()->first_child; }

ActorPhysics::Job* LieDownJob(Character* owner) {
  if (owner->FindComponent<ActorComponentForStandardAction>() == nullptr) return nullptr;
  return FindPhysicsJob(&owner->physics_jobs, ActorPhysics::kLieDownIK);
}
}  // namespace

BehaviorWorkForDamageReaction* DamageReactionWorkOf(Component* component) {
  Component::BehaviorWorkBase* w = component->primary_work;
  return w != nullptr && w->IsA(&BehaviorWorkForDamageReaction::kTypeTag)
             ? static_cast<BehaviorWorkForDamageReaction*>(w)
             : nullptr;
}

BehaviorWorkForDamageReaction* PlaceDamageReactionWork(Component* component, bool reuse) {
  BehaviorWorkForDamageReaction* work = reuse ? DamageReactionWorkOf(component) : nullptr;
  if (work == nullptr) {
    static_assert(sizeof(BehaviorWorkForDamageReaction) <= Component::kWorkAreaSize);
    work = new (component->work_area()) BehaviorWorkForDamageReaction();
    component->primary_work = work;
  }
  component->keep_primary_work = 1;
  return work;
}

void SetCurrentReactionKind(Character* owner, uint32_t kind) {
  if (CharacterStatus* status = owner->character_status()) status->reaction_kind = kind;
  owner->damage_reaction_kind = kind;
}

void SetUpDamageReactionWork(Component* component, BehaviorWorkForDamageReaction* work, uint32_t kind) {
  Character* owner = component->owner_character();
  work->kind = kind;
  work->frames = 0.0f;
  work->airborneTimeout = 0;
  if (const CharacterStatus* status = owner->character_status())
    std::copy_n(status->damage.hit_direction, 3, work->hitDirection);
  SetCurrentReactionKind(owner, kind);
  owner->StopTurn();
  owner->pending_turn = 0.0f;
  // A hit knocks a clinging character off its edge: the move must integrate again.
  ReleaseClingHold(owner);
  LeaveBarrel(component, 2);
}

void SetUpBlownReactionWork(Component* component, BehaviorWorkForDamageReaction* work, float drag) {
  Character* owner = component->owner_character();
  const CharacterStatus* status = owner->character_status();
  static const CharacterStatus::DamageRecord kNoDamage{};
  const CharacterStatus::DamageRecord& damage = status != nullptr ? status->damage : kNoDamage;
  ReleaseClingHold(owner);
  if (core::EntityMove* m = MoveOf(owner)) {
    m->SetVelocity(damage.knock_back, true);
    SetBrake(m, drag, drag, 1);
    m->gravity_scale = owner->ScaleBySpeed(1.0f);
  }
  work->frames = 0.0f;
  work->airborneTimeout = 0;
  work->kind = damage.reaction_kind;
  work->reverseFacing = damage.reverse_facing;
  std::copy_n(damage.hit_direction, 3, work->hitDirection);
  SetCurrentReactionKind(owner, work->kind);
  float fx = damage.blow_facing[0], fz = damage.blow_facing[2];
  if (work->kind == 4 && work->reverseFacing != 0) {
    fx = -fx, fz = -fz;
    work->reverseFacing = 0;
  }
  owner->StopTurn();
  // Both components must be off zero: a facing straight along an axis keeps the yaw.
  if (std::fabs(fx) > kTiny && std::fabs(fz) > kTiny) SetActorYaw(owner, std::atan2(fx, fz));
  LeaveBarrel(component, 2);
}

void LeaveBarrel(Component* component, uint32_t reason) {
  Character* owner = component->owner_character();
  if (const auto* sneaking = owner->FindComponent<CharacterComponentForSneakingAction>()) {
    if (CharacterBarrel* barrel = sneaking->GetBarrel()) {
      // The disable word is read under the barrel's own lock, released before the break.
      if (barrel->ReadDisableWord() == 0) {
        barrel->Break(reason);
        barrel->Release();
      }
    }
    if (CharacterStatus* status = owner->character_status()) status->in_barrel = 0;
  }
  if (ActorPhysics::Job* cloth = FindPhysicsJob(&owner->physics_jobs, ActorPhysics::kCloth)) cloth->active = 0;
}

void TurnTowardTarget(Component* component, BehaviorWorkForDamageReaction* work, float elapsed) {
  Character* owner = component->owner_character();
  work->frames += elapsed * 60.0f;
  const float pending = owner->pending_turn;
  if (!(std::fabs(pending) > kTiny)) return;
  const float current = Wrap(owner->root_yaw());
  const float diff = FoldedDifference(current, std::atan2(work->hitDirection[0], work->hitDirection[2]));
  owner->StartTurnFrom(current, current + diff, std::fabs(pending));
  owner->pending_turn = 0.0f;
}

void UpdateReactionTilt(Component* component) {
  Character* owner = component->owner_character();
  const core::EntityMove* m = MoveOf(owner);
  if (m == nullptr || m->collision == nullptr || (m->move_flags & core::EntityMove::kOnGround) == 0) return;
  Node* child = TiltNode(owner);
  if (child == nullptr) return;
  const float* n = m->collision->worker.ground.normal;
  const float slope_yaw = std::atan2(n[0], n[2]);
  const float rel = owner->root_yaw() - slope_yaw;
  // Normals read from files may carry |y| a little above 1, where acos has no value.
  const float slope = std::acos(std::clamp(n[1], -1.0f, 1.0f));
  qor::math::Quaternion q;
  qor::math::EulerToQuaternion(q, std::cos(rel) * slope, 0.0f, std::sin(rel) * slope);
  const qor::math::Quaternion& r = child->rotation;
  if (r.x == q.x && r.y == q.y && r.z == q.z && r.w == q.w) return;
  child->rotation = q;
  child->dirty |= Node::kDirtyRotation;
}

void CheckReactionTimeout(Component* component, BehaviorWorkForDamageReaction* work) {
  Character* owner = component->owner_character();
  const CharacterStatus* status = owner->character_status();
  if (status == nullptr || !(work->frames >= kReactionTimeoutFrames)) return;
  if (!status->IsAlive()) {
    owner->reaction_timeout = 1;
  } else if (!status->IsDead()) {
    work->airborneTimeout = owner->IsOnGround() ? 0 : 1;
  }
}

void StartBodyIK(Component* component, float blend_frames) {
  if (ActorPhysics::Job* job = LieDownJob(component->owner_character())) job->Enable(1, blend_frames);
}

void ResetBodyRotation(Component* component, float blend_frames) {
  Character* owner = component->owner_character();
  if (Node* child = TiltNode(owner)) {
    const qor::math::Quaternion& r = child->rotation;
    if (r.x != 0.0f || r.y != 0.0f || r.z != 0.0f || r.w != 1.0f) {
      child->rotation = qor::math::kIdentityQuaternion;
      child->dirty |= Node::kDirtyRotation;
    }
  }
  if (ActorPhysics::Job* job = LieDownJob(owner)) job->Disable(1, blend_frames);
}

}  // namespace app::actor::behaviors
