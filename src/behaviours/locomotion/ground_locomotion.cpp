#include "behaviours/locomotion/ground_locomotion.h"

#include <algorithm>
#include <cmath>
#include <new>

#include "actors/actor_component.h"
#include "behaviours/behavior_support.h"
#include "behaviours/locomotion/facing.h"
#include "behaviours/locomotion/locomotion_form.h"
#include "behaviours/locomotion/locomotion_steps.h"
#include "characters/character_component.h"
#include "entity/core/entity_operations.h"

namespace app::actor {

const zk::TypeTag BehaviorWorkForGroundLocomotion::kTypeTag{"BehaviorWorkForGroundLocomotion"};

namespace behaviors {

namespace {
using Component = CharacterComponentForStateBehavior;
using Work = BehaviorWorkForGroundLocomotion;

float Lerp(float a, float b, float u) { return a + (b - a) * u; }

// The curve over four values at gait levels 0, 0.25, 0.5 and 1 (fields first..first+3).
float GaitCurve(const Character* c, uint32_t first, float g) {
  const float r0 = FormValue(c, first), r25 = FormValue(c, first + 1), r50 = FormValue(c, first + 2),
              r100 = FormValue(c, first + 3);
  if (g >= 1.0f) return r100;
  if (g >= 0.5f) return Lerp(r50, r100, 2.0f * (g - 0.5f));
  if (g >= 0.25f) return Lerp(r25, r50, 4.0f * (g - 0.25f));
  if (g >= 0.0f) return Lerp(r0, r25, 4.0f * g);
  return r0;
}

Work* PlacePlainWork(Component* component) {
  Work* work = new (component->work_area()) Work();
  component->primary_work = work;
  component->keep_primary_work = 1;
  return work;
}
Work* PlainWork(Component* component) {
  return component->primary_work != nullptr && component->primary_work->IsA(&Work::kTypeTag)
             ? static_cast<Work*>(component->primary_work)
             : nullptr;
}

// The graded speed for a level: walk to jog below 0.5, jog to run above.
float GradedSpeed(const Character* c, float t) {
  return t > 0.5f ? Lerp(form::JogSpeed(c), form::RunSpeed(c), 2.0f * (t - 0.5f))
                  : Lerp(form::WalkSpeed(c), form::JogSpeed(c), 2.0f * t);
}

bool MoveLoopStep(Component* component, float step) {
  float level = 0.0f, angle = 0.0f;
  ReadMoveInput(component->owner_character(), &level, &angle);
  StepGroundLocomotion(component, step, level, angle, false, false);
  return false;
}

bool DashStep(Component* component, float step) {
  float level = 0.0f, angle = 0.0f;
  ReadMoveInput(component->owner_character(), &level, &angle);
  StepGroundLocomotion(component, step, 1.0f, angle, true, false);
  return false;
}

bool MoveTurnStep(Component* component, float step) {
  Character* c = component->owner_character();
  Work* work = PlainWork(component);
  if (work == nullptr) return false;
  const float y = Wrap(c->root_yaw());
  const float t = Wrap(work->targetYaw);
  if ((work->flags & Work::kPendingTaken) == 0 && c->pending_turn != 0.0f) {
    const float d = t - y;
    float end = t;
    if (c->pending_turn < 0.0f && d > 0.0f) end = y + d - qor::math::kTwoPi;
    if (c->pending_turn > 0.0f && d < 0.0f) end = y + d + qor::math::kTwoPi;
    c->StartTurnFrom(y, end, std::fabs(c->pending_turn));
    c->pending_turn = 0.0f;
    work->flags |= Work::kPendingTaken;
  }
  if ((work->flags & Work::kFirst) != 0 || c->speed_locked != 0) return false;
  float level = 0.0f, angle = 0.0f;
  ReadMoveInput(c, &level, &angle);
  const float u = InputLevelToSpeedLevel(level);
  if (u > 0.5f) {
    c->max_speed = Lerp(form::JogSpeed(c), form::RunSpeed(c), 2.0f * (u - 0.5f));
    c->deceleration = Lerp(form::JogBrake(c), form::RunBrake(c), 2.0f * (u - 0.5f));
  } else {
    c->max_speed = Lerp(form::WalkSpeed(c), form::JogSpeed(c), 2.0f * u);
    c->deceleration = Lerp(form::WalkBrake(c), form::JogBrake(c), 2.0f * u);
  }
  c->acceleration = form::TurnAccel(c);
  const float d = FoldedDifference(c->root_yaw(), work->targetYaw);
  if (core::EntityMove* m = MoveOf(c)) {
    m->steer_direction[0] = c->acceleration * std::sin(d), m->steer_direction[1] = 0.0f;
    m->steer_direction[2] = c->acceleration * std::cos(d);
    m->max_speed[0] = c->max_speed, m->max_speed[1] = 0.0f, m->max_speed[2] = c->max_speed;
    m->acceleration_model = 3;
    m->steer_mode = 0;
    SetBrake(m, c->deceleration, form::VerticalBrake(c), 3);
  }
  const float g = GaitLevelForSpeed(c, c->max_speed);
  const float rate = std::clamp(step / 0.29999998f, 0.0f, 1.0f);
  const float change = (g - c->gait_level) * rate;
  if (std::fabs(change) <= kTiny) {
    c->gait_level = g;
  } else {
    c->gait_level += change;
  }
  return false;
}

float HorizontalSpeed(const Character* c) {
  const core::EntityMove* m = MoveOf(c);
  if (m == nullptr) return 0.0f;
  return std::sqrt(m->world_velocity[0] * m->world_velocity[0] + m->world_velocity[2] * m->world_velocity[2]);
}

bool MoveStopStep(Component* component, float step) {
  Character* c = component->owner_character();
  FaceActionTarget(component, step, false);
  c->SetMoveLevel(1);
  c->gait_level = GaitLevelForSpeed(c, HorizontalSpeed(c));
  return false;
}

bool BrakeStep(Component* component, float step) {
  Character* c = component->owner_character();
  FaceActionTarget(component, step, false);
  c->SetMoveLevel(1);
  float level = 0.0f, angle = 0.0f;
  ReadMoveInput(c, &level, &angle);
  c->gait_level = GaitLevelForSpeed(c, GradedSpeed(c, InputLevelToSpeedLevel(level)));
  return false;
}

bool LandingStep(Component* component, float step) {
  Character* c = component->owner_character();
  Work* work = PlainWork(component);
  if (work != nullptr && (work->flags & Work::kFirst) != 0) {
    c->turn_rate = form::LandingTurnRate(c);
    float level = 0.0f, angle = 0.0f;
    ReadMoveInput(c, &level, &angle);
    const float limit = step * c->turn_rate;
    c->AddYaw(std::clamp(angle, -limit, limit));
  }
  c->SetMoveLevel(1);
  return false;
}

bool FaceTargetStep(Component* component, float step) {
  FaceActionTarget(component, step, true);
  component->owner_character()->SetMoveLevel(1);
  return false;
}

bool MoveLevelStep(Component* component, float) {
  component->owner_character()->SetMoveLevel(1);
  return false;
}
void StopTurnExit(Component* component) { component->owner_character()->StopTurn(); }

// Turns toward the target actor at the living turn rate (per 1/60 s); nothing without a
// target actor, a LivingAction or a positive rate.
bool LivingFaceTargetStep(Component* component, float step) {
  Character* c = component->owner_character();
  const auto* target = c->FindComponent<ActorComponentForActionTarget>();
  const auto* living = c->FindComponent<CharacterComponentForLivingAction>();
  if (target == nullptr || target->has_target == 0 || living == nullptr || !(living->living_turn_rate > 0.0f))
    return false;
  const auto* other = static_cast<const Actor*>(core::FindActorById(target->target_actor_id));
  if (other == nullptr || !other->HasTypeName(Actor::kTypeHash)) return false;
  c->TurnToward(std::atan2(other->position()[0] - c->position()[0], other->position()[2] - c->position()[2]),
                step * 60.0f * living->living_turn_rate);
  return false;
}

bool StayStep(Component*, float) { return false; }
void InvulnerableStayExit(Component* component) {
  if (CharacterStatus* status = component->owner_character()->character_status())
    status->SetStatusFlags(false, kStatusInvulnerableFlag);
}

void StopDead(Character* c) {
  if (core::EntityMove* m = MoveOf(c)) {
    const float zero[3] = {0.0f, 0.0f, 0.0f};
    m->SetVelocity(zero, true);
  }
}

void Install(Component* component, Component::UpdateFunction update, Component::ExitFunction exit = nullptr) {
  component->update_function = update;
  component->exit_function = exit;
}

// The battle ground step: the pending turn, then the run values on the first unlocked
// frame (one move update of a whole second so that the blends snap), then the ground move.
bool BattleGroundStep(Component* component, float step) {
  auto* battle = static_cast<CharacterComponentForBattleStateBehavior*>(component);
  Character* c = component->owner_character();
  float level = 0.0f, angle = 0.0f;
  ReadMoveInput(c, &level, &angle);
  if (std::fabs(c->pending_turn) > kTiny) {
    c->StartTurn(c->root_yaw() + angle, std::fabs(c->pending_turn));
    c->pending_turn = 0.0f;
  }
  Work* work = battle->BattleWorkAs<Work>();
  if (work == nullptr) return false;
  if ((work->flags & Work::kFirst) == 0) {
    if (c->speed_locked != 0) return false;
    c->max_speed = form::RunSpeed(c);
    c->acceleration = form::RunAccel(c);
    c->deceleration = form::RunBrake(c);
    UpdateGroundMove(component, 1.0f, angle, false);
    work->flags |= Work::kFirst;
    return false;
  }
  UpdateGroundMove(component, step, angle, false);
  return false;
}

bool BattleLoopStep(Component* component, float step) {
  float level = 0.0f, angle = 0.0f;
  ReadMoveInput(component->owner_character(), &level, &angle);
  UpdateGroundMove(component, step, angle, false);
  return false;
}
}  // namespace

void SelectLocomotionSpeeds(Character* c, float t, bool dash) {
  const uint8_t mode = c->locomotion_mode & 0x3;
  if (mode == 0x1) {
    c->max_speed = form::WalkSpeed(c), c->acceleration = form::WalkAccel(c), c->deceleration = form::WalkBrake(c);
    return;
  }
  if (dash) {
    c->max_speed = form::DashSpeed(c), c->acceleration = form::DashAccel(c), c->deceleration = form::DashBrake(c);
    return;
  }
  if (mode == 0x2) {
    c->max_speed = form::RunSpeed(c), c->acceleration = form::RunAccel(c), c->deceleration = form::RunBrake(c);
    return;
  }
  if (t > 0.5f) {
    const float u = 2.0f * (t - 0.5f);
    c->max_speed = Lerp(form::JogSpeed(c), form::RunSpeed(c), u);
    c->acceleration = Lerp(form::JogAccel(c), form::RunAccel(c), u);
    c->deceleration = Lerp(form::JogBrake(c), form::RunBrake(c), u);
  } else {
    const float u = 2.0f * t;
    c->max_speed = Lerp(form::WalkSpeed(c), form::JogSpeed(c), u);
    c->acceleration = Lerp(form::WalkAccel(c), form::JogAccel(c), u);
    c->deceleration = Lerp(form::WalkBrake(c), form::JogBrake(c), u);
  }
}

float GaitLevelForSpeed(const Character* c, float s) {
  const float walk = form::WalkSpeed(c), jog = form::JogSpeed(c), run = form::RunSpeed(c),
              dash = form::DashSpeed(c);
  // Each branch divides only by a gap the earlier tests have shown to be positive.
  if (s >= dash) return 1.0f;
  if (s >= run) return 0.5f + 0.5f * (s - run) / (dash - run);
  if (s >= jog) return 0.25f + 0.25f * (s - jog) / (run - jog);
  if (s >= walk) return 0.25f * (s - walk) / (jog - walk);
  return 0.0f;
}

float MoveTurnRateForGait(const Character* c, float gait) { return GaitCurve(c, form::kMoveTurnRate0, gait); }
float StepTurnRateForGait(const Character* c, float gait) { return GaitCurve(c, form::kStepTurnRate0, gait); }

float LocomotionLeanForGait(const Character* c, float g, float a) {
  float low = FormValue(c, form::kLeanAngleLowSlow), high = FormValue(c, form::kLeanAngleHighSlow);
  if (g >= 1.0f) {
    low = FormValue(c, form::kLeanAngleLowFast), high = FormValue(c, form::kLeanAngleHighFast);
  } else if (g >= 0.5f) {
    const float u = 2.0f * (g - 0.5f);
    low = Lerp(low, FormValue(c, form::kLeanAngleLowFast), u);
    high = Lerp(high, FormValue(c, form::kLeanAngleHighFast), u);
  }
  const float m = std::fabs(a);
  float f = 0.0f;
  if (m > high) {
    f = 1.0f;
  } else if (m >= low) {
    // Equal thresholds leave no ramp: full lean above them, none at or below.
    f = high > low ? (m - low) / (high - low) : (m > low ? 1.0f : 0.0f);
  }
  return a < 0.0f ? 0.5f + 0.5f * f : 0.5f - 0.5f * f;
}

float InputLevelToSpeedLevel(float input_level) {
  if (input_level <= 0.4f) return 0.0f;
  if (input_level >= 0.9f) return 1.0f;
  return (input_level - 0.4f) / 0.49999997f;
}

void StepGroundLocomotion(Component* component, float step, float input_level, float input_angle, bool dash,
                          bool straight) {
  SelectLocomotionSpeeds(component->owner_character(), InputLevelToSpeedLevel(input_level), dash);
  UpdateGroundMove(component, step, input_angle, straight);
}

void DriveOff(core::EntityMove* m) {
  if (m == nullptr) return;
  m->acceleration_model = 0;
  for (int i = 0; i < 3; ++i) m->steer_direction[i] = 0.0f, m->max_speed[i] = 0.0f;
  m->steer_mode = 0;
}

void ForwardDrive(core::EntityMove* m, float a, float s) {
  if (m == nullptr) return;
  m->steer_direction[0] = 0.0f, m->steer_direction[1] = 0.0f, m->steer_direction[2] = a;
  m->max_speed[0] = s, m->max_speed[1] = 0.0f, m->max_speed[2] = s;
  m->acceleration_model = 3;
  m->steer_mode = 1;
}

void ClearAirBits(core::EntityMove* m) {
  if (m == nullptr) return;
  m->config_flags &= static_cast<uint8_t>(~0x38u);
  m->no_gravity &= static_cast<uint8_t>(~0x04u);
}

void ReadMoveInput(const Character* c, float* level, float* angle) {
  const auto* input = c->FindComponent<ActorComponentForMoveInput>();
  *level = input != nullptr ? input->input_level : 0.0f;
  *angle = input != nullptr ? input->input_angle : 0.0f;
}

void EnterMoveStart(Component* component, uint32_t) {
  Character* c = component->owner_character();
  float level = 0.0f, angle = 0.0f;
  ReadMoveInput(c, &level, &angle);
  ClearAirBits(MoveOf(c));
  StepGroundLocomotion(component, 0.0f, level, angle, false, true);
  const float y0 = Wrap(c->root_yaw());
  float d = Wrap(y0 + angle) - y0;
  if (std::fabs(d) > qor::math::kPi) d += d < 0.0f ? qor::math::kTwoPi : -qor::math::kTwoPi;
  c->StartTurnFrom(y0, y0 + d, 10.0f);
  Install(component, &MoveLoopStep);
}

void EnterMoveLoop(Component* component, uint32_t) { Install(component, &MoveLoopStep); }

void EnterMoveTurn(Component* component, uint32_t) {
  Character* c = component->owner_character();
  Work* work = PlacePlainWork(component);
  ClearAirBits(MoveOf(c));
  float level = 0.0f, angle = 0.0f;
  ReadMoveInput(c, &level, &angle);
  work->targetYaw = c->root_yaw() + angle;
  c->lean_level = 0.5f;
  Install(component, &MoveTurnStep);
}

void EnterMoveStop(Component* component, uint32_t) {
  Character* c = component->owner_character();
  core::EntityMove* m = MoveOf(c);
  ClearAirBits(m);
  DriveOff(m);
  if (m != nullptr) SetBrake(m, form::StopBrake(c), form::VerticalBrake(c), 3);
  c->lean_level = 0.5f;
  Install(component, &MoveStopStep);
}

void EnterBrake(Component* component, uint32_t flag) {
  EnterMoveStop(component, flag);
  Install(component, &BrakeStep);
}

void BeginGroundLocomotion(Component* component, uint32_t flag) {
  Character* c = component->owner_character();
  Work* work = PlacePlainWork(component);
  core::EntityMove* m = MoveOf(c);
  ClearAirBits(m);
  if (flag == 1) {
    work->flags |= Work::kFirst;
    c->deceleration = form::LandingBrake(c);
    c->acceleration = form::LandingAccel(c);
    c->max_speed = c->HasLocomotionFlag4() ? form::DashSpeed(c) : form::RunSpeed(c);
    ForwardDrive(m, c->acceleration, c->max_speed);
    if (m != nullptr) SetBrake(m, c->deceleration, form::VerticalBrake(c), 3);
  } else {
    work->flags &= static_cast<uint8_t>(~Work::kFirst);
    DriveOff(m);
    if (m != nullptr) SetBrake(m, form::StandBrake(c), form::VerticalBrake(c), 3);
  }
  c->gait_level = 0.5f;
  c->lean_level = 0.5f;
  Install(component, &LandingStep);
}

void EnterDashStart(Component* component, uint32_t flag) {
  if (flag == 1) {
    Character* c = component->owner_character();
    float level = 0.0f, angle = 0.0f;
    ReadMoveInput(c, &level, &angle);
    ClearAirBits(MoveOf(c));
    StepGroundLocomotion(component, 0.0f, 1.0f, angle, true, true);
    c->StartTurn(c->root_yaw() + angle, 10.0f);
  }
  Install(component, &DashStep);
}

void EnterDash(Component* component, uint32_t) { Install(component, &DashStep); }

void EnterFaceTarget(Component* component, uint32_t) {
  Character* c = component->owner_character();
  // The status's pending field; a down phase (the pending-down flag) is left to the
  // damage rules.
  if (CharacterStatus* status = c->character_status()) status->pending = 0;
  core::EntityMove* m = MoveOf(c);
  ClearAirBits(m);
  DriveOff(m);
  if (m != nullptr) SetBrake(m, form::StandBrake(c), form::VerticalBrake(c), 3);
  c->gait_level = 0.0f;
  c->lean_level = 0.5f;
  Install(component, &FaceTargetStep);
}

void EnterTargetTurn(Component* component, uint32_t) {
  Character* c = component->owner_character();
  const auto* action = c->FindComponent<ActorComponentForStandardAction>();
  if (action != nullptr &&
      (action->action_vector[0] != 0.0f || action->action_vector[1] != 0.0f || action->action_vector[2] != 0.0f)) {
    const auto* target = c->FindComponent<ActorComponentForActionTarget>();
    float dx = std::sin(c->root_yaw()), dz = std::cos(c->root_yaw());
    if (target != nullptr && target->destination_point[0] != ActorComponentForActionTarget::kNoDestination) {
      dx = target->destination_point[0] - c->position()[0];
      dz = target->destination_point[2] - c->position()[2];
    }
    StartTurnShortWay(c, std::atan2(dx, dz), 10.0f);
  }
  Install(component, &MoveLevelStep, &StopTurnExit);
}

void EnterLivingFaceTarget(Component* component, uint32_t) {
  StopDead(component->owner_character());
  Install(component, &LivingFaceTargetStep);
}

void EnterInvulnerableStay(Component* component, uint32_t) {
  Character* c = component->owner_character();
  if (CharacterStatus* status = c->character_status()) status->SetStatusFlags(true, kStatusInvulnerableFlag);
  StopDead(c);
  Install(component, &StayStep, &InvulnerableStayExit);
}

void EnterCommonGroundMove(CharacterComponentForBattleStateBehavior* component) {
  component->PlaceBattleWork<Work>();
  Install(component, &BattleGroundStep);
}

void EnterCommonGroundMoveLoop(CharacterComponentForBattleStateBehavior* component) {
  Install(component, &BattleLoopStep);
}

}  // namespace behaviors
}  // namespace app::actor
