#pragma once
// The battle component's common attack, approach, warp and avoid behaviours: enter steps
// that build their work and install the update and exit functions.
#include "behaviours/battle_state_behavior_component.h"

namespace app::actor::behaviors {

void EnterCommonAttack(CharacterComponentForBattleStateBehavior* component);
void EnterCommonApproachAttack(CharacterComponentForBattleStateBehavior* component);
void EnterCommonAerialApproachAttack(CharacterComponentForBattleStateBehavior* component);
void EnterCommonApproachWarp(CharacterComponentForBattleStateBehavior* component);
void EnterCommonAvoid(CharacterComponentForBattleStateBehavior* component);

// The character tag that resets the avoid chain on exit.
inline constexpr uint32_t kJumpAirControlTag = qor::util::NameHashConst("JUMP_AIR_CONTROL");
// Seconds the body sphere left at the avoid's start position lives.
inline constexpr float kAvoidStartSphereSeconds = 0.1f;

}  // namespace app::actor::behaviors
