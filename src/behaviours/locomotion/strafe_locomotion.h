#pragma once
// Strafing: moving in any direction relative to a kept facing (the camera's, or the
// character's own with freeFacing), standing, landing, on the ground and in the air, and
// attacking while strafing. The speeds come from the form's strafe fields; the drive
// points along the input direction; leanLevel carries that direction as a fraction of a
// turn and gaitLevel goes to 1.
#include <cstdint>

#include "actors/actor_physics.h"
#include "behaviours/battle_state_behavior_component.h"
#include "characters/state_behavior_component.h"

namespace app::actor {

class BehaviorWorkForStrafeLocomotion : public CharacterComponentForStateBehavior::BehaviorWorkBase {
 public:
  static const zk::TypeTag kTypeTag;
  bool IsA(const zk::TypeTag* tag) const override { return tag == &kTypeTag; }
  static constexpr float kBlendSeconds = 0.16666666f;
  ActorPhysics::Job* lookJob = nullptr;
  float cameraYaw = 0.0f;
  float startYaw = 0.0f;
  float startPitch = 0.0f;
  float blendTime = 0.0f;
  float blendDuration = kBlendSeconds;
  uint8_t freeFacing = 0;  // 1: keep the own facing, no look-at job
  uint8_t blendStarted = 0;
};

namespace behaviors {

inline constexpr uint32_t kFormStrafeBrake = 10;
inline constexpr uint32_t kFormStrafeAccel = 24;
inline constexpr uint32_t kFormStrafeSpeed = 31;
// The ActionLimiter count of air jumps.
inline constexpr uint32_t kAirJumpCount = 5;
// The StandardAction flag bit that keeps the step jump speed for a strafe start.
inline constexpr uint32_t kStandardActionRiseFlag = 0x8;

void StepStrafeAerialMove(CharacterComponentForStateBehavior* component, float step, float level, float angle,
                          bool brake_off, bool snap_gait);
void StepStrafeGroundMove(CharacterComponentForStateBehavior* component, float step, float level, float angle,
                          bool snap_gait);

// The camera state of the game's view, from the action world's cameras (0: the player's
// game camera follows it; 10 without an action world or a camera shown).
uint32_t GameCameraState();
// Turns the character toward the view camera's forward direction over the work's blend
// (only with freeFacing 0, a bound camera and camera state 0).
void AlignToCamera(CharacterComponentForStateBehavior* component, BehaviorWorkForStrafeLocomotion* work,
                   bool with_pitch, float elapsed);
// With freeFacing 0: finds the StandardAction's look-at job, points it along the camera
// and enables it over 10 frames; with freeFacing 1: switches a held job off and drops it.
void ToggleStrafeLookIK(CharacterComponentForStateBehavior* component, BehaviorWorkForStrafeLocomotion* work);
// Switches the held look-at job off over 10 frames, keeping the pointer.
void StopStrafeLookIK(CharacterComponentForStateBehavior* component, BehaviorWorkForStrafeLocomotion* work);
// The look-at target of the strafe: a point along the view camera's forward direction
// from the head while the owner's camera is bound; context is the state behaviour
// component.
bool CameraLookCallback(void* context, float out[3]);

// The strafe work in primaryWork, reused when one is there, with its keep mark set.
BehaviorWorkForStrafeLocomotion* TakeStrafeWork(CharacterComponentForStateBehavior* component);

void EnterStrafeLocomotionIdle(CharacterComponentForStateBehavior* component, uint32_t flag);
void EnterStrafeGroundIdle(CharacterComponentForStateBehavior* component, uint32_t flag);
void EnterStrafeGroundLanding(CharacterComponentForStateBehavior* component, uint32_t flag);
void EnterStrafeGroundMove(CharacterComponentForStateBehavior* component, uint32_t flag);
void EnterStrafeAerialMove(CharacterComponentForStateBehavior* component, uint32_t flag);
// Flag 0: start, 1: jump; freeFacing is 0 for both.
void EnterStrafeAerialStart(CharacterComponentForStateBehavior* component, uint32_t flag);
void EnterCommonStrafeAttack(CharacterComponentForBattleStateBehavior* component);

}  // namespace behaviors
}  // namespace app::actor
