// The action commands' shared steps: ready waits, the grounded check, target sync, random
// counts, and the attack, hit, living-action, move, strafe and circle requests the rows of
// the action table (npc_action_table.cpp) are made of. Each drives the character only
// through its components and watches its accept tags and idle flag to know when a request
// was taken and finished.
#include <cmath>
#include <cstring>

#include "actors/actor_component.h"
#include "characters/character.h"
#include "characters/character_component.h"
#include "control/manager/character_control_manager.h"
#include "control/npc/npc_components.h"
#include "control/npc/npc_controller.h"
#include "entity/move/entity_move.h"
#include "entity/move/entity_move_collision.h"
#include "runtime/name_hash.h"

namespace app::game::action {

namespace {
constexpr uint32_t kActionAcceptTag = qor::util::NameHashConst("ActionAcceptTag");
constexpr uint32_t kAttackAcceptTag = qor::util::NameHashConst("AttackAcceptTag");
using C = NonPlayableCharacterController;

// Action state flag bits.
constexpr uint8_t kSent = 1, kReady = 2, kSideChosen = 4, kGrounded = 16;
// StandardAction request bit: turn in place.
constexpr uint32_t kTurnInPlace = 0x200;
constexpr float kPi = 3.14159265358979f;

uint32_t U32(const uint8_t* a, uint32_t off) {
  uint32_t w;
  std::memcpy(&w, a + off, 4);
  return w;
}

float WrapPi(float a) {
  // Sums and differences of two wrapped angles need one step; others the remainder.
  if (a > kPi) a -= 2.0f * kPi;
  else if (a < -kPi) a += 2.0f * kPi;
  if (a >= -kPi && a <= kPi) return a;
  a = std::fmod(a + kPi, 2.0f * kPi);
  if (a < 0.0f) a += 2.0f * kPi;
  return a - kPi;
}
float F32(const uint8_t* a, uint32_t off) {
  float f;
  std::memcpy(&f, a + off, 4);
  return f;
}
const core::EntityMove* MoveOf(const app::actor::Character* c) { return static_cast<const core::EntityMove*>(c->move); }
// The wall the move part ran into this frame: its normal, or null without a contact.
const float* WallNormal(const app::actor::Character* c) {
  const core::EntityMove* m = MoveOf(c);
  if (m == nullptr || (m->move_flags & core::EntityMove::kMotionStopped) == 0) return nullptr;
  return m->collision != nullptr ? m->collision->worker.wall_normal : nullptr;
}
// Replaces a direction that ran into a wall by the wall's normal turned a little past a
// right angle toward the direction's side: the character slides along the wall, leaning
// into it so that it keeps the contact.
void SlideAlongWall(const app::actor::Character* c, float direction[3]) {
  const float* n = WallNormal(c);
  if (n == nullptr || (n[0] == 0.0f && n[2] == 0.0f) || (direction[0] == 0.0f && direction[2] == 0.0f)) return;
  const float normal_yaw = std::atan2(n[0], n[2]);
  const float side = WrapPi(std::atan2(direction[0], direction[2]) - normal_yaw) >= 0.0f ? 1.0f : -1.0f;
  const float yaw = normal_yaw + side * 1.5882497f;
  const float l = std::hypot(direction[0], direction[2]);
  direction[0] = std::sin(yaw) * l, direction[1] = 0.0f, direction[2] = std::cos(yaw) * l;
}
}  // namespace

bool C::IsAcceptingInput() const { return character_->HasTag(kActionAcceptTag) || character_->HasTag(kAttackAcceptTag); }

bool C::GroundedCheckNow() {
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
  auto* at = action_target();
  if (at == nullptr) return;
  at->target_actor_id = target_id;
  at->offset[0] = at->offset[1] = at->offset[2] = 0.0f;
  at->active = 1;
  at->look = IsTargetInTerritory() ? 0 : 1;
}

uint32_t C::RandomCount(uint32_t min, uint32_t max) {
  // A range whose maximum lies below its minimum has no values to draw from: the minimum.
  if (max < 1 || max <= min) return min;
  // 64-bit span: the full range 0..0xFFFFFFFF does not wrap to a division by zero.
  return min + static_cast<uint32_t>(NextRandom() % (uint64_t{max} - min + 1));
}

void C::NoteRefusal() {
  const auto* sa = standard_action();
  if (sa != nullptr && sa->refusal != 0) flags_d |= kDRefused;
}

bool C::AttackRequest(uint32_t input_bit, uint32_t variant, uint32_t count_min, uint32_t count_max,
                      uint32_t state_bit, bool resend) {
  bool in_window = false;  // known to carry the attack tag this frame
  if ((action_flags & kReady) == 0) {
    if (!character_->HasTag(kAttackAcceptTag)) return false;
    action_flags |= kReady;
    in_window = true;
  }
  auto* aa = attack_action();
  const bool sent = (action_flags & kSent) != 0;
  if (aa != nullptr && (!sent || resend)) {
    if (input_bit < 32) aa->input_word |= 1u << input_bit;
    aa->repeat_count = static_cast<uint16_t>(RandomCount(count_min, count_max));
  }
  if (!sent) {
    if (auto* sa = standard_action()) sa->action_variant = static_cast<uint8_t>(variant);
    SyncActionTarget();
    // The attack has begun once the character left its attack window (or carries no tag).
    if (!in_window && !character_->HasTag(kAttackAcceptTag)) action_flags |= kSent;
    return false;
  }
  if (IsAcceptingInput()) {
    NoteRefusal();
    return true;
  }
  if (aa != nullptr && state_bit < 32) aa->state_word |= 1u << state_bit;
  return false;
}

bool C::HitRequest(uint32_t input_bit, uint32_t count_min, uint32_t count_max, uint8_t look, bool follow) {
  if (!ReadyWait(false)) return false;
  auto* at = action_target();
  if (follow && at != nullptr && target != nullptr) std::memcpy(at->destination_point, target->position(), 12);
  if ((action_flags & kSent) == 0) {
    if (auto* aa = attack_action()) {
      if (input_bit < 32) aa->input_word |= 1u << input_bit;
      aa->repeat_count = static_cast<uint16_t>(RandomCount(count_min, count_max));
    }
    SyncActionTarget();
    if (!character_->HasTag(kAttackAcceptTag)) {
      if (at != nullptr) at->look = look;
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
  auto* living = GetLivingActionComponent(character_, app::actor::CharacterComponentForLivingAction::kRoleKey);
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
  // Approaching steers to the destination; moving away to the point r behind the
  // character, seen from the destination.
  float goal[3] = {destination[0], destination[1], destination[2]};
  if (!approach) {
    const float dx = destination[0] - p[0], dz = destination[2] - p[2], l = std::sqrt(dx * dx + dz * dz);
    goal[0] = p[0], goal[1] = p[1], goal[2] = p[2];
    if (l > 0.0f) goal[0] -= r * dx / l, goal[2] -= r * dz / l;
  }
  bool blocked = false;
  if (use_path) {
    SteerTo(p, goal, false, false);
    blocked = !IsStepClear(path.direction);
  } else {
    SteerTo(p, goal, true, false);  // a straight line
  }
  // Moving away without a found path, a wall met is slid along, not pushed into.
  if (!approach && !HasFoundPath()) SlideAlongWall(character_, path.direction);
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

// The frame window of a move: past the maximum time (when not 0), or past the minimum
// time with the distance met (inside r approaching, outside r moving away).
static bool WindowReached(float time, float min_time, float max_time, bool distance_met) {
  return (max_time != 0.0f && time > max_time) || (time > min_time && distance_met);
}

// Arguments: u32 attack position id, u32 variant, f32 distance r, u32 minimum time, u32
// maximum time, u32 count min, u32 count max, u8 restart, u8 recover, u8 skip test.
bool C::Strafe(const uint8_t* a, bool away) {
  if (!GroundedCheck()) return false;
  auto* sa = standard_action();
  if (sa != nullptr) sa->request_word |= kTurnInPlace;
  if ((action_flags & kSent) == 0) {
    if (auto* aa = attack_action()) {
      aa->repeat_count = static_cast<uint16_t>(RandomCount(U32(a, 20), U32(a, 24)));
    }
    if (sa != nullptr) sa->action_variant = static_cast<uint8_t>(U32(a, 4));
    SyncActionTarget();
    if (character_->idle == 0) action_flags |= kSent;
    return false;
  }
  if (target == nullptr) return true;
  const float* p = character_->position();
  const float* t = target->position();
  const float s = away ? -1.0f : 1.0f;
  const float v[3] = {s * (t[0] - p[0]), s * (t[1] - p[1]), s * (t[2] - p[2])};
  action_time += step;
  const float r = F32(a, 8);
  const float d2 = v[0] * v[0] + v[1] * v[1] + v[2] * v[2];
  if (WindowReached(action_time, static_cast<float>(U32(a, 12)), static_cast<float>(U32(a, 16)),
                    away ? d2 > r * r : r * r > d2)) {
    if (sa != nullptr) {
      sa->request_word &= ~kTurnInPlace;
      sa->move_amount = 0.0f;
      sa->move_yaw = 0.0f;
    }
    return IsAcceptingInput();
  }
  if (sa != nullptr) {
    sa->move_yaw = std::atan2(v[0], v[2]);
    sa->move_amount = 1.0f;
  }
  return false;
}

// Arguments: u32 time, f32 distance D, f32 side gain g, u8 restart, u8 recover.
bool C::Circle(const uint8_t* a, float amount) {
  if (!GroundedCheck()) return false;
  if (target == nullptr) return true;
  const float* p = character_->position();
  const float* t = target->position();
  const float dx = t[0] - p[0], dy = t[1] - p[1], dz = t[2] - p[2];
  const float d = std::sqrt(dx * dx + dy * dy + dz * dz);
  const float to_target = std::atan2(dx, dz);
  if ((action_flags & kSideChosen) == 0) {
    // Left when the character stands ahead of the target's own facing.
    action_side = WrapPi(to_target - target->root_yaw()) > 0.0f ? 1 : 2;
    action_flags |= kSideChosen;
  }
  const bool left = action_side == 1;
  const float want = F32(a, 4);
  const float turn = F32(a, 8) * std::fmin(std::fabs(d - want), 1.0f);
  // Turning toward the target brings the side yaw back toward the bearing to the target.
  float yaw = left ? to_target + 0.5f * kPi : to_target - 0.5f * kPi;
  const float toward = left ? -1.0f : 1.0f;
  if (d > want) yaw += toward * turn;
  else if (d < want) yaw -= toward * turn;
  yaw = WrapPi(yaw);
  if (auto* sa = standard_action()) {
    sa->move_yaw = yaw;
    sa->move_amount = amount;
  }
  const float end = static_cast<float>(U32(a, 0));
  EndAtWall(yaw, end);
  action_time += step;
  return action_time >= end && IsAcceptingInput();
}

void C::EndAtWall(float yaw, float end) {
  const core::EntityMove* m = MoveOf(character_);
  if (m == nullptr || (m->move_flags & core::EntityMove::kMotionStopped) == 0) return;
  // Against a wall the move ends after its first frame, at once when it heads into it.
  const float* n = WallNormal(character_);
  const bool into = n != nullptr && std::sin(yaw) * n[0] + std::cos(yaw) * n[2] < 0.0f;
  if (into || action_time > 0.0f) action_time = std::fmax(action_time, end);
}

}  // namespace app::game::action
