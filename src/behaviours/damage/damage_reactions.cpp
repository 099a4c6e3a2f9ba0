#include "behaviours/damage/damage_reactions.h"

#include <cmath>

#include "actors/actor_component.h"
#include "actors/actor_services.h"
#include "behaviours/behavior_support.h"
#include "behaviours/characters/union_action_component.h"
#include "behaviours/common/common_behaviors.h"
#include "behaviours/damage/damage_reaction_work.h"
#include "behaviours/locomotion/jump_locomotion.h"
#include "characters/character.h"
#include "characters/character_links.h"
#include "characters/playable_character.h"
#include "entity/core/entity_operations.h"
#include "entity/move/entity_move_collision.h"
#include "game_data/database.h"

namespace app::actor::behaviors {

namespace {
using Component = CharacterComponentForStateBehavior;
using Work = BehaviorWorkForDamageReaction;

constexpr float kHoldGroundFrames = 4.0f;
constexpr float kLyingBlendFrames = 6.0f;
constexpr float kPitchReturnFrames = 6.0f;
constexpr float kReviveWaitFrames = 120.0f;
constexpr float kReviveFrames = 60.0f;
constexpr float kDefeatFrames = 120.0f;
constexpr float kPlayerDefeatFrames = 300.0f;

CharacterStatus* StatusOf(Component* component) { return component->owner_character()->character_status(); }
core::EntityMoveCollision* CollisionOf(core::EntityMove* m) { return m != nullptr ? m->collision : nullptr; }

app::system::GameSystemBlowRecord BlowThresholds() {
  const app::system::Database* database = GetCharacterDatabase();
  return database != nullptr ? database->GetGameSystemParams().blow : app::system::GameSystemBlowRecord();
}

void Stop(Character* owner) {
  static const float kZero[3] = {0.0f, 0.0f, 0.0f};
  if (core::EntityMove* m = MoveOf(owner)) m->SetVelocity(kZero, true);
}
void NoPull(Character* owner, bool on) {
  if (core::EntityMove* m = MoveOf(owner))
    m->config_flags = static_cast<uint8_t>(on ? m->config_flags | core::EntityMove::kNoSeek
                                               : m->config_flags & ~core::EntityMove::kNoSeek);
}
void AltitudeHoldOff(Character* owner) {
  if (auto* altitude = owner->FindComponent<CharacterComponentForMaintainAltitude>()) altitude->Stop(false);
}
void ReactionInvulnerableOn(Component* component) {
  CharacterStatus* status = StatusOf(component);
  if (status != nullptr && status->reaction_invulnerable != 0) status->SetStatusFlags(true, kStatusReactionInvulnerable);
}
// Contact bits of the move: on the ground (the ground the collision did not ignore), the
// floor touched and a wall touched.
bool Grounded(const core::EntityMove* m) { return (m->move_flags & core::EntityMove::kGrounded) != 0; }
bool TouchesWall(const core::EntityMove* m) { return (m->move_flags & core::EntityMove::kMotionStopped) != 0; }

bool ReactionTick(Component* component, Work* work, float step) {
  TurnTowardTarget(component, work, step);
  return false;
}

// Exits.
void PlainExit(Component* component) {
  if (Work* work = DamageReactionWorkOf(component)) work->kind = 0;
  Character* owner = component->owner_character();
  if (CharacterStatus* status = owner->character_status()) {
    SetCurrentReactionKind(owner, 0);
    status->SetStatusFlags(false, kStatusReactionInvulnerable);
  }
}
void DownExit(Component* component) {
  PlainExit(component);
  NoPull(component->owner_character(), false);
}
void BlowExit(Component* component) {
  Character* owner = component->owner_character();
  owner->SetBodyPitch(0.0f);
  PlainExit(component);
  NoPull(owner, false);
  // A blow that met a wall before its ground hold ran out still ignores the ground; the
  // reaction after it must see the ground again.
  if (core::EntityMoveCollision* collision = CollisionOf(MoveOf(owner)))
    collision->no_ground = static_cast<uint8_t>(collision->no_ground & ~kIgnoreGroundSwitch);
}
void ReturnExit(Component* component) {
  component->owner_character()->SetBodyPitch(0.0f);
  PlainExit(component);
}
void LyingExit(Component* component) {
  ResetBodyRotation(component, kLyingBlendFrames);
  PlainExit(component);
  NoPull(component->owner_character(), false);
}
void InvulnerableExit(Component* component) {
  if (CharacterStatus* status = StatusOf(component)) status->SetStatusFlags(false, kStatusInvulnerableStay);
}

// Updates: each ends at once when the work is not a damage reaction work.
bool TickUpdate(Component* component, float step) {
  Work* work = DamageReactionWorkOf(component);
  return work == nullptr || ReactionTick(component, work, step);
}

bool CommonReactionUpdate(Component* component, float step) {
  Work* work = DamageReactionWorkOf(component);
  if (work == nullptr) return true;
  ReactionTick(component, work, step);
  Character* owner = component->owner_character();
  const core::EntityMove* m = MoveOf(owner);
  if (work->liftedOff != 0) return m == nullptr || m->support == nullptr;
  if (work->kind == 5) return m == nullptr || !owner->IsOnGround();
  return false;
}

bool AnswerFalse(Component*, float) { return false; }

bool KnockbackUpdate(Component* component, float step) {
  Work* work = DamageReactionWorkOf(component);
  if (work == nullptr) return true;
  Character* owner = component->owner_character();
  if (owner->HasTag(kCompanionMarkerTag) || owner->HasTag(kJumpAirControlTag))
    if (CharacterStatus* status = owner->character_status()) status->hit_counter = 0;
  return ReactionTick(component, work, step);
}

bool PushBackUpdate(Component* component, float) {
  Work* work = DamageReactionWorkOf(component);
  if (work == nullptr) return true;
  Character* owner = component->owner_character();
  if (owner->pending_turn != 0.0f) {
    owner->StartTurnFrom(Wrap(owner->root_yaw()), Wrap(std::atan2(work->hitDirection[0], work->hitDirection[2])),
                         std::fabs(owner->pending_turn));
    owner->pending_turn = 0.0f;
  }
  return false;
}

bool WallHitUpdate(Component* component, float step) {
  Work* work = DamageReactionWorkOf(component);
  if (work == nullptr) return true;
  ReactionTick(component, work, step);
  CheckReactionTimeout(component, work);
  const core::EntityMove* m = MoveOf(component->owner_character());
  return m == nullptr || Grounded(m);
}

bool BlowDownUpdate(Component* component, float step) {
  Work* work = DamageReactionWorkOf(component);
  if (work == nullptr) return true;
  ReactionTick(component, work, step);
  UpdateReactionTilt(component);
  return false;
}

bool StunUpdate(Component* component, float step) {
  Work* work = DamageReactionWorkOf(component);
  if (work == nullptr) return true;
  ReactionTick(component, work, step);
  const CharacterStatus* status = StatusOf(component);
  return status == nullptr || status->pending_down == 0;
}

float Dot3(const float a[3], const float b[3]) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }

// Whether a blow at velocity v with flight pitch p ends against the wall of normal n.
bool StrikesWall(const float v[3], float p, const float n[3]) {
  const app::system::GameSystemBlowRecord limits = BlowThresholds();
  if (!(std::fabs(Dot3(v, n)) >= limits.min_wall_speed()) || !(std::fabs(p) <= limits.max_wall_pitch())) return false;
  const float nh = n[0] * n[0] + n[2] * n[2];
  if (!(nh > 0.0f) || !(n[1] * n[1] / nh <= limits.steep_wall_tan_squared())) return false;
  const float vh = std::sqrt(v[0] * v[0] + v[2] * v[2]);
  if (!(vh > 0.0f)) return false;
  const float ln = std::sqrt(nh);
  const float d = (n[0] / ln) * (v[0] / vh) + (n[2] / ln) * (v[2] / vh);
  return d < 0.0f && -d >= limits.wall_incidence_cos();
}

bool BlowUpdate(Component* component, float step) {
  Work* work = DamageReactionWorkOf(component);
  if (work == nullptr) return true;
  ReactionTick(component, work, step);
  CheckReactionTimeout(component, work);
  core::EntityMove* m = MoveOf(component->owner_character());
  if (m == nullptr) return false;
  const float* v = m->world_velocity;
  float p;
  if (std::fabs(v[0]) <= kTiny && std::fabs(v[2]) <= kTiny) {
    p = v[1] >= 0.0f ? -1.5707964f : 1.5707964f;
  } else {
    const float y = std::atan2(v[0], v[2]);
    p = -std::atan2(v[1], v[2] * std::cos(y) + v[0] * std::sin(y));
  }
  if (work->reverseFacing == 0) p = -p;
  core::EntityMoveCollision* collision = CollisionOf(m);
  if (collision != nullptr && TouchesWall(m) && StrikesWall(v, p, collision->worker.wall_normal)) {
    work->wallHit = 1;
    return true;
  }
  if (work->holdFrames > 0.0f) {
    work->holdFrames -= step * 60.0f;
    if (work->holdFrames > 0.0f) return false;
    work->holdFrames = 0.0f;
    if (collision != nullptr) collision->no_ground = static_cast<uint8_t>(collision->no_ground & ~kIgnoreGroundSwitch);
  }
  if (!Grounded(m)) return false;
  // Landed: a fast landing against a steep ground bounces.
  const app::system::GameSystemBlowRecord limits = BlowThresholds();
  if (m->speed > limits.min_bounce_speed() && collision != nullptr) {
    float w[3] = {-m->world_velocity[0], -m->world_velocity[1], -m->world_velocity[2]};
    const float l = std::sqrt(Dot3(w, w));
    if (l > 0.0f) {
      for (float& c : w) c /= l;
      if (Dot3(collision->worker.ground.normal, w) < limits.bounce_angle_cos()) work->bounced = 1;
    }
  }
  return true;
}

// The revival's hit points through the guards, as the commit applies them; the status's
// own dead flag does not hold them back (the revival raises a defeated character).
void ApplyRevivalHitPoints(CharacterStatus* status, int32_t hp) {
  status->hit_points.Set(hp);
  if (status->hit_points.current == 0) status->flags_word |= CharacterStatus::kDeadFlag;
}

bool LieDownUpdate(Component* component, float step) {
  Work* work = DamageReactionWorkOf(component);
  if (work == nullptr) return true;
  ReactionTick(component, work, step);
  UpdateReactionTilt(component);
  Character* owner = component->owner_character();
  CharacterStatus* status = owner->character_status();
  if (work->reactionFrames > 0.0f && status != nullptr) {
    if (work->holdFrames > 0.0f) {
      if (work->frames < work->holdFrames) return false;
      work->frames = 0.0f;
      work->holdFrames = 0.0f;
    }
    if (work->frames < work->reactionFrames) {
      const auto hp = static_cast<int32_t>(work->frames / work->reactionFrames *
                                           static_cast<float>(status->hit_points.max));
      if (hp != status->hit_points.current) ApplyRevivalHitPoints(status, hp);
      return false;
    }
    // The commit of the revival: a status with hit points again is no longer defeated
    // (the dead flag would otherwise hold the character down forever).
    if (status->hit_points.current > 0) status->flags_word &= ~CharacterStatus::kDeadFlag;
    status->CommitHitPoints(status->hit_points.current);
    work->reactionFrames = 0.0f;
  }
  if (status == nullptr || status->IsAlive()) {
    if (status != nullptr && status->down_gauge.Full()) {
      const app::system::GameSystemBlowRecord limits = BlowThresholds();
      return work->frames >= limits.down_time_ms() * 0.06f;
    }
    const float shortest = status != nullptr ? status->lie_time_min_ms * 0.06f : 0.0f;
    const float longest = status != nullptr ? status->lie_time_max_ms * 0.06f : 0.0f;
    const auto* input = owner->FindComponent<ActorComponentForMoveInput>();
    return work->frames >= shortest && ((input != nullptr && input->input_level > 0.0f) || work->frames >= longest);
  }
  if (status->IsDead()) {
    const bool player = owner->HasTypeName(PlayableCharacter::kTypeHash);
    if (work->frames >= (player ? kPlayerDefeatFrames : kDefeatFrames)) owner->reaction_timeout = 1;
  }
  return false;
}

void Install(Component* component, Component::UpdateFunction update, Component::ExitFunction exit) {
  component->update_function = update;
  component->exit_function = exit;
}
}  // namespace

void EnterCommonReaction(Component* component, uint32_t) {
  Character* owner = component->owner_character();
  CharacterStatus* status = owner->character_status();
  Work* work = PlaceDamageReactionWork(component, false);
  const uint32_t k = status != nullptr ? status->damage.reaction_kind : 0;
  SetUpDamageReactionWork(component, work, k);
  work->reverseFacing = status != nullptr ? status->damage.reverse_facing : 0;
  Stop(owner);
  if (k == 5 || k == 8 || k == 9) AltitudeHoldOff(owner);
  if (k == 5) {
    const core::EntityMove* m = MoveOf(owner);
    if (m == nullptr || m->support != nullptr || (status != nullptr && status->lift_off != 0)) work->liftedOff = 1;
  }
  if (k == 7 && status != nullptr) status->ClearPendingDown();
  Install(component, &CommonReactionUpdate, &PlainExit);
}

void EnterCommonReactionInvulnerable(Component* component, uint32_t) {
  Character* owner = component->owner_character();
  CharacterStatus* status = owner->character_status();
  Work* work = PlaceDamageReactionWork(component, false);
  // No set-up: the status's current kind, the turns and the barrel stay as they are.
  work->kind = status != nullptr ? status->damage.reaction_kind : 0;
  if (status != nullptr) status->SetStatusFlags(true, kStatusInvulnerableStay);
  Stop(owner);
  Install(component, &AnswerFalse, &InvulnerableExit);
}

void EnterKnockbackReaction(Component* component, uint32_t) {
  Work* work = PlaceDamageReactionWork(component, false);
  SetUpBlownReactionWork(component, work, FormValue(component->owner_character(), kFormKnockbackBrake));
  Install(component, &KnockbackUpdate, &PlainExit);
}

void EnterBlowReaction(Component* component, uint32_t) {
  Character* owner = component->owner_character();
  CharacterStatus* status = owner->character_status();
  Work* work = PlaceDamageReactionWork(component, false);
  SetUpBlownReactionWork(component, work, FormValue(owner, kFormBlowBrake));
  work->wallHit = 0;
  work->bounced = 0;
  if (core::EntityMoveCollision* collision = CollisionOf(MoveOf(owner))) collision->no_ground |= kIgnoreGroundSwitch;
  work->holdFrames = kHoldGroundFrames;
  if (status != nullptr) {
    if (!status->IsDead()) work->reactionFrames = status->reaction_frames;
    if (status->pending_down != 0) {
      status->ClearPendingDown();
      work->reactionFrames = 0.0f;
    }
  }
  if (work->kind == 4) work->reactionFrames = 0.0f;
  NoPull(owner, true);
  AltitudeHoldOff(owner);
  Install(component, &BlowUpdate, &BlowExit);
}

void EnterPushBackReaction(Component* component, uint32_t) {
  Character* owner = component->owner_character();
  const CharacterStatus* status = owner->character_status();
  Work* work = PlaceDamageReactionWork(component, false);
  owner->pending_turn = 0.0f;
  if (status != nullptr)
    for (int i = 0; i < 3; ++i) work->hitDirection[i] = status->damage.hit_direction[i];
  if (core::EntityMove* m = MoveOf(owner)) {
    float v[3] = {0.0f, 0.0f, 0.0f};
    if (status != nullptr)
      for (int i = 0; i < 3; ++i) v[i] = status->damage.knock_back[i] * 0.5f;
    if (Grounded(m)) v[1] = 0.0f;
    m->SetVelocity(v, true);
    const float brake = FormValue(owner, kFormKnockbackBrake);
    SetBrake(m, brake, brake, 1);
    m->gravity_scale = owner->ScaleBySpeed(1.0f);
  }
  Install(component, &PushBackUpdate, nullptr);
}

void EnterWallHitReaction(Component* component, uint32_t) {
  Character* owner = component->owner_character();
  Work* work = PlaceDamageReactionWork(component, true);
  SetUpDamageReactionWork(component, work, 10);
  ReactionInvulnerableOn(component);
  const core::EntityMove* m = MoveOf(owner);
  if (m != nullptr && m->collision != nullptr && TouchesWall(m)) {
    const float* wall = m->collision->worker.wall_normal;
    const float l = std::sqrt(wall[0] * wall[0] + wall[2] * wall[2]);
    if (l > 0.0f) {
      float yaw = std::atan2(wall[0] / l, wall[2] / l);
      if (work->reverseFacing != 0) yaw = Wrap(yaw + qor::math::kPi);
      SetActorYaw(owner, yaw);
    }
  }
  Stop(owner);
  NoPull(owner, true);
  work->reverseFacing = work->reverseFacing != 0 ? 0 : 1;
  Install(component, &WallHitUpdate, &DownExit);
}

void EnterBlowDownReaction(Component* component, uint32_t) {
  Work* work = PlaceDamageReactionWork(component, true);
  SetUpDamageReactionWork(component, work, 11);
  if (work->bounced == 0) StartBodyIK(component, 0.0f);
  NoPull(component->owner_character(), true);
  Install(component, &BlowDownUpdate, &LyingExit);
}

void EnterLieDownReaction(Component* component, uint32_t) {
  Character* owner = component->owner_character();
  CharacterStatus* status = owner->character_status();
  Work* work = PlaceDamageReactionWork(component, true);
  SetUpDamageReactionWork(component, work, 12);
  StartBodyIK(component, kLyingBlendFrames);
  work->reactionFrames = 0.0f;
  ReactionInvulnerableOn(component);
  if (status != nullptr && status->damage_gauge_hold <= 0.0f) status->damage_gauge = 0;
  if (auto* union_action = owner->FindComponent<CharacterLirenneComponentForUnionAction>())
    union_action->PostUnionActionOrder();
  const bool alive = status == nullptr || status->IsAlive();
  if (owner->HasTypeName(PlayableCharacter::kTypeHash) && !alive) {
    static const float kNoRotation[3] = {0.0f, 0.0f, 0.0f};
    app::system::EffectHandle effect;
    owner->PlayEffectRotated(effect, kPlayerDefeatEffect, 0, kNoRotation);
    if (app::system::EffectService* service = GetActorEffectService()) {
      app::system::EffectHandle sound;
      service->PlaySound2D(sound, 0, kPlayerDefeatSound);
    }
  } else if (!alive) {
    const app::system::Database* database = GetCharacterDatabase();
    if (database == nullptr || database->GetModeWord() == 0) {
      work->holdFrames = kReviveWaitFrames;
      work->reactionFrames = kReviveFrames;
    }
  }
  NoPull(owner, true);
  Install(component, &LieDownUpdate, &LyingExit);
}

void EnterFaintReaction(Component* component, uint32_t) {
  Character* owner = component->owner_character();
  Work* work = PlaceDamageReactionWork(component, false);
  SetUpDamageReactionWork(component, work, 13);
  ReactionInvulnerableOn(component);
  Stop(owner);
  NoPull(owner, true);
  AltitudeHoldOff(owner);
  Install(component, &TickUpdate, &DownExit);
}

void EnterStunReaction(Component* component, uint32_t) {
  Character* owner = component->owner_character();
  Work* work = PlaceDamageReactionWork(component, false);
  SetUpDamageReactionWork(component, work, 15);
  if (CharacterStatus* status = owner->character_status(); status != nullptr && status->down_gauge.Full())
    status->StartDown();
  Stop(owner);
  Install(component, &StunUpdate, &PlainExit);
}

void EnterAerialReturnReaction(Component* component, uint32_t) {
  Character* owner = component->owner_character();
  Work* work = PlaceDamageReactionWork(component, true);
  SetUpDamageReactionWork(component, work, 0);
  owner->StartBodyPitchTurn(0.0f, kPitchReturnFrames);
  if (core::EntityMove* m = MoveOf(owner)) {
    const float air = FormValue(owner, kFormAirBrake);
    SetBrake(m, air, FormValue(owner, kFormVerticalBrake), 3);
  }
  Install(component, &TickUpdate, &ReturnExit);
}

void EnterGroundReturnReaction(Component* component, uint32_t) {
  Character* owner = component->owner_character();
  Work* work = PlaceDamageReactionWork(component, true);
  SetUpDamageReactionWork(component, work, 0);
  ReactionInvulnerableOn(component);
  owner->StartBodyPitchTurn(0.0f, kPitchReturnFrames);
  Stop(owner);
  Install(component, &TickUpdate, &ReturnExit);
}

}  // namespace app::actor::behaviors
