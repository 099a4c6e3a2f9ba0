#include "behaviours/locomotion/jump_locomotion.h"

#include <algorithm>
#include <cmath>

#include "actors/actor_component.h"
#include "behaviours/behavior_support.h"
#include "behaviours/primary_work.h"
#include "behaviours/locomotion/ground_locomotion.h"
#include "behaviours/locomotion/locomotion_form.h"
#include "characters/character_component.h"
#include "entity/core/entity_system.h"
#include "entity/move/entity_move_collision.h"
#include <new>

namespace app::actor {
const zk::TypeTag BehaviorWorkForAerialLocomotion::kTypeTag{"BehaviorWorkForAerialLocomotion"};
const zk::TypeTag BehaviorWorkForWallJump::kTypeTag{"BehaviorWorkForWallJump"};
}  // namespace app::actor

namespace app::actor::behaviors {

namespace {
using Component = CharacterComponentForStateBehavior;

void SetJumpBits(core::EntityMove* m, bool on) {
  if (m == nullptr) return;
  if (on) {
    m->config_flags |= kJumpBits;
  } else {
    m->config_flags &= static_cast<uint8_t>(~kJumpBits);
  }
}

// Sets the vertical velocity in the character's frame, keeping the horizontal one.
void Launch(core::EntityMove* m, float v) {
  if (m == nullptr) return;
  const float velocity[3] = {m->local_velocity[0], v, m->local_velocity[2]};
  m->SetVelocity(velocity, false);
}

bool JumpStep(Component* component, float step) {
  Character* c = component->owner_character();
  if (c->HasTag(kJumpAirControlTag)) {
    if (const auto* input = c->FindComponent<ActorComponentForMoveInput>())
      StartLocomotionStep(component, step, input->input_level, input->input_angle, false, false);
  }
  if (c->HasTag(kJumpAirControlEndTag)) SetJumpBits(MoveOf(c), false);
  return false;
}
void JumpExit(Component* component) { SetJumpBits(MoveOf(component->owner_character()), false); }

// The folded turn from the current yaw toward the action target's point (the facing
// when the point is unset).
float StepJumpTurn(const Character* c) {
  float dx = std::sin(c->root_yaw()), dz = std::cos(c->root_yaw());
  if (const auto* target = c->FindComponent<ActorComponentForActionTarget>();
      target != nullptr && target->target_point[0] != kNoDirection) {
    dx = target->target_point[0] - c->position()[0];
    dz = target->target_point[2] - c->position()[2];
  }
  if (std::fabs(dx) <= kTiny && std::fabs(dz) <= kTiny) return 0.0f;
  return FoldedDifference(c->root_yaw(), std::atan2(dx, dz));
}

bool StepJumpStep(Component* component, float step) {
  StartLocomotionStep(component, step, 1.0f, StepJumpTurn(component->owner_character()), false, false);
  return false;
}

bool FallStep(Component* component, float step) {
  Character* c = component->owner_character();
  auto* work = PrimaryAs<BehaviorWorkForAerialLocomotion>(component);
  if (work == nullptr) return false;
  const float d = FoldedDifference(c->root_yaw(), work->turn.startYaw);
  if (UpdateAerialTurn(component, &work->turn, step)) StartLocomotionStep(component, step, 1.0f, d, false, false);
  return false;
}

bool WallKickStep(Component* component, float step) {
  Character* c = component->owner_character();
  auto* work = PrimaryAs<BehaviorWorkForWallJump>(component);
  if (work == nullptr) return false;
  core::EntityMove* m = MoveOf(c);
  if (m != nullptr && m->collision != nullptr && work->kickBone != nullptr) {
    const float f = m->collision->worker.radius + m->collision->worker.skin;
    float* scale = work->kickBone->scale;
    if (scale[0] * f != scale[0] || scale[1] * f != scale[1] || scale[2] * f != scale[2]) {
      for (int i = 0; i < 3; ++i) scale[i] *= f;
      work->kickBone->dirty |= 0x7u;
    }
  }
  if ((work->flags & BehaviorWorkForWallJump::kAirBrakesOn) == 0 && c->speed_locked == 0) {
    work->flags |= BehaviorWorkForWallJump::kAirBrakesOn;
    if (m != nullptr) {
      m->no_gravity &= static_cast<uint8_t>(~kHoverBit);
      SetBrake(m, FormValue(c, kFormAirBrake), form::AirVerticalBrake(c), 3);
    }
  }
  if (c->HasTag(kJumpAirControlTag)) {
    if (const auto* input = c->FindComponent<ActorComponentForMoveInput>())
      StartLocomotionStep(component, step, input->input_level, input->input_angle, false, false);
  }
  return false;
}
}  // namespace

void StartLocomotionStep(Component* component, float step, float level, float angle, bool brake_off,
                         bool steer_off) {
  Character* c = component->owner_character();
  SelectLocomotionSpeeds(c, InputLevelToSpeedLevel(level), c->HasLocomotionFlag4());
  if (level == 0.0f) c->acceleration = 0.0f;
  core::EntityMove* m = MoveOf(c);
  ForwardDrive(m, c->acceleration, c->max_speed);
  if (!steer_off) {
    const float limit = step * c->turn_rate;
    c->AddYaw(std::clamp(angle, -limit, limit));
  }
  if (m != nullptr) {
    if (brake_off) {
      SetBrake(m, 0.0f, 0.0f, 3);
    } else {
      SetBrake(m, c->deceleration, form::AirVerticalBrake(c), 3);
    }
  }
  const float vx = m != nullptr ? m->world_velocity[0] : 0.0f, vz = m != nullptr ? m->world_velocity[2] : 0.0f;
  const float g = GaitLevelForSpeed(c, std::sqrt(vx * vx + vz * vz));
  c->turn_rate = StepTurnRateForGait(c, g);
  const float lean = LocomotionLeanForGait(c, g, angle);
  if (steer_off) {
    c->gait_level = g;
    c->lean_level = lean;
  } else {
    const float rate = std::clamp(step / 0.099999994f, 0.0f, 1.0f);
    const float dg = (g - c->gait_level) * rate, dl = (lean - c->lean_level) * rate;
    c->gait_level = std::fabs(dg) <= kTiny ? g : c->gait_level + dg;
    c->lean_level = std::fabs(dl) <= kTiny ? lean : c->lean_level + dl;
  }
  c->SetMoveLevel(1);
}

float ClimbLaunchSpeed(float g_up, float height) {
  const float v2 = 2.0f * g_up * height;
  return v2 > 0.0f ? std::sqrt(v2) : 0.0f;
}

float GravityAlongUp(const Character* c) {
  const core::EntityMove* m = MoveOf(c);
  if (m == nullptr || m->no_gravity != 0) return 0.0f;
  const core::EntitySystem* system = core::EntitySystem::Get();
  const float strength = system != nullptr ? system->gravity : 9.8f;
  const float* up_world = system != nullptr ? system->up_vector : nullptr;
  // Gravity pulls against the system's up vector; the character's up axis is its
  // rotation's second column.
  const float dir[3] = {up_world ? -up_world[0] : 0.0f, up_world ? -up_world[1] : -1.0f,
                        up_world ? -up_world[2] : 0.0f};
  const float up[3] = {m->rotation[1], m->rotation[4], m->rotation[7]};
  const float along = dir[0] * up[0] + dir[1] * up[1] + dir[2] * up[2];
  // Downward gravity has a negative component along up: its size is the pull to rise against.
  return strength * m->gravity_scale * std::max(-along, 0.0f);
}

void EnterGroundJump(Component* component, uint32_t flag) {
  core::EntityMove* m = MoveOf(component->owner_character());
  SetJumpBits(m, true);
  Launch(m, flag == 0 ? kJumpSpeed : kHighJumpSpeed);
  StartLocomotionStep(component, 0.0f, 1.0f, 0.0f, true, true);
  component->update_function = &JumpStep;
  component->exit_function = &JumpExit;
}

void EnterClimbJump(Component* component, uint32_t) {
  Character* c = component->owner_character();
  core::EntityMove* m = MoveOf(c);
  SetJumpBits(m, true);
  // No terrain step detector is built: the climbing jump rises its base height.
  Launch(m, ClimbLaunchSpeed(GravityAlongUp(c), kClimbJumpBaseHeight));
  StartLocomotionStep(component, 0.0f, 1.0f, 0.0f, true, true);
  component->update_function = &JumpStep;
  component->exit_function = &JumpExit;
}

void EnterStepJumpStart(Component* component, uint32_t) {
  Character* c = component->owner_character();
  core::EntityMove* m = MoveOf(c);
  if (m != nullptr) {
    float v[3] = {m->local_velocity[0], FormValue(c, kFormStepJumpSpeed), m->local_velocity[2]};
    if (auto* action = c->FindComponent<ActorComponentForStandardAction>()) action->TakeActionVector(v);
    m->SetVelocity(v, false);
  }
  StartLocomotionStep(component, 0.0f, 1.0f, StepJumpTurn(c), false, true);
  component->update_function = &StepJumpStep;
  component->exit_function = nullptr;
}

}  // namespace app::actor::behaviors

namespace app::actor::behaviors {

void EnterAerialFall(Component* component, uint32_t) {
  Character* c = component->owner_character();
  float dir[3] = {std::sin(c->root_yaw()), 0.0f, std::cos(c->root_yaw())};
  if (const auto* target = c->FindComponent<ActorComponentForActionTarget>();
      target != nullptr && target->target_point[0] != kNoDirection) {
    for (int i = 0; i < 3; ++i) dir[i] = target->target_point[i] - c->position()[i];
  }
  BehaviorWorkForAerialLocomotion* work = nullptr;
  float progress = 0.0f;
  if (auto* old = PrimaryAs<BehaviorWorkForAerialLocomotion>(component); old != nullptr && old->turn.duration > 0.0f) {
    work = old;  // an unfinished turn carries on
    component->keep_primary_work = 1;
    progress = old->turn.progress;
  } else {
    // A strafe work or any other is replaced by a fresh aerial work.
    work = PlacePrimary<BehaviorWorkForAerialLocomotion>(component);
  }
  SetUpAerialTurnToward(component, &work->turn, progress, dir);
  component->update_function = &FallStep;
  component->exit_function = nullptr;
}

void EnterWallJumpKick(Component* component, uint32_t) {
  Character* c = component->owner_character();
  auto* work = PlacePrimary<BehaviorWorkForWallJump>(component);
  work->kickBone = c->FindBoneNode(kWallKickBone);
  work->kickYaw = c->root_yaw();
  core::EntityMove* m = MoveOf(c);
  // The move's wall contact of its last update. A stop without a wall met (the sweep
  // ahead halted the motion short of it) leaves the normal pointing up: the yaw stays.
  if (m != nullptr && m->collision != nullptr && (m->move_flags & core::EntityMove::kMotionStopped) != 0) {
    const float* n = m->collision->worker.wall_normal;
    if (n[0] != 0.0f || n[2] != 0.0f) work->kickYaw = std::atan2(-n[0], -n[2]);  // face into the wall
  }
  SetActorYaw(c, work->kickYaw);
  if (m != nullptr) {
    const float zero[3] = {0.0f, 0.0f, 0.0f};
    m->SetVelocity(zero, true);
    m->no_gravity |= kHoverBit;
  }
  // One wall jump spent (0 stays 0; a negative count never runs out); the air avoids and
  // attacks (counts 0 to 3) and count 5 are given back in full.
  if (auto* limiter = c->FindComponent<CharacterComponentForActionLimiter>()) {
    if (limiter->remaining[kWallJumpCount] > 0) --limiter->remaining[kWallJumpCount];
    for (uint32_t i : {0u, 1u, 2u, 3u, 5u}) limiter->remaining[i] = limiter->limits[i];
  }
  component->update_function = &WallKickStep;
  component->exit_function = nullptr;
}

}  // namespace app::actor::behaviors
