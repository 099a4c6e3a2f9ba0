#include "behaviours/bosses/quorrel_state_behavior_component.h"

#include <cmath>
#include <cstring>

#include "actors/actor_component.h"
#include "actors/collision_world/collision_mesh_worlds.h"
#include "actors/collision_world/collision_world_queries.h"
#include "behaviours/action_world_link.h"
#include "behaviours/attack_work.h"
#include "behaviours/behavior_support.h"
#include "behaviours/bosses/boss_points.h"
#include "behaviours/bosses/quorrel_form_components.h"
#include "behaviours/warp_placement.h"
#include "characters/character.h"
#include "entity/core/entity_operations.h"
#include "entity/move/collision_mesh_world.h"
#include "entity/move/entity_move_contact.h"
#include "runtime/math/quaternion.h"
#include "runtime/math/vector_ops.h"

namespace app::actor {

using Quorrel = CharacterQuorrelComponentForStateBehavior;
using GuardWork = Quorrel::BehaviorWorkForCloakGuardAttack;
using RisingWork = Quorrel::BehaviorWorkForRisingMoveAttack;
using RushWork = Quorrel::BehaviorWorkForRushAttack;
using StompWork = Quorrel::BehaviorWorkForStompAttack;
using SupportWork = Quorrel::BehaviorWorkForSupportAttack;
using AttackWork = CharacterComponentForBattleStateBehavior::BehaviorWorkForAttack;

const zk::TypeTag Quorrel::kTypeTag{"app::actor::CharacterQuorrelComponentForStateBehavior"};
const zk::TypeTag GuardWork::kTypeTag{"BehaviorWorkForCloakGuardAttack"};
const zk::TypeTag RisingWork::kTypeTag{"BehaviorWorkForRisingMoveAttack"};
const zk::TypeTag RushWork::kTypeTag{"BehaviorWorkForRushAttack"};
const zk::TypeTag StompWork::kTypeTag{"BehaviorWorkForStompAttack"};

namespace {
constexpr uint32_t kCharacter = qor::util::NameHashConst("character");
constexpr uint32_t kCharacterUnique = qor::util::NameHashConst("character_unique");
constexpr uint32_t kForm1 = qor::util::NameHashConst("FORM1");
constexpr float kHalfPi = 1.5707964f;
constexpr float kThirdPi = 1.0471976f;
using behaviors::kTiny;
using behaviors::MoveOf;

Quorrel* Self(CharacterComponentForStateBehavior* c) { return static_cast<Quorrel*>(c); }

void SetHover(core::EntityMove* m, bool on) {
  if (m == nullptr) return;
  m->no_gravity = on ? static_cast<uint8_t>(m->no_gravity | 0x04) : static_cast<uint8_t>(m->no_gravity & ~0x04);
}

float FoldPi(float a) {
  a = qor::math::WrapAngle(a);
  return a > qor::math::kPi ? a - qor::math::kTwoPi : a;
}

// The pitch that turns the body's forward onto d, brought into [-pi, pi].
float PitchToward(const float d[3]) {
  float pitch = 0.0f, yaw = 0.0f;
  behaviors::AimPitchYaw(d, &pitch, &yaw);
  return FoldPi(pitch);
}

Actor* TargetActor(const Character* owner) {
  const auto* target = owner->FindComponent<ActorComponentForActionTarget>();
  if (target == nullptr || target->target_actor_id == 0) return nullptr;
  core::Entity* e = core::FindActorById(target->target_actor_id);
  return e != nullptr && e->HasTypeHash(Actor::kTypeHash) ? static_cast<Actor*>(e) : nullptr;
}

// Events whose block carries a variant filter at `at`: false when the StandardAction's
// variant differs from the one the block requires.
bool VariantPasses(const Character* owner, BehaviorBlock k, uint32_t at) {
  const auto* action = owner->GetStandardActionComponent();
  return action == nullptr || k.U8(at) == 0 || k.U8(at + 1) == action->action_variant;
}

void ReadSupporter(BehaviorBlock k, uint32_t at, SupportWork* out) {
  out->attackId = k.U32(at);
  for (uint32_t i = 0; i < 9; ++i) out->offsets[i / 3][i % 3] = k.F32(at + 4 + 4 * i);
}

void EndAttack(CharacterComponentForStateBehavior* c) {
  if (AttackWork* attack = Self(c)->BattleWorkAs<AttackWork>()) EndAttackWork(Self(c), attack);
}
void UpdateAttack(CharacterComponentForStateBehavior* c, float step) {
  if (AttackWork* attack = Self(c)->BattleWorkAs<AttackWork>()) UpdateAttackWork(Self(c), step, attack);
}

// QUORREL_CHANGE_FORM ----------------------------------------------------------------------
using ApproachWarp = CharacterComponentForBattleStateBehavior::BehaviorWorkForApproachWarp;

bool ChangeFormStep(CharacterComponentForStateBehavior* c, float step) {
  ApproachWarp* w = Self(c)->BattleWorkAs<ApproachWarp>();
  if (w == nullptr || !UpdateApproachWarp(Self(c), step, w, false)) return false;
  FinishWarpMove(Self(c), w);
  return true;
}

void ChangeFormExit(CharacterComponentForStateBehavior* c) {
  Character* owner = c->owner_character();
  if (core::EntityMove* m = MoveOf(owner); m != nullptr && m->contact != nullptr) {
    m->contact->disabled = static_cast<uint8_t>(m->contact->disabled & ~behaviors::kBehaviorSuspendBit);
  }
  auto* order = owner->FindComponent<CharacterQuorrelComponentForChangeForm>();
  if (order == nullptr) return;
  const uint8_t form = order->NextForm();
  owner->ChangeForm(form);
  if (form == 1) {
    if (auto* stealth = owner->FindComponent<CharacterQuorrelComponentForForm2Stealth>()) {
      stealth->active = 1;
      stealth->BeginReappear(0.0f);
    }
  }
}

// QUORREL_CLOAK_GUARD_ATTACK ---------------------------------------------------------------
bool GuardStep(CharacterComponentForStateBehavior* c, float step) {
  UpdateAttack(c, step);
  GuardWork* w = Self(c)->WorkAs<GuardWork>();
  if (w == nullptr || (w->mode != 1 && w->mode != 2)) return false;
  if (w->frames >= w->cycle) {
    // The end of a cycle: the running counter pays for the next.
    auto* attack = c->owner_character()->GetAttackActionComponent();
    if (attack == nullptr) return false;
    if (attack->running_counter == 0) {
      if (w->mode == 1) w->mode = 0, w->ended = 1;
      return false;
    }
    attack->running_counter -= 1;
    w->frames -= w->cycle;
    w->fired[0] = w->fired[1] = 0;
  }
  if (w->frames < w->cycle) {
    w->frames += step * 60.0f;
    for (int k = 0; k < 2; ++k) {
      if (w->fired[k] != 0 || w->fireAt[k] > w->frames) continue;
      FireSupportAttack(Self(c), w->supporters[k], Self(c)->BattleWorkAs<AttackWork>());
      w->fired[k] = 1;
    }
  }
  return false;
}

// QUORREL_RISING_MOVE_ATTACK ---------------------------------------------------------------
bool RisingStep(CharacterComponentForStateBehavior* c, float step) {
  UpdateAttack(c, step);
  RisingWork* w = Self(c)->WorkAs<RisingWork>();
  if (w == nullptr || w->started == 0) return false;
  Character* owner = c->owner_character();
  if (w->pathTested == 0) {
    bool blocked = false;
    if (core::CollisionMeshWorld* terrain = GetTerrainCollisionWorld()) {
      core::CollisionMeshQuery ray;
      for (int i = 0; i < 3; ++i) ray.direction[i] = w->end[i] - w->start[i];
      ray.direction[1] += behaviors::BodyHeightOf(owner);
      ray.include_mask = quorrel::kRayInclude;
      ray.exclude_mask = quorrel::kRayExclude;
      blocked = core::RaycastCollisionMeshes(*terrain, w->start, ray, nullptr);
    }
    if (blocked) {
      // Tells the controller that the action is over.
      if (auto* action = owner->GetStandardActionComponent()) action->release = 1;
      return true;
    }
    w->pathTested = 1;
  }
  if (w->frames < w->duration) {
    w->frames += step * 60.0f;
    if (w->frames >= 0.0f) {
      const float t = w->duration != 0.0f ? w->frames / w->duration : 1.0f;
      const float s = std::sin(t * kHalfPi);
      owner->SetActorPositionXYZ(w->start[0] + (w->end[0] - w->start[0]) * s,
                                 w->start[1] + (w->end[1] - w->start[1]) * s,
                                 w->start[2] + (w->end[2] - w->start[2]) * s);
      if (w->frames >= w->risenAt) w->risen = 1;
    }
  }
  return false;
}

// QUORREL_RUSH_ATTACK ----------------------------------------------------------------------
bool RushStep(CharacterComponentForStateBehavior* c, float step) {
  UpdateAttack(c, step);
  RushWork* w = Self(c)->WorkAs<RushWork>();
  if (w == nullptr || w->started == 0) return false;
  Character* owner = c->owner_character();
  core::EntityMove* m = MoveOf(owner);
  const float dt = GameFrameTime();
  qor::math::Quaternion q;
  qor::math::EulerToQuaternion(q, w->pitch, 0.0f, 0.0f);
  if (w->delay >= 0.0f) {
    w->delay -= dt;
    if (w->delay < 0.0f && m != nullptr) {
      const float v[3] = {0.0f, 0.0f, w->launchSpeed};
      m->SetVelocity(v, false);
      behaviors::SetBrake(m, 0.0f, 0.0f, 1);
    }
  } else {
    w->rushTime -= dt;
    if (w->rushTime <= 0.0f) return true;
    if (m != nullptr) {
      qor::math::Vector3 drive{0.0f, 0.0f, w->rushAcceleration};
      qor::math::RotateByQuaternion(drive, q);
      m->steer_direction[0] = drive.x, m->steer_direction[1] = drive.y, m->steer_direction[2] = drive.z;
      for (float& limit : m->max_speed) limit = w->rushSpeed;
      m->acceleration_model = 2;
      m->steer_mode = 2;
    }
  }
  if (w->tiltHold >= 0.0f) {
    w->tiltHold -= dt;
    // The reset time is given in seconds, the unit ResetBodyTilt takes.
    if (w->tiltHold < 0.0f) owner->ResetBodyTilt(w->tiltResetTime);
  }
  (void)step;
  return false;
}

void TiltExit(CharacterComponentForStateBehavior* c) {
  EndAttack(c);
  c->owner_character()->ResetBodyTilt(0.0f);
}

// QUORREL_STOMP_ATTACK ---------------------------------------------------------------------
bool StompStep(CharacterComponentForStateBehavior* c, float step) {
  UpdateAttack(c, step);
  StompWork* w = Self(c)->WorkAs<StompWork>();
  if (w == nullptr || w->flightSet == 0) return false;
  Character* owner = c->owner_character();
  core::EntityMove* m = MoveOf(owner);
  if (w->overTarget == 0) {
    if (w->approachElapsed >= w->approachTime) return true;
    w->approachElapsed += step;
    if (auto* target = owner->FindComponent<ActorComponentForActionTarget>()) {
      target->destination_point[1] = w->start[1] + w->hoverHeight;
      const float dx = target->destination_point[0] - owner->position()[0];
      const float dz = target->destination_point[2] - owner->position()[2];
      if (dx * dx + dz * dz >= w->arriveDistanceSquared) {
        behaviors::UpdateFloatingMove(c, w, step);
        return false;
      }
    }
    w->overTarget = 1;
  }
  if (w->landingSet == 0) return false;
  if (m != nullptr && (m->move_flags & core::EntityMove::kGrounded) != 0) {
    owner->ResetBodyTilt(0.0f);
    return true;
  }
  if (w->pitched == 0) {
    const float d[3] = {w->landing[0] - owner->position()[0], w->landing[1] - owner->position()[1],
                        w->landing[2] - owner->position()[2]};
    const float pitch = FoldPi(qor::math::WrapAngle(PitchToward(d) - qor::math::kPi / 2));
    owner->StartBodyPitchTurn(pitch, w->pitchTurnTime);
    w->pitched = 1;
  }
  if (w->dived == 0) {
    w->diveDelay -= step * 60.0f;
    if (w->diveDelay < 0.0f && m != nullptr) {
      const qor::node::ControlNode* body = owner->child_node != nullptr ? owner->child_node : &owner->control_node;
      const qor::math::Matrix34& world = *body->world;
      const float scale = std::fabs(owner->control_node.scale[1]) > kTiny ? owner->control_node.scale[1] : 1.0f;
      const float down[3] = {-world.m[0][1] / scale, -world.m[1][1] / scale, -world.m[2][1] / scale};
      m->acceleration_model = 1;
      for (int i = 0; i < 3; ++i) {
        m->steer_direction[i] = down[i] * w->accelRange[1];
        m->max_speed[i] = w->speedRange[1];
        m->brake_rate[i] = w->brakeRange[1];
      }
      m->steer_mode = 2;
      m->brake_model = 1;
      w->dived = 1;
    }
  }
  return false;
}

void SetStompLanding(Quorrel* self, StompWork* w, BehaviorBlock k) {
  Character* owner = self->owner_character();
  w->pitchTurnTime = k.F32(0) * 60.0f;
  w->diveDelay = k.F32(4) * 60.0f;
  w->speedRange[0] = w->speedRange[1] = k.F32(8);
  w->accelRange[0] = w->accelRange[1] = k.F32(12);
  w->brakeRange[0] = w->brakeRange[1] = 0.0f;
  w->turnRate = w->pitchRate = 0.0f;
  w->turnRateRange[0] = w->turnRateRange[1] = 0.0f;
  w->pitchRateRange[0] = w->pitchRateRange[1] = 0.0f;
  w->stopBrake = w->stopVerticalBrake = 0.0f;
  const float max_distance = k.F32(16);
  const float* own = owner->position();
  const auto* target = owner->FindComponent<ActorComponentForActionTarget>();
  auto clamp = [&]() {
    const float dx = w->landing[0] - own[0], dz = w->landing[2] - own[2];
    const float d2 = dx * dx + dz * dz;
    if (d2 > max_distance * max_distance) {
      const float d = std::sqrt(d2);
      w->landing[0] = own[0] + dx / d * max_distance;
      w->landing[2] = own[2] + dz / d * max_distance;
    } else if (d2 < 0.010000001f) {
      w->pitched = 1;  // nothing to tilt toward
    }
  };
  if (target != nullptr && target->destination_point[0] != ActorComponentForActionTarget::kNoDestination) {
    const float p[3] = {target->destination_point[0], own[1], target->destination_point[2]};
    float g = kNoGroundHeight;
    if (core::CollisionMeshWorld* terrain = GetTerrainCollisionWorld()) {
      g = SweepSphereAgainstWorld(*terrain, p, 0.0f, quorrel::kRayInclude, quorrel::kRayExclude, nullptr);
    }
    if (qor::math::IsValidHeight(g) && own[1] > g) {
      w->landing[0] = p[0], w->landing[1] = g, w->landing[2] = p[2];
      clamp();
    } else {
      float dir[3] = {p[0] - own[0], 0.0f, p[2] - own[2]};
      if (std::fabs(dir[0]) <= kTiny && std::fabs(p[1] - own[1]) <= kTiny && std::fabs(dir[2]) <= kTiny) {
        GetActorForwardAxis(owner, dir);
      }
      const float yaw = std::atan2(dir[0], dir[2]);
      w->landing[0] = own[0] + std::sin(yaw) * std::cos(kThirdPi) * 10.0f;
      w->landing[1] = own[1] - std::sin(kThirdPi) * 10.0f;
      w->landing[2] = own[2] + std::cos(yaw) * std::cos(kThirdPi) * 10.0f;
    }
  } else {
    w->landing[0] = own[0], w->landing[1] = 0.0f, w->landing[2] = own[2];
    clamp();
  }
  w->landingSet = 1;
}

bool NeverFinished(CharacterComponentForStateBehavior*, float) { return false; }

// Enter steps: a fresh work and attack work; set-up and functions only with a move.
template <typename W>
W* EnterWithAttack(Quorrel* self, CharacterComponentForStateBehavior::UpdateFunction update,
                   CharacterComponentForStateBehavior::ExitFunction exit, bool hover) {
  W* w = self->PlaceWork<W>();
  AttackWork* attack = self->PlaceBattleWork<AttackWork>();
  core::EntityMove* m = MoveOf(self->owner_character());
  if (m == nullptr) return w;
  SetUpAttackWork(self, attack, false, false);
  if (hover) SetHover(m, true);
  self->update_function = update;
  self->exit_function = exit;
  return w;
}
}  // namespace

void FireSupportAttack(CharacterComponentForBattleStateBehavior* component, const SupportWork& supporter,
                       const AttackWork* attack) {
  Character* owner = component->owner_character();
  float r[9];
  core::GetRotationMatrix(owner, r, true);
  float a[3];
  if (attack == nullptr || !GetAttackWorkTargetPosition(component, a, attack)) {
    for (int i = 0; i < 3; ++i) a[i] = owner->position()[i] + r[3 * i + 2] * 5.0f;
  }
  core::CollisionMeshWorld* terrain = GetTerrainCollisionWorld();
  for (const auto& o : supporter.offsets) {
    float s[3];
    for (int i = 0; i < 3; ++i) s[i] = a[i] + r[3 * i] * o[0] + r[3 * i + 1] * o[1] + r[3 * i + 2] * o[2];
    if (terrain != nullptr) {
      const float from[3] = {a[0], a[1] + 0.1f, a[2]};
      core::CollisionMeshQuery ray;
      for (int i = 0; i < 3; ++i) ray.direction[i] = s[i] - a[i];
      ray.include_mask = quorrel::kRayInclude;
      ray.exclude_mask = quorrel::kRayExclude;
      if (core::RaycastCollisionMeshes(*terrain, from, ray, nullptr)) continue;
    }
    const float dx = a[0] - s[0], dz = a[2] - s[2];
    const float yaw = std::fabs(dx) <= kTiny && std::fabs(dz) <= kTiny ? 0.0f : std::atan2(dx, dz);
    const float angles[3] = {0.0f, yaw, 0.0f};
    AttackHandle handle;
    owner->RequestAttack(handle, supporter.attackId, s, angles, a, attack != nullptr ? attack->targetShapeId : 0, 0);
    return;
  }
}

void ReturnQuorrelToForm1(CharacterComponentForStateBehavior* component) {
  Character* owner = component->owner_character();
  owner->warp_request = 1;
  if (core::EntityMove* m = MoveOf(owner)) {
    m->SetPosition(owner->placement_position, true);
  } else {
    core::SetActorPosition(owner, owner->placement_position);
  }
  SetActorYaw(owner, owner->placement_yaw);
  owner->ChangeForm(FormHashToIndex(kForm1));
}

Quorrel::CharacterQuorrelComponentForStateBehavior(Character* owner) : CharacterComponentForBattleStateBehavior(owner) {}

bool Quorrel::BeginBehavior(uint32_t key) {
  switch (key) {
    case quorrel::kChangeForm: {
      ApproachWarp* w = PlaceBattleWork<ApproachWarp>();
      core::EntityMove* m = MoveOf(owner_character());
      if (m == nullptr) return true;
      SetUpApproachWarpWork(this, w, 0, 0);
      if (m->contact != nullptr) {
        m->contact->disabled = static_cast<uint8_t>(m->contact->disabled | behaviors::kBehaviorSuspendBit);
      }
      update_function = &ChangeFormStep;
      exit_function = &ChangeFormExit;
      return true;
    }
    case quorrel::kCloakGuardAttack:
      EnterWithAttack<GuardWork>(this, &GuardStep, &EndAttack, false);
      return true;
    // The rise and the stomp set the hover bit and their exits leave it: the boss floats on
    // until a behaviour that clears it runs (a ground move, a jump).
    case quorrel::kRisingMoveAttack:
      EnterWithAttack<RisingWork>(this, &RisingStep, &EndAttack, true);
      return true;
    case quorrel::kRushAttack:
      EnterWithAttack<RushWork>(this, &RushStep, &TiltExit, false);
      return true;
    case quorrel::kStompAttack:
      EnterWithAttack<StompWork>(this, &StompStep, &TiltExit, true);
      return true;
    case quorrel::kReturnToForm1:
      update_function = &NeverFinished;
      exit_function = &ReturnQuorrelToForm1;
      return true;
    default:
      return CharacterComponentForBattleStateBehavior::BeginBehavior(key);
  }
}

bool Quorrel::QueryBehaviorConditionBlock(uint32_t category, uint32_t name, BehaviorBlock k, bool* result) {
  if (category == kCharacter) {
    switch (name) {
      case quorrel::kCloakGuardEnded:
        if (const auto* w = WorkAs<GuardWork>()) *result = w->ended != 0;
        return true;
      case quorrel::kRisingMoveRisen:
        if (const auto* w = WorkAs<RisingWork>()) *result = w->risen != 0;
        return true;
      case quorrel::kStompOverTarget:
        if (const auto* w = WorkAs<StompWork>()) *result = w->overTarget != 0;
        return true;
      case quorrel::kTargetAbove: {
        *result = false;
        const Actor* target = TargetActor(owner_character());
        if (target != nullptr && k.Holds(5)) {
          const bool above = target->position()[1] - owner_character()->position()[1] > k.F32(0);
          *result = above == (k.U8(4) != 0);
        }
        return true;
      }
      default:
        break;
    }
  }
  return CharacterComponentForBattleStateBehavior::QueryBehaviorConditionBlock(category, name, k, result);
}

bool Quorrel::ExecuteBehaviorCommand(uint32_t category, uint32_t name, const void*) {
  if (category != kCharacter || (name != quorrel::kStartCloakGuard && name != quorrel::kHoldCloakGuard)) return false;
  if (auto* w = WorkAs<GuardWork>()) w->mode = name == quorrel::kStartCloakGuard ? 1 : 2;
  return true;
}

bool Quorrel::HandleBehaviorEventBlock(uint32_t category, uint32_t name, BehaviorBlock k, int32_t layer) {
  if (category != kCharacterUnique) {
    return CharacterComponentForBattleStateBehavior::HandleBehaviorEventBlock(category, name, k, layer);
  }
  Character* owner = owner_character();
  switch (name) {
    case quorrel::kSetCloakGuard:
      if (auto* w = WorkAs<GuardWork>(); w != nullptr && k.Holds(92)) {
        w->cycle = k.F32(0) * 60.0f;
        w->fireAt[0] = k.F32(4) * 60.0f;
        w->fireAt[1] = k.F32(8) * 60.0f;
        ReadSupporter(k, 12, &w->supporters[0]);
        ReadSupporter(k, 52, &w->supporters[1]);
        w->frames = 0.0f;
        w->mode = 0;
        w->configured = 1;
      }
      return true;
    case quorrel::kSetRisingMove:
      if (auto* w = WorkAs<RisingWork>(); w != nullptr && k.Holds(20)) {
        w->duration = k.F32(0) * 60.0f;
        w->risenAt = k.F32(4) * 60.0f;
        w->frames = k.F32(16) * -60.0f;
        const float forward = k.F32(8), height = k.F32(12);
        const float yaw = owner->root_yaw();
        std::memcpy(w->start, owner->position(), sizeof w->start);
        w->end[0] = w->start[0] + std::sin(yaw) * forward;
        w->end[1] = w->start[1] + height;
        w->end[2] = w->start[2] + std::cos(yaw) * forward;
        w->started = 1;
      }
      return true;
    case quorrel::kSetRush:
      if (auto* w = WorkAs<RushWork>(); w != nullptr && k.Holds(40)) {
        w->launchSpeed = k.F32(0);
        w->rushAcceleration = k.F32(4);
        w->rushSpeed = k.F32(8);
        w->rushTime = k.F32(12);
        w->delay = k.F32(16);
        w->pitchTurnTime = k.F32(20);
        w->tiltHold = k.F32(32);
        w->tiltResetTime = k.F32(36);
        w->started = 1;
        if (const Actor* target = TargetActor(owner)) {
          const float d[3] = {target->position()[0] - owner->position()[0],
                              target->position()[1] - owner->position()[1],
                              target->position()[2] - owner->position()[2]};
          w->pitch = PitchToward(d);
          owner->StartBodyPitchTurn(w->pitch, w->pitchTurnTime);
        }
      }
      return true;
    case quorrel::kSetStompFlight:
      if (auto* w = WorkAs<StompWork>(); w != nullptr && k.Holds(60)) {
        w->approachTime = k.F32(0);
        w->approachElapsed = 0.0f;
        w->arriveDistanceSquared = k.F32(4) * k.F32(4);
        w->hoverHeight = k.F32(8);
        w->speedRange[0] = k.F32(12), w->speedRange[1] = k.F32(16);
        w->accelRange[0] = k.F32(20), w->accelRange[1] = k.F32(24);
        w->brakeRange[0] = k.F32(28), w->brakeRange[1] = k.F32(32);
        w->turnRateRange[0] = k.F32(36) * behaviors::kFrameSeconds;
        w->turnRateRange[1] = k.F32(40) * behaviors::kFrameSeconds;
        w->pitchRateRange[0] = k.F32(44) * behaviors::kFrameSeconds;
        w->pitchRateRange[1] = k.F32(48) * behaviors::kFrameSeconds;
        w->stopBrake = k.F32(52);
        w->stopVerticalBrake = k.F32(56);
        w->turnRate = w->pitchRate = 0.0f;
        w->active = 1;
        w->flee = 0;
        std::memcpy(w->start, owner->position(), sizeof w->start);
        GetActorForwardAxis(owner, w->direction);
        w->flightSet = 1;
      }
      return true;
    case quorrel::kSetStompLanding:
      if (auto* w = WorkAs<StompWork>(); w != nullptr && k.Holds(20)) SetStompLanding(this, w, k);
      return true;
    case quorrel::kSupportAttack:
      if (k.Holds(42) && VariantPasses(owner, k, 0x28)) {
        if (const AttackWork* attack = BattleWorkAs<AttackWork>()) {
          SupportWork supporter;
          ReadSupporter(k, 0, &supporter);
          FireSupportAttack(this, supporter, attack);
        }
      }
      return true;
    case quorrel::kPlayEffect:
      if (k.Holds(42) && owner->character_status() != nullptr && VariantPasses(owner, k, 0x28)) {
        const float offset[3] = {k.F32(4), k.F32(8), k.F32(12)};
        const float scale[3] = {k.F32(16), k.F32(20), k.F32(24)};
        const float angles[3] = {k.F32(28), k.F32(32), k.F32(36)};
        app::system::EffectHandle handle;
        owner->PlayEffect(handle, k.U32(0), offset, angles, scale, 0);
      }
      return true;
    case quorrel::kStealthVanish:
    case quorrel::kStealthReappear:
      if (auto* stealth = owner->FindComponent<CharacterQuorrelComponentForForm2Stealth>(); stealth != nullptr && k.Holds(4)) {
        const float seconds = MotionFramesToSeconds(owner, layer, k.F32(0));
        if (name == quorrel::kStealthVanish) {
          stealth->BeginVanish(seconds);
        } else {
          stealth->BeginReappear(seconds);
        }
      }
      return true;
    default:
      return CharacterComponentForBattleStateBehavior::HandleBehaviorEventBlock(category, name, k, layer);
  }
}

}  // namespace app::actor
