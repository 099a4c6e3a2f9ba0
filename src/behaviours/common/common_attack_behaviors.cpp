// COMMON_ATTACK, COMMON_APPROACH_ATTACK and COMMON_AERIAL_APPROACH_ATTACK.
#include <cmath>

#include "behaviours/attack_work.h"
#include "behaviours/behavior_support.h"
#include "behaviours/common/common_behaviors.h"
#include "runtime/math/quaternion.h"

namespace app::actor::behaviors {

namespace {
using Battle = CharacterComponentForBattleStateBehavior;
using AerialWork = Battle::BehaviorWorkForAerialApproachAttack;

Battle* AsBattle(CharacterComponentForStateBehavior* c) { return static_cast<Battle*>(c); }

// The end of every attack behaviour: the same work as EndAttackWork.
void ExitAttack(CharacterComponentForStateBehavior* c) {
  Battle* b = AsBattle(c);
  EndAttackWork(b, b->BattleWorkAs<AttackWork>());
}

bool UpdateCommonAttack(CharacterComponentForStateBehavior* c, float step) {
  Battle* b = AsBattle(c);
  if (AttackWork* work = b->BattleWorkAs<AttackWork>()) UpdateAttackWork(b, step, work);
  return false;  // the state machine leaves it
}

bool UpdateCommonApproachAttack(CharacterComponentForStateBehavior* c, float step) {
  Battle* b = AsBattle(c);
  ApproachAttackWork* work = b->BattleWorkAs<ApproachAttackWork>();
  return work != nullptr && UpdateApproachAttack(b, work, step);
}

void Normalize(float v[3]) {
  const float l = std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
  if (l > 0.0f)
    for (int i = 0; i < 3; ++i) v[i] /= l;
}

bool EndFlight(Character* owner, const AerialWork* work) {
  // The work keeps the return time in frames; ResetBodyTilt takes seconds, so the frames
  // are given back as seconds (passed as they are, the tilt would take 60 times as long).
  if (work->tiltReturnFrames > 0.0f) {
    owner->ResetBodyTilt(work->tiltReturnFrames / 60.0f);
  } else {
    owner->ResetBodyTilt(0.0f);
    owner->SetBodyPitch(0.0f);
  }
  return true;
}

bool UpdateCommonAerialApproachAttack(CharacterComponentForStateBehavior* c, float step) {
  Battle* b = AsBattle(c);
  AerialWork* work = b->BattleWorkAs<AerialWork>();
  if (work == nullptr) return false;
  Character* owner = b->owner_character();
  UpdateAttackWork(b, step, work);
  if (work->active == 0) return false;
  core::EntityMove* m = MoveOf(owner);
  if (work->started == 0) {
    if (m != nullptr) {
      const float v[3] = {0.0f, 0.0f, work->startSpeed};
      m->SetVelocity(v, false);
      SetBrake(m, work->drag, work->drag, 3);
    }
    work->started = 1;
    work->result = 0;
  }
  work->frames += step * 60.0f;
  if (work->frames >= work->frameLimit) {
    work->result = 1;
    return EndFlight(owner, work);
  }
  float f[3];
  GetActorForwardAxis(owner, f);
  float d[3] = {f[0], f[1], f[2]};
  if (work->hasTarget != 0) {
    const float* p = owner->position();
    for (int i = 0; i < 3; ++i) d[i] = work->targetPoint[i] - p[i];
    if (d[0] * d[0] + d[1] * d[1] + d[2] * d[2] <= work->arriveDistanceSquared) {
      work->result = 3;
      return EndFlight(owner, work);
    }
  }
  Normalize(d);
  const float fd = f[0] * d[0] + f[1] * d[1] + f[2] * d[2];
  if (fd < work->maxAngle) {
    work->result = 2;
    return EndFlight(owner, work);
  }
  if (m != nullptr) {
    m->acceleration_model = 2;
    m->steer_direction[0] = 0.0f, m->steer_direction[1] = 0.0f, m->steer_direction[2] = work->approachAcceleration;
    m->max_speed[0] = m->max_speed[1] = m->max_speed[2] = work->approachSpeed;
    m->steer_mode = 2;
    SetBrake(m, work->drag, work->drag, 2);
  }
  float n[3] = {d[0], d[1], d[2]};
  if (!(std::fabs(fd - 1.0f) <= 1e-5f) && !(std::acos(std::fmin(1.0f, std::fmax(-1.0f, fd))) <= work->turnPerFrame)) {
    float axis[3] = {f[1] * d[2] - f[2] * d[1], f[2] * d[0] - f[0] * d[2], f[0] * d[1] - f[1] * d[0]};
    Normalize(axis);
    const float s = std::sin(work->turnPerFrame * 0.5f);
    qor::math::Quaternion q{axis[0] * s, axis[1] * s, axis[2] * s, std::cos(work->turnPerFrame * 0.5f)};
    qor::math::Vector3 v{f[0], f[1], f[2]};
    qor::math::RotateByQuaternion(v, q);
    n[0] = v.x, n[1] = v.y, n[2] = v.z;
  }
  float yaw, pitch;
  if (std::fabs(n[0]) <= kTiny && std::fabs(n[2]) <= kTiny) {
    yaw = 0.0f;
    pitch = n[1] >= 0.0f ? -1.5707964f : 1.5707964f;
  } else {
    yaw = std::atan2(n[0], n[2]);
    pitch = -std::atan2(n[1], n[2] * std::cos(yaw) + n[0] * std::sin(yaw));
  }
  SetActorYaw(owner, yaw);
  owner->SetBodyPitch(pitch);
  return false;
}

void ExitCommonAerialApproachAttack(CharacterComponentForStateBehavior* c) {
  ExitAttack(c);
  Character* owner = c->owner_character();
  owner->ResetBodyTilt(0.0f);
  owner->SetBodyPitch(0.0f);
  // The enter switched gravity off for the flight; the exit gives it back (left off, the
  // character would float for good after the attack).
  if (core::EntityMove* m = MoveOf(owner)) m->no_gravity = static_cast<uint8_t>(m->no_gravity & ~kBehaviorSuspendBit);
}
}  // namespace

void EnterCommonAttack(Battle* component) {
  AttackWork* work = component->BattleWorkAs<AttackWork>();
  bool continued = false;
  if (work != nullptr) {
    continued = work->nextChosen != 0;
  } else {
    work = component->PlaceBattleWork<AttackWork>();
  }
  component->keep_battle_work = 1;
  SetUpAttackWork(component, work, continued, false);
  component->update_function = &UpdateCommonAttack;
  component->exit_function = &ExitAttack;
}

void EnterCommonApproachAttack(Battle* component) {
  ApproachAttackWork* work = component->PlaceBattleWork<ApproachAttackWork>();
  SetUpAttackWork(component, work, false, false);
  component->update_function = &UpdateCommonApproachAttack;
  component->exit_function = &ExitAttack;
}

void EnterCommonAerialApproachAttack(Battle* component) {
  AerialWork* work = component->PlaceBattleWork<AerialWork>();
  SetUpAttackWork(component, work, false, false);
  if (core::EntityMove* m = MoveOf(component->owner_character()))
    m->no_gravity = static_cast<uint8_t>(m->no_gravity | kBehaviorSuspendBit);
  component->update_function = &UpdateCommonAerialApproachAttack;
  component->exit_function = &ExitCommonAerialApproachAttack;
}

}  // namespace app::actor::behaviors
