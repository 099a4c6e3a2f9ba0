// The battle component's conditions (categories "behavior" and "state") and events
// (category "character") for the attack, approach, warp and avoid works. A recognised
// name is handled even when its work is missing or its block is shorter than its layout;
// it then changes nothing (an event) or answers 0 (a condition).
#include <algorithm>
#include <cmath>
#include <cstring>

#include "actors/attack_tables.h"
#include "actors/target_search.h"
#include "behaviours/action_world_link.h"
#include "behaviours/attack_work.h"
#include "behaviours/battle_state_behavior_component.h"
#include "behaviours/bosses/lastboss2_components.h"
#include "behaviours/common/common_behaviors.h"
#include "behaviours/locomotion/floating_locomotion.h"
#include "behaviours/behavior_support.h"
#include "behaviours/shooting/shooting_attack.h"
#include "behaviours/hero/hero_behaviors.h"
#include "behaviours/warp_placement.h"
#include "entity/core/entity_operations.h"
#include "runtime/util/thread_random.h"

namespace app::actor {

using Battle = CharacterComponentForBattleStateBehavior;
using namespace behaviors;

namespace {
using qor::util::NameHashConst;
using AerialWork = Battle::BehaviorWorkForAerialApproachAttack;
using AvoidWork = Battle::BehaviorWorkForAvoid;

namespace ev {
constexpr uint32_t kSetAerialApproach = NameHashConst("SET_AERIAL_APPROACH");
constexpr uint32_t kSetApproach = NameHashConst("SET_APPROACH");
constexpr uint32_t kSetApproachWarp = NameHashConst("SET_APPROACH_WARP");
constexpr uint32_t kSetAttackState = NameHashConst("SET_ATTACK_STATE");
constexpr uint32_t kStartAttackHoming = NameHashConst("START_ATTACK_HOMING");
constexpr uint32_t kShiftAttackTarget = NameHashConst("SHIFT_ATTACK_TARGET");
constexpr uint32_t kChangeAttack = NameHashConst("CHANGE_ATTACK");
constexpr uint32_t kSetAvoidLaunch = NameHashConst("SET_AVOID_LAUNCH");
constexpr uint32_t kSetAvoidTurn = NameHashConst("SET_AVOID_TURN");
constexpr uint32_t kSetAvoidDuration = NameHashConst("SET_AVOID_DURATION");
constexpr uint32_t kSetAvoidInput = NameHashConst("SET_AVOID_INPUT");
constexpr uint32_t kMarkAttackMotion = NameHashConst("MARK_ATTACK_MOTION");
constexpr uint32_t kSetCharacterFlag8 = NameHashConst("SET_CHARACTER_FLAG_8");
constexpr uint32_t kSpawnReticleAttack = NameHashConst("SPAWN_RETICLE_ATTACK");
constexpr uint32_t kSetReticleAttackShape = NameHashConst("SET_RETICLE_ATTACK_SHAPE");
}  // namespace ev

namespace cond {
constexpr uint32_t kApproachResult = NameHashConst("APPROACH_RESULT");
constexpr uint32_t kFollowUpReversed = NameHashConst("ATTACK_FOLLOW_UP_REVERSED");
constexpr uint32_t kFollowUpIs = NameHashConst("ATTACK_FOLLOW_UP_IS");
constexpr uint32_t kActionIdle = NameHashConst("ATTACK_ACTION_IDLE");
constexpr uint32_t kTargetOutside = NameHashConst("ATTACK_TARGET_OUTSIDE");
constexpr uint32_t kHitLanded = NameHashConst("ATTACK_HIT_LANDED");
constexpr uint32_t kReticleTargetExposed = NameHashConst("RETICLE_TARGET_EXPOSED");
constexpr uint32_t kSuccess = NameHashConst("SUCCESS");
constexpr uint32_t kFailed = NameHashConst("FAILED");
constexpr uint32_t kAvoidChainAvailable = NameHashConst("AVOID_CHAIN_AVAILABLE");
}  // namespace cond

// The motion flag byte's bit of an attack motion.
constexpr uint8_t kAttackMotionBit = 0x02;

bool PassesAbility(const Character* owner, uint32_t requirement) {
  if (requirement == 0) return true;
  if (const CharacterStatus* status = owner->character_status()) return status->PassesAbilityRequirement(requirement);
  return (requirement & 0xFu) == 1u;  // no table: every entry counts as level 1
}

// The profile flag is the first byte of the character's profile record (0 without one).
bool PassesProfile(const Character* owner, uint8_t filter) {
  if (filter == 0) return true;
  const uint8_t flag = owner->profile_record && owner->profile_record.size() >= 1 ? owner->profile_record.U8(0) : 0;
  return filter == 1 ? flag == 0 : (filter == 2 ? flag != 0 : true);
}

bool PassesStance(const Character* owner, uint8_t check, uint8_t stance) {
  if (check == 0) return true;
  const auto* action = owner->FindComponent<ActorComponentForStandardAction>();
  return action == nullptr || action->stance == stance;
}

void RotateBy(const Actor* actor, const float v[3], float out[3]) {
  float r[9];
  core::GetRotationMatrix(actor, r, false);
  for (int i = 0; i < 3; ++i) out[i] = r[3 * i] * v[0] + r[3 * i + 1] * v[1] + r[3 * i + 2] * v[2];
}

// Events -------------------------------------------------------------------------------

void SetAerialApproach(Battle* b, BehaviorBlock k) {
  AerialWork* w = b->BattleWorkAs<AerialWork>();
  if (w == nullptr || !k.Holds(0x27) || w->active == 1) return;
  Character* owner = b->owner_character();
  if (!PassesProfile(owner, k.U8(0x24)) || !PassesStance(owner, k.U8(0x25), k.U8(0x26))) return;
  w->startSpeed = k.F32(0x00);
  w->approachSpeed = k.F32(0x04);
  w->approachAcceleration = k.F32(0x08);
  w->drag = k.F32(0x0C);
  w->turnPerFrame = k.F32(0x10);
  const float radius = k.F32(0x14);
  w->arriveDistanceSquared = radius * radius;
  w->maxAngle = std::cos(k.F32(0x18));
  w->frameLimit = k.F32(0x1C) * 60.0f;
  w->tiltReturnFrames = k.F32(0x20) * 60.0f;
  w->result = 0;
  w->active = 1;
}

void SetApproach(Battle* b, BehaviorBlock k) {
  ApproachAttackWork* w = b->BattleWorkAs<ApproachAttackWork>();
  if (w == nullptr || !k.Holds(0x24)) return;
  Character* owner = b->owner_character();
  if (!PassesProfile(owner, k.U8(0x20)) || !PassesStance(owner, k.U8(0x21), k.U8(0x22))) return;
  if (k.U8(0x23) != 0 && w->active == 1) return;
  w->startSpeed = k.F32(0x00);
  w->approachSpeed = k.F32(0x04);
  w->approachAcceleration = k.F32(0x08);
  w->drag = k.F32(0x0C);
  w->turnPerFrame = k.F32(0x10) * kFrameSeconds;
  const float radius = k.F32(0x14);
  w->arriveDistanceSquared = radius * radius;
  w->maxAngle = k.F32(0x18);
  w->frameLimit = k.F32(0x1C) * 60.0f;
  w->frames = 0.0f;
  w->started = 0;
  w->result = 0;
  w->active = 1;
}

void SetApproachWarp(Battle* b, BehaviorBlock k) {
  ApproachWarpWork* w = b->BattleWorkAs<ApproachWarpWork>();
  if (w == nullptr || !k.Holds(0x19)) return;
  w->ringRadiusMin = k.F32(0x00);
  w->ringRadiusMax = k.F32(0x04);
  w->heightOffset = k.F32(0x08);
  // The search clamps what it uses (at most 32 slots, no more preferred than slots).
  w->slotCount = k.U32(0x0C);
  w->preferredSlots = k.U32(0x10);
  w->countdown = k.F32(0x14);
  w->warpOptions = static_cast<uint8_t>((w->warpOptions & ~ApproachWarpWork::kSnapToGround) |
                                        (k.U8(0x18) != 0 ? ApproachWarpWork::kSnapToGround : 0));
  w->flags |= ApproachWarpWork::kCounting;
}

void ShiftAttackTarget(Battle* b, BehaviorBlock k) {
  AttackWork* w = b->BattleWorkAs<AttackWork>();
  if (w == nullptr || w->hasTarget == 0 || !k.Holds(0x0F)) return;
  Character* owner = b->owner_character();
  if (!PassesStance(owner, k.U8(0x0D), k.U8(0x0E))) return;
  const float offset[3] = {k.F32(0x00), k.F32(0x04), k.F32(0x08)};
  uint32_t mode = k.U8(0x0C);
  if (mode == 2) {
    static constexpr uint32_t kChoices[3] = {3, 0, 1};
    mode = kChoices[qor::util::ThreadRandom::Get().NextU32() % 3];
  }
  float p[3] = {w->targetPoint[0], w->targetPoint[1], w->targetPoint[2]};
  if (mode == 0) {
    const auto* target = static_cast<const Actor*>(core::FindActorById(w->targetActorId));
    float turned[3];
    if (w->targetActorId != 0 && target != nullptr && target->HasTypeName(Character::kTypeHash)) {
      RotateBy(target, offset, turned);
      for (int i = 0; i < 3; ++i) p[i] = target->position()[i] + turned[i];
    } else {
      RotateBy(owner, offset, turned);
      for (int i = 0; i < 3; ++i) p[i] = w->targetPoint[i] + turned[i];
    }
  } else if (mode == 1) {
    for (int i = 0; i < 3; ++i) p[i] = (w->targetPoint[i] + owner->position()[i]) * 0.5f;
  }
  std::memcpy(w->targetPoint, p, sizeof p);
}

void ChangeAttack(Battle* b, BehaviorBlock k) {
  AttackWork* w = b->BattleWorkAs<AttackWork>();
  if (w == nullptr || !k.Holds(7)) return;
  Character* owner = b->owner_character();
  if (!PassesProfile(owner, k.U8(4)) || !PassesStance(owner, k.U8(5), k.U8(6))) return;
  const uint32_t id = k.U32(0);
  w->attackId = id != 0 ? id : w->statusAttackId;
  const AttackRecordView rec = ReadAttackRecord(owner, w->attackId);
  w->searchRequest = rec.search_request;
  w->searchParamA = rec.search_a;
  w->searchParamB = rec.search_b;
}

void SetAvoidLaunch(Battle* b, BehaviorBlock k) {
  AvoidWork* w = b->BattleWorkAs<AvoidWork>();
  if (w == nullptr || !k.Holds(0x11) || !PassesAbility(b->owner_character(), k.U32(0))) return;
  w->launchSpeed = k.F32(0x04);
  w->launchAcceleration = k.F32(0x08);
  w->launchBrake = k.F32(0x0C);
  w->kind = k.U8(0x10);
  w->flags |= AvoidWork::kParametersSet;
}

void SetAvoidTurn(Battle* b, BehaviorBlock k) {
  AvoidWork* w = b->BattleWorkAs<AvoidWork>();
  if (w == nullptr || !k.Holds(4)) return;
  w->turnElapsed = 0.0f;
  w->turnDuration = k.F32(0) * kFrameSeconds;
  w->turnFrom = Wrap(b->owner_character()->root_yaw());
  float to = Wrap(w->direction);
  if (to - w->turnFrom > qor::math::kPi) to -= qor::math::kTwoPi;
  if (to - w->turnFrom < -qor::math::kPi) to += qor::math::kTwoPi;
  w->turnTo = to;
  w->flags |= AvoidWork::kParametersSet;
}

// The owner's world matrix applied to a local point.
void OwnerPoint(const Character* owner, const float local[3], float out[3]) {
  const qor::math::Matrix34& m = *owner->control_node.world;
  for (int r = 0; r < 3; ++r)
    out[r] = m.m[r][0] * local[0] + m.m[r][1] * local[1] + m.m[r][2] * local[2] + m.m[r][3];
}

// The aim (pitch, yaw) towards d; a vertical d aims straight up or down.
void AimAngles(const float d[3], float* pitch, float* yaw) {
  *yaw = 0.0f;
  if (std::fabs(d[0]) > kTiny || std::fabs(d[2]) > kTiny) {
    *yaw = std::atan2(d[0], d[2]);
    *pitch = -std::atan2(d[1], std::cos(-*yaw) * d[2] - std::sin(-*yaw) * d[0]);
  } else {
    *pitch = d[1] >= 0.0f ? -1.5707964f : 1.5707964f;
  }
}

// R = Ry(yaw) Rx(pitch) applied to v, added to base.
void AddAimed(const float base[3], float pitch, float yaw, const float v[3], float out[3]) {
  const float cp = std::cos(pitch), sp = std::sin(pitch), cy = std::cos(yaw), sy = std::sin(yaw);
  const float y1 = cp * v[1] - sp * v[2];
  const float z1 = sp * v[1] + cp * v[2];
  out[0] = base[0] + cy * v[0] + sy * z1;
  out[1] = base[1] + y1;
  out[2] = base[2] - sy * v[0] + cy * z1;
}

void SpawnReticleAttack(Battle* b, BehaviorBlock k) {
  Character* owner = b->owner_character();
  const auto* reticle = owner->FindComponent<CharacterComponentForTargetingReticle>();
  if (reticle == nullptr || !k.Holds(0x20) || !PassesAbility(owner, k.U32(0))) return;
  const float spawn[3] = {k.F32(0x08), k.F32(0x0C), k.F32(0x10)};
  const float launch[3] = {k.F32(0x14), k.F32(0x18), k.F32(0x1C)};
  float s[3];
  OwnerPoint(owner, spawn, s);
  float d[3] = {reticle->target_point[0] - s[0], reticle->target_point[1] - s[1], reticle->target_point[2] - s[2]};
  if (std::fabs(d[0]) <= kTiny && std::fabs(d[1]) <= kTiny && std::fabs(d[2]) <= kTiny) GetActorForwardAxis(owner, d);
  float yaw, pitch;
  AimAngles(d, &pitch, &yaw);
  float position[3];
  AddAimed(s, pitch, yaw, launch, position);
  const float angles[3] = {pitch, yaw, 0.0f};
  const float zero[3] = {0.0f, 0.0f, 0.0f};
  AttackHandle handle;
  owner->RequestAttack(handle, k.U32(4), position, angles, zero, 0, 0);
}

// An attack sphere at the reticle's target, or a capsule from the owner towards it (to the
// camera's far distance when asked). The parameter record is the character's attack
// record of the id (our choice: no other record table is keyed by attack ids); the shape
// carries the status's own parameter of its slot with that id.
void SetReticleAttackShape(Battle* b, BehaviorBlock k) {
  Character* owner = b->owner_character();
  const auto* reticle = owner->FindComponent<CharacterComponentForTargetingReticle>();
  CharacterStatus* status = owner->character_status();
  if (reticle == nullptr || status == nullptr || !k.Holds(0x32) || !PassesAbility(owner, k.U32(0))) return;
  const uint32_t slot = k.U8(0x2C);
  const auto shape_id = static_cast<int32_t>(k.U8(0x2D));
  const uint8_t option = k.U8(0x2E) != 0 ? 1 : 0;
  const bool capsule = k.U8(0x2F) != 0;
  if (slot >= ActorStatus::kAttackSlots) return;
  if (k.U8(0x31) == 0) {
    status->DisableAttackShape(slot, shape_id);
    return;
  }
  const uint32_t record_id = k.U32(4);
  uint32_t size = 0;
  if (owner->FindAttackRecord(record_id, &size) == nullptr) return;
  const float r = k.F32(8) / 2.0f;
  float t[3] = {reticle->target_point[0], reticle->target_point[1], reticle->target_point[2]};
  float shape_at[3];
  if (!capsule && FindTargetShapePosition(reticle->target_shape_id, shape_at)) std::memcpy(t, shape_at, sizeof t);
  const float local[3] = {k.F32(0x14), k.F32(0x18), k.F32(0x1C)};
  const float shape_offset[3] = {k.F32(0x20), k.F32(0x24), k.F32(0x28)};
  float s[3];
  OwnerPoint(owner, local, s);
  float d[3] = {t[0] - s[0], t[1] - s[1], t[2] - s[2]};
  float L = std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
  if (L <= kTiny) {
    GetActorForwardAxis(owner, d);
    L = r;
  }
  float yaw, pitch;
  AimAngles(d, &pitch, &yaw);
  float t2[3], s2[3];
  AddAimed(t, pitch, yaw, shape_offset, t2);
  AddAimed(s, pitch, yaw, shape_offset, s2);
  AttackCollisionParam* param = status->ReserveAttackParam(slot, record_id);
  if (!capsule) {
    status->AddAttackSphere(t2, r, param, slot, shape_id, option);
    return;
  }
  // With a zero diameter L may still be 0: no direction then, a capsule of no length.
  const float inv = L > kTiny ? 1.0f / L : 0.0f;
  const float u[3] = {(t2[0] - s2[0]) * inv, (t2[1] - s2[1]) * inv, (t2[2] - s2[2]) * inv};
  const float start[3] = {s2[0] + u[0] * r, s2[1] + u[1] * r, s2[2] + u[2] * r};
  const float reach = k.U8(0x30) != 0 ? GetViewCameraFarDistance() : L;
  // A reach shorter than the radius would turn the capsule back behind its start.
  const float length = std::max(reach - r, 0.0f);
  const float axis[3] = {u[0] * length, u[1] * length, u[2] * length};
  status->AddAttackCapsule(start, r, axis, param, slot, shape_id, option);
}

// Conditions ---------------------------------------------------------------------------

// expected = 0 negates the statement.
bool Expect(BehaviorBlock k, uint32_t at, bool statement) { return k.U8(at) != 0 ? statement : !statement; }

bool FollowUpReady(Battle* b, const AttackWork* w) {
  Character* owner = b->owner_character();
  return w != nullptr && owner->IsExtraModeReady() && (owner->motion_flags & kAttackMotionBit) != 0;
}

const Character* FindCharacterById(uint32_t id) {
  core::Entity* e = id != 0 ? core::FindActorById(id) : nullptr;
  return e != nullptr && e->HasTypeHash(Character::kTypeHash) ? static_cast<const Character*>(e) : nullptr;
}

// The reticle's target is a character whose staged performance runs, or one whose chance
// attack is armed with a character an NPC controls.
bool ReticleTargetExposed(const Character* owner) {
  const auto* reticle = owner->FindComponent<CharacterComponentForTargetingReticle>();
  const Character* target = reticle != nullptr ? FindCharacterById(reticle->target_actor_id) : nullptr;
  if (target == nullptr) return false;
  if (const auto* performance = GetLastboss2Performance(target);
      performance != nullptr && performance->IsPerformanceActive())
    return true;
  const auto* chance = target->FindComponent<CharacterComponentForChanceAttack>();
  if (chance == nullptr || chance->armed_word == 0) return false;
  const Character* armed = FindCharacterById(chance->armed_character_id);
  return armed != nullptr && armed->IsNpcControlled();
}

bool TargetOutside(Battle* b) {
  const AttackWork* w = b->BattleWorkAs<AttackWork>();
  if (w == nullptr || w->hasTarget == 0) return true;
  Character* owner = b->owner_character();
  const AttackRecordView rec = ReadAttackRecord(owner, w->attackId);
  const TargetSearchVolume volume{rec.distance_a, rec.distance_b, rec.distance_c, rec.cone};
  const float* p = owner->position();
  const float origin[3] = {p[0], p[1] + owner->eye_height, p[2]};
  float forward[3];
  GetActorForwardAxis(owner, forward);
  const bool inside = w->targetActorId != 0 && w->targetShapeId != 0
                          ? TestTargetShapeInCone(origin, forward, w->targetShapeId, volume)
                          : TestTargetPointInCone(origin, forward, w->targetPoint, volume);
  return !inside;
}
}  // namespace

bool Battle::HandleBehaviorEventBlock(uint32_t category, uint32_t name, BehaviorBlock k, int32_t layer) {
  if (behaviors::HandleShootingEvent(this, category, name, k)) return true;
  if (category != ActionCategory::kCharacter) return false;
  Character* owner = owner_character();
  switch (name) {
    case ev::kSetAerialApproach:
      SetAerialApproach(this, k);
      return true;
    case ev::kSetApproach:
      SetApproach(this, k);
      return true;
    case ev::kSetApproachWarp:
      SetApproachWarp(this, k);
      return true;
    case ev::kSetAttackState:
      if (AttackWork* w = BattleWorkAs<AttackWork>(); w != nullptr && k.Holds(5))
        SetAttackStateBit(this, w, k.U32(0), k.U8(4) != 0);
      return true;
    case ev::kStartAttackHoming:
      if (AttackWork* w = BattleWorkAs<AttackWork>(); w != nullptr && k.Holds(8) && PassesProfile(owner, k.U8(5)) &&
                                                      PassesStance(owner, k.U8(6), k.U8(7)))
        SetUpAttackHomingWork(this, w, MotionFramesToSeconds(owner, layer, k.F32(0)), k.U8(4));
      return true;
    case ev::kShiftAttackTarget:
      ShiftAttackTarget(this, k);
      return true;
    case ev::kChangeAttack:
      ChangeAttack(this, k);
      return true;
    case ev::kSetAvoidLaunch:
      SetAvoidLaunch(this, k);
      return true;
    case ev::kSetAvoidTurn:
      SetAvoidTurn(this, k);
      return true;
    case ev::kSetAvoidDuration:
      if (AvoidWork* w = BattleWorkAs<AvoidWork>(); w != nullptr && k.Holds(4)) {
        w->elapsed = 0.0f;
        w->duration = k.F32(0) * kFrameSeconds;
        w->flags |= AvoidWork::kDurationSet;
      }
      return true;
    case ev::kSetAvoidInput:
      if (AvoidWork* w = BattleWorkAs<AvoidWork>(); w != nullptr && k.Holds(1))
        w->flags = static_cast<uint8_t>((w->flags & ~AvoidWork::kUseInput) | (k.U8(0) != 0 ? AvoidWork::kUseInput : 0));
      return true;
    case ev::kMarkAttackMotion:
      if (BattleWorkAs<AttackWork>() != nullptr) owner->motion_flags |= kAttackMotionBit;
      return true;
    case ev::kSetCharacterFlag8:
      owner->SetFlag(Character::kFlagBehavior8, true);
      return true;
    case ev::kSpawnReticleAttack:
      SpawnReticleAttack(this, k);
      return true;
    case ev::kSetReticleAttackShape:
      SetReticleAttackShape(this, k);
      return true;
    default:
      if (behaviors::HandleAerialBattleEvent(this, name, k, layer)) return true;
      if (behaviors::HandleSneakingEvent(this, name, k, layer)) return true;
      return CharacterComponentForStateBehavior::HandleBehaviorEvent(category, name, k.data, k.size,
                                                                 static_cast<uint32_t>(layer));
  }
}

bool Battle::QueryBehaviorConditionBlock(uint32_t category, uint32_t name, BehaviorBlock k, bool* result) {
  if (behaviors::QueryShootingCondition(this, category, name, k, result)) return true;
  if (category != ActionCategory::kBehavior && category != ActionCategory::kState) return false;
  bool answer = false;
  if (category == ActionCategory::kBehavior) {
    switch (name) {
      case cond::kApproachResult: {
        if (!k.Holds(4)) break;
        const ApproachAttackWork* w = BattleWorkAs<ApproachAttackWork>();
        const uint8_t r = w != nullptr ? w->result : 0;
        const uint32_t key = r == 1 || r == 2 ? cond::kFailed : (r == 3 ? cond::kSuccess : 0);
        answer = key != 0 && key == k.U32(0);
        break;
      }
      case cond::kFollowUpReversed: {
        if (!k.Holds(1)) break;
        const AttackWork* w = BattleWorkAs<AttackWork>();
        answer = Expect(k, 0, FollowUpReady(this, w) && w->nextChosen != 0 && w->nextReversed != 0);
        break;
      }
      case cond::kFollowUpIs: {
        if (!k.Holds(5)) break;
        const AttackWork* w = BattleWorkAs<AttackWork>();
        answer = Expect(k, 4,
                        FollowUpReady(this, w) && (owner_character()->action_lock & 7u) == 0 &&
                            w->nextState == k.U32(0));
        break;
      }
      case cond::kActionIdle: {
        if (!k.Holds(1)) break;
        const auto* action = owner_character()->FindComponent<ActorComponentForAttackAction>();
        if (action != nullptr) answer = k.U8(0) != 0 ? action->pending_requests == 0 : action->pending_requests != 0;
        break;
      }
      case cond::kTargetOutside:
        answer = TargetOutside(this);
        break;
      case cond::kHitLanded: {
        const AttackWork* w = BattleWorkAs<AttackWork>();
        answer = w != nullptr && w->hitLanded != 0;
        break;
      }
      case cond::kReticleTargetExposed:
        if (!k.Holds(1)) break;
        answer = Expect(k, 0, ReticleTargetExposed(owner_character()));
        break;
      default:
        if (behaviors::QuerySneakingCondition(this, name, k, &answer)) break;
        return CharacterComponentForStateBehavior::QueryBehaviorCondition(category, name, k.data, k.size, result);
    }
  } else if (name == cond::kAvoidChainAvailable) {
    answer = hero::AvoidChainAvailable(this);
  } else {
    return CharacterComponentForStateBehavior::QueryBehaviorCondition(category, name, k.data, k.size, result);
  }
  if (result != nullptr) *result = answer;
  return true;
}

}  // namespace app::actor
