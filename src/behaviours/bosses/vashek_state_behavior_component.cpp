#include "behaviours/bosses/vashek_state_behavior_component.h"

#include <cmath>

#include "actors/actor_component.h"
#include "actors/actor_services.h"
#include "actors/collision_world/collision_mesh_worlds.h"
#include "actors/collision_world/collision_world_queries.h"
#include "behaviours/attack_work.h"
#include "behaviours/behavior_support.h"
#include "behaviours/bosses/vashek_stage_fog.h"
#include "behaviours/hero/stretch_arm.h"
#include "behaviours/locomotion/jump_locomotion.h"
#include "behaviours/locomotion/locomotion_form.h"
#include "behaviours/locomotion/locomotion_steps.h"
#include "behaviours/owner_binding_callback.h"
#include "characters/character.h"
#include "characters/character_component.h"
#include "entity/core/entity_operations.h"
#include "entity/move/collision_mesh_world.h"
#include "entity/move/entity_move.h"
#include "runtime/math/matrix_ops.h"
#include "runtime/math/vector_ops.h"
#include "runtime/memory/thread_scratch_allocator.h"
#include "runtime/util/thread_random.h"

namespace app::actor {

using Vashek = CharacterVashekComponentForStateBehavior;
using BombWork = Vashek::BehaviorWorkForChargeBombAttack;
using RiseWork = Vashek::BehaviorWorkForChargeBombRise;
using WarpWork = Vashek::BehaviorWorkForWarp;
using CrushWork = Vashek::BehaviorWorkForPalecrushAttack;
using VaultWork = Vashek::BehaviorWorkForPalevaultAttack;
using behaviors::kFrameSeconds;
using behaviors::kTiny;
using behaviors::MoveOf;

const zk::TypeTag Vashek::kTypeTag{"app::actor::CharacterVashekComponentForStateBehavior"};
const zk::TypeTag BombWork::kTypeTag{"BehaviorWorkForChargeBombAttack"};
const zk::TypeTag RiseWork::kTypeTag{"BehaviorWorkForChargeBombRise"};
const zk::TypeTag WarpWork::kTypeTag{"BehaviorWorkForWarp"};
const zk::TypeTag CrushWork::kTypeTag{"BehaviorWorkForPalecrushAttack"};
const zk::TypeTag VaultWork::kTypeTag{"BehaviorWorkForPalevaultAttack"};

namespace {
constexpr uint32_t kCharacterUnique = qor::util::NameHashConst("character_unique");
constexpr float kHalfPi = 1.5707964f;
constexpr float kPi = 3.1415927f;
constexpr float kTwoPi = 6.2831855f;

float EaseOutQuad(float a, float b, float t) { return a + (b - a) * (1.0f - (1.0f - t) * (1.0f - t)); }

// [0, 2 pi) with 2 pi = 6.2831855.
float WrapAngle(float a) {
  if (a < 0.0f || a >= kTwoPi) {
    a -= std::trunc(a / kTwoPi) * kTwoPi;
    if (a < 0.0f) a += kTwoPi;
  }
  return a;
}

void StopAndHover(Character* owner) {
  core::EntityMove* m = MoveOf(owner);
  if (m == nullptr) return;
  const float zero[3] = {0.0f, 0.0f, 0.0f};
  m->SetVelocity(zero, true);
  m->no_gravity |= behaviors::kHoverBit;
}

void EndAttack(Vashek* self) {
  if (AttackWork* attack = self->BattleWorkAs<AttackWork>()) EndAttackWork(self, attack);
}

AttackWork* PlaceAttack(Vashek* self, bool set_up) {
  AttackWork* attack = self->PlaceBattleWork<AttackWork>();
  if (set_up) SetUpAttackWork(self, attack, false, false);
  return attack;
}

// Charge bomb.

bool ChargeBombStep(CharacterComponentForStateBehavior* component, float step) {
  auto* self = static_cast<Vashek*>(component);
  Character* owner = self->owner_character();
  core::EntityMove* m = MoveOf(owner);
  if (m == nullptr) return true;
  AttackWork* attack = self->BattleWorkAs<AttackWork>();
  if (attack != nullptr) UpdateAttackWork(self, step, attack);
  BombWork* w = self->WorkAs<BombWork>();
  if (w == nullptr || attack == nullptr) return false;
  const float* p = owner->position();
  if (w->targetFixed == 0) {
    for (int i = 0; i < 3; ++i) w->targetPoint[i] = attack->targetPoint[i];
    float d[3] = {w->targetPoint[0] - p[0], w->targetPoint[1] - p[1], w->targetPoint[2] - p[2]};
    const float length = std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
    if (length > 0.0f)
      for (float& v : d) v /= length;
    for (int i = 0; i < 3; ++i) w->direction[i] = d[i];
    w->targetFixed = 1;
  }
  if (w->started == 0) return false;
  if (w->timeLimit > 0.0f) {
    w->timeLimit -= step;
    if (w->timeLimit <= 0.0f) return true;
  }
  const float to[3] = {p[0] + w->direction[0] * step * w->speed, p[1] + w->direction[1] * step * w->speed,
                       p[2] + w->direction[2] * step * w->speed};
  core::SetActorPosition(owner, to);
  const float e[3] = {to[0] - attack->targetPoint[0], to[1] - attack->targetPoint[1], to[2] - attack->targetPoint[2]};
  const bool touched = (m->move_flags & (core::EntityMove::kOnGround | core::EntityMove::kMotionStopped)) != 0;
  if (e[0] * e[0] + e[1] * e[1] + e[2] * e[2] <= w->arriveDistanceSquared || touched) {
    w->arrived = 1;
    return true;
  }
  return false;
}

void ChargeBombExit(CharacterComponentForStateBehavior* component) {
  auto* self = static_cast<Vashek*>(component);
  if (core::EntityMove* m = MoveOf(self->owner_character())) m->no_gravity |= behaviors::kHoverBit;
  EndAttack(self);
}

bool RiseStep(CharacterComponentForStateBehavior* component, float step) {
  auto* self = static_cast<Vashek*>(component);
  if (AttackWork* attack = self->BattleWorkAs<AttackWork>()) UpdateAttackWork(self, step, attack);
  RiseWork* w = self->WorkAs<RiseWork>();
  if (w != nullptr && w->rising != 0) {
    w->rise.Advance(step);
    self->owner_character()->SetActorPositionY(w->rise.value);
  }
  return false;
}

// Warps.

void EndTrail(WarpWork* w) { EndEffectInPlace(w->trailEffect); }

void Arrive(Vashek* self, WarpWork* w) {
  Character* owner = self->owner_character();
  owner->warp_request = 1;
  if (core::EntityMove* m = MoveOf(owner)) {
    m->SetPosition(w->destination, false);
  } else {
    core::SetActorPosition(owner, w->destination);
  }
  if (const auto* target = owner->FindComponent<ActorComponentForActionTarget>();
      target != nullptr && target->has_target != 0) {
    const float d[3] = {target->target_point[0] - w->destination[0], target->target_point[1] - w->destination[1],
                        target->target_point[2] - w->destination[2]};
    float yaw = 0.0f, wanted;
    if (std::fabs(d[0]) <= kTiny && std::fabs(d[2]) <= kTiny) {
      wanted = d[1] >= 0.0f ? -kHalfPi : kHalfPi;
    } else {
      yaw = std::atan2(d[0], d[2]);
      const float horizontal = d[2] * std::cos(-yaw) - d[0] * std::sin(-yaw);
      wanted = -std::atan2(d[1], horizontal);
    }
    SetActorYaw(owner, yaw);
    if (target->aim_pitch != 0) {
      const float current = owner->root_angles[0];
      float delta = WrapAngle(wanted) - WrapAngle(current);
      if (delta > kPi) {
        delta -= kTwoPi;
      } else if (delta < -kPi) {
        delta += kTwoPi;
      }
      delta = std::fmax(-w->maxPitchDown, std::fmin(w->maxPitchUp, delta));
      w->arrivalPitch = current + delta;
      owner->SetBodyPitch(w->arrivalPitch);
    }
  }
  if (HasEffectInstance(w->trailEffect)) {
    EndTrail(w);
    w->trailEffect.index = 0xFFFFFFFFu;
    w->trailEffectId = 0;
  }
}

// Sends the anchor node (and the trail that follows it) along the trail velocity.
void MoveTrail(Vashek* self, WarpWork* w, float step) {
  Character* owner = self->owner_character();
  if (!HasEffectInstance(w->trailEffect)) {
    if (app::system::EffectService* service = GetActorEffectService()) {
      OwnerBinding binding{owner, w->anchorNode, false};
      const float zero[3] = {0.0f, 0.0f, 0.0f};
      service->PlayEffect(w->trailEffect, owner->effect_group, w->trailEffectId, zero,
                          qor::math::kIdentityQuaternion, BindToOwner(binding));
    }
  }
  w->trailElapsed += step;
  const float* p = owner->position();
  qor::math::Vector3 point{p[0] + w->trailElapsed * w->trailVelocity[0], p[1] + w->trailElapsed * w->trailVelocity[1],
                           p[2] + w->trailElapsed * w->trailVelocity[2]};
  qor::node::ControlNode* node = w->anchorNode;
  const qor::math::Matrix34& parent =
      node->parent != nullptr ? *node->parent->world : *owner->control_node.world;
  qor::math::Matrix34 inverse;
  if (!qor::math::InvertAffineMatrix34(inverse, parent)) return;
  qor::math::TransformPoint34InPlace(point, inverse);
  const float local[3] = {point.x, point.y, point.z};
  if (node->position[0] != local[0] || node->position[1] != local[1] || node->position[2] != local[2]) {
    for (int i = 0; i < 3; ++i) node->position[i] = local[i];
    node->dirty |= 0x7u;
  }
}

bool WarpStep(CharacterComponentForStateBehavior* component, float step) {
  auto* self = static_cast<Vashek*>(component);
  WarpWork* w = self->WorkAs<WarpWork>();
  if (w == nullptr || w->anchorNode == nullptr) return false;
  if ((w->flags & WarpWork::kDestinationPending) != 0) self->ChooseWarpDestination(w);
  if ((w->flags & WarpWork::kTimed) != 0 && w->timeLeft > 0.0f) {
    w->timeLeft -= step;
    if (w->timeLeft <= 0.0f) {
      Arrive(self, w);
      return true;
    }
  }
  const float* v = w->trailVelocity;
  if ((w->flags & WarpWork::kTimed) != 0 && w->trailEffectId != 0 && (v[0] != 0.0f || v[1] != 0.0f || v[2] != 0.0f))
    MoveTrail(self, w, step);
  return false;
}

void WarpExit(CharacterComponentForStateBehavior* component) {
  auto* self = static_cast<Vashek*>(component);
  self->owner_character()->ResetBodyTilt(0.0f);
  if (WarpWork* w = self->WorkAs<WarpWork>()) EndTrail(w);
}

bool WarpAttackStep(CharacterComponentForStateBehavior* component, float step) {
  auto* self = static_cast<Vashek*>(component);
  AttackWork* attack = self->BattleWorkAs<AttackWork>();
  if (attack != nullptr) UpdateAttackWork(self, step, attack);
  if (WarpWork* w = self->WorkAs<WarpWork>(); w != nullptr && attack != nullptr && attack->hitLanded != 0)
    w->followUpHit = 1;
  return false;
}

void WarpAttackExit(CharacterComponentForStateBehavior* component) {
  auto* self = static_cast<Vashek*>(component);
  EndAttack(self);
  self->owner_character()->ResetBodyTilt(0.0f);
}

// Palecrush.

bool PalecrushStep(CharacterComponentForStateBehavior* component, float step) {
  auto* self = static_cast<Vashek*>(component);
  AttackWork* attack = self->BattleWorkAs<AttackWork>();
  if (attack != nullptr) UpdateAttackWork(self, step, attack);
  CrushWork* w = self->WorkAs<CrushWork>();
  return w != nullptr && UpdateThrowWork(self, step, attack, &w->arm);
}

void PalecrushExit(CharacterComponentForStateBehavior* component) {
  auto* self = static_cast<Vashek*>(component);
  EndAttack(self);
  if (CrushWork* w = self->WorkAs<CrushWork>()) EndThrowWork(self, &w->arm);
}

// Palevault.

bool PalevaultStep(CharacterComponentForStateBehavior* component, float step) {
  auto* self = static_cast<Vashek*>(component);
  Character* owner = self->owner_character();
  AttackWork* attack = self->BattleWorkAs<AttackWork>();
  if (attack != nullptr) UpdateAttackWork(self, step, attack);
  VaultWork* w = self->WorkAs<VaultWork>();
  if (w == nullptr) return false;
  // Touched down: the hover runs out, nothing else moves the boss.
  if ((w->touchedDown & 1) != 0) {
    w->hoverTimeLeft -= step;
    return w->hoverTimeLeft < 0.0f;
  }
  if (w->active == 0) return false;
  if ((owner->flag_word & Character::kFlagEndFloatingCharge) != 0 || attack == nullptr || attack->hasTarget == 0)
    return true;
  behaviors::UpdateFloatingMove(self, w, step);
  const core::EntityMove* m = MoveOf(owner);
  // A support is what the move rides on; the ground the charge runs into counts as one
  // too, so the boss hovers there rather than sliding on until its flight time is over.
  if (m != nullptr && (m->support != nullptr || owner->IsOnGround())) {
    w->touchedDown |= 1;
    SetUpStayMove(self, w->stopBrake, w->stopVerticalBrake);
    w->hoverTimeLeft = vashek::kPalevaultHoverSeconds;
    return false;
  }
  w->flightTimeLeft -= step;
  if (w->flightTimeLeft > 0.0f) return false;
  SetUpStayMove(self, w->stopBrake, w->stopVerticalBrake);
  return true;
}

// The fall controls in the floating moves' roles: the vertical brake is the rate
// (fall_approach), the form's fall-speed field the limit (terminal_fall_speed).
void PalevaultExit(CharacterComponentForStateBehavior* component) {
  auto* self = static_cast<Vashek*>(component);
  Character* owner = self->owner_character();
  if (core::EntityMove* m = MoveOf(owner)) {
    m->fall_approach = form::VerticalBrake(owner);
    m->terminal_fall_speed = behaviors::FormValue(owner, behaviors::kFormFallSpeedLimit);
  }
  EndAttack(self);
}

bool Expected(BehaviorBlock k, bool statement) { return k.U8(0) != 0 ? statement : !statement; }
}  // namespace

uint32_t vashek::SearchWarpRing(core::CollisionMeshWorld& world, const WarpRing& ring,
                                qor::util::ThreadRandom& random, float out[3]) {
  const uint32_t n = ring.points < kMaxRingPoints ? ring.points : kMaxRingPoints;
  if (n == 0) return 0;
  qor::memory::ScratchScope scratch;
  float* accepted = scratch.AllocateArray<float>(3 * static_cast<uint64_t>(n));
  if (accepted == nullptr) return 0;
  uint32_t count = 0, best = 0;
  float best_distance = 3.4028235e38f;
  const float* c = ring.centre;
  for (uint32_t i = 0; i < n; ++i) {
    const float angle = static_cast<float>(i) * kTwoPi / static_cast<float>(n);
    const float o[3] = {std::sin(angle) * ring.radius, 0.0f, std::cos(angle) * ring.radius};
    const float p[3] = {c[0] + o[0], c[1], c[2] + o[2]};
    core::CollisionMeshQuery sight;
    for (int k = 0; k < 3; ++k) sight.direction[k] = o[k];
    sight.include_mask = kRingInclude;
    sight.exclude_mask = kRingExclude;
    if (core::RaycastCollisionMeshes(world, c, sight, nullptr)) continue;
    core::CollisionMeshQuery head = sight;
    for (int k = 0; k < 3; ++k) head.direction[k] = ring.headRoom[k];
    if (core::RaycastCollisionMeshes(world, p, head, nullptr)) continue;
    zk::CollisionHitRecord ground;
    const float g = SweepSphereAgainstWorld(world, p, ring.footRise, kRingFootInclude, kRingExclude, &ground);
    if (!qor::math::IsValidHeight(g) || ground.hit == 0 || (ground.mesh_category & 1u) == 0) continue;
    float* slot = accepted + 3 * static_cast<uint64_t>(count);
    for (int k = 0; k < 3; ++k) slot[k] = p[k];
    const float dx = p[0] - ring.from[0], dz = p[2] - ring.from[2];
    if (dx * dx + dz * dz < best_distance) {
      best_distance = dx * dx + dz * dz;
      best = count;
    }
    ++count;
  }
  if (count == 0) return 0;
  uint32_t pick = best;
  if (ring.mode == 1 && count >= 2) {
    // The last point takes the nearest one's place; the pick is among the others.
    for (int k = 0; k < 3; ++k) accepted[3 * best + k] = accepted[3 * (count - 1) + k];
    pick = random.NextU32() % (count - 1);
  }
  for (int k = 0; k < 3; ++k) out[k] = accepted[3 * pick + k];
  return count;
}

Vashek::CharacterVashekComponentForStateBehavior(Character* owner) : CharacterComponentForBattleStateBehavior(owner) {}

void Vashek::ChooseWarpDestination(WarpWork* w) {
  Character* owner = owner_character();
  w->flags = static_cast<uint8_t>(w->flags & ~WarpWork::kDestinationPending);
  for (int i = 0; i < 3; ++i) w->destination[i] = owner->position()[i];
  const auto* target = owner->FindComponent<ActorComponentForActionTarget>();
  if (target != nullptr && target->has_target != 0) {
    core::CollisionMeshWorld* world = GetTerrainCollisionWorld();
    if (world == nullptr) return;
    vashek::WarpRing ring;
    for (int i = 0; i < 3; ++i) ring.centre[i] = target->target_point[i], ring.from[i] = owner->position()[i];
    ring.centre[1] += w->ringHeight;
    ring.radius = w->ringRadius;
    ring.points = w->ringPoints;
    const float height = behaviors::BodyHeightOf(owner);
    const float s = owner->control_node.scale[1];
    const qor::math::Matrix34& m = *owner->control_node.world;
    for (int i = 0; i < 3; ++i) ring.headRoom[i] = (s != 0.0f ? m.m[i][1] / s : m.m[i][1]) * height;
    ring.footRise = height * 0.5f;
    ring.mode = w->mode;
    vashek::SearchWarpRing(*world, ring, qor::util::ThreadRandom::Get(), w->destination);
  } else if (const auto* reticle = owner->FindComponent<CharacterComponentForTargetingReticle>()) {
    for (int i = 0; i < 3; ++i) w->destination[i] = reticle->target_point[i];
  }
}

bool Vashek::BeginBehavior(uint32_t key) {
  Character* owner = owner_character();
  core::EntityMove* m = MoveOf(owner);
  switch (key) {
    case vashek::kChargeBombAttack: {
      PlaceWork<BombWork>();
      AttackWork* attack = PlaceAttack(this, false);
      if (m == nullptr) return true;
      SetUpAttackWork(this, attack, false, false);
      StopAndHover(owner);
      update_function = &ChargeBombStep;
      exit_function = &ChargeBombExit;
      return true;
    }
    case vashek::kChargeBombRise: {
      RiseWork* w = PlaceWork<RiseWork>();
      w->rise.Reset();
      PlaceAttack(this, true);
      if (m == nullptr) return true;
      StopAndHover(owner);
      update_function = &RiseStep;
      exit_function = &ChargeBombExit;
      return true;
    }
    case vashek::kWarpNearest:
    case vashek::kWarpRandom: {
      WarpWork* w = PlaceWork<WarpWork>();
      // No attack work: the battle work is dropped.
      if (m == nullptr) return true;
      w->anchorNode = FindFigureBone(owner, vashek::kWarpAnchor);
      if (w->anchorNode == nullptr) return true;
      w->mode = key == vashek::kWarpRandom ? 1 : 0;
      for (int i = 0; i < 3; ++i) w->destination[i] = owner->position()[i];
      StopAndHover(owner);
      update_function = &WarpStep;
      exit_function = &WarpExit;
      return true;
    }
    case vashek::kWarpAttack:
      if (WarpWork* w = WorkAs<WarpWork>()) {
        keep_character_work = 1;
        owner->SetBodyPitch(w->arrivalPitch);
      }
      PlaceAttack(this, true);
      update_function = &WarpAttackStep;
      exit_function = &WarpAttackExit;
      return true;
    case vashek::kPalecrushAttack: {
      CrushWork* w = PlaceWork<CrushWork>();
      AttackWork* attack = PlaceAttack(this, true);
      SetUpThrowWork(this, attack, &w->arm, vashek::kArmRootBone, boss_work::kBossArmPattern, 1);
      update_function = &PalecrushStep;
      exit_function = &PalecrushExit;
      return true;
    }
    case vashek::kPalevaultAttack: {
      PlaceWork<VaultWork>();
      AttackWork* attack = PlaceAttack(this, false);
      if (m == nullptr) return true;
      SetUpAttackWork(this, attack, false, false);
      m->fall_approach = form::VerticalBrake(owner);
      m->terminal_fall_speed = 0.0f;
      update_function = &PalevaultStep;
      exit_function = &PalevaultExit;
      return true;
    }
    case vashek::kReleaseStandardAction:
      if (auto* action = owner->FindComponent<ActorComponentForStandardAction>()) action->release = 1;
      return true;
    default:
      return CharacterComponentForBattleStateBehavior::BeginBehavior(key);
  }
}

bool Vashek::QueryBehaviorConditionBlock(uint32_t category, uint32_t name, BehaviorBlock k, bool* result) {
  if (category == ActionCategory::kCharacter) {
    bool answer = false;
    bool have = false;
    switch (name) {
      case vashek::kChargeBombArrived:
        if (const BombWork* w = WorkAs<BombWork>(); w != nullptr && k.Holds(1))
          answer = Expected(k, w->arrived != 0), have = true;
        break;
      case vashek::kWarpAttackHit:
        if (const WarpWork* w = WorkAs<WarpWork>(); w != nullptr && k.Holds(1))
          answer = Expected(k, w->followUpHit != 0), have = true;
        break;
      case vashek::kPalecrushRetracting:
        if (const CrushWork* w = WorkAs<CrushWork>()) answer = w->arm.phase == 2, have = true;
        break;
      case vashek::kPalevaultTouchedDown:
        if (const VaultWork* w = WorkAs<VaultWork>()) answer = (w->touchedDown & 1) != 0, have = true;
        break;
      default:
        return CharacterComponentForBattleStateBehavior::QueryBehaviorConditionBlock(category, name, k, result);
    }
    // A work of another class leaves the answer as it was.
    if (have && result != nullptr) *result = answer;
    return true;
  }
  return CharacterComponentForBattleStateBehavior::QueryBehaviorConditionBlock(category, name, k, result);
}

bool Vashek::HandleBehaviorEventBlock(uint32_t category, uint32_t name, BehaviorBlock k, int32_t layer) {
  if (category != kCharacterUnique)
    return CharacterComponentForBattleStateBehavior::HandleBehaviorEventBlock(category, name, k, layer);
  Character* owner = owner_character();
  switch (name) {
    case vashek::kSetChargeBomb:
      if (BombWork* w = WorkAs<BombWork>(); w != nullptr && w->started == 0 && k.Holds(12)) {
        w->speed = k.F32(0);
        w->arriveDistanceSquared = k.F32(4) * k.F32(4);
        w->timeLimit = k.F32(8);
        w->started = 1;
      }
      return true;
    case vashek::kStartRise:
      if (RiseWork* w = WorkAs<RiseWork>(); w != nullptr && k.Holds(8)) {
        const float y = owner->position()[1];
        float target = y + k.F32(0);
        behaviors::ClampRiseToCeiling(this, &target);
        const float duration = MotionFramesToSeconds(owner, layer, k.F32(4));
        w->rise.Start(y, target, duration, &EaseOutQuad);
        w->rising = 1;
      }
      return true;
    case vashek::kSetPalecrushIk:
      if (CrushWork* w = WorkAs<CrushWork>(); w != nullptr && k.Holds(12))
        ArmWorkTimer(this, &w->arm, k.U32(0), k.F32(4) / 60.0f, MotionFramesToSeconds(owner, layer, k.F32(8)));
      return true;
    case vashek::kSetPalecrushPhase:
      if (CrushWork* w = WorkAs<CrushWork>(); w != nullptr && k.Holds(20)) {
        const float a = k.F32(0), b = k.F32(4);
        // A rise of no time has no rate (the division would give infinity or NaN).
        ArmWorkPhase(this, &w->arm, a, b != 0.0f ? a / b : 0.0f, k.F32(8), k.F32(12), k.F32(16));
      }
      return true;
    case vashek::kSetWarp:
      if (WarpWork* w = WorkAs<WarpWork>(); w != nullptr && k.Holds(28)) {
        w->ringPoints = k.U32(0) < vashek::kMaxRingPoints ? k.U32(0) : vashek::kMaxRingPoints;
        w->ringRadius = k.F32(4);
        w->ringHeight = k.F32(8);
        w->maxPitchDown = k.F32(12);
        w->maxPitchUp = k.F32(16);
        w->timeLeft = k.F32(20);
        w->trailEffectId = k.U32(24);
        w->flags |= WarpWork::kTimed | WarpWork::kDestinationPending;
      }
      return true;
    case vashek::kAimWarpTrail:
      if (WarpWork* w = WorkAs<WarpWork>(); w != nullptr && w->anchorNode != nullptr) {
        w->trailElapsed = 0.0f;
        const float* p = owner->position();
        for (int i = 0; i < 3; ++i) {
          const float d = w->destination[i] - p[i];
          w->trailVelocity[i] = w->timeLeft > 0.0f ? d / w->timeLeft : d;
        }
      }
      return true;
    case vashek::kSetPalevault:
      if (VaultWork* w = WorkAs<VaultWork>(); w != nullptr && k.Holds(56)) {
        w->flightTimeLeft = k.F32(0);
        for (int i = 0; i < 2; ++i) {
          w->speedRange[i] = k.F32(8 + 4 * i);
          w->accelRange[i] = k.F32(16 + 4 * i);
          w->brakeRange[i] = k.F32(24 + 4 * i);
        }
        w->turnRate = 0.0f;
        w->turnRateRange[0] = k.F32(32) * kFrameSeconds;
        w->turnRateRange[1] = k.F32(36) * kFrameSeconds;
        w->pitchRate = 0.0f;
        w->pitchRateRange[0] = k.F32(40) * kFrameSeconds;
        w->pitchRateRange[1] = k.F32(44) * kFrameSeconds;
        w->stopBrake = k.F32(48);
        w->stopVerticalBrake = k.F32(52);
        // No opening rise or turn: the charge drives from its first step.
        w->riseCountdown = -1.0f;
        w->turnDelay = -1.0f;
        w->active = 1;
        w->flee = 0;
      }
      return true;
    case vashek::kClearStageFog:
      if (CharacterVashekComponentForStageFog* fog = GetVashekStageFog(owner)) fog->ClearStageFog();
      return true;
    default:
      return CharacterComponentForBattleStateBehavior::HandleBehaviorEventBlock(category, name, k, layer);
  }
}

}  // namespace app::actor
