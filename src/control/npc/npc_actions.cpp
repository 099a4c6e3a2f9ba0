// The action commands of the NPC controllers: the shared steps of the action state and the
// rows of the action table. Each command drives the character only through its components
// (StandardAction, AttackAction, ActionTarget, LivingAction, MaintainAltitude) and watches
// the character's accept tags and idle flag to know when a request was taken and finished.
#include <cmath>
#include <cstring>

#include "actors/actor_component.h"
#include "actors/attack_tables.h"
#include "characters/character.h"
#include "characters/character_component.h"
#include "control/manager/character_control_manager.h"
#include "control/npc/npc_controller.h"
#include "entity/move/entity_move.h"
#include "runtime/name_hash.h"

namespace app::game::action {

namespace {
constexpr uint32_t kActionAcceptTag = qor::util::NameHashConst("ActionAcceptTag");
constexpr uint32_t kAttackAcceptTag = qor::util::NameHashConst("AttackAcceptTag");
using C = NonPlayableCharacterController;

// Action state flag bits.
constexpr uint8_t kSent = 1, kReady = 2, kGrounded = 16;
// StandardAction request bits.
constexpr uint32_t kFace = 0x1, kJump = 0x4, kJumpHold = 0x8, kGuard = 0x10;

uint32_t U32(const uint8_t* a, uint32_t off) {
  uint32_t w;
  std::memcpy(&w, a + off, 4);
  return w;
}
uint8_t U8(const uint8_t* a, uint32_t off) { return a[off]; }

// The interrupt policy bytes (restart, recover) at `off` of the block.
void ApplyPolicy(C& c, const uint8_t* a, uint32_t off) {
  if (U8(a, off) > 0) c.flags_b |= C::kBRestartOnInterrupt;
  if (U8(a, off + 1) > 0) c.flags_b |= C::kBRecoverOnInterrupt;
}

float YawToward(const float* from, const float* to) { return std::atan2(to[0] - from[0], to[2] - from[2]); }
}  // namespace

bool C::IsAcceptingInput() const { return character_->HasTag(kActionAcceptTag) || character_->HasTag(kAttackAcceptTag); }

bool C::GroundedCheck() {
  if ((action_flags & kGrounded) != 0) return true;
  const auto* m = static_cast<const core::EntityMove*>(character_->move);
  if (m == nullptr ||
      (character_->IsOnGround() && (m->move_flags & core::EntityMove::kLanded) == 0 && IsAcceptingInput())) {
    action_flags |= kGrounded;
  }
  return (action_flags & kGrounded) != 0;
}

bool C::ReadyWait(bool grounded) {
  if ((action_flags & kReady) != 0) return true;
  if (grounded && !GroundedCheck()) return false;
  if (!character_->HasTag(kActionAcceptTag)) return false;
  action_flags |= kReady;
  return true;
}

void C::SyncActionTarget() {
  auto* at = character_->FindComponent<app::actor::ActorComponentForActionTarget>();
  if (at == nullptr) return;
  at->target_actor_id = target_id;
  at->offset[0] = at->offset[1] = at->offset[2] = 0.0f;
  at->active = 1;
  at->look = IsTargetInTerritory() ? 0 : 1;
}

uint32_t C::RandomCount(uint32_t min, uint32_t max) {
  // A range whose maximum lies below its minimum has no values to draw from: the minimum.
  if (max < 1 || max <= min) return min;
  return min + NextRandom() % (max - min + 1);
}

void C::NoteRefusal() {
  const auto* sa = character_->GetStandardActionComponent();
  if (sa != nullptr && sa->refusal != 0) flags_d |= kDRefused;
}

// Arguments: u32 attack position id, u32 variant, u32 count min, u32 count max, u8 restart,
// u8 recover, u8 skip test.
bool C::AttackRequest(uint32_t input_bit, const uint8_t* a) {
  if ((action_flags & kReady) == 0) {
    if (!character_->HasTag(kAttackAcceptTag)) return false;
    action_flags |= kReady;
  }
  auto* aa = character_->GetAttackActionComponent();
  if ((action_flags & kSent) == 0) {
    if (aa != nullptr) {
      if (input_bit < 32) aa->input_word |= 1u << input_bit;
      aa->repeat_count = static_cast<uint16_t>(RandomCount(U32(a, 8), U32(a, 12)));
    }
    if (auto* sa = character_->GetStandardActionComponent()) sa->action_variant = static_cast<uint8_t>(U32(a, 4));
    SyncActionTarget();
    // The attack has begun once the character left its attack window (or carries no tag).
    const bool any_tag = character_->HasTag(kActionAcceptTag) || character_->HasTag(kAttackAcceptTag);
    if (!any_tag || !character_->HasTag(kAttackAcceptTag)) action_flags |= kSent;
    return false;
  }
  if (IsAcceptingInput()) {
    NoteRefusal();
    return true;
  }
  if (aa != nullptr) aa->state_word |= 2u;
  return false;
}

// Arguments: u32 count min, u32 count max, u8 restart, u8 recover, u8 look flag.
bool C::HitRequest(uint32_t input_bit, const uint8_t* a) {
  if (!ReadyWait(false)) return false;
  auto* at = character_->FindComponent<app::actor::ActorComponentForActionTarget>();
  if (at != nullptr && target != nullptr) std::memcpy(at->destination_point, target->position(), 12);
  if ((action_flags & kSent) == 0) {
    if (auto* aa = character_->GetAttackActionComponent()) {
      if (input_bit < 32) aa->input_word |= 1u << input_bit;
      aa->repeat_count = static_cast<uint16_t>(RandomCount(U32(a, 0), U32(a, 4)));
    }
    SyncActionTarget();
    if (!character_->HasTag(kAttackAcceptTag)) {
      if (at != nullptr) at->look = U8(a, 10);
      action_flags |= kSent;
    }
    return false;
  }
  if (!IsAcceptingInput()) return false;
  NoteRefusal();
  return true;
}

bool C::LivingActionRequest(uint32_t living_hash, uint32_t sense_id, uint32_t duration) {
  if (!ReadyWait(true)) return false;
  auto* living = character_->FindComponent<app::actor::CharacterComponentForLivingAction>();
  const bool requesting = duration == 0 || action_time < static_cast<float>(duration);
  if ((action_flags & kSent) == 0 || (duration != 0 && requesting)) {
    if (living != nullptr) living->living_state = living_hash;
  }
  if ((action_flags & kSent) == 0) {
    if (character_->idle != 0) return false;
    action_flags |= kSent;
    if (sense_id != 0 && manager_ != nullptr) {
      override_sense_record = SenseParams::From(manager_->records().SenseParam(sense_id));
      override_sense = &override_sense_record;
    }
    if (duration == 0) return false;
  }
  if (duration != 0) action_time += step;
  if (!IsAcceptingInput()) return false;
  NoteRefusal();
  return true;
}

bool C::MoveTo(const float destination[3], float r, float min_time, float max_time, bool use_path, bool approach,
                bool strict) {
  (void)strict;  // the steering never falls back to a direct line: strict and not alike
  if (!GroundedCheck()) return false;
  action_time += step;
  const float* p = character_->position();
  bool blocked = false;
  if (use_path) {
    SteerTo(p, destination, false, false);
    blocked = !IsStepClear(path.direction);
  } else if (approach) {
    SteerTo(p, destination, true, false);  // straight at it
  } else {
    // Moving away: steer toward the point r behind the character, seen from the destination.
    float goal[3] = {p[0], p[1], p[2]};
    const float dx = destination[0] - p[0], dz = destination[2] - p[2], l = std::hypot(dx, dz);
    if (l > 0.0f) goal[0] -= r * dx / l, goal[2] -= r * dz / l;
    SteerTo(p, goal, false, false);
  }
  if (!FollowPathStep(approach)) return false;
  const float dx = destination[0] - p[0], dy = destination[1] - p[1], dz = destination[2] - p[2];
  const float d2 = dx * dx + dy * dy + dz * dz;
  const bool distance_met = approach ? r * r > d2 : d2 > r * r;
  if (!PathAtLastPoint() && !blocked) {
    const bool window = (max_time != 0.0f && action_time > max_time) || (action_time > min_time && distance_met);
    if (!window) return false;
    flags_d &= ~kDRefused;
    return IsAcceptingInput();
  }
  if (action_time > 0.0f && distance_met) {
    flags_d &= ~kDRefused;
  } else {
    flags_d |= kDRefused;
  }
  return IsAcceptingInput();
}

namespace {

// Rows M toward or away from the target (f32 stop distance, u32 minimum and maximum
// time, restart, recover, strict).
template <bool UsePath, bool Approach>
bool ExecMoveTarget(C& c, const uint8_t* a) {
  if (a == nullptr || c.target == nullptr) return true;
  ApplyPolicy(c, a, 12);
  float r;
  std::memcpy(&r, a, 4);
  return c.MoveTo(c.target->position(), r, static_cast<float>(U32(a, 4)), static_cast<float>(U32(a, 8)), UsePath,
                  Approach, U8(a, 14) != 0);
}

// Rows A: attack request with input k (arguments of 19 bytes, policy at 16).
template <uint32_t K>
bool ExecAttack(C& c, const uint8_t* a) {
  if (a == nullptr) return true;
  ApplyPolicy(c, a, 16);
  return c.AttackRequest(K, a);
}
// Rows H: hit request with input k (11 bytes, policy at 8).
template <uint32_t K>
bool ExecHit(C& c, const uint8_t* a) {
  if (a == nullptr) return true;
  ApplyPolicy(c, a, 8);
  return c.HitRequest(K, a);
}
// Rows L 61-74: living action of the row's hash (u32 sense record id, u32 duration, policy).
template <uint32_t Hash>
bool ExecLiving(C& c, const uint8_t* a) {
  if (a == nullptr) return true;
  ApplyPolicy(c, a, 8);
  return c.LivingActionRequest(Hash, U32(a, 0), U32(a, 4));
}
// Row 75: the hash as the first argument, then the sense record id; no duration.
bool ExecLivingByHash(C& c, const uint8_t* a) {
  if (a == nullptr) return true;
  ApplyPolicy(c, a, 8);
  return c.LivingActionRequest(U32(a, 0), U32(a, 4), 0);
}

// Row 13: guard wait (u32 frames, restart, recover, keep moving).
bool ExecGuard(C& c, const uint8_t* a) {
  if (a == nullptr) return true;
  ApplyPolicy(c, a, 4);
  auto* sa = c.character()->GetStandardActionComponent();
  if (sa != nullptr && U8(a, 6) == 0) sa->stand_still = 1;
  c.action_time += c.step;
  const float frames = static_cast<float>(U32(a, 0));
  if (sa != nullptr && c.action_time <= frames) sa->request_word |= kGuard;
  return c.action_time > frames;
}
// Row 39: wait (u32 frames, restart, recover, keep moving).
bool ExecWait(C& c, const uint8_t* a) {
  if (a == nullptr) return true;
  ApplyPolicy(c, a, 4);
  auto* sa = c.character()->GetStandardActionComponent();
  if (sa != nullptr && U8(a, 6) == 0) sa->stand_still = 1;
  c.action_time += c.step;
  return c.action_time > static_cast<float>(U32(a, 0));
}
// Row 31: mark in position once ready.
bool ExecMarkInPosition(C& c, const uint8_t*) {
  if (!c.ReadyWait(true)) return false;
  c.flags_c |= C::kCArrived;
  c.flags_d &= ~C::kDRefused;
  return true;
}
// Row 52: the grounded check alone.
bool ExecGrounded(C& c, const uint8_t*) { return c.GroundedCheck(); }
// Rows 54 and 55: jump (55 holds the jump after sending).
template <bool Hold>
bool ExecJump(C& c, const uint8_t*) {
  if (!c.ReadyWait(true)) return false;
  auto* sa = c.character()->GetStandardActionComponent();
  if ((c.action_flags & kSent) == 0) {
    if (sa != nullptr) sa->request_word |= kJump;
    if (c.character()->idle == 0) c.action_flags |= kSent;
    return false;
  }
  if (Hold && sa != nullptr) sa->request_word |= kJumpHold;
  if (!c.IsAcceptingInput()) return false;
  c.NoteRefusal();
  return true;
}
// Row 56: face the target.
bool ExecFaceTarget(C& c, const uint8_t*) {
  if (!c.ReadyWait(true)) return false;
  if ((c.action_flags & kSent) == 0) {
    auto* sa = c.character()->GetStandardActionComponent();
    if (sa != nullptr && c.target != nullptr) {
      sa->request_word |= kFace;
      sa->move_yaw = YawToward(c.character()->position(), c.target->position());
      sa->move_amount = 1.0f;
    }
    if (c.character()->idle == 0) c.action_flags |= kSent;
    return false;
  }
  if (!c.IsAcceptingInput()) return false;
  c.NoteRefusal();
  return true;
}
// Row 35: A with input 1 and count 0; while waiting, the destination follows the target.
bool ExecAttackFollow(C& c, const uint8_t* a) {
  if (a == nullptr) return true;
  ApplyPolicy(c, a, 16);
  auto* at = c.character()->FindComponent<app::actor::ActorComponentForActionTarget>();
  if (at != nullptr && c.target != nullptr && (c.action_flags & kSent) == 0) {
    std::memcpy(at->destination_point, c.target->position(), 12);
    at->look = 1;
  }
  uint8_t zero_counts[19];
  std::memcpy(zero_counts, a, sizeof(zero_counts));
  std::memset(zero_counts + 8, 0, 8);
  return c.AttackRequest(1, zero_counts);
}
// Row 60: nothing; finished at once.
bool ExecNone(C&, const uint8_t*) { return true; }
// Rows whose commands are not built yet finish at once, as every action did before.
bool ExecNotBuilt(C&, const uint8_t*) { return true; }

}  // namespace

const C::ActionRow C::kActionTable[BehaviorGraph::kActionCount] = {
    {nullptr, ExecAttack<0>}, {nullptr, ExecAttack<1>}, {nullptr, ExecAttack<2>},  // 0-2
    {nullptr, ExecAttack<3>}, {nullptr, ExecAttack<4>}, {nullptr, ExecAttack<5>},  // 3-5
    {nullptr, ExecAttack<6>}, {nullptr, ExecAttack<7>}, {nullptr, ExecAttack<8>},  // 6-8
    {nullptr, ExecHit<10>},   {nullptr, ExecHit<11>},   {nullptr, ExecHit<12>},    // 9-11
    {nullptr, ExecHit<13>},                                                        // 12
    {nullptr, ExecGuard},                                                          // 13
    {nullptr, ExecNotBuilt},  {nullptr, ExecNotBuilt},  {nullptr, ExecNotBuilt},   // 14-16
    {nullptr, ExecNotBuilt},  {nullptr, ExecNotBuilt},  {nullptr, ExecNotBuilt},   // 17-19
    {nullptr, ExecNotBuilt},  {nullptr, ExecNotBuilt},  {nullptr, ExecNotBuilt},   // 20-22
    {nullptr, ExecNotBuilt},  {nullptr, ExecNotBuilt},  {nullptr, ExecNotBuilt},   // 23-25
    {nullptr, ExecNotBuilt},  {nullptr, ExecNotBuilt},  {nullptr, ExecNotBuilt},   // 26-28
    {nullptr, ExecNotBuilt},  {nullptr, ExecNotBuilt},                             // 29-30
    {nullptr, ExecMarkInPosition},                                                 // 31
    {nullptr, ExecNotBuilt},  {nullptr, ExecNotBuilt},  {nullptr, ExecNotBuilt},   // 32-34
    {nullptr, ExecAttackFollow},                                                   // 35
    {nullptr, ExecNotBuilt},                                                       // 36
    {nullptr, ExecHit<12>},                                                        // 37
    {nullptr, ExecMoveTarget<true, true>},                                         // 38
    {nullptr, ExecWait},                                                           // 39
    {nullptr, ExecNotBuilt},  {nullptr, ExecMoveTarget<true, false>},             // 40-41
    {nullptr, ExecNotBuilt},                                                       // 42
    {nullptr, ExecMoveTarget<false, false>}, {nullptr, ExecMoveTarget<false, true>},  // 43-44
    {nullptr, ExecNotBuilt},                                                       // 45
    {nullptr, ExecNotBuilt},  {nullptr, ExecNotBuilt},  {nullptr, ExecNotBuilt},   // 46-48
    {nullptr, ExecNotBuilt},  {nullptr, ExecNotBuilt},  {nullptr, ExecNotBuilt},   // 49-51
    {nullptr, ExecGrounded},                                                       // 52
    {nullptr, ExecNotBuilt},                                                       // 53
    {nullptr, ExecJump<false>}, {nullptr, ExecJump<true>},                         // 54-55
    {nullptr, ExecFaceTarget},                                                     // 56
    {nullptr, ExecNotBuilt},  {nullptr, ExecNotBuilt},  {nullptr, ExecNotBuilt},   // 57-59
    {nullptr, ExecNone},                                                           // 60
    {nullptr, ExecLiving<0xc5316b31u>}, {nullptr, ExecLiving<0x5c383a8bu>},        // 61-62
    {nullptr, ExecLiving<0x2b3f0a1du>}, {nullptr, ExecLiving<0xb55b9fbeu>},        // 63-64
    {nullptr, ExecLiving<0x5b55fe92u>}, {nullptr, ExecLiving<0xc25caf28u>},        // 65-66
    {nullptr, ExecLiving<0x2c52ce04u>}, {nullptr, ExecLiving<0xbcedd395u>},        // 67-68
    {nullptr, ExecLiving<0xcbeae303u>}, {nullptr, ExecLiving<0xab2d6ae6u>},        // 69-70
    {nullptr, ExecLiving<0xdc2a5a70u>}, {nullptr, ExecLiving<0x45230bcau>},        // 71-72
    {nullptr, ExecLiving<0x32243b5cu>}, {nullptr, ExecLiving<0xac40aeffu>},        // 73-74
    {nullptr, ExecLivingByHash},                                                   // 75
};

}  // namespace app::game::action
