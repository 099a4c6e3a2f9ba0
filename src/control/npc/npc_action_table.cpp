// The rows of the NPC action table: each row's start test (run once when its node is
// entered; null passes) and its execute function (run every frame until it reports the
// action finished) over the row's argument block, whose size the graph check at load
// made sure of. A null block finishes at once.
#include <cmath>
#include <cstring>

#include "actors/actor_component.h"
#include "actors/attack_tables.h"
#include "behaviours/bosses/feldor_ice_wall.h"
#include "behaviours/bosses/maravek_sand_components.h"
#include "behaviours/bosses/vashek_stage_fog.h"
#include "characters/boss_action_components.h"
#include "characters/character.h"
#include "characters/character_component.h"
#include "characters/point_pickers.h"
#include "control/manager/character_control_manager.h"
#include "control/npc/npc_components.h"
#include "control/npc/npc_controller.h"
#include "entity/move/entity_move.h"
#include "entity/move/entity_move_collision.h"

namespace app::game::action {

namespace {
using C = NonPlayableCharacterController;
using app::actor::ActorComponentForActionTarget;
using app::actor::Character;

// Action state flag bits.
constexpr uint8_t kSent = 1, kSideChosen = 4, kClose = 32;
// StandardAction request bits.
constexpr uint32_t kFace = 0x1, kJump = 0x4, kJumpHold = 0x8, kGuard = 0x10, kMoveStart = 0x80, kMove = 0x100,
                   kTurnInPlace = 0x200, kStance = 0x40000, kReturnWarp = 0x80000;
constexpr float kPi = 3.14159265358979f;
constexpr float kFacingTolerance = 0.08726646f;
constexpr float kStuckLimit = 600.0f;

uint32_t U32(const uint8_t* a, uint32_t off) {
  uint32_t w;
  std::memcpy(&w, a + off, 4);
  return w;
}
float F32(const uint8_t* a, uint32_t off) {
  float f;
  std::memcpy(&f, a + off, 4);
  return f;
}
uint8_t U8(const uint8_t* a, uint32_t off) { return a[off]; }
float Frames(const uint8_t* a, uint32_t off) { return static_cast<float>(U32(a, off)); }

// The interrupt policy bytes (restart, recover) at `off` of the block.
void ApplyPolicy(C& c, const uint8_t* a, uint32_t off) {
  if (U8(a, off) > 0) c.flags_b |= C::kBRestartOnInterrupt;
  if (U8(a, off + 1) > 0) c.flags_b |= C::kBRecoverOnInterrupt;
}

float WrapPi(float a) {
  a = std::fmod(a + kPi, 2.0f * kPi);
  if (a < 0.0f) a += 2.0f * kPi;
  return a - kPi;
}
float YawToward(const float* from, const float* to) { return std::atan2(to[0] - from[0], to[2] - from[2]); }
float FlatDistance(const float* a, const float* b) { return std::hypot(b[0] - a[0], b[2] - a[2]); }
float Distance(const float* a, const float* b) {
  const float dx = b[0] - a[0], dy = b[1] - a[1], dz = b[2] - a[2];
  return std::sqrt(dx * dx + dy * dy + dz * dz);
}
// Attack bits of name hashes; 32 (no bit) for names outside the tables.
uint32_t InputBit(uint32_t hash) {
  const uint32_t b = app::actor::AttackInputBitIndex(hash);
  return b < app::actor::kAttackInputCount ? b : 32u;
}
uint32_t StateBit(uint32_t hash) {
  const uint32_t b = app::actor::AttackStateBitIndex(hash);
  return b < app::actor::kAttackStateCount ? b : 32u;
}
const core::EntityMove* MoveOf(const Character* c) { return static_cast<const core::EntityMove*>(c->move); }
bool WallContact(const Character* c) {
  const core::EntityMove* m = MoveOf(c);
  return m != nullptr && (m->move_flags & core::EntityMove::kMotionStopped) != 0;
}
ActorComponentForActionTarget* TargetPart(C& c) { return c.action_target(); }
void SetDestination(C& c, const float p[3]) {
  if (auto* at = TargetPart(c)) std::memcpy(at->destination_point, p, 12);
}
// The form record's turn rate at a standstill, the speed of a turn in place.
float FormTurnSpeed(const Character* c) { return c->form_params().field(36); }
// The request bits of a move started with 0x80 and held with 0x100 once taken.
void MoveRequest(C& c) {
  auto* sa = c.standard_action();
  if ((c.action_flags & kSent) == 0) {
    if (sa != nullptr) sa->request_word |= kMoveStart;
    if (c.character()->idle == 0) c.action_flags |= kSent;
  } else if (sa != nullptr) {
    sa->request_word |= kMove;
  }
}
// Finished once the character accepts input again, a refusal noted.
bool DoneWhenAccepting(C& c) {
  if (!c.IsAcceptingInput()) return false;
  c.NoteRefusal();
  return true;
}

// ---- start tests ----

// T: the attack position check on the id at IdOff, the skip byte at SkipOff.
template <uint32_t IdOff, uint32_t SkipOff>
bool StartT(C& c, const uint8_t* a) {
  return a == nullptr || c.CheckAttackPosition(U32(a, IdOff), U8(a, SkipOff) != 0);
}
// The strafe rows' test: skipped, or a count of 0 passes; else T.
template <uint32_t IdOff, uint32_t SkipOff, uint32_t MinOff, uint32_t MaxOff>
bool StartS(C& c, const uint8_t* a) {
  if (a == nullptr || U8(a, SkipOff) != 0) return true;
  if (static_cast<int32_t>(U32(a, MinOff)) <= 0 || static_cast<int32_t>(U32(a, MaxOff)) <= 0) return true;
  return c.CheckAttackPosition(U32(a, IdOff), false);
}
// Location picks of the kind at offset 4 (row 23 with its cone at 16).
template <bool Direct>
bool StartLocation(C& c, const uint8_t* a) {
  return a != nullptr && c.PickLocationPoint(U32(a, 4), Direct, 0.0f);
}
bool StartLocationCone(C& c, const uint8_t* a) { return a != nullptr && c.PickLocationPoint(U32(a, 4), false, F32(a, 16)); }
// Row 16: the altitude is within the MaintainAltitude component's reach.
bool StartHover(C& c, const uint8_t* a) {
  if (a == nullptr) return true;
  const auto* alt = c.character()->FindComponent<app::actor::CharacterComponentForMaintainAltitude>();
  if (alt == nullptr) return false;
  const float* p = c.character()->position();
  return alt->CanReach(p, F32(a, 0), app::actor::ProbeGroundHeight(p));
}
// Row 17: room beside the character, a quarter turn from the target's bearing.
bool StartSideClear(C& c, const uint8_t* a) {
  if (a == nullptr) return true;
  if (c.target == nullptr) return false;
  const float* p = c.character()->position();
  const float yaw = YawToward(p, c.target->position()) + (static_cast<int32_t>(U32(a, 28)) > 0 ? 0.5f : -0.5f) * kPi;
  const float length = F32(a, 24);
  const float eye[3] = {p[0], p[1] + c.character()->eye_height, p[2]};
  const float delta[3] = {std::sin(yaw) * length, 0.0f, std::cos(yaw) * length};
  return !c.RayHits(eye, delta, 4, 256);
}
// Row 22: the boss part of role 0x61cee9ac is there and not yet started: the stage fog
// of a boss that raises one, else the part of that role.
app::actor::CharacterBossStartComponent* BossStart(const C& c) {
  return c.character()->FindComponent<app::actor::CharacterBossStartComponent>();
}
bool StartBossInactive(C& c, const uint8_t*) {
  if (const auto* fog = app::actor::GetVashekStageFog(c.character())) return fog->active == 0 && fog->pending == 0;
  const auto* comp = BossStart(c);
  return comp != nullptr && !comp->IsActive();
}
// Row 25: T; a grounded character passes, an airborne one needs ground beyond the aim.
bool StartAimedFromAir(C& c, const uint8_t* a) {
  if (a == nullptr || U8(a, 18) != 0) return true;
  float aim[3];
  if (!c.CheckAttackPosition(U32(a, 0), false, aim)) return false;
  const core::EntityMove* m = MoveOf(c.character());
  if (m != nullptr && (m->move_flags & core::EntityMove::kGrounded) != 0) return true;
  const float* p = c.character()->position();
  const float delta[3] = {100.0f * (aim[0] - p[0]), 100.0f * (aim[1] - p[1]), 100.0f * (aim[2] - p[2])};
  return c.RayHits(p, delta, 0xFFFFFFFFu, 0);
}
// Row 27: open sky above the target, then T (the skip byte skips both).
bool StartOpenSky(C& c, const uint8_t* a) {
  if (a == nullptr || U8(a, 18) != 0) return true;
  if (c.target == nullptr) return false;
  const float up[3] = {0.0f, 20000.0f, 0.0f};
  if (c.RayHits(c.target->position(), up, 0xFFFFFFFFu, 0)) return false;
  return c.CheckAttackPosition(U32(a, 0), false);
}
// Row 29: the boss check of role 0x46e133a8 accepts the value at offset 4: a boss with an
// ice wall takes it as the group to raise (refused while the wall is not ready).
bool StartBossCheck(C& c, const uint8_t* a) {
  if (a == nullptr) return true;
  if (auto* wall = c.character()->FindComponent<app::actor::CharacterFeldorComponentForIceWall>())
    return wall->SetIceWallGroup(U32(a, 4));
  return app::actor::CheckExtraComponentValue(
      c.character()->FindComponent<app::actor::CharacterBossCheckComponent>(), U32(a, 4));
}
// Row 30: airborne on a move part whose collision (when it has one) carries flag 8.
bool StartAirborneHit(C& c, const uint8_t*) {
  const core::EntityMove* m = MoveOf(c.character());
  if (m == nullptr) return false;
  if (m->collision != nullptr && (m->collision->worker.option_flags & 8u) == 0) return false;
  return (m->move_flags & core::EntityMove::kGrounded) == 0;
}

// ---- execute functions ----

// Rows M toward or away from the target (f32 stop distance, u32 minimum and maximum
// time, restart, recover, strict).
template <bool UsePath, bool Approach>
bool ExecMoveTarget(C& c, const uint8_t* a) {
  if (a == nullptr || c.target == nullptr) return true;
  ApplyPolicy(c, a, 12);
  return c.MoveTo(c.target->position(), F32(a, 0), Frames(a, 4), Frames(a, 8), UsePath, Approach, U8(a, 14) != 0);
}
// Rows 57 and 58: M with a path toward or away from the alert position while inside the
// territory and not stuck (f32 stop distance, restart, recover, strict).
template <bool Approach>
bool ExecMoveAlert(C& c, const uint8_t* a) {
  if (a == nullptr) return true;
  ApplyPolicy(c, a, 4);
  if (!c.IsSelfInTerritory() || c.path.stuck_time > kStuckLimit) {
    c.flags_d |= C::kDRefused;
    return true;
  }
  return c.MoveTo(c.alert_position, F32(a, 0), 0.0f, 0.0f, true, Approach, U8(a, 6) != 0);
}

// Rows A: attack request with input k (19 bytes: id, variant, counts, policy at 16, skip).
template <uint32_t K>
bool ExecAttack(C& c, const uint8_t* a) {
  if (a == nullptr) return true;
  ApplyPolicy(c, a, 16);
  return c.AttackRequest(K, U32(a, 4), U32(a, 8), U32(a, 12));
}
// Rows H: hit request with input k (11 bytes: counts, policy at 8, look flag).
template <uint32_t K>
bool ExecHit(C& c, const uint8_t* a) {
  if (a == nullptr) return true;
  ApplyPolicy(c, a, 8);
  return c.HitRequest(K, U32(a, 0), U32(a, 4), U8(a, 10));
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
  auto* sa = c.standard_action();
  if (sa != nullptr && U8(a, 6) == 0) sa->stand_still = 1;
  c.action_time += c.step;
  const float frames = Frames(a, 0);
  if (sa != nullptr && c.action_time <= frames) sa->request_word |= kGuard;
  return c.action_time > frames;
}
// Row 14: held attack (input hash, state hash, attack position id, variant, limit,
// restart, recover, skip).
bool ExecHeldAttack(C& c, const uint8_t* a) {
  if (a == nullptr) return true;
  ApplyPolicy(c, a, 20);
  auto* limiter = c.character()->FindComponent<app::actor::CharacterComponentForActionLimiter>();
  if (limiter != nullptr && (c.action_flags & kSent) == 0) limiter->current_limit = static_cast<uint16_t>(U32(a, 16));
  const bool done = c.AttackRequest(InputBit(U32(a, 0)), U32(a, 12), 0, 0, StateBit(U32(a, 4)));
  if (done && limiter != nullptr) limiter->RestoreLimit();
  return done;
}
// Row 15: hold an input for some frames (input hash, frames, restart, recover).
bool ExecHoldInput(C& c, const uint8_t* a) {
  if (a == nullptr) return true;
  ApplyPolicy(c, a, 8);
  if (!c.GroundedCheck()) return false;
  auto* aa = c.attack_action();
  const uint32_t bit = InputBit(U32(a, 0));
  const float frames = Frames(a, 4);
  if ((c.action_flags & kSent) != 0) {
    if (WallContact(c.character())) c.action_time = std::fmax(c.action_time, frames);
    c.action_time += c.step;
  } else if (c.character()->idle == 0) {
    c.action_flags |= kSent;
  }
  if (c.action_time < frames) {
    if (aa != nullptr && bit < 32) aa->input_word |= 1u << bit;
    return false;
  }
  if (aa != nullptr && bit < 32) aa->input_word &= ~(1u << bit);
  return c.IsAcceptingInput();
}
// Row 16: hover attack (f32 altitude, restart, recover).
bool ExecHoverAttack(C& c, const uint8_t* a) {
  if (a == nullptr) return true;
  ApplyPolicy(c, a, 4);
  if (!c.ReadyWait(false)) return false;
  if (c.target != nullptr) SetDestination(c, c.target->position());
  if ((c.action_flags & kSent) == 0) {
    if (auto* aa = c.attack_action()) aa->input_word |= 1u << 12;
    c.SyncActionTarget();
    if (auto* alt = c.character()->FindComponent<app::actor::CharacterComponentForMaintainAltitude>()) {
      alt->held_altitude = F32(a, 0);
      alt->blend = 0.5f;
    }
    c.action_flags |= kSent;
    return false;
  }
  return DoneWhenAccepting(c);
}
// Row 17: A with the input of the hash at offset 20.
bool ExecSideAttack(C& c, const uint8_t* a) {
  if (a == nullptr) return true;
  ApplyPolicy(c, a, 16);
  return c.AttackRequest(InputBit(U32(a, 20)), U32(a, 4), U32(a, 8), U32(a, 12));
}
// Rows 18 and 28: a hit-like request of the input hash at offset 0 toward the picked
// point, which stays the destination.
bool ExecLocationHit(C& c, const uint8_t* a) {
  if (a == nullptr) return true;
  ApplyPolicy(c, a, 8);
  return c.HitRequest(InputBit(U32(a, 0)), 0, 0, 0, false);
}
// Row 19: charge (move style, f32 stop distance, f32 height offset, minimum and maximum
// time, flat, restart, recover, keep height).
bool ExecCharge(C& c, const uint8_t* a) {
  if (a == nullptr) return true;
  ApplyPolicy(c, a, 21);
  const bool flat = U8(a, 20) != 0;
  if (!c.ReadyWait(flat)) return false;
  if (c.target == nullptr) return true;
  Character* ch = c.character();
  auto* sa = c.standard_action();
  if (sa != nullptr) sa->move_style = U32(a, 0);
  float goal[3];
  std::memcpy(goal, c.target->position(), 12);
  if (!flat) goal[1] += F32(a, 8);
  float look[3];
  c.SteerToPoint(goal, look, false);
  if (auto* at = TargetPart(c)) {
    std::memcpy(at->destination_point, look, 12);
    at->look = flat ? 0 : 1;
  }
  if ((c.action_flags & kSent) == 0) {
    if (sa != nullptr) sa->request_word |= kMoveStart;
    if (ch->idle == 0) {
      c.action_flags |= kSent;
      c.action_time = 0.0f;
    }
    return false;
  }
  c.action_time += c.step;
  if ((c.action_flags & kClose) == 0) {
    const float d = flat ? FlatDistance(ch->position(), goal) : Distance(ch->position(), goal);
    const float max_time = Frames(a, 16);
    if ((max_time != 0.0f && c.action_time > max_time) || (c.action_time > Frames(a, 12) && d <= F32(a, 4))) {
      c.action_flags |= kClose;  // the charge is let go
    } else {
      if (sa != nullptr) sa->request_word |= kMove;
      return false;
    }
  }
  return DoneWhenAccepting(c);
}
// Rows 20 (walk) and 48 (run along the path): back into the territory (frames, restart,
// recover, strict); when the return ends, flag C bit 5 tells whether it failed.
template <bool Run>
bool ExecReturnTerritory(C& c, const uint8_t* a) {
  if (a == nullptr) return true;
  ApplyPolicy(c, a, 4);
  if (Run ? !c.GroundedCheck() : !c.ReadyWait(true)) return false;
  if (c.ReturnCheck(Frames(a, 0), U8(a, 6) != 0)) {
    if ((c.flags_d & C::kDRefused) != 0) c.flags_c |= C::kCInsideOverride;
    else c.flags_c &= ~C::kCInsideOverride;
    return true;
  }
  Character* ch = c.character();
  if (Run) {
    c.SteerTo(ch->position(), ch->placement_position, false, false);
    c.FollowPathStep(true);
    return false;
  }
  float look[3];
  c.SteerToPoint(ch->placement_position, look, false);
  MoveRequest(c);
  SetDestination(c, look);
  return false;
}
// Row 21: A with input 3 and count 0 (id, variant, restart, recover, flat), the
// destination on the target.
bool ExecAttackAtTarget(C& c, const uint8_t* a) {
  if (a == nullptr) return true;
  ApplyPolicy(c, a, 8);
  const bool flat = U8(a, 10) != 0;
  if (flat && !c.GroundedCheck()) return false;
  if (auto* at = TargetPart(c); at != nullptr && c.target != nullptr) {
    std::memcpy(at->destination_point, c.target->position(), 12);
    at->look = flat ? 0 : 1;
  }
  return c.AttackRequest(3, U32(a, 4), 0, 0);
}
// Row 22: starts the boss part (the stage fog) at the placement position.
bool ExecBossStart(C& c, const uint8_t*) {
  if (auto* fog = app::actor::GetVashekStageFog(c.character())) {
    fog->StartStageFog(c.character()->placement_position);
    return true;
  }
  app::actor::StartExtraComponent(BossStart(c), c.character()->placement_position);
  return true;
}
// Row 23: location attack (input hash, kind, move style, f32 attack distance, f32 cone,
// extra, restart, recover): the input is requested until the picked point is in reach.
bool ExecLocationAttack(C& c, const uint8_t* a) {
  if (a == nullptr) return true;
  ApplyPolicy(c, a, 24);
  if (!c.ReadyWait(true)) return false;
  Character* ch = c.character();
  if (auto* sa = c.standard_action()) sa->move_style = U32(a, 8);
  auto* aa = c.attack_action();
  const uint32_t bit = InputBit(U32(a, 0));
  auto request = [&] {
    if (aa != nullptr && bit < 32) aa->input_word |= 1u << bit;
  };
  if ((c.action_flags & kSent) == 0) {
    request();
    if (ch->idle == 0) c.action_flags |= kSent;
    return false;
  }
  const auto* at = TargetPart(c);
  if (at != nullptr && at->destination_point[0] != ActorComponentForActionTarget::kNoDestination) {
    if (FlatDistance(ch->position(), at->destination_point) > F32(a, 12)) request();
    else c.action_flags |= kClose;
  }
  return DoneWhenAccepting(c);
}
// Row 24: boss attack with data (id, 32-byte block, value, counts at 44 and 48, policy
// at 52): A with input 1, the input and count written every frame.
bool ExecBossAttack(C& c, const uint8_t* a) {
  if (a == nullptr) return true;
  ApplyPolicy(c, a, 52);
  if (auto* data = c.character()->FindComponent<app::actor::CharacterBossAttackDataComponent>()) {
    std::memcpy(data->block, a + 4, sizeof(data->block));
    data->value = U32(a, 36);
  }
  // The block and the value are a large-sword boss's variant table.
  static_assert(app::actor::maravek::kVariantCount * 4 == 36);
  uint32_t variants[app::actor::maravek::kVariantCount];
  std::memcpy(variants, a + 4, sizeof(variants));
  app::actor::SetLargeSwordVariants(c.character(), variants);
  return c.AttackRequest(1, U8(a, 4), U32(a, 44), U32(a, 48), 1, true);
}
// Rows 26 (walk) and 50 (run along the path): back to the post (restart, recover, strict).
template <bool Run>
bool ExecToPost(C& c, const uint8_t* a) {
  if (a == nullptr) return true;
  ApplyPolicy(c, a, 0);
  if (Run ? !c.GroundedCheck() : !c.ReadyWait(true)) return false;
  const bool strict = U8(a, 2) != 0;
  float post[3];
  if (!c.PostCheck(post, false, !strict)) return true;
  Character* ch = c.character();
  if (Run) {
    c.SteerTo(ch->position(), post, false, false);
    c.FollowPathStep(true);
    return false;
  }
  float look[3];
  c.SteerToPoint(post, look, false);
  MoveRequest(c);
  SetDestination(c, look);
  return false;
}
// Row 31: mark in position once ready.
bool ExecMarkInPosition(C& c, const uint8_t*) {
  if (!c.ReadyWait(true)) return false;
  c.flags_c |= C::kCArrived;
  c.flags_d &= ~C::kDRefused;
  return true;
}
// Row 32: walk toward the target (f32 distance, minimum and maximum time, policy).
bool ExecWalkToTarget(C& c, const uint8_t* a) {
  if (a == nullptr) return true;
  ApplyPolicy(c, a, 12);
  if (!c.ReadyWait(true)) return false;
  if (c.target == nullptr) return true;
  c.WalkToPoint(c.target->position());
  if ((c.action_flags & kSent) == 0) return false;
  c.action_time += c.step;
  const float max_time = Frames(a, 8);
  return (max_time != 0.0f && c.action_time > max_time) ||
         (c.action_time > Frames(a, 4) && Distance(c.character()->position(), c.target->position()) <= F32(a, 0));
}
// Row 33: walk home (frames, restart, recover).
bool ExecWalkHome(C& c, const uint8_t* a) {
  if (a == nullptr) return true;
  ApplyPolicy(c, a, 4);
  if (!c.ReadyWait(true)) return false;
  if (c.ReturnCheck(Frames(a, 0), false)) return true;
  c.WalkToPoint(c.character()->placement_position);
  return false;
}
// The point one unit ahead of the placement position along the placement yaw.
void HomeLookPoint(const Character* ch, float out[3]) {
  const float* p = ch->placement_position;
  out[0] = p[0] + std::sin(ch->placement_yaw), out[1] = p[1], out[2] = p[2] + std::cos(ch->placement_yaw);
}
// Row 34: walk to the post looking toward home; finished inside the radius.
bool ExecWalkToPostFacingHome(C& c, const uint8_t*) {
  if (!c.ReadyWait(true)) return false;
  Character* ch = c.character();
  if ((c.action_flags & kSent) != 0) {
    float look[3];
    HomeLookPoint(ch, look);
    SetDestination(c, look);
  }
  float post[3];
  c.PostPoint(post);
  if (FlatDistance(ch->position(), post) <= ch->body_radius) {
    c.flags_c |= C::kCArrived;
    c.flags_d &= ~C::kDRefused;
    return true;
  }
  c.WalkToPoint(post);
  return false;
}
// Row 35: A with input 1 and count 0; while waiting, the destination follows the target.
bool ExecAttackFollow(C& c, const uint8_t* a) {
  if (a == nullptr) return true;
  ApplyPolicy(c, a, 16);
  auto* at = TargetPart(c);
  if (at != nullptr && c.target != nullptr && (c.action_flags & kSent) == 0) {
    std::memcpy(at->destination_point, c.target->position(), 12);
    at->look = 1;
  }
  return c.AttackRequest(1, U32(a, 4), 0, 0);
}
// Row 36: A with the input of the hash at offset 0, variant at 8 and a fixed count at 12.
bool ExecHashAttack(C& c, const uint8_t* a) {
  if (a == nullptr) return true;
  ApplyPolicy(c, a, 16);
  return c.AttackRequest(InputBit(U32(a, 0)), U32(a, 8), U32(a, 12), U32(a, 12));
}
// Row 39: wait (u32 frames, restart, recover, keep moving).
bool ExecWait(C& c, const uint8_t* a) {
  if (a == nullptr) return true;
  ApplyPolicy(c, a, 4);
  auto* sa = c.standard_action();
  if (sa != nullptr && U8(a, 6) == 0) sa->stand_still = 1;
  c.action_time += c.step;
  return c.action_time > Frames(a, 0);
}
// Rows 40 and 42: S toward or away from the target.
template <bool Away>
bool ExecStrafe(C& c, const uint8_t* a) {
  if (a == nullptr) return true;
  ApplyPolicy(c, a, 28);
  return c.Strafe(a, Away);
}
// Row 45: side step (id, variant, time, counts, policy, skip) to a side drawn once.
bool ExecSideStep(C& c, const uint8_t* a) {
  if (a == nullptr) return true;
  ApplyPolicy(c, a, 20);
  if (!c.GroundedCheck()) return false;
  if (c.target == nullptr) return true;
  if ((c.action_flags & kSideChosen) == 0) {
    c.action_side = (c.NextRandom() & 1u) != 0 ? 1 : 2;
    c.action_flags |= kSideChosen;
  }
  Character* ch = c.character();
  auto* sa = c.standard_action();
  const float yaw = WrapPi(YawToward(ch->position(), c.target->position()) + (c.action_side == 1 ? 0.5f : -0.5f) * kPi);
  if (sa != nullptr) {
    sa->request_word |= kTurnInPlace;
    sa->move_yaw = yaw;
    sa->move_amount = 1.0f;
  }
  if ((c.action_flags & kSent) == 0) {
    if (auto* aa = c.attack_action()) aa->repeat_count = static_cast<uint16_t>(c.RandomCount(U32(a, 12), U32(a, 16)));
    if (sa != nullptr) sa->action_variant = static_cast<uint8_t>(U32(a, 4));
    c.SyncActionTarget();
    if (ch->idle == 0) c.action_flags |= kSent;
  }
  const float end = Frames(a, 8);
  c.EndAtWall(yaw, end);
  c.action_time += c.step;
  return c.action_time >= end && c.IsAcceptingInput();
}
// Rows 46 and 47: circle walking or running.
template <int Tenths>
bool ExecCircle(C& c, const uint8_t* a) {
  if (a == nullptr) return true;
  ApplyPolicy(c, a, 12);
  return c.Circle(a, static_cast<float>(Tenths) / 10.0f);
}
// Rows 49 (to the placement position) and 51 (to the post, looking along the placement
// yaw): a warp request; finished once the character accepts input again. A warp that
// left the character short of its goal reports failure (flag D bit 3).
template <bool ToPost>
bool ExecWarp(C& c, const uint8_t*) {
  if (!c.ReadyWait(true)) return false;
  Character* ch = c.character();
  float goal[3];
  if (ToPost) c.PostPoint(goal);
  else std::memcpy(goal, ch->placement_position, 12);
  SetDestination(c, goal);
  auto* sa = c.standard_action();
  if ((c.action_flags & kSent) == 0) {
    if (sa != nullptr) {
      sa->request_word |= kReturnWarp;
      if (ToPost) sa->move_yaw = WrapPi(ch->placement_yaw);
    }
    if (ch->idle == 0) c.action_flags |= kSent;
    return false;
  }
  if (!c.IsAcceptingInput()) return false;
  const bool arrived = ToPost ? FlatDistance(ch->position(), goal) <= ch->body_radius : c.IsSelfInTerritory();
  if (arrived) {
    c.flags_d &= ~C::kDRefused;
    if (ToPost) c.flags_c |= C::kCArrived;
  } else {
    c.flags_d |= C::kDRefused;
  }
  return true;
}
// Row 52: the grounded check alone.
bool ExecGrounded(C& c, const uint8_t*) { return c.GroundedCheck(); }
// Row 53: stance (sense record id, frames, restart, recover).
bool ExecStance(C& c, const uint8_t* a) {
  if (a == nullptr) return true;
  ApplyPolicy(c, a, 8);
  if (!c.ReadyWait(true)) return false;
  Character* ch = c.character();
  if (auto* sa = c.standard_action()) sa->request_word |= kStance;
  if ((c.action_flags & kSent) == 0 && ch->idle == 0) {
    c.action_flags |= kSent;
    const uint32_t id = U32(a, 0);
    if (id != 0 && c.manager() != nullptr) {
      c.override_sense_record = SenseParams::From(c.manager()->records().SenseParam(id));
      c.override_sense = &c.override_sense_record;
    }
  }
  c.action_time += c.step;
  return c.action_time > Frames(a, 4) && c.IsAcceptingInput();
}
// Rows 54 and 55: jump (55 holds the jump after sending).
template <bool Hold>
bool ExecJump(C& c, const uint8_t*) {
  if (!c.ReadyWait(true)) return false;
  auto* sa = c.standard_action();
  if ((c.action_flags & kSent) == 0) {
    if (sa != nullptr) sa->request_word |= kJump;
    if (c.character()->idle == 0) c.action_flags |= kSent;
    return false;
  }
  if (Hold && sa != nullptr) sa->request_word |= kJumpHold;
  return DoneWhenAccepting(c);
}
// Row 56: face the target.
bool ExecFaceTarget(C& c, const uint8_t*) {
  if (!c.ReadyWait(true)) return false;
  if ((c.action_flags & kSent) == 0) {
    auto* sa = c.standard_action();
    if (sa != nullptr && c.target != nullptr) {
      sa->request_word |= kFace;
      sa->move_yaw = YawToward(c.character()->position(), c.target->position());
      sa->move_amount = 1.0f;
    }
    if (c.character()->idle == 0) c.action_flags |= kSent;
    return false;
  }
  return DoneWhenAccepting(c);
}
// Row 59: turn to the alert position, then stay for some frames (frames, restart, recover).
bool ExecLookAtAlert(C& c, const uint8_t* a) {
  if (a == nullptr) return true;
  ApplyPolicy(c, a, 4);
  if (!c.ReadyWait(true)) return false;
  Character* ch = c.character();
  const float yaw = YawToward(ch->position(), c.alert_position);
  if ((c.action_flags & kClose) == 0 && std::fabs(WrapPi(yaw - ch->root_yaw())) > kFacingTolerance) {
    if (auto* sa = c.standard_action()) {
      sa->request_word |= kTurnInPlace;
      sa->turn_speed = FormTurnSpeed(ch);
      if ((c.action_flags & kSent) != 0) {
        sa->move_yaw = yaw;
        sa->move_amount = 1.0f;
      }
    }
    SetDestination(c, c.alert_position);
    if (ch->idle == 0) c.action_flags |= kSent;
    return false;
  }
  c.action_flags |= kClose;  // facing it: the turn is over
  c.action_time += c.step;
  return c.action_time > Frames(a, 0);
}
// Row 60: nothing; finished at once.
bool ExecNone(C&, const uint8_t*) { return true; }

}  // namespace

const C::ActionRow C::kActionTable[BehaviorGraph::kActionCount] = {
    {StartT<0, 18>, ExecAttack<0>}, {StartT<0, 18>, ExecAttack<1>}, {StartT<0, 18>, ExecAttack<2>},  // 0-2
    {StartT<0, 18>, ExecAttack<3>}, {StartT<0, 18>, ExecAttack<4>}, {StartT<0, 18>, ExecAttack<5>},  // 3-5
    {StartT<0, 18>, ExecAttack<6>}, {StartT<0, 18>, ExecAttack<7>}, {StartT<0, 18>, ExecAttack<8>},  // 6-8
    {nullptr, ExecHit<10>}, {nullptr, ExecHit<11>}, {nullptr, ExecHit<12>}, {nullptr, ExecHit<13>},  // 9-12
    {nullptr, ExecGuard},                                                                            // 13
    {StartT<8, 22>, ExecHeldAttack},                                                                 // 14
    {nullptr, ExecHoldInput},                                                                        // 15
    {StartHover, ExecHoverAttack},                                                                   // 16
    {StartSideClear, ExecSideAttack},                                                                // 17
    {StartLocation<false>, ExecLocationHit},                                                         // 18
    {nullptr, ExecCharge},                                                                           // 19
    {nullptr, ExecReturnTerritory<false>},                                                           // 20
    {StartT<0, 11>, ExecAttackAtTarget},                                                             // 21
    {StartBossInactive, ExecBossStart},                                                              // 22
    {StartLocationCone, ExecLocationAttack},                                                         // 23
    {StartT<0, 54>, ExecBossAttack},                                                                 // 24
    {StartAimedFromAir, ExecAttack<2>},                                                              // 25
    {nullptr, ExecToPost<false>},                                                                    // 26
    {StartOpenSky, ExecAttack<0>},                                                                   // 27
    {StartLocation<true>, ExecLocationHit},                                                          // 28
    {StartBossCheck, ExecAttack<1>},                                                                 // 29
    {StartAirborneHit, ExecHit<10>},                                                                 // 30
    {nullptr, ExecMarkInPosition},                                                                   // 31
    {nullptr, ExecWalkToTarget},                                                                     // 32
    {nullptr, ExecWalkHome},                                                                         // 33
    {nullptr, ExecWalkToPostFacingHome},                                                             // 34
    {nullptr, ExecAttackFollow},                                                                     // 35
    {StartT<4, 18>, ExecHashAttack},                                                                 // 36
    {nullptr, ExecHit<12>},                                                                          // 37
    {nullptr, ExecMoveTarget<true, true>},                                                           // 38
    {nullptr, ExecWait},                                                                             // 39
    {StartS<0, 30, 20, 24>, ExecStrafe<false>},                                                      // 40
    {nullptr, ExecMoveTarget<true, false>},                                                          // 41
    {StartS<0, 30, 20, 24>, ExecStrafe<true>},                                                       // 42
    {nullptr, ExecMoveTarget<false, false>},                                                         // 43
    {nullptr, ExecMoveTarget<false, true>},                                                          // 44
    {StartS<0, 22, 12, 16>, ExecSideStep},                                                           // 45
    {nullptr, ExecCircle<4>}, {nullptr, ExecCircle<9>},                                              // 46-47
    {nullptr, ExecReturnTerritory<true>},                                                            // 48
    {nullptr, ExecWarp<false>},                                                                      // 49
    {nullptr, ExecToPost<true>},                                                                     // 50
    {nullptr, ExecWarp<true>},                                                                       // 51
    {nullptr, ExecGrounded},                                                                         // 52
    {nullptr, ExecStance},                                                                           // 53
    {nullptr, ExecJump<false>}, {nullptr, ExecJump<true>},                                           // 54-55
    {nullptr, ExecFaceTarget},                                                                       // 56
    {nullptr, ExecMoveAlert<true>}, {nullptr, ExecMoveAlert<false>},                                 // 57-58
    {nullptr, ExecLookAtAlert},                                                                      // 59
    {nullptr, ExecNone},                                                                             // 60
    {nullptr, ExecLiving<0xc5316b31u>}, {nullptr, ExecLiving<0x5c383a8bu>},                          // 61-62
    {nullptr, ExecLiving<0x2b3f0a1du>}, {nullptr, ExecLiving<0xb55b9fbeu>},                          // 63-64
    {nullptr, ExecLiving<0x5b55fe92u>}, {nullptr, ExecLiving<0xc25caf28u>},                          // 65-66
    {nullptr, ExecLiving<0x2c52ce04u>}, {nullptr, ExecLiving<0xbcedd395u>},                          // 67-68
    {nullptr, ExecLiving<0xcbeae303u>}, {nullptr, ExecLiving<0xab2d6ae6u>},                          // 69-70
    {nullptr, ExecLiving<0xdc2a5a70u>}, {nullptr, ExecLiving<0x45230bcau>},                          // 71-72
    {nullptr, ExecLiving<0x32243b5cu>}, {nullptr, ExecLiving<0xac40aeffu>},                          // 73-74
    {nullptr, ExecLivingByHash},                                                                     // 75
};

}  // namespace app::game::action
