// COMMON_LANDING_WARP, COMMON_LOCATION_WARP and the sneaking-barrel family: climbing
// into a placed barrel, standing, walking and dashing inside the worn barrel and
// leaving it; their events and conditions.
#include <algorithm>
#include <cmath>

#include "actors/actor_component.h"
#include "actors/actor_physics.h"
#include "behaviours/behavior_support.h"
#include "behaviours/boss/boss_work.h"
#include "behaviours/common/common_behaviors.h"
#include "behaviours/damage/damage_reaction_work.h"
#include "behaviours/locomotion/ground_locomotion.h"
#include "behaviours/locomotion/locomotion_form.h"
#include "behaviours/warp_placement.h"
#include "characters/character.h"
#include "characters/character_barrel.h"
#include "characters/character_component.h"
#include "characters/character_status.h"
#include "entity/core/entity_operations.h"
#include "entity/move/entity_move.h"
#include "entity/move/entity_move_collision.h"
#include "entity/move/entity_move_contact.h"

namespace app::actor::behaviors {

using Battle = CharacterComponentForBattleStateBehavior;
using LandingWarpWork = Battle::BehaviorWorkForLandingWarp;
using BarrelWork = Battle::BehaviorWorkForSneakingBarrel;

namespace {
using Component = CharacterComponentForStateBehavior;

Battle* AsBattle(Component* c) { return static_cast<Battle*>(c); }

void SetBit(uint8_t& byte, uint8_t bit, bool on) {
  byte = on ? static_cast<uint8_t>(byte | bit) : static_cast<uint8_t>(byte & ~bit);
}

// The climb-in's hold: the move hovers, ignores landing and walls and has no body.
void SetClimbHold(core::EntityMove* m, bool on) {
  if (m == nullptr) return;
  SetBit(m->no_gravity, kBehaviorSuspendBit, on);
  if (m->collision != nullptr) {
    m->collision->SetLandingSwitch(kBehaviorSuspendBit, on);
    m->collision->SetWallSwitch(kBehaviorSuspendBit, on);
  }
  if (m->contact != nullptr) {
    if (on) {
      m->contact->Disable();
    } else {
      m->contact->Enable();
    }
  }
}

bool LandingWarpStep(Component* c, float) {
  auto* w = AsBattle(c)->BattleWorkAs<LandingWarpWork>();
  if (w == nullptr) return false;
  Character* owner = c->owner_character();
  if ((w->flags & LandingWarpWork::kSafePointFound) == 0 && owner->safe_point_pending == 0)
    w->flags |= LandingWarpWork::kSafePointFound;
  if ((w->flags & LandingWarpWork::kWarpRequested) == 0) return false;
  if ((w->flags & LandingWarpWork::kSafePointFound) != 0) core::SetActorPosition(owner, owner->safe_point);
  return true;
}

bool LocationWarpStep(Component* c, float) {
  auto* w = AsBattle(c)->BattleWorkAs<LocationWarpWork>();
  if (w == nullptr || (w->flags & LocationWarpWork::kArrivalRequested) == 0) return false;
  // The location work's own move (a teleport onto its point, facing the target): the
  // approach warp's finish reads an approach work's landing fields.
  StartLocationWarpMove(AsBattle(c), w);
  return true;
}

CharacterBarrel* WornBarrel(const Character* owner) {
  const auto* sneaking = owner->FindComponent<CharacterComponentForSneakingAction>();
  return sneaking != nullptr ? sneaking->GetBarrel() : nullptr;
}

bool ClimbInStep(Component* c, float step) {
  auto* w = AsBattle(c)->BattleWorkAs<BarrelWork>();
  if (w == nullptr) return false;
  Character* owner = c->owner_character();
  core::Entity* found = w->barrelActorId != 0 ? core::FindActorById(w->barrelActorId) : nullptr;
  Actor* barrel = found != nullptr && found->HasTypeHash(Actor::kTypeHash) ? static_cast<Actor*>(found) : nullptr;
  if (w->timeout > 0.0f) {
    w->timeout -= step;
    if (w->timeout <= kTiny || owner->IsOnGround()) {
      w->timeout = 0.0f;
      return true;
    }
  }
  if (barrel != nullptr && w->approachFrames > 0.0f) {
    const float frames = step * 60.0f;
    const float left = w->approachFrames - frames;
    const float* b = barrel->position();
    if (left <= kTiny) {
      core::SetActorPosition(owner, b);
      SetClimbHold(MoveOf(owner), false);
      w->approachFrames = 0.0f;
      w->timeout = 1.0f;
    } else {
      // The share of the remaining way this frame covers, over the frames left after it:
      // 12 frames cover 1/11, 1/10, ... and reach the barrel on the 11th. A step longer
      // than the frames left stops on the barrel instead of passing it.
      const float t = std::min(1.0f, frames / left);
      const float* p = owner->position();
      const float to[3] = {p[0] + (b[0] - p[0]) * t, p[1] + (b[1] - p[1]) * t, p[2] + (b[2] - p[2]) * t};
      core::SetActorPosition(owner, to);
      w->approachFrames = left;
    }
  }
  if (owner->pending_turn != 0.0f) {
    if (barrel != nullptr) {
      const float dx = barrel->position()[0] - owner->position()[0];
      const float dz = barrel->position()[2] - owner->position()[2];
      if (dx * dx + dz * dz > kTiny) {
        const float from = Wrap(owner->root_yaw());
        owner->StartTurnFrom(from, from + FoldedDifference(from, std::atan2(dx, dz)), owner->pending_turn);
      }
    }
    owner->pending_turn = 0.0f;
  }
  if (w->enterRequested != 0) {
    w->enterRequested = 0;
    if (CharacterBarrel* worn = WornBarrel(owner)) {
      worn->AttachToHolder(owner, sneaking::kCarryBone);
      worn->StartStages(w->barrelDuration);
      if (owner->ReadHideWord() == 0) {
        worn->RemoveHideFlags(1);
      } else {
        worn->AddHideFlags(1);
      }
    }
    if (CharacterStatus* status = owner->character_status()) status->in_barrel = 1;
    if (barrel == nullptr) return true;
    static const uint8_t kKeepNoCollision[1] = {0};
    barrel->ExecuteCommand(sneaking::kGimmickCategory, sneaking::kBreak, kKeepNoCollision);
    barrel->AddDisableFlags(1);
  }
  return false;
}

void ClimbInExit(Component* c) {
  Character* owner = c->owner_character();
  SetClimbHold(MoveOf(owner), false);
  owner->SetLocomotionFlag(false);
}

bool BarrelTick(Component* c) { return UpdateSneakingBarrel(c, false); }

void LeaveInBarrel(Component* c) { c->owner_character()->SetLocomotionFlag(false); }

bool IdleStep(Component* c, float) {
  Character* owner = c->owner_character();
  owner->SetMoveLevel(1);
  // The status keeps one barrel byte: the stages never pause here.
  return UpdateSneakingBarrel(c, false);
}
bool MoveStep(Component* c, float step) {
  if (BarrelTick(c)) return true;
  float level = 0.0f, angle = 0.0f;
  ReadMoveInput(c->owner_character(), &level, &angle);
  StepGroundLocomotion(c, step, level, angle, false, false);
  return false;
}
bool MoveLevelStep(Component* c, float) {
  c->owner_character()->SetMoveLevel(1);
  return BarrelTick(c);
}
bool DashStep(Component* c, float step) {
  if (BarrelTick(c)) return true;
  float level = 0.0f, angle = 0.0f;
  ReadMoveInput(c->owner_character(), &level, &angle);
  StepGroundLocomotion(c, step, 1.0f, angle, true, false);
  return false;
}
template <uint32_t kBroken>
bool LeaveStep(Component* c, float) {
  auto* w = AsBattle(c)->BattleWorkAs<BarrelWork>();
  if (w != nullptr && w->leaveRequested != 0) {
    w->leaveRequested = 0;
    LeaveBarrel(c, kBroken);
  }
  return false;
}

BarrelWork* ReuseOrPlaceBarrel(Battle* b) {
  if (auto* w = b->BattleWorkAs<BarrelWork>()) {
    b->keep_battle_work = 1;
    return w;
  }
  return b->PlaceBattleWork<BarrelWork>();
}

void StopInBarrel(Character* owner) {
  core::EntityMove* m = MoveOf(owner);
  DriveOff(m);
  if (m != nullptr) SetBrake(m, form::StandBrake(owner), form::VerticalBrake(owner), 3);
  owner->gait_level = 0.0f;
  owner->lean_level = 0.5f;
}

void Install(Battle* b, Component::UpdateFunction update, Component::ExitFunction exit) {
  b->update_function = update;
  b->exit_function = exit;
}

void InputTurn(Character* owner) {
  float level = 0.0f, angle = 0.0f;
  ReadMoveInput(owner, &level, &angle);
  owner->StartTurn(owner->root_yaw() + angle, 10.0f);
}
}  // namespace

void EnterCommonLandingWarp(Battle* b) {
  b->PlaceBattleWork<LandingWarpWork>();
  Character* owner = b->owner_character();
  owner->safe_point_timer = 0.0f;
  owner->safe_point_pending = 1;
  Install(b, &LandingWarpStep, nullptr);
}

void EnterCommonLocationWarp(Battle* b) {
  auto* w = b->PlaceBattleWork<LocationWarpWork>();
  const auto* target = b->owner_character()->FindComponent<ActorComponentForActionTarget>();
  if (target != nullptr && target->destination_point[0] != ActorComponentForActionTarget::kNoDestination) {
    for (int i = 0; i < 3; ++i) w->point[i] = target->destination_point[i];
  } else {
    PickLocationWarpPoint(b, w, 2, false);
  }
  Install(b, &LocationWarpStep, nullptr);
}

void EnterSneakingBarrelStart(Battle* b) {
  auto* w = b->PlaceBattleWork<BarrelWork>();
  Character* owner = b->owner_character();
  if (const auto* sneaking = owner->FindComponent<CharacterComponentForSneakingAction>())
    w->barrelActorId = sneaking->barrel_actor_id;
  if (core::EntityMove* m = MoveOf(owner)) {
    const float zero[3] = {0.0f, 0.0f, 0.0f};
    m->SetVelocity(zero, true);
    SetClimbHold(m, true);
  }
  owner->pending_turn = 0.0f;
  if (ActorPhysics::Job* cloth = FindPhysicsJob(&owner->physics_jobs, ActorPhysics::kCloth)) cloth->active = 1;
  owner->SetLocomotionFlag(true);
  Install(b, &ClimbInStep, &ClimbInExit);
}

void EnterSneakingBarrel(Battle* b, uint32_t which) {
  ReuseOrPlaceBarrel(b);
  Character* owner = b->owner_character();
  switch (which) {
    case sneaking::kIdle:
      owner->SetLocomotionFlag(true);
      return Install(b, &IdleStep, &LeaveInBarrel);
    case sneaking::kMove:
      owner->SetLocomotionFlag(true);
      return Install(b, &MoveStep, &LeaveInBarrel);
    case sneaking::kMoveStart:
      InputTurn(owner);
      owner->SetLocomotionFlag(true);
      return Install(b, &MoveLevelStep, &LeaveInBarrel);
    case sneaking::kMoveStop:
      StopInBarrel(owner);
      owner->SetLocomotionFlag(true);
      return Install(b, &MoveLevelStep, &LeaveInBarrel);
    case sneaking::kDash:
    case sneaking::kDashStart:
      owner->SetLocomotionFlag(true);
      return Install(b, &DashStep, &LeaveInBarrel);
    case sneaking::kDashTurn: {
      float level = 0.0f, angle = 0.0f;
      ReadMoveInput(owner, &level, &angle);
      StepGroundLocomotion(b, 0.0f, 1.0f, angle, true, true);
      owner->StartTurn(owner->root_yaw() + angle, 10.0f);
      owner->SetLocomotionFlag(true);
      return Install(b, &DashStep, &LeaveInBarrel);
    }
    case sneaking::kCancel:
      StopInBarrel(owner);
      owner->SetLocomotionFlag(false);
      return Install(b, &LeaveStep<1>, nullptr);
    default:  // kFinish
      owner->SetLocomotionFlag(false);
      return Install(b, &LeaveStep<0>, nullptr);
  }
}

namespace {
template <uint32_t kWhich>
void EnterInBarrel(Battle* b) {
  EnterSneakingBarrel(b, kWhich);
}
}  // namespace

Battle::EnterStep FindSneakingEnterStep(uint32_t key) {
  using qor::util::NameHashConst;
  switch (key) {
    case NameHashConst("COMMON_LANDING_WARP"):
      return &EnterCommonLandingWarp;
    case NameHashConst("COMMON_LOCATION_WARP"):
      return &EnterCommonLocationWarp;
    case NameHashConst("COMMON_SNEAKING_BARREL_START"):
      return &EnterSneakingBarrelStart;
    case NameHashConst("COMMON_SNEAKING_BARREL_IDLE"):
      return &EnterInBarrel<sneaking::kIdle>;
    case NameHashConst("COMMON_SNEAKING_BARREL_MOVE"):
      return &EnterInBarrel<sneaking::kMove>;
    case NameHashConst("COMMON_SNEAKING_BARREL_MOVE_START"):
      return &EnterInBarrel<sneaking::kMoveStart>;
    case NameHashConst("COMMON_SNEAKING_BARREL_MOVE_STOP"):
      return &EnterInBarrel<sneaking::kMoveStop>;
    case NameHashConst("COMMON_SNEAKING_BARREL_DASH"):
      return &EnterInBarrel<sneaking::kDash>;
    case NameHashConst("COMMON_SNEAKING_BARREL_DASH_START"):
      return &EnterInBarrel<sneaking::kDashStart>;
    case NameHashConst("COMMON_SNEAKING_BARREL_DASH_TURN"):
      return &EnterInBarrel<sneaking::kDashTurn>;
    case NameHashConst("COMMON_SNEAKING_BARREL_CANCEL"):
      return &EnterInBarrel<sneaking::kCancel>;
    case NameHashConst("COMMON_SNEAKING_BARREL_FINISH"):
      return &EnterInBarrel<sneaking::kFinish>;
    case NameHashConst("COMMON_TAKEDOWN_ATTACK"):
      return &EnterCommonTakedownAttack;
    case NameHashConst("COMMON_AERIAL_TAKEDOWN_ATTACK"):
      return &EnterCommonAerialTakedownAttack;
    default:
      return nullptr;
  }
}

bool HandleSneakingEvent(Battle* b, uint32_t name, BehaviorBlock k, int32_t layer) {
  Character* owner = b->owner_character();
  switch (name) {
    case sneaking::kSetBarrelApproach:
      if (auto* w = b->BattleWorkAs<BarrelWork>(); w != nullptr && k.Holds(4))
        w->approachFrames = MotionFramesToSeconds(owner, layer, k.F32(0)) * 60.0f;
      return true;
    case sneaking::kEnterBarrel:
      if (auto* w = b->BattleWorkAs<BarrelWork>(); w != nullptr && k.Holds(4)) {
        w->barrelDuration = k.F32(0) * 60.0f;
        if (const CharacterStatus* status = owner->character_status())
          w->barrelDuration *= 1.0f + status->barrel_factor;
        w->enterRequested = 1;
      }
      return true;
    case sneaking::kLeaveBarrel:
      if (auto* w = b->BattleWorkAs<BarrelWork>()) w->leaveRequested = 1;
      return true;
    case sneaking::kRequestWarpArrival:
      if (auto* w = b->BattleWorkAs<LocationWarpWork>()) w->flags |= LocationWarpWork::kArrivalRequested;
      return true;
    case sneaking::kRequestLandingWarp:
      if (auto* w = b->BattleWorkAs<LandingWarpWork>()) w->flags |= LandingWarpWork::kWarpRequested;
      return true;
    default:
      return HandleTakedownEvent(b, name, k);
  }
}

}  // namespace app::actor::behaviors
