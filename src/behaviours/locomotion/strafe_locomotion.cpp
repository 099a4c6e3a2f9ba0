#include "behaviours/locomotion/strafe_locomotion.h"

#include <algorithm>
#include <cmath>
#include <new>

#include "actors/actor_component.h"
#include "behaviours/action_world_link.h"
#include "behaviours/attack_work.h"
#include "behaviours/behavior_support.h"
#include "behaviours/locomotion/facing.h"
#include "behaviours/locomotion/ground_locomotion.h"
#include "behaviours/locomotion/locomotion_form.h"
#include "characters/character_component.h"

namespace app::actor {

const zk::TypeTag BehaviorWorkForStrafeLocomotion::kTypeTag{"BehaviorWorkForStrafeLocomotion"};

namespace behaviors {

namespace {
using Component = CharacterComponentForStateBehavior;
using Work = BehaviorWorkForStrafeLocomotion;
constexpr float kLookBlendFrames = 10.0f;
// The game camera state in which the view follows the player.
constexpr uint32_t kCameraFollowing = 0;

Work* StrafeWork(Component* component) {
  return component->primary_work != nullptr && component->primary_work->IsA(&Work::kTypeTag)
             ? static_cast<Work*>(component->primary_work)
             : nullptr;
}

// Yaw and pitch of a direction; a vertical one has yaw 0 and pitch -/+ pi/2.
void DirectionAngles(const float d[3], float* yaw, float* pitch) {
  const float h = std::sqrt(d[0] * d[0] + d[2] * d[2]);
  if (h <= kTiny) {
    *yaw = 0.0f;
    *pitch = d[1] < 0.0f ? qor::math::kPi / 2 : -qor::math::kPi / 2;
    return;
  }
  *yaw = std::atan2(d[0], d[2]);
  *pitch = -std::atan2(d[1], h);
}

void StrafeDrive(Character* c, float angle, const float brake[2]) {
  core::EntityMove* m = MoveOf(c);
  if (m == nullptr) return;
  m->steer_direction[0] = c->acceleration * std::sin(angle), m->steer_direction[1] = 0.0f;
  m->steer_direction[2] = c->acceleration * std::cos(angle);
  m->steer_mode = 1;
  m->max_speed[0] = c->max_speed, m->max_speed[1] = 0.0f, m->max_speed[2] = c->max_speed;
  m->acceleration_model = 3;
  SetBrake(m, brake[0], brake[1], 3);
}

void StrafeBlend(Character* c, float step, float angle, bool snap_gait) {
  const float a = angle < 0.0f ? angle + qor::math::kTwoPi : angle;
  c->lean_level = a / qor::math::kTwoPi;
  if (snap_gait) {
    c->gait_level = 1.0f;
    return;
  }
  const float change = (1.0f - c->gait_level) * std::clamp(step / 0.099999994f, 0.0f, 1.0f);
  c->gait_level = std::fabs(change) <= kTiny ? 1.0f : c->gait_level + change;
}

void StrafeSpeeds(Character* c) {
  c->max_speed = FormValue(c, kFormStrafeSpeed);
  c->acceleration = FormValue(c, kFormStrafeAccel);
  c->deceleration = FormValue(c, kFormStrafeBrake);
}

bool FacingOnly(Component* component, float step) {
  if (Work* w = StrafeWork(component)) AlignToCamera(component, w, false, step);
  return false;
}
bool FacingAndMoveLevel(Component* component, float step) {
  FacingOnly(component, step);
  component->owner_character()->SetMoveLevel(1);
  return false;
}
bool GroundStrafeStep(Component* component, float step) {
  FacingOnly(component, step);
  float level = 0.0f, angle = 0.0f;
  ReadMoveInput(component->owner_character(), &level, &angle);
  StepStrafeGroundMove(component, step, level, angle, false);
  return false;
}
bool AirStrafeStep(Component* component, float step) {
  FacingOnly(component, step);
  float level = 0.0f, angle = 0.0f;
  ReadMoveInput(component->owner_character(), &level, &angle);
  StepStrafeAerialMove(component, step, level, angle, false, false);
  return false;
}
void LookExit(Component* component) {
  if (Work* w = StrafeWork(component)) StopStrafeLookIK(component, w);
}

bool StrafeAttackStep(Component* component, float step) {
  auto* battle = static_cast<CharacterComponentForBattleStateBehavior*>(component);
  if (AttackWork* attack = battle->BattleWorkAs<AttackWork>()) UpdateAttackWork(battle, step, attack);
  FacingOnly(component, step);
  return false;
}
void StrafeAttackExit(Component* component) {
  auto* battle = static_cast<CharacterComponentForBattleStateBehavior*>(component);
  if (AttackWork* attack = battle->BattleWorkAs<AttackWork>()) EndAttackWork(battle, attack);
  LookExit(component);
}

void Install(Component* component, Component::UpdateFunction update, Component::ExitFunction exit) {
  component->update_function = update;
  component->exit_function = exit;
}
}  // namespace

void StepStrafeAerialMove(Component* component, float step, float level, float angle, bool brake_off,
                          bool snap_gait) {
  Character* c = component->owner_character();
  StrafeSpeeds(c);
  if (level == 0.0f) c->acceleration = 0.0f;
  const float brake[2] = {brake_off ? 0.0f : c->deceleration, brake_off ? 0.0f : form::AirVerticalBrake(c)};
  StrafeDrive(c, angle, brake);
  StrafeBlend(c, step, angle, snap_gait);
}

void StepStrafeGroundMove(Component* component, float step, float level, float angle, bool snap_gait) {
  (void)level;  // the ground strafe drives whatever the stick deflection
  Character* c = component->owner_character();
  StrafeSpeeds(c);
  const float brake[2] = {c->deceleration, form::VerticalBrake(c)};
  StrafeDrive(c, angle, brake);
  StrafeBlend(c, step, angle, snap_gait);
}

uint32_t GameCameraState() { return GetViewCameraState(); }

void AlignToCamera(Component* component, Work* work, bool with_pitch, float elapsed) {
  Character* owner = component->owner_character();
  if (work->freeFacing != 0) return;
  const auto* bind = owner->FindComponent<ActorComponentForBindCamera>();
  if (bind != nullptr && bind->camera_mode == ActorComponentForBindCamera::kUnbound) return;
  if (GameCameraState() != kCameraFollowing) return;
  float forward[3];
  if (!GetViewCameraForward(forward)) return;
  float cam_yaw = 0.0f, cam_pitch = 0.0f;
  DirectionAngles(forward, &cam_yaw, &cam_pitch);
  float t = 1.0f;
  if (work->blendDuration > 0.0f) {
    if (work->blendStarted == 0) {
      work->blendStarted = 1;
      work->startYaw = owner->root_yaw();
      work->startPitch = 0.0f;
      work->cameraYaw = cam_yaw;
    }
    work->blendTime += elapsed;
    t = work->blendTime / work->blendDuration;
  }
  if (t >= 1.0f) {
    SetActorYaw(owner, cam_yaw);
    if (with_pitch) owner->SetBodyPitch(cam_pitch);
    return;
  }
  SetActorYaw(owner, work->startYaw + FoldedDifference(work->startYaw, cam_yaw) * t);
  if (with_pitch) owner->SetBodyPitch(work->startPitch + (cam_pitch - work->startPitch) * t);
}

bool CameraLookCallback(void* context, float out[3]) {
  // The jobs take a point: one unit along the camera's forward direction from the head.
  auto* component = static_cast<Component*>(context);
  float forward[3];
  if (!GetCameraLookDirection(component, forward)) return false;
  const Character* owner = component->owner_character();
  const float* p = owner->position();
  out[0] = p[0] + forward[0], out[1] = p[1] + BodyHeightOf(owner) + forward[1], out[2] = p[2] + forward[2];
  return true;
}

void ToggleStrafeLookIK(Component* component, Work* work) {
  Character* owner = component->owner_character();
  if (work->freeFacing == 0) {
    const auto* action = owner->FindComponent<ActorComponentForStandardAction>();
    if (action == nullptr || owner->physics_jobs.count() == 0) return;
    work->lookJob = FindPhysicsJob(&owner->physics_jobs, action->look_at_job_kind);
    if (work->lookJob != nullptr) {
      SetIKTarget(work->lookJob, &CameraLookCallback, qor::math::kPi, component);
      work->lookJob->Enable(1, kLookBlendFrames);
    }
  } else if (work->lookJob != nullptr) {
    work->lookJob->Disable(1, kLookBlendFrames);
    work->lookJob = nullptr;
  }
}

void StopStrafeLookIK(Component*, Work* work) {
  if (work->lookJob != nullptr) work->lookJob->Disable(1, kLookBlendFrames);
}

Work* TakeStrafeWork(Component* component) {
  Work* work = StrafeWork(component);
  if (work == nullptr) {
    work = new (component->work_area()) Work();
    component->primary_work = work;
  }
  component->keep_primary_work = 1;
  return work;
}

void EnterStrafeLocomotionIdle(Component* component, uint32_t flag) {
  TakeStrafeWork(component)->freeFacing = static_cast<uint8_t>(flag);
  Install(component, &FacingOnly, nullptr);
}

void EnterStrafeGroundIdle(Component* component, uint32_t flag) {
  Work* work = TakeStrafeWork(component);
  work->freeFacing = static_cast<uint8_t>(flag);
  ToggleStrafeLookIK(component, work);
  Install(component, &FacingOnly, &LookExit);
}

void EnterStrafeGroundLanding(Component* component, uint32_t flag) {
  Character* c = component->owner_character();
  Work* work = TakeStrafeWork(component);
  work->freeFacing = static_cast<uint8_t>(flag);
  core::EntityMove* m = MoveOf(c);
  ClearAirBits(m);
  DriveOff(m);
  if (m != nullptr) SetBrake(m, form::StandBrake(c), form::VerticalBrake(c), 3);
  ToggleStrafeLookIK(component, work);
  c->gait_level = 0.0f;
  c->lean_level = 0.5f;
  Install(component, &FacingAndMoveLevel, &LookExit);
}

void EnterStrafeGroundMove(Component* component, uint32_t flag) {
  Work* work = TakeStrafeWork(component);
  work->freeFacing = static_cast<uint8_t>(flag);
  ToggleStrafeLookIK(component, work);
  float level = 0.0f, angle = 0.0f;
  ReadMoveInput(component->owner_character(), &level, &angle);
  StepStrafeGroundMove(component, 0.0f, level, angle, true);
  Install(component, &GroundStrafeStep, &LookExit);
}

void EnterStrafeAerialMove(Component* component, uint32_t flag) {
  TakeStrafeWork(component)->freeFacing = static_cast<uint8_t>(flag);
  Install(component, &AirStrafeStep, nullptr);
}

void EnterStrafeAerialStart(Component* component, uint32_t flag) {
  Character* c = component->owner_character();
  TakeStrafeWork(component)->freeFacing = 0;
  core::EntityMove* m = MoveOf(c);
  if (m != nullptr) {
    float v[3] = {m->local_velocity[0], FormValue(c, 50), m->local_velocity[2]};  // the step jump speed
    auto* action = c->FindComponent<ActorComponentForStandardAction>();
    const bool used_vector = action != nullptr && action->TakeActionVector(v);  // used once
    if (!used_vector && flag == 0) {
      if (action != nullptr && (action->flag_word & kStandardActionRiseFlag) == 0) v[1] = form::LowJumpSpeed(c);
    } else if (!used_vector) {
      v[1] = form::AirJumpSpeed(c);
      // A negative count never runs out; 0 stays 0.
      if (auto* limiter = c->FindComponent<CharacterComponentForActionLimiter>();
          limiter != nullptr && limiter->remaining[kAirJumpCount] > 0)
        --limiter->remaining[kAirJumpCount];
    }
    m->SetVelocity(v, false);
  }
  float level = 0.0f, angle = 0.0f;
  ReadMoveInput(c, &level, &angle);
  StepStrafeAerialMove(component, 0.0f, level, angle, false, true);
  Install(component, &AirStrafeStep, nullptr);
}

void EnterCommonStrafeAttack(CharacterComponentForBattleStateBehavior* component) {
  Work* work = TakeStrafeWork(component);
  AttackWork* attack = component->PlaceBattleWork<AttackWork>();
  SetUpAttackWork(component, attack, false, true);
  ToggleStrafeLookIK(component, work);
  Install(component, &StrafeAttackStep, &StrafeAttackExit);
}

}  // namespace behaviors
}  // namespace app::actor
