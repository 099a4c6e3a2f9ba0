// COMMON_TAKEDOWN_ATTACK and COMMON_AERIAL_TAKEDOWN_ATTACK: the silent attack on an
// unaware enemy, placed beside it and chained from victim to victim through the
// SneakingAction component's chain; their events and conditions.
#include <cmath>

#include "actors/actor_component.h"
#include "actors/status/actor_status.h"
#include "behaviours/action_world_link.h"
#include "behaviours/behavior_support.h"
#include "behaviours/boss/boss_work.h"
#include "behaviours/common/common_behaviors.h"
#include "behaviours/locomotion/cling_behaviors.h"
#include "behaviours/locomotion/jump_locomotion.h"
#include "behaviours/primary_work.h"
#include "characters/character.h"
#include "characters/character_component.h"
#include "characters/character_status.h"
#include "characters/playable_character.h"
#include "entity/core/entity_operations.h"
#include "runtime/util/thread_random.h"

namespace app::actor::behaviors {

using Battle = CharacterComponentForBattleStateBehavior;

namespace {
using Component = CharacterComponentForStateBehavior;

Battle* AsBattle(Component* c) { return static_cast<Battle*>(c); }

bool IsPlayer(const Character* c) { return c->HasTypeName(PlayableCharacter::kTypeHash); }

bool TakedownStep(Component* c, float) {
  auto* w = AsBattle(c)->BattleWorkAs<TakedownWork>();
  if (w == nullptr) return false;
  if (w->moveRequested != 0) {
    UpdateTakedownMove(AsBattle(c), w);
    w->moveRequested = 0;
  }
  if (w->hitRequested != 0) {
    Character* owner = c->owner_character();
    core::Entity* e = core::FindActorById(w->victimActorId);
    Character* victim = e != nullptr && e->HasTypeHash(Character::kTypeHash) ? static_cast<Character*>(e) : nullptr;
    if (victim != nullptr && victim->character_status() != nullptr && owner->status != nullptr) {
      const float* v = victim->position();
      float dx = owner->position()[0] - v[0], dz = owner->position()[2] - v[2];
      const float h = std::sqrt(dx * dx + dz * dz);
      if (h > kTiny) {
        dx /= h, dz /= h;
      } else {
        dx = dz = 0.0f;
      }
      const float point[3] = {v[0] + 0.1f * dx, v[1], v[2] + 0.1f * dz};
      AttackCollisionParam& hit = w->hit;
      hit.damage = static_cast<int32_t>(w->hitCount);
      if (w->hitRadius == 0.0f) {
        hit.target_actor_id = w->victimActorId;
        hit.reaction_kind = takedown::kDirectHitKind;
        hit.knock_back[0] = hit.knock_back[1] = 0.0f;
      } else {
        hit.target_actor_id = 0;
        hit.reaction_kind = takedown::kAreaHitKind;
        hit.knock_back[0] = std::cos(w->knockElevation) * w->knockSpeed;
        hit.knock_back[1] = -std::sin(w->knockElevation) * w->knockSpeed;
      }
      // Alone, the victim is hit with a sphere of its body height (field 0 of its form).
      const float radius = w->hitRadius == 0.0f ? BodyHeightOf(victim) : w->hitRadius;
      owner->status->AddAttackSphere(point, radius, &hit, takedown::kHitSlot, static_cast<int32_t>(w->hitGroup),
                                     w->hitFlag);
      w->hitPlaced = 1;
    }
    w->hitRequested = 0;
  }
  return false;
}

void EndChain(CharacterComponentForSneakingAction* sneaking) {
  sneaking->chain_state = takedown::kChainEnded;
  ResetWorldStateSlot();
}

void TakedownExit(Component* c) {
  Character* owner = c->owner_character();
  auto* w = AsBattle(c)->BattleWorkAs<TakedownWork>();
  SetBodyCollisionSuspended(c, false);
  if (owner->status != nullptr) {
    if (w != nullptr && w->hitPlaced != 0) {
      owner->status->DisableAttackShape(takedown::kHitSlot, static_cast<int32_t>(w->hitGroup));
      w->hitPlaced = 0;
    }
    owner->status->SetStatusFlags(false, ActorStatus::kInvulnerableBehaviour);
  }
  if (CharacterStatus* status = owner->character_status()) status->current_attack_id = 0;
  auto* reticle = owner->FindComponent<CharacterComponentForTargetingReticle>();
  auto* sneaking = owner->FindComponent<CharacterComponentForSneakingAction>();
  if (reticle != nullptr && sneaking != nullptr && sneaking->chain_max != 0) {
    if (reticle->reticle_has_next == 0) {
      EndChain(sneaking);
    } else {
      sneaking->last_victim_id = w != nullptr ? w->victimActorId : 0;
      if (sneaking->chain_state == takedown::kChainEnded) {
        sneaking->chain_state = takedown::kChainRunning;
        sneaking->chain_left = sneaking->chain_max;
      } else if (sneaking->chain_left == 0 || --sneaking->chain_left > 0) {
        sneaking->chain_state = takedown::kChainNext;
      } else {
        EndChain(sneaking);
      }
    }
  }
  if (IsPlayer(owner)) static_cast<PlayableCharacter*>(owner)->SetStateBits(takedown::kPlayerTakedownBit, false);
}

void AerialTakedownExit(Component* c) {
  if (auto* sneaking = c->owner_character()->FindComponent<CharacterComponentForSneakingAction>())
    EndChain(sneaking);
}
}  // namespace

void EnterCommonTakedownAttack(Battle* b) {
  const bool chained = b->BattleWorkAs<TakedownWork>() != nullptr;
  auto* w = b->PlaceBattleWork<TakedownWork>();
  w->victimActorId = 0;
  w->hitCount = 1;
  Character* owner = b->owner_character();
  if (auto* sneaking = owner->FindComponent<CharacterComponentForSneakingAction>()) {
    if (sneaking->takedown_hit_count >= 1) {
      w->hitCount = sneaking->takedown_hit_count;
      w->chainFlag = sneaking->takedown_flag;
    }
    if (chained) {
      sneaking->chain_state = takedown::kChainInterrupted;
      ResetWorldStateSlot();
    }
  }
  if (const auto* reticle = owner->FindComponent<CharacterComponentForTargetingReticle>();
      reticle != nullptr && reticle->reticle_has_target != 0)
    w->victimActorId = reticle->target_actor_id;
  if (owner->status != nullptr) owner->status->SetStatusFlags(true, ActorStatus::kInvulnerableBehaviour);
  if (const auto* action = owner->FindComponent<ActorComponentForAttackAction>()) {
    if (CharacterStatus* status = owner->character_status()) status->current_attack_id = action->attack_id;
  }
  if (IsPlayer(owner)) static_cast<PlayableCharacter*>(owner)->SetStateBits(takedown::kPlayerTakedownBit, true);
  SetBodyCollisionSuspended(b, true);
  b->update_function = &TakedownStep;
  b->exit_function = &TakedownExit;
}

void EnterCommonAerialTakedownAttack(Battle* b) {
  // The aerial move's enter lets go of a cling hold and installs its update; the takedown
  // flies from a fresh, cleared aerial work (no turn carried over from a strafe or fall).
  EnterAerialLocomotionMove(b, 0);
  PlacePrimary<BehaviorWorkForAerialLocomotion>(b);
  b->PlaceBattleWork<TakedownWork>();
  b->exit_function = &AerialTakedownExit;
}

namespace {
// One of the block's four camera motion ids (the non-zero ones, picked at random), played
// on the owner's MotionCamera component when its camera-motion archive holds it. A block
// shorter than the four ids plays nothing.
void PlayTakedownCamera(Character* owner, BehaviorBlock k) {
  if (!k.Holds(16)) return;
  uint32_t ids[4];
  uint32_t n = 0;
  for (uint32_t i = 0; i < 4; ++i) {
    if (const uint32_t id = k.U32(4 * i); id != 0) ids[n++] = id;
  }
  if (n == 0) return;
  const uint32_t id = ids[qor::util::ThreadRandom::Get().NextU32() % n];
  uint32_t size = 0;
  if (owner->FindCharacterCameraMotion(id, &size) == nullptr) return;
  if (auto* camera = owner->FindComponent<CharacterComponentForMotionCamera>()) camera->PlayMotionCamera(id);
}
}  // namespace

bool HandleTakedownEvent(Battle* b, uint32_t name, BehaviorBlock k) {
  auto* w = b->BattleWorkAs<TakedownWork>();
  switch (name) {
    case takedown::kStartTakedown:
      if (w != nullptr) PlayTakedownCamera(b->owner_character(), k);
      // The victim is marked by a sphere on the owner's status.
      if (w != nullptr && b->owner_character()->status != nullptr) {
        core::Entity* e = core::FindActorById(w->victimActorId);
        if (e != nullptr && e->HasTypeHash(Character::kTypeHash) &&
            static_cast<Character*>(e)->character_status() != nullptr) {
          auto* victim = static_cast<Character*>(e);
          w->hit.target_actor_id = w->victimActorId;
          w->hit.reaction_kind = takedown::kMarkHitKind;
          w->hit.knock_back[0] = w->hit.knock_back[1] = 0.0f;
          b->owner_character()->status->AddAttackSphere(victim->position(), BodyHeightOf(victim), &w->hit,
                                                        takedown::kHitSlot, 0, 0);
          w->hitPlaced = 1;
        }
      }
      return true;
    case takedown::kSetTakedownHit:
      if (w != nullptr && k.Holds(0x11)) {
        w->hitRequested = 1;
        w->hitGroup = k.U32(0);
        w->hitRadius = k.F32(4);
        w->knockSpeed = k.F32(8);
        w->knockElevation = -k.F32(0x0c);
        w->hitFlag = k.U8(0x10);
      }
      return true;
    case takedown::kRequestTakedownMove:
      if (w != nullptr && k.Holds(8)) {
        w->moveRequested = 1;
        w->placeDistance = k.F32(0);
        w->placeHeight = k.F32(4);
      }
      return true;
    default:
      return false;
  }
}

bool QuerySneakingCondition(Battle* b, uint32_t name, BehaviorBlock k, bool* answer) {
  const Character* owner = b->owner_character();
  switch (name) {
    case takedown::kLandingWarpWaiting: {
      const auto* w = b->BattleWorkAs<Battle::BehaviorWorkForLandingWarp>();
      *answer = w != nullptr && (w->flags & Battle::BehaviorWorkForLandingWarp::kSafePointFound) == 0;
      return true;
    }
    case takedown::kSneakingActive: {
      if (!k.Holds(1)) return *answer = false, true;
      const auto* s = owner->FindComponent<CharacterComponentForSneakingAction>();
      const bool active = s != nullptr && s->state != 4;
      *answer = k.U8(0) != 0 ? active : !active;
      return true;
    }
    case takedown::kTakedownHitCountAbove: {
      const auto* w = b->BattleWorkAs<TakedownWork>();
      *answer = k.Holds(1) && w != nullptr && w->hitCount > k.U8(0);
      return true;
    }
    case takedown::kTakedownChainValueIs: {
      const auto* w = b->BattleWorkAs<TakedownWork>();
      *answer = k.Holds(1) && w != nullptr && w->chainFlag == k.U8(0);
      return true;
    }
    default:
      return false;
  }
}

}  // namespace app::actor::behaviors
