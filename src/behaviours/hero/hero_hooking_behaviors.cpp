// HOOKING_ARM, HOOKING_JUMP, HOOKING_ROCKET, HOOKING_TARZAN and HOOKING_TARZAN_SWING.
#include <cmath>
#include <cstring>

#include "actors/status/actor_status.h"
#include "behaviours/action_world_link.h"
#include "behaviours/behavior_support.h"
#include "behaviours/hero/hero_behaviors.h"
#include "characters/playable_character.h"
#include "entity/core/entity_operations.h"
#include "entity/move/entity_move_collision.h"

namespace app::actor::behaviors::hero {

namespace {
using ArmWork = Tobren::BehaviorWorkForHookingArm;
using JumpWork = Tobren::BehaviorWorkForHookingJump;
using RocketWork = Tobren::BehaviorWorkForHookingRocket;

Tobren* AsTobren(CharacterComponentForStateBehavior* c) { return static_cast<Tobren*>(c); }

bool UpdateArm(CharacterComponentForStateBehavior* c, float step) {
  ArmWork* w = AsTobren(c)->TobrenWorkAs<ArmWork>();
  return w != nullptr && UpdateHookingArm(c, step, &w->data);
}
void ExitArm(CharacterComponentForStateBehavior* c) {
  Tobren* t = AsTobren(c);
  if (ArmWork* w = t->TobrenWorkAs<ArmWork>()) EndHookingArm(c, &w->data);
  t->nextArmIsLeft = t->nextArmIsLeft != 0 ? 0 : 1;
}
bool UpdateJump(CharacterComponentForStateBehavior* c, float step) {
  if (JumpWork* w = AsTobren(c)->TobrenWorkAs<JumpWork>()) UpdateHookingJump(c, step, &w->data);
  return false;
}
bool UpdateRocket(CharacterComponentForStateBehavior* c, float step) {
  RocketWork* w = AsTobren(c)->TobrenWorkAs<RocketWork>();
  return w != nullptr && UpdateHookingRocket(c, step, &w->data);
}
void ExitRocket(CharacterComponentForStateBehavior* c) {
  if (RocketWork* w = AsTobren(c)->TobrenWorkAs<RocketWork>()) EndHookingRocket(c, &w->data);
}

bool IsPlayable(const Character* c) { return c->HasTypeName(PlayableCharacter::kTypeHash); }

// Hangs the hero in the air for the swing, or lets him go.
void HangForSwing(Character* owner, bool on) {
  core::EntityMove* m = MoveOf(owner);
  if (m != nullptr) {
    if (m->collision != nullptr) {
      m->collision->no_ground = on ? static_cast<uint8_t>(m->collision->no_ground | kBehaviorSuspendBit)
                                   : static_cast<uint8_t>(m->collision->no_ground & ~kBehaviorSuspendBit);
      // Walls along the route do not count as contact while he hangs; the setter keeps
      // the collision's wall summary bit in step.
      m->collision->SetWallSwitch(kBehaviorSuspendBit, on);
    }
    m->no_gravity = on ? static_cast<uint8_t>(m->no_gravity | kBehaviorSuspendBit)
                       : static_cast<uint8_t>(m->no_gravity & ~kBehaviorSuspendBit);
    // The control bits stay set on the way out: the next jump, landing or ground move
    // clears them.
    if (on) m->config_flags |= kSwingControlBits;
  }
  if (owner->status != nullptr) owner->status->SetStatusFlags(on, ActorStatus::kInvulnerableBehaviour);
  if (IsPlayable(owner)) {
    owner->playable_state_flags2 = on ? owner->playable_state_flags2 | kPlayableSwinging
                                      : owner->playable_state_flags2 & ~kPlayableSwinging;
  }
}

bool UpdateSwingWait(CharacterComponentForStateBehavior*, float) { return false; }
void ExitSwing(CharacterComponentForStateBehavior* c) { HangForSwing(c->owner_character(), false); }
bool UpdateSwingStep(CharacterComponentForStateBehavior* c, float step) { return UpdateSwing(AsTobren(c), step); }
void ExitSwingStep(CharacterComponentForStateBehavior* c) {
  HangForSwing(c->owner_character(), false);
  c->owner_character()->action_flags &= ~Character::kActionSwinging;
}

const float* Point(const MoveRouteView& route, uint32_t i) { return route.points + static_cast<size_t>(i) * route.stride; }
}  // namespace

void EnterHookingArm(Tobren* component) {
  ArmWork* w = component->PlaceTobrenWork<ArmWork>();
  const bool left = component->nextArmIsLeft != 0;
  const char* pattern = left ? hooking::kLeftArmPattern : hooking::kRightArmPattern;
  std::strncpy(w->data.bonePattern, pattern, HookingArmData::kPatternSize - 1);
  w->data.firstBone = qor::util::NameHash(pattern);
  w->data.boneCount = hooking::kArmBoneCount;
  SetUpHookingArm(component, &w->data, left);
  component->update_function = &UpdateArm;
  component->exit_function = &ExitArm;
}

void EnterHookingJump(Tobren* component) {
  const ArmWork* arm = component->TobrenWorkAs<ArmWork>();
  if (arm == nullptr) return;
  const float point[3] = {arm->data.hookPoint[0], arm->data.hookPoint[1], arm->data.hookPoint[2]};
  const float yaw = std::atan2(arm->data.reticleDirection[0], arm->data.reticleDirection[1]) - qor::math::kPi;
  JumpWork* w = component->PlaceTobrenWork<JumpWork>();
  SetUpHookingJump(component, &w->data, point, yaw);
  component->update_function = &UpdateJump;
  component->exit_function = nullptr;
}

void EnterHookingRocket(Tobren* component) {
  RocketWork* w = component->PlaceTobrenWork<RocketWork>();
  SetUpHookingRocket(component, &w->data);
  component->update_function = &UpdateRocket;
  component->exit_function = &ExitRocket;
}

void EnterHookingTarzan(Tobren* component) {
  Character* owner = component->owner_character();
  SwingWork* w = component->PlaceTobrenWork<SwingWork>();
  HangForSwing(owner, true);
  w->swingSpeed = SwingWork::kSwingSpeed;
  component->update_function = nullptr;
  if (const auto* reticle = owner->FindComponent<CharacterComponentForTargetingReticle>()) {
    w->routeId = reticle->swing_route_id;
    if (!AdvanceSwingRoute(component, w, false)) w->swingFlags |= SwingWork::kNoRoute;
    component->update_function = &UpdateSwingWait;
  }
  // Without a reticle there is no route, but the hero hangs all the same: the exit is
  // installed in every case so that leaving the state lets him go.
  component->exit_function = &ExitSwing;
}

void EnterHookingTarzanSwing(Tobren* component) {
  if (component->TobrenWorkAs<SwingWork>() == nullptr) return;
  component->keep_character_work = 1;
  Character* owner = component->owner_character();
  HangForSwing(owner, true);
  owner->action_flags |= Character::kActionSwinging;
  component->update_function = &UpdateSwingStep;
  component->exit_function = &ExitSwingStep;
}

bool AdvanceSwingRoute(Tobren* component, SwingWork* w, bool continuing) {
  MoveRouteView route;
  if (!FindMoveRoute(w->routeId, &route) || route.points == nullptr || route.stride < 3) return false;
  Character* owner = component->owner_character();
  const float* p = owner->position();
  float start[3];
  if (!continuing) {
    if (route.count < 2) return false;
    const uint32_t i = FindNearestRoutePoint(route, p);
    if (i == 0) {
      w->routeBackward = 0;
      w->nextPoint = 1;
    } else if (i == route.count - 1) {
      w->routeBackward = 1;
      w->nextPoint = route.count - 2;
    } else {
      float aim[3];
      const auto* reticle = owner->FindComponent<CharacterComponentForTargetingReticle>();
      if (reticle != nullptr && reticle->reticle_has_target != 0) {
        for (int k = 0; k < 3; ++k) aim[k] = reticle->hook_point[k] - p[k];
      } else {
        GetActorForwardAxis(owner, aim);
      }
      const float* a = Point(route, i);
      const float* b = Point(route, i + 1);
      const float dot = aim[0] * (b[0] - a[0]) + aim[2] * (b[2] - a[2]);
      w->routeBackward = dot < 0.0f ? 1 : 0;
      w->nextPoint = dot < 0.0f ? i - 1 : i + 1;
    }
    std::memcpy(w->legStart, Point(route, i), sizeof w->legStart);
    std::memcpy(start, w->legStart, sizeof start);
  } else {
    if ((w->swingFlags & SwingWork::kRouteUsedUp) != 0) return false;
    if (w->routeBackward == 0 && w->nextPoint + 1 < route.count) {
      ++w->nextPoint;
    } else if (w->routeBackward != 0 && w->nextPoint != 0) {
      --w->nextPoint;
    } else {
      w->swingFlags |= SwingWork::kRouteUsedUp;
      return false;
    }
    std::memcpy(start, p, sizeof start);
  }
  if (w->nextPoint >= route.count) return false;
  std::memcpy(w->legEnd, Point(route, w->nextPoint), sizeof w->legEnd);
  w->legTravelled = 0.0f;
  const float d[3] = {w->legEnd[0] - start[0], w->legEnd[1] - start[1], w->legEnd[2] - start[2]};
  w->legLength = std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
  for (int k = 0; k < 3; ++k) w->legVelocity[k] = w->legLength > 0.0f ? d[k] / w->legLength * w->swingSpeed : 0.0f;
  return true;
}

bool UpdateSwing(Tobren* component, float step) {
  SwingWork* w = component->TobrenWorkAs<SwingWork>();
  if (w == nullptr) return false;
  if ((w->swingFlags & SwingWork::kNoRoute) != 0) return true;
  Character* owner = component->owner_character();
  core::EntityMove* m = MoveOf(owner);
  // The distance really covered since the move's last update (its collision may have
  // held the hero back), not the speed it was asked for: a blocked hero stays on his leg.
  (void)step;
  if (m != nullptr) {
    const float* p = owner->position();
    const float d[3] = {p[0] - m->previous_position[0], p[1] - m->previous_position[1],
                        p[2] - m->previous_position[2]};
    w->legTravelled += std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
  }
  if (w->legTravelled >= w->legLength) {
    if ((w->swingFlags & SwingWork::kRouteUsedUp) == 0) {
      if (AdvanceSwingRoute(component, w, true))
        StartTurnShortWay(owner, std::atan2(w->legVelocity[0], w->legVelocity[2]), 6.0f);
    } else {
      w->swingFlags |= SwingWork::kArrived;
    }
  }
  if ((w->swingFlags & SwingWork::kPlaced) == 0) {
    // Put at the leg's start at once: a placement, after which his cloth starts again.
    owner->warp_request = 1;
    if (m != nullptr) {
      m->SetPosition(w->legStart, false);
    } else {
      core::SetActorPosition(owner, w->legStart);
    }
    const float* p = owner->position();
    SetActorYaw(owner, std::atan2(w->legEnd[0] - p[0], w->legEnd[2] - p[2]));
    w->swingFlags |= SwingWork::kPlaced;
  }
  if (m != nullptr) m->SetVelocity(w->legVelocity, true);
  return false;
}

}  // namespace app::actor::behaviors::hero
