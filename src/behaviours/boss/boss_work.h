#pragma once
// Work operations several bosses and the common enemy types share: the arm throw (a
// stretching arm that rises toward the attack target, holds and falls back, with a limb-
// aiming job), the takedown placement beside a victim, the body-collision suspension of
// a takedown, the sneaking barrel's stage step and a few move settings.
#include <cstdint>

#include "behaviours/battle_state_behavior_component.h"
#include "behaviours/hero/stretch_arm.h"
#include "behaviours/locomotion/facing.h"

namespace app::actor {

using AttackWork = CharacterComponentForBattleStateBehavior::BehaviorWorkForAttack;
using TakedownWork = CharacterComponentForBattleStateBehavior::BehaviorWorkForTakedownAttack;

struct ArmThrowWork {
  static constexpr uint32_t kPatternSize = 16;
  static constexpr uint8_t kActive = 0x1;
  StretchArmRecord arm;
  behaviors::WorkIKJob ik;  // the aiming job; `ikStart` asks for it once
  uint8_t ikStart = 0;
  float fallSeconds = 0.0f;
  float holdSeconds = 0.0f;
  float riseRate = 0.0f;  // length per second; the fall rate once the hold ends
  float extraReach = 0.0f;
  float reachMargin = 0.0f;
  uint32_t firstBone = 0;
  uint32_t boneCount = 0;
  char bonePattern[kPatternSize] = {};
  uint32_t phase = 0;  // 0 rise, 1 hold, 2 fall
  uint8_t flags = 0;
};

namespace boss_work {
// The boss's throwing arm.
inline constexpr const char* kBossArmPattern = "qlt_R_ArmA_B";
// Masks of the throw ray against the terrain.
inline constexpr uint32_t kThrowIncludeMask = 0xD;
inline constexpr uint32_t kThrowExcludeMask = 0x300;
// The move's config bits the takedown suspends: no seek toward the pull point, gravity
// without the factor, no horizontal scale.
inline constexpr uint8_t kTakedownMoveBits = 0x38;
}  // namespace boss_work

// Without a target the attack work aims 10 ahead at half the body height (hasTarget stays
// clear).
void SetDefaultWorkTarget(CharacterComponentForBattleStateBehavior* component, AttackWork* work);
void SetUpThrowWork(CharacterComponentForBattleStateBehavior* component, AttackWork* work, ArmThrowWork* arm,
                    uint32_t first_bone, const char* bone_pattern, uint32_t bone_count);
void ArmWorkTimer(CharacterComponentForBattleStateBehavior* component, ArmThrowWork* arm, uint32_t job_kind,
                  float max_angle, float blend_seconds);
void ArmWorkPhase(CharacterComponentForBattleStateBehavior* component, ArmThrowWork* arm, float extra_reach,
                  float rise_rate, float hold_seconds, float fall_seconds, float reach_margin);
// Rise, hold, fall; true once the fall is over (and for any other phase). A fall of no
// time (fallSeconds <= 0) ends at the rest length at once.
bool StepWorkPhase(CharacterComponentForBattleStateBehavior* component, float elapsed, ArmThrowWork* arm);
// False while the work is not active.
bool UpdateThrowWork(CharacterComponentForBattleStateBehavior* component, float elapsed, AttackWork* work,
                     ArmThrowWork* arm);
void EndThrowWork(CharacterComponentForBattleStateBehavior* component, ArmThrowWork* arm);

// Places the owner beside the victim (placeDistance, placeHeight of the work), facing it:
// the side toward the owner first, then turned by pi/2, pi and 3 pi/2; the first side
// whose capsule is free wins, and without a free one the owner stays at the first.
void UpdateTakedownMove(CharacterComponentForBattleStateBehavior* component, TakedownWork* work);
void SetBodyCollisionSuspended(CharacterComponentForStateBehavior* component, bool suspended);
// Advances the worn barrel's stages unless skip_stage; answers its finished byte (false
// without a SneakingAction barrel).
bool UpdateSneakingBarrel(CharacterComponentForStateBehavior* component, bool skip_stage);
void SetUpStayMove(CharacterComponentForStateBehavior* component, float stop_brake, float stop_vertical_brake);
void DetachMoveContact(CharacterComponentForStateBehavior* component);

}  // namespace app::actor
