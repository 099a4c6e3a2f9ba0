#pragma once
// Facing: turning the character's root yaw toward its action target, by a rate per frame
// or by the timed turn a character event requested (the character's `pending_turn`, in
// frames of 1/60 s; its sign is kept: a negative duration completes the turn at once).
#include "actors/actor_physics.h"
#include "characters/state_behavior_component.h"

namespace app::actor::behaviors {

// Turns toward the action target: with by_rate at the StandardAction's turn rate (per
// frame, scaled to the elapsed time; nothing without a positive rate or while turning is
// blocked), otherwise by a timed turn over the pending turn's duration, consuming it.
// Without by_rate and without a pending turn nothing happens.
void FaceActionTarget(CharacterComponentForStateBehavior* component, float elapsed, bool by_rate);

// A timed turn over |pending_turn| frames from the current yaw toward the action target
// (or along the forward axis without one); the request is cleared even when there is no
// usable direction.
void FaceActionTargetTimed(CharacterComponentForStateBehavior* component);

// The action target's point in x and z, or false when the target (actor or shape) is
// missing or unusable.
bool ActionTargetPointXZ(const Character* owner, float* x, float* z);

// The limb-aiming job a boss work holds: the job while it runs, its kind, the blend in
// seconds and the largest turn per frame. Boss works embed it.
struct WorkIKJob {
  ActorPhysics::Job* job = nullptr;
  uint32_t jobKind = 0;
  float blendSeconds = 0.0f;
  float maxAngle = 0.0f;
};
// Finds the job of jobKind (once, while none is held), aims it at the current attack's
// target and enables it over blendSeconds; the timed stop disables it over `seconds`.
void StartWorkIKJob(CharacterComponentForStateBehavior* component, WorkIKJob* work);
void StopWorkIKJobTimed(CharacterComponentForStateBehavior* component, WorkIKJob* work, float seconds);

// Look-at targets. The physics jobs' target callbacks write the point to reach; the
// component forms write the offset from an origin. Both answer false when the current
// work is not an attack work with a target (context: the state behaviour component).
bool GetCurrentAttackTargetOffset(CharacterComponentForStateBehavior* component, const float origin[3],
                                  float out[3]);
bool AttackTargetLookCallback(void* context, float out_point[3]);
// The view camera's forward direction while the owner's camera is bound (not mode 2).
bool GetCameraLookDirection(CharacterComponentForStateBehavior* component, float out[3]);

}  // namespace app::actor::behaviors
