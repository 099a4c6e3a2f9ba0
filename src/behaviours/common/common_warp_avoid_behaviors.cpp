// COMMON_APPROACH_WARP and COMMON_AVOID.
#include <cmath>

#include "actors/status/actor_status.h"
#include "behaviours/behavior_support.h"
#include "behaviours/common/common_behaviors.h"
#include "behaviours/warp_placement.h"
#include "entity/move/entity_move_contact.h"

namespace app::actor::behaviors {

namespace {
using Battle = CharacterComponentForBattleStateBehavior;
using AvoidWork = Battle::BehaviorWorkForAvoid;

Battle* AsBattle(CharacterComponentForStateBehavior* c) { return static_cast<Battle*>(c); }

core::EntityMoveContact* ContactOf(const Actor* a) {
  core::EntityMove* m = MoveOf(a);
  return m != nullptr ? m->contact : nullptr;
}

bool UpdateCommonApproachWarp(CharacterComponentForStateBehavior* c, float step) {
  Battle* b = AsBattle(c);
  ApproachWarpWork* work = b->BattleWorkAs<ApproachWarpWork>();
  if (work == nullptr) return false;
  const bool snap = (work->warpOptions & ApproachWarpWork::kSnapToGround) != 0;
  return UpdateApproachWarp(b, step, work, snap) && FinishWarpMove(b, work);
}

void ExitCommonApproachWarp(CharacterComponentForStateBehavior* c) {
  if (core::EntityMoveContact* contact = ContactOf(c->owner_character()))
    contact->disabled = static_cast<uint8_t>(contact->disabled & ~kBehaviorSuspendBit);
}

float CubicEase(float h, float t) {
  if (t < 1.0f) return h * t * t * t;
  const float u = t - 2.0f;
  return h * (u * u * u + 2.0f);
}

bool UpdateCommonAvoid(CharacterComponentForStateBehavior* c, float step) {
  Battle* b = AsBattle(c);
  AvoidWork* w = b->BattleWorkAs<AvoidWork>();
  if (w == nullptr) return false;
  Character* owner = b->owner_character();
  ActorStatus* status = owner->status;
  if ((w->flags & AvoidWork::kUseInput) != 0) {
    if (const auto* input = owner->FindComponent<ActorComponentForMoveInput>(); input != nullptr && input->input_level > 0.0f)
      w->direction = input->input_world_yaw;
  }
  if (w->launchSpeed > 0.0f) {
    float a = w->direction;
    if (w->kind == 1) a += qor::math::kPi;
    else if (w->kind == 2) a -= qor::math::kPi * 0.5f;
    else if (w->kind == 3) a += qor::math::kPi * 0.5f;
    if (core::EntityMove* m = MoveOf(owner)) {
      if (w->launchAcceleration == 0.0f) {
        const float v[3] = {std::sin(a) * w->launchSpeed, 0.0f, std::cos(a) * w->launchSpeed};
        m->SetVelocity(v, true);
      } else {
        m->acceleration_model = 1;
        m->steer_direction[0] = std::sin(a) * w->launchAcceleration;
        m->steer_direction[1] = 0.0f;
        m->steer_direction[2] = std::cos(a) * w->launchAcceleration;
        m->max_speed[0] = m->max_speed[1] = m->max_speed[2] = w->launchSpeed;
        m->steer_mode = 1;
      }
      SetBrake(m, w->launchBrake, FormValue(owner, kFormVerticalBrake), 3);
    }
    w->launchSpeed = 0.0f;  // one launch per parameter event
  }
  if (w->turnDuration > 0.0f) {
    if (w->turnElapsed >= w->turnDuration) {
      SetActorYaw(owner, w->turnTo);
      w->turnDuration = 0.0f;
    } else {
      const float t = 2.0f * w->turnElapsed / w->turnDuration;
      SetActorYaw(owner, w->turnFrom + CubicEase((w->turnTo - w->turnFrom) * 0.5f, t));
    }
    w->turnElapsed += step;
  }
  if ((w->flags & AvoidWork::kSpheresPlaced) == 0) {
    if (status != nullptr) {
      const float half = BodyHeightOf(owner) * 0.5f;
      const float* p = owner->position();
      const float at[3] = {p[0], p[1] + half, p[2]};
      // A world point: the sphere stays where the avoid began.
      w->startSphere = status->AddSphere(ActorCollisionGroup::kBody, at, BodyRadiusOf(owner));
      w->startSphereTime = kAvoidStartSphereSeconds;
      // An offset from the owner's root: this one moves with it.
      const float offset[3] = {0.0f, half, 0.0f};
      status->AddBodySphere(offset, BodyRadiusOf(owner));
    }
    owner->OnAvoid();
    w->flags |= AvoidWork::kSpheresPlaced;
  } else if (w->startSphere != nullptr) {
    if (step > w->startSphereTime) {
      if (status != nullptr) status->RemoveCollisionNode(static_cast<ActorStatus::StatusShape*>(w->startSphere));
      w->startSphere = nullptr;
      w->startSphereTime = 0.0f;
    } else {
      w->startSphereTime -= step;
    }
  }
  w->elapsed += step;
  if (w->elapsed >= w->duration) {
    if (status != nullptr) status->RemoveShapes(ActorCollisionGroup::kBody);
    return true;
  }
  return false;
}

void ExitCommonAvoid(CharacterComponentForStateBehavior* c) {
  Battle* b = AsBattle(c);
  Character* owner = b->owner_character();
  if (AvoidWork* w = b->BattleWorkAs<AvoidWork>(); w != nullptr && owner->HasTag(kJumpAirControlTag)) w->chain = 0;
  if (owner->status != nullptr) owner->status->RemoveShapes(ActorCollisionGroup::kBody);
}
}  // namespace

void EnterCommonApproachWarp(Battle* component) {
  ApproachWarpWork* work = component->PlaceBattleWork<ApproachWarpWork>();
  SetUpApproachWarpWork(component, work, 0, 0);
  if (core::EntityMoveContact* contact = ContactOf(component->owner_character()))
    contact->disabled = static_cast<uint8_t>(contact->disabled | kBehaviorSuspendBit);
  component->update_function = &UpdateCommonApproachWarp;
  component->exit_function = &ExitCommonApproachWarp;
}

void EnterCommonAvoid(Battle* component) {
  const AvoidWork* previous = component->BattleWorkAs<AvoidWork>();
  const uint8_t chain0 = previous != nullptr ? previous->chain : 0;
  Character* owner = component->owner_character();
  AvoidWork* w = component->PlaceBattleWork<AvoidWork>();
  w->direction = owner->root_yaw();
  w->duration = 2.0f;
  if (chain0 == 0) {
    w->chain = 1;
    const core::EntityMove* m = MoveOf(owner);
    const bool on_ground = m != nullptr && (m->move_flags & core::EntityMove::kGrounded) != 0;
    if (!on_ground) {
      if (auto* limiter = owner->FindComponent<CharacterComponentForActionLimiter>(); limiter != nullptr &&
                                                                                     limiter->avoid_counter > 0)
        --limiter->avoid_counter;
    }
  } else {
    w->chain = static_cast<uint8_t>(chain0 < 255 ? chain0 + 1 : 255);
  }
  InstallCommonAvoidSteps(component);
}

void InstallCommonAvoidSteps(Battle* component) {
  component->update_function = &UpdateCommonAvoid;
  component->exit_function = &ExitCommonAvoid;
}

}  // namespace app::actor::behaviors
