#pragma once
// The cling behaviours (grab, shuffle, corner turn, jump along the edge, climb over,
// drop) and the aerial locomotion behaviours of the plain component. Every cling
// behaviour holds the character by its anchor with the move frozen; the exits release
// the anchor and leave the freeze to the next enter: the drop and the aerial enters
// release it at once, the climb at its launch (ReleaseClingHold).
#include <cstdint>

#include "characters/state_behavior_component.h"

namespace app::actor::behaviors {

void EnterClingStart(CharacterComponentForStateBehavior* component, uint32_t flag);
// flag 1: CLING_MOVE_LOOP (the hold point follows the walk), 0: CLING_MOVE_STOP.
void EnterClingMove(CharacterComponentForStateBehavior* component, uint32_t flag);
void EnterClingCornerTurn(CharacterComponentForStateBehavior* component, uint32_t flag);
void EnterClingJump(CharacterComponentForStateBehavior* component, uint32_t flag);
void EnterClingCancelClimb(CharacterComponentForStateBehavior* component, uint32_t flag);
void EnterClingCancelFall(CharacterComponentForStateBehavior* component, uint32_t flag);
void EnterAerialLocomotionMove(CharacterComponentForStateBehavior* component, uint32_t flag);
// flag 0: AERIAL_LOCOMOTION_START, 1: AERIAL_LOCOMOTION_JUMP.
void EnterAerialLocomotionStart(CharacterComponentForStateBehavior* component, uint32_t flag);

// Clears the move's cling hold bit (the enters that leave a cling call it).
void ReleaseClingHold(Character* c);

// The plain cling conditions and events (category "behavior" / "character"); false for
// names they do not know.
bool QueryClingCondition(CharacterComponentForStateBehavior* component, uint32_t category, uint32_t name,
                         const void* data, uint32_t size, bool* result);
bool HandleClingEvent(CharacterComponentForStateBehavior* component, uint32_t category, uint32_t name,
                      const void* data, uint32_t size, uint32_t layer);

}  // namespace app::actor::behaviors
