#pragma once
// Conditions of our own (category "state") that tell a character's machine how far the
// current state has come, for states whose behaviours never end by themselves or end
// without leaving: the ground locomotion's start and brake, the landings and the timed
// common behaviours, and how long a state has lasted, for states that end on a time of
// their own data (the sample attack). Each answers "handled".
//   TURN_FINISHED      no timed turn of the character runs (a walk's start has turned
//                      into the input direction)
//   MOVE_STOPPED       the move's horizontal speed is below kStoppedSpeed (a character
//                      without a move stands)
//   BEHAVIOR_FINISHED  the machine's current behaviour has answered that it finished
//   STATE_TIME_OVER    block {f32 seconds}: the machine has stayed in its current state
//                      for at least that many seconds of the character's time (its frames
//                      since its last change, which follow the time scales); 0 in the step
//                      that entered it. False with a shorter block or without a machine.
// The state data takes them on transitions not taken in the step their state is entered
// (a chained step still sees the state before).
#include <cstdint>

#include "characters/state_behavior_component.h"

namespace app::actor::behaviors {

inline constexpr float kStoppedSpeed = 0.05f;  // units per second

bool QueryStateProgressCondition(CharacterComponentForStateBehavior* component, uint32_t category, uint32_t name,
                                 const void* data, uint32_t size, bool* result);

}  // namespace app::actor::behaviors
