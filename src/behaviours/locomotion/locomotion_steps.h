#pragma once
// Locomotion steps: the per-frame hand-over of drive, limits, brakes, turns and blend
// values to the character's move, which integrates them in its own update later in the
// same frame. Every call overwrites the move's steering settings.
#include "characters/state_behavior_component.h"

namespace app::actor::behaviors {

// A timed yaw turn in the air: progress 0..1 over duration seconds from startYaw to
// targetYaw (the short way from the start); a duration of 0 means no turn.
struct AerialTurn {
  static constexpr float kSeconds = 0.16666666f;
  float progress = 0.0f;
  float elapsed = 0.0f;
  float duration = 0.0f;
  float startYaw = 0.0f;
  float targetYaw = 0.0f;
};
// Sets up a turn toward the move's velocity (toward `direction` for the Toward form);
// a progress above 0 continues the turn in hand. No velocity (|v.x + v.z| at most
// 1.1920929e-7) or no move gives no turn.
void SetUpAerialTurn(CharacterComponentForStateBehavior* component, AerialTurn* turn, float progress);
void SetUpAerialTurnToward(CharacterComponentForStateBehavior* component, AerialTurn* turn, float progress,
                           const float direction[3]);
// Advances the turn, sets the yaw and re-aims the move's drive by the turn still left;
// true once the turn is over.
bool UpdateAerialTurn(CharacterComponentForStateBehavior* component, AerialTurn* turn, float elapsed);

// The input blend: 0 up to 0.4, 1 from 0.9, linear between.
float InputBlend(float magnitude);
// Blend easing: value moves toward target by clamp(elapsed / 0.1, 0, 1) of the gap, and
// snaps when the change is within 1.1920929e-7.
void EaseBlend(float* value, float target, float elapsed);

// Drives the move forward toward maxSpeed with acceleration (toward yaw_delta while a
// timed turn runs), steers by yaw_delta clamped to elapsed x turn_rate unless straight or
// turning, brakes with deceleration and the form's vertical brake, and moves gait_level,
// turn_rate and lean_level toward the values for maxSpeed (at once when straight).
void UpdateGroundMove(CharacterComponentForStateBehavior* component, float elapsed, float yaw_delta, bool straight);

// The stage-dive rise's two launch-line quantities, shared with the dive behaviours:
// the horizontal way back onto the launch line at the offset o from the start (none for
// a launch with no vertical part: |direction.y| at most 1.1920929e-7), and whether the
// rise should start braking now: when the remaining rise per unit of climb falls below
// the braking distance from speed down to landing_speed. A flat launch or a brake of 0
// or less never brakes early (the landing-speed test still ends the rise).
bool StageDiveLineCorrection(const float direction[3], const float o[3], float out[3]);
bool StageDiveRiseShouldBrake(float remaining_height, float direction_y, float landing_speed, float speed,
                              float brake);

// Clamps an absolute target height of the character's position so that its body stays
// under the terrain world's ceiling: a sphere of 0.75 x the body radius is swept up from
// the head over the way to the target plus the body height; on a hit the height becomes
// at most the hit's height minus the body height. Non-positive values stay as they are.
void ClampRiseToCeiling(CharacterComponentForStateBehavior* component, float* target_height);

}  // namespace app::actor::behaviors
