// HOVERING, FORM3_RUSH_MOVE, RETICLE_ATTACK and SUSPEND_GRAVITY.
#include <cmath>
#include <cstring>

#include "actors/status/actor_status.h"
#include "behaviours/action_world_link.h"
#include "behaviours/attack_work.h"
#include "behaviours/behavior_support.h"
#include "behaviours/hero/hero_behaviors.h"
#include "behaviours/locomotion/locomotion_form.h"
#include "entity/move/entity_move_collision.h"

namespace app::actor::behaviors::hero {

namespace {
using HoverWork = Tobren::BehaviorWorkForHovering;
using RushWork = Tobren::BehaviorWorkForForm3RushMove;
constexpr float kPi = qor::math::kPi;
constexpr float kHalfPi = kPi * 0.5f;
// The character's flag bit while a reticle attack runs.
constexpr uint32_t kFlagReticleAttack = 1u << 16;

Tobren* AsTobren(CharacterComponentForStateBehavior* c) { return static_cast<Tobren*>(c); }

void SetBit(uint8_t& byte, uint8_t bit, bool on) {
  byte = on ? static_cast<uint8_t>(byte | bit) : static_cast<uint8_t>(byte & ~bit);
}

// Into (-pi, pi].
float Signed(float a) {
  a = qor::math::WrapAngle(a);
  return a > kPi ? a - qor::math::kTwoPi : a;
}

// Yaw and pitch of a direction; straight up or down: yaw 0 and pitch -pi/2 or pi/2.
void YawPitch(const float d[3], float* yaw, float* pitch) {
  if (std::fabs(d[0]) <= kTiny && std::fabs(d[2]) <= kTiny) {
    *yaw = 0.0f;
    *pitch = d[1] >= 0.0f ? -kHalfPi : kHalfPi;
    return;
  }
  *yaw = std::atan2(d[0], d[2]);
  *pitch = -std::atan2(d[1], std::cos(-*yaw) * d[2] - std::sin(-*yaw) * d[0]);
}

bool UpdateHovering(CharacterComponentForStateBehavior* c, float step) {
  HoverWork* w = AsTobren(c)->TobrenWorkAs<HoverWork>();
  Character* owner = c->owner_character();
  core::EntityMove* m = MoveOf(owner);
  if (w == nullptr || m == nullptr) return false;
  if ((w->hoverFlags & HoverWork::kBraking) == 0) {
    if (w->brakeTime <= 0.0f) return false;  // waiting for HOVERING_PARAMS
    if (w->brakeTime >= kTiny) {
      m->terminal_fall_speed = 0.0f;
      m->fall_approach = std::fabs(m->world_velocity[1]) / w->brakeTime;
      SetBrake(m, w->brakeRate, m->fall_approach, 3);
      const float v[3] = {m->local_velocity[0], m->local_velocity[1], m->local_velocity[2]};
      m->SetVelocity(v, false);
    } else {
      const float zero[3] = {0.0f, 0.0f, 0.0f};
      m->SetVelocity(zero, true);
    }
    SetBit(m->no_gravity, kBehaviorSuspendBit, true);
    w->hoverFlags |= HoverWork::kBraking;
  }
  if ((w->hoverFlags & HoverWork::kGliding) == 0) {
    if (std::fabs(m->world_velocity[1]) > w->startFallSpeed) return false;
    float speed = w->carryFactor * m->local_velocity[2];
    if (speed > w->steerSpeed) speed = w->steerSpeed;
    if (speed < w->baseSpeed) speed = w->baseSpeed;  // the lower bound wins
    const float v[3] = {0.0f, 0.0f, speed};
    m->SetVelocity(v, false);
    m->brake_rate[0] = w->brakeRate;
    m->brake_rate[1] = w->fallBrake;
    m->brake_rate[2] = w->brakeRate;
    m->brake_model = 3;
    m->fall_approach = w->fallBrake;
    m->terminal_fall_speed = w->startFallSpeed;
    m->gravity_scale = owner->ScaleBySpeed(w->gravityBase);
    SetBit(m->no_gravity, kBehaviorSuspendBit, false);
    w->hoverFlags |= HoverWork::kGliding;
  }
  if (const auto* input = owner->FindComponent<ActorComponentForMoveInput>()) {
    constexpr float kLow = 0.06981317f, kHigh = 1.5009832f, kSpan = 1.43117f;
    const float level = input->input_level;
    const float a = input->input_angle;
    const float abs_a = std::fabs(a);
    float f = 0.0f, rate = 0.0f;
    if (level != 0.0f) {
      rate = w->turnRateSide;
      if (abs_a < kLow) {
        f = 1.0f;
      } else if (abs_a <= kHigh) {
        f = 1.0f - (abs_a - kLow) / kSpan;
      } else if (abs_a > kHalfPi) {
        const float b = kPi - abs_a;
        const float g = b < kLow ? 0.0f : (b <= kHigh ? (b - kLow) / kSpan : 1.0f);
        rate = w->turnRateBack + g * (w->turnRateSide - w->turnRateBack);
      }
    }
    m->steer_direction[0] = m->steer_direction[1] = 0.0f;
    m->steer_direction[2] = f * w->steerAccel;
    m->max_speed[0] = m->max_speed[2] = f * w->steerSpeed + w->baseSpeed;
    m->max_speed[1] = 0.0f;
    m->acceleration_model = 3;
    m->brake_rate[0] = m->brake_rate[2] = f * w->steerAccel;
    m->brake_rate[1] = 0.0f;
    m->brake_model = 3;
    m->steer_mode = 1;
    const float limit = rate * step;
    owner->AddYaw(a > limit ? limit : (a < -limit ? -limit : a));
    const float h = abs_a < kPi / 4 ? 0.0f : (abs_a <= 2.6179938f ? (abs_a - kPi / 4) / 1.8325956f : 1.0f);
    const float target = a >= 0.0f ? 0.5f - 0.5f * h : 0.5f + 0.5f * h;
    const float change = (target - owner->lean_level) * std::fmin(1.0f, step / 0.16666666f);
    owner->lean_level = std::fabs(change) <= kTiny ? target : owner->lean_level + change;
  }
  if (w->glideTime > 0.0f) {
    w->glideTime -= step;
    if (w->glideTime < step) return true;
  }
  return false;
}

bool UpdateRush(CharacterComponentForStateBehavior* c, float step) {
  (void)step;
  RushWork* w = AsTobren(c)->TobrenWorkAs<RushWork>();
  Character* owner = c->owner_character();
  core::EntityMove* m = MoveOf(owner);
  if (w == nullptr) return false;
  if (w->rushMotionTime != 0.0f) {
    owner->ResetBodyTilt(w->rushMotionTime);
    w->rushMotionTime = 0.0f;
    return false;
  }
  if ((w->rushFlags & RushWork::kGo) != 0 && (w->rushFlags & RushWork::kLaunched) == 0 && m != nullptr) {
    const float* d = w->rushDirection;
    const float l = std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
    float v[3] = {0.0f, 0.0f, 0.0f};
    if (l > 0.0f)
      for (int i = 0; i < 3; ++i) v[i] = d[i] / l * w->rushSpeed;
    m->SetVelocity(v, true);
    SetBrake(m, w->rushDrive, form::VerticalBrake(owner), 3);
    w->rushFlags |= RushWork::kLaunched;
  }
  if (m != nullptr && (m->move_flags & core::EntityMove::kGrounded) != 0) {
    const float* p = owner->position();
    const float d[3] = {p[0] - m->previous_position[0], p[1] - m->previous_position[1], p[2] - m->previous_position[2]};
    float yaw, slope;
    YawPitch(d, &yaw, &slope);
    const float current = Signed(owner->child_node != nullptr ? owner->body_angles[0] : 0.0f);
    const float limit = 0.08726646f;
    const float diff = slope - current;
    owner->SetBodyPitch(current + (diff > limit ? limit : (diff < -limit ? -limit : diff)));
  }
  return false;
}

void ExitRush(CharacterComponentForStateBehavior* c) {
  Character* owner = c->owner_character();
  core::EntityMove* m = MoveOf(owner);
  auto* limiter = owner->FindComponent<CharacterComponentForActionLimiter>();
  if (limiter != nullptr && m != nullptr && (m->move_flags & core::EntityMove::kGrounded) == 0 &&
      limiter->rush_counter > 0)
    --limiter->rush_counter;
  owner->ResetBodyTilt(0.0f);
  if (m != nullptr) SetBrake(m, form::StandBrake(owner), form::VerticalBrake(owner), 3);
}

bool UpdateReticle(CharacterComponentForStateBehavior* c, float step) {
  Tobren* t = AsTobren(c);
  if (ReticleAttackWork* w = t->BattleWorkAs<ReticleAttackWork>()) UpdateReticleAttack(t, step, w);
  return false;
}
void ExitReticle(CharacterComponentForStateBehavior* c) {
  Tobren* t = AsTobren(c);
  if (ReticleAttackWork* w = t->BattleWorkAs<ReticleAttackWork>()) EndReticleAttack(t, w);
  if (ActorStatus* status = c->owner_character()->status) status->SetStatusFlags(false, ActorStatus::kInvulnerableBehaviour);
}
}  // namespace

void EnterHovering(Tobren* component) {
  component->PlaceTobrenWork<HoverWork>();
  Character* owner = component->owner_character();
  core::EntityMove* m = MoveOf(owner);
  if (m == nullptr || m->collision == nullptr) return;
  owner->lean_level = 0.5f;
  SetBit(m->collision->no_ground, kBehaviorSuspendBit, true);
  if (auto* limiter = owner->FindComponent<CharacterComponentForActionLimiter>(); limiter != nullptr &&
                                                                                 limiter->hover_counter > 0)
    --limiter->hover_counter;
  component->update_function = &UpdateHovering;
}

void EnterForm3RushMove(Tobren* component) {
  RushWork* w = component->PlaceTobrenWork<RushWork>();
  Character* owner = component->owner_character();
  const auto* reticle = owner->FindComponent<CharacterComponentForTargetingReticle>();
  if (reticle == nullptr) return;
  const float* p = owner->position();
  const float d[3] = {reticle->aim_point[0] - p[0], reticle->aim_point[1] - p[1], reticle->aim_point[2] - p[2]};
  float yaw, pitch;
  YawPitch(d, &yaw, &pitch);
  const float delta = FoldedDifference(owner->root_yaw(), yaw);
  constexpr float kDead = 0.2617994f, kFull = 1.0471976f;
  float lean = 0.5f;
  if (std::fabs(delta) > kDead) {
    if (delta > 0.0f) {
      lean = delta >= kFull ? 0.0f : 0.5f - 0.5f * delta / kFull;
    } else {
      lean = delta <= -kFull ? 1.0f : 0.5f - 0.5f * delta / kFull;
    }
  }
  owner->lean_level = lean;
  StartTurnShortWay(owner, yaw, 6.0f);
  owner->StartBodyPitchTurn(Signed(pitch), 6.0f);
  std::memcpy(w->rushDirection, d, sizeof w->rushDirection);
  component->update_function = &UpdateRush;
  component->exit_function = &ExitRush;
}

void EnterReticleAttack(Tobren* component) {
  ReticleAttackWork* w = component->PlaceBattleWork<ReticleAttackWork>();
  SetUpReticleAttack(component, w);
  if (ActorStatus* status = component->owner_character()->status)
    status->SetStatusFlags(true, ActorStatus::kInvulnerableBehaviour);
  component->update_function = &UpdateReticle;
  component->exit_function = &ExitReticle;
}

void EnterSuspendGravity(Tobren* component) {
  core::EntityMove* m = MoveOf(component->owner_character());
  if (m == nullptr) return;
  const float v[3] = {m->world_velocity[0], m->world_velocity[1], m->world_velocity[2]};
  m->SetVelocity(v, true);
  // Left set when the state ends: the next jump, landing or ground move clears them.
  SetBit(m->no_gravity, kBehaviorSuspendBit, true);
  if (m->collision != nullptr) SetBit(m->collision->no_ground, kBehaviorSuspendBit, true);
}

void SetUpReticleAttack(Tobren* component, ReticleAttackWork* work) {
  Character* owner = component->owner_character();
  core::EntityMove* m = MoveOf(owner);
  if (m == nullptr) return;
  const float zero[3] = {0.0f, 0.0f, 0.0f};
  m->SetVelocity(zero, true);
  SetBit(m->no_gravity, kBehaviorSuspendBit, true);
  if (m->collision != nullptr) SetBit(m->collision->no_ground, kBehaviorSuspendBit, true);
  owner->SetFlag(kFlagReticleAttack, true);
  SetUpAttackWork(component, work, false, false);
}

void UpdateReticleAttack(Tobren* component, float elapsed, ReticleAttackWork* work) {
  Character* owner = component->owner_character();
  UpdateAttackWork(component, elapsed, work);
  if (work->launchState == 0) return;
  core::EntityMove* m = MoveOf(owner);
  if (work->launchState == 1) {
    if (m != nullptr) {
      const float v[3] = {0.0f, 0.0f, work->launchSpeed};
      m->SetVelocity(v, false);
      SetBrake(m, work->drag, work->drag, 3);
    }
    work->launchState = 2;
  }
  float d[3];
  GetActorForwardAxis(owner, d);
  const auto* bind = owner->FindComponent<ActorComponentForBindCamera>();
  if (bind != nullptr && bind->camera_mode != ActorComponentForBindCamera::kUnbound) {
    float camera[3];
    if (GetViewCameraForward(camera)) std::memcpy(d, camera, sizeof d);
  }
  float yaw, pitch;
  YawPitch(d, &yaw, &pitch);
  owner->SetBodyPitch(Signed(pitch));
  SetActorYaw(owner, qor::math::WrapAngle(yaw));
  if (m != nullptr) {
    m->steer_direction[0] = m->steer_direction[1] = 0.0f;
    m->steer_direction[2] = work->cruiseAcceleration;
    m->max_speed[0] = m->max_speed[1] = m->max_speed[2] = work->cruiseSpeed;
    m->acceleration_model = 3;
    m->steer_mode = 2;
  }
}

void EndReticleAttack(Tobren* component, ReticleAttackWork* work) {
  Character* owner = component->owner_character();
  EndAttackWork(component, work);
  owner->SetFlag(kFlagReticleAttack, false);
  if (core::EntityMove* m = MoveOf(owner)) {
    SetBit(m->no_gravity, kBehaviorSuspendBit, false);
    if (m->collision != nullptr) SetBit(m->collision->no_ground, kBehaviorSuspendBit, false);
  }
  owner->ResetBodyTilt(0.0f);
}

}  // namespace app::actor::behaviors::hero
