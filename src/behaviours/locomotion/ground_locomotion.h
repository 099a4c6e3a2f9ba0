#pragma once
// Ground locomotion: walking, jogging, running and dashing under the move input, turning
// on the spot, braking, stopping and landing, facing the action target; the speed
// selection and the gait, turn-rate and lean curves the ground, jump and strafe
// behaviours share. The behaviours only set the move's drive and brakes, the timed turns
// and the character's locomotion values; every update answers false (the state machine
// leaves them by changing state).
#include <cstdint>

#include "behaviours/battle_state_behavior_component.h"
#include "characters/state_behavior_component.h"
#include "entity/move/entity_move.h"

namespace app::actor {

// The work of MOVE_TURN, the landings (plain storage) and COMMON_GROUND_MOVE (battle
// storage).
class BehaviorWorkForGroundLocomotion : public CharacterComponentForStateBehavior::BehaviorWorkBase {
 public:
  static const zk::TypeTag kTypeTag;
  bool IsA(const zk::TypeTag* tag) const override { return tag == &kTypeTag; }
  // Bit 0: a moving landing / the first frame done (COMMON_GROUND_MOVE) / a finished turn
  // (MOVE_TURN tests it, nothing sets it). Bit 1: MOVE_TURN took over the pending turn.
  static constexpr uint8_t kFirst = 0x1, kPendingTaken = 0x2;
  float targetYaw = 0.0f;
  uint8_t flags = 0;
};

namespace behaviors {

// maxSpeed, acceleration and deceleration for speed level t (0..1) and the dash flag,
// by the character's locomotion mode (bit 0 only: walk; bit 1 only: run; else graded).
void SelectLocomotionSpeeds(Character* c, float t, bool dash);
float GaitLevelForSpeed(const Character* c, float speed);
float MoveTurnRateForGait(const Character* c, float gait);
float StepTurnRateForGait(const Character* c, float gait);
float LocomotionLeanForGait(const Character* c, float gait, float angle);
float InputLevelToSpeedLevel(float input_level);
void StepGroundLocomotion(CharacterComponentForStateBehavior* component, float step, float input_level,
                          float input_angle, bool dash, bool straight);

// Move shorthands: drive off; forward drive (a, s); brakes (h, v) per axis.
void DriveOff(core::EntityMove* m);
void ForwardDrive(core::EntityMove* m, float a, float s);
// Back on the ground: clears the move's jump bits (0x38) and the hover bit, which a jump
// or wall kick left by a state change may still hold, so no character stays weightless.
void ClearAirBits(core::EntityMove* m);
// The owner's move input (level, angle); 0 and 0 without a MoveInput component.
void ReadMoveInput(const Character* c, float* level, float* angle);

// Plain enter steps (flag from the table).
void EnterMoveStart(CharacterComponentForStateBehavior* component, uint32_t flag);
void EnterMoveLoop(CharacterComponentForStateBehavior* component, uint32_t flag);
void EnterMoveTurn(CharacterComponentForStateBehavior* component, uint32_t flag);
void EnterMoveStop(CharacterComponentForStateBehavior* component, uint32_t flag);
void EnterBrake(CharacterComponentForStateBehavior* component, uint32_t flag);
void BeginGroundLocomotion(CharacterComponentForStateBehavior* component, uint32_t flag);  // the landings
void EnterDashStart(CharacterComponentForStateBehavior* component, uint32_t flag);
void EnterDash(CharacterComponentForStateBehavior* component, uint32_t flag);
void EnterFaceTarget(CharacterComponentForStateBehavior* component, uint32_t flag);
void EnterTargetTurn(CharacterComponentForStateBehavior* component, uint32_t flag);
// Stops dead, then turns toward the action target actor at the LivingAction turn rate.
void EnterLivingFaceTarget(CharacterComponentForStateBehavior* component, uint32_t flag);
void EnterInvulnerableStay(CharacterComponentForStateBehavior* component, uint32_t flag);

// Battle enter steps.
void EnterCommonGroundMove(CharacterComponentForBattleStateBehavior* component);
void EnterCommonGroundMoveLoop(CharacterComponentForBattleStateBehavior* component);

// The bit of the status's invulnerability mask that the invulnerable stay holds (its
// damage shapes are off while the mask is non-zero).
inline constexpr uint32_t kStatusInvulnerableFlag = 0x4;

}  // namespace behaviors
}  // namespace app::actor
