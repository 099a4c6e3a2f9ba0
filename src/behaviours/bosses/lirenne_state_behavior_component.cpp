#include "behaviours/bosses/lirenne_state_behavior_component.h"

#include <cmath>

#include "actors/actor_component.h"
#include "behaviours/attack_work.h"
#include "behaviours/behavior_support.h"
#include "characters/character.h"
#include "characters/character_status.h"
#include "entity/core/entity_operations.h"
#include "entity/move/entity_move.h"
#include "entity/move/entity_move_contact.h"

namespace app::actor {

using Lirenne = CharacterLirenneComponentForStateBehavior;
using MoonvellWork = Lirenne::BehaviorWorkForMoonvellAttack;
using FinishWork = Lirenne::BehaviorWorkForMoonvellFinishAttack;
using behaviors::kTiny;
using behaviors::MoveOf;

const zk::TypeTag Lirenne::kTypeTag{"app::actor::CharacterLirenneComponentForStateBehavior"};
const zk::TypeTag MoonvellWork::kTypeTag{"BehaviorWorkForMoonvellAttack"};
const zk::TypeTag FinishWork::kTypeTag{"BehaviorWorkForMoonvellFinishAttack"};

namespace {
constexpr uint32_t kCharacterUnique = qor::util::NameHashConst("character_unique");
constexpr uint32_t kAvoidChainAvailable = qor::util::NameHashConst("AVOID_CHAIN_AVAILABLE");
constexpr float kHalfPi = 1.5707964f;
constexpr float kSteepPitch = 0.34906584f;  // 20 degrees
constexpr float kPitchTurnFrames = 60.0f;    // 1 s
constexpr uint32_t kFormDefaultGravityScale = 3;

Character* FindCharacter(uint32_t id) {
  core::Entity* e = id != 0 ? core::FindActorById(id) : nullptr;
  return e != nullptr && e->HasTypeHash(Character::kTypeHash) ? static_cast<Character*>(e) : nullptr;
}

void SetContactSuspended(Character* owner, bool on) {
  core::EntityMove* m = MoveOf(owner);
  if (m == nullptr || m->contact == nullptr) return;
  uint8_t& d = m->contact->disabled;
  d = on ? static_cast<uint8_t>(d | behaviors::kBehaviorSuspendBit) : static_cast<uint8_t>(d & ~behaviors::kBehaviorSuspendBit);
}

bool MoonvellStep(CharacterComponentForStateBehavior* component, float step) {
  auto* self = static_cast<Lirenne*>(component);
  Character* owner = self->owner_character();
  AttackWork* attack = self->BattleWorkAs<AttackWork>();
  if (attack != nullptr) UpdateAttackWork(self, step, attack);
  MoonvellWork* w = self->WorkAs<MoonvellWork>();
  if (w == nullptr) return false;
  CharacterStatus* status = owner->character_status();
  if (w->hitActorId == 0 && status != nullptr) {
    if (const auto* action = owner->FindComponent<ActorComponentForAttackAction>()) {
      for (uint32_t i = 0; i < status->landed_count() && i < CharacterStatus::kMaxLandedHits; ++i) {
        const CharacterStatus::LandedHit& hit = status->landed(i);
        if ((action->attack_id == 0 || hit.attack_id == action->attack_id) && hit.actor_id != 0) {
          w->hitActorId = hit.actor_id;
          break;
        }
      }
    }
  }
  if ((w->flags & MoonvellWork::kParameters) == 0) return false;
  core::EntityMove* m = MoveOf(owner);
  const float* p = owner->position();
  if ((w->flags & MoonvellWork::kAimed) == 0) {
    if (attack != nullptr && attack->hasTarget != 0)
      for (int i = 0; i < 3; ++i) w->targetPoint[i] = attack->targetPoint[i];
    const float d[3] = {w->targetPoint[0] - p[0], w->targetPoint[1] - (p[1] + owner->eye_height),
                        w->targetPoint[2] - p[2]};
    float yaw = 0.0f, pitch;
    if (std::fabs(d[0]) > kTiny || std::fabs(d[2]) > kTiny) {
      yaw = std::atan2(d[0], d[2]);
      pitch = -std::atan2(d[1], std::cos(-yaw) * d[2] - std::sin(-yaw) * d[0]);
    } else {
      pitch = d[1] >= 0.0f ? -kHalfPi : kHalfPi;
    }
    if ((w->flags & MoonvellWork::kFromAir) != 0) {
      if (pitch < kSteepPitch) pitch = kHalfPi;
      owner->StartBodyPitchTurn(pitch, kPitchTurnFrames);
    }
    SetActorYaw(owner, yaw);
    w->flags |= MoonvellWork::kAimed;
    return false;
  }
  if ((w->flags & MoonvellWork::kLaunched) == 0) {
    w->flags |= MoonvellWork::kLaunched;
    if (m == nullptr) return false;
    if (w->dashTime <= kTiny) {
      // A dash of no time has no speed to give: it is over.
      w->flags |= MoonvellWork::kDone;
      return false;
    }
    const float d[3] = {w->targetPoint[0] - p[0], w->targetPoint[1] - p[1], w->targetPoint[2] - p[2]};
    const float length = std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
    const float v[3] = {0.0f, 0.0f, std::fmin(length + w->extraDistance, w->maxDistance) / w->dashTime};
    m->SetVelocity(v, false);
    behaviors::SetBrake(m, 0.0f, 0.0f, 1);
    return false;
  }
  if ((w->flags & MoonvellWork::kDone) != 0) return true;
  bool landed = true;
  if ((w->flags & MoonvellWork::kFromAir) != 0) {
    if (owner->IsOnGround()) {
      if (m != nullptr) m->gravity_scale = behaviors::FormValue(owner, kFormDefaultGravityScale);
      owner->StartBodyPitchTurn(0.0f, kPitchTurnFrames);
    } else {
      landed = false;
    }
  }
  if (w->hitActorId == 0 && status != nullptr) {
    const float r = behaviors::BodyHeightOf(owner) * 0.5f;
    const float start[3] = {p[0], p[1] + r, p[2]};
    const float axis[3] = {w->lastPoint[0] - p[0], w->lastPoint[1] - p[1], w->lastPoint[2] - p[2]};
    status->AddCharacterAttackCapsule(start, r, axis, 0, 0, w->attackRecordId);
    for (int i = 0; i < 3; ++i) w->lastPoint[i] = p[i];
  }
  w->dashTime -= step;
  if (landed && w->dashTime <= 0.0f) {
    w->flags |= MoonvellWork::kDone;
    if (m != nullptr) {
      const float zero[3] = {0.0f, 0.0f, 0.0f};
      m->SetVelocity(zero, true);
    }
  }
  return false;
}

void MoonvellExit(CharacterComponentForStateBehavior* component) {
  auto* self = static_cast<Lirenne*>(component);
  Character* owner = self->owner_character();
  SetContactSuspended(owner, false);
  if (AttackWork* attack = self->BattleWorkAs<AttackWork>()) EndAttackWork(self, attack);
  owner->ResetBodyTilt(0.0f);
  owner->SetBodyRotation(0.0f, 0.0f, 0.0f);
}

bool FinishStep(CharacterComponentForStateBehavior* component, float step) {
  auto* self = static_cast<Lirenne*>(component);
  if (AttackWork* attack = self->BattleWorkAs<AttackWork>()) UpdateAttackWork(self, step, attack);
  return false;
}

void FinishExit(CharacterComponentForStateBehavior* component) {
  auto* self = static_cast<Lirenne*>(component);
  if (AttackWork* attack = self->BattleWorkAs<AttackWork>()) EndAttackWork(self, attack);
}
}  // namespace

Lirenne::CharacterLirenneComponentForStateBehavior(Character* owner)
    : CharacterComponentForBattleStateBehavior(owner) {}

bool Lirenne::BeginBehavior(uint32_t key) {
  if (key == lirenne::kMoonvellFinishAttack) {
    BeginMoonvellFinishAttack();
    return true;
  }
  if (key == lirenne::kMoonvellAttack) {
    BeginMoonvellAttack();
    return true;
  }
  return CharacterComponentForBattleStateBehavior::BeginBehavior(key);
}

bool Lirenne::QueryBehaviorConditionBlock(uint32_t category, uint32_t name, BehaviorBlock block, bool* result) {
  if (category == ActionCategory::kCharacter && name == lirenne::kMoonvellHit) {
    const MoonvellWork* w = WorkAs<MoonvellWork>();
    if (result != nullptr) *result = w != nullptr && w->hitActorId != 0;
    return true;
  }
  if (category == ActionCategory::kBehavior || (category == ActionCategory::kState && name == kAvoidChainAvailable))
    return CharacterComponentForBattleStateBehavior::QueryBehaviorConditionBlock(category, name, block, result);
  return false;
}

bool Lirenne::HandleBehaviorEventBlock(uint32_t category, uint32_t name, BehaviorBlock block, int32_t layer) {
  if (category == kCharacterUnique) {
    if (name == lirenne::kMoonvellStrike) {
      StrikeMoonvellVictim(block);
      return true;
    }
    if (name == lirenne::kSetMoonvell) {
      SetMoonvellDash(block);
      return true;
    }
    return false;
  }
  if (category != ActionCategory::kCharacter) return false;
  return CharacterComponentForBattleStateBehavior::HandleBehaviorEventBlock(category, name, block, layer);
}

void Lirenne::BeginMoonvellAttack() {
  auto* w = new (work_area_) MoonvellWork();
  character_work = w;
  keep_character_work = 1;
  AttackWork* attack = PlaceBattleWork<AttackWork>();
  Character* owner = owner_character();
  core::EntityMove* m = MoveOf(owner);
  if (m == nullptr) return;
  SetContactSuspended(owner, true);
  SetUpAttackWork(this, attack, false, false);
  if ((m->move_flags & core::EntityMove::kLanded) == 0) w->flags |= MoonvellWork::kFromAir;
  for (int i = 0; i < 3; ++i) w->targetPoint[i] = attack->targetPoint[i], w->lastPoint[i] = owner->position()[i];
  update_function = &MoonvellStep;
  exit_function = &MoonvellExit;
}

void Lirenne::BeginMoonvellFinishAttack() {
  const MoonvellWork* dash = WorkAs<MoonvellWork>();
  const uint32_t victim = dash != nullptr ? dash->hitActorId : 0;
  auto* w = new (work_area_) FinishWork();
  w->victimActorId = victim;
  character_work = w;
  keep_character_work = 1;
  AttackWork* attack = PlaceBattleWork<AttackWork>();
  SetUpAttackWork(this, attack, false, false);
  update_function = &FinishStep;
  exit_function = &FinishExit;
}

void Lirenne::SetMoonvellDash(BehaviorBlock k) {
  MoonvellWork* w = WorkAs<MoonvellWork>();
  if (w == nullptr || !k.Holds(16)) return;
  w->maxDistance = k.F32(0);
  w->dashTime = k.F32(4) * 0.016666666f;
  w->attackRecordId = k.U32(8);
  w->extraDistance = k.F32(12);
  w->flags = static_cast<uint8_t>((w->flags & ~(MoonvellWork::kLaunched | MoonvellWork::kDone)) |
                                  MoonvellWork::kParameters);
}

void Lirenne::StrikeMoonvellVictim(BehaviorBlock k) {
  const FinishWork* w = WorkAs<FinishWork>();
  if (w == nullptr || !k.Holds(8)) return;
  Character* owner = owner_character();
  Character* victim = FindCharacter(w->victimActorId);
  CharacterStatus* status = owner->character_status();
  if (victim == nullptr || victim->character_status() == nullptr || status == nullptr) return;
  const float height = behaviors::BodyHeightOf(victim);
  status->AddInstantAttackSphereOn(victim->character_status(), victim->position(), height, 0, k.U32(0));
  const float* v = victim->position();
  const float* o = owner->position();
  const float d[3] = {v[0] - o[0], v[1] - o[1] + 0.5f * height, v[2] - o[2]};
  const float y = owner->root_yaw();
  const float offset[3] = {d[0] * std::cos(-y) + d[2] * std::sin(-y), d[1], d[2] * std::cos(-y) - d[0] * std::sin(-y)};
  const float angles[3] = {0.0f, 0.0f, 0.0f};
  app::system::EffectHandle handle;
  owner->PlayEffect(handle, k.U32(4), offset, angles, 1.0f, 0);
}

}  // namespace app::actor
