#pragma once
// Where a warping character reappears: an approach warp counts down, then tries the
// directions of a ring around its centre in a random order until one has a free line
// from the centre and walkable ground below; FinishWarpMove then puts the character
// there, or reports the failure through its StandardAction component.
#include <cstdint>

#include "behaviours/battle_state_behavior_component.h"

namespace app::actor {

using ApproachWarpWork = CharacterComponentForBattleStateBehavior::BehaviorWorkForApproachWarp;

// The ring's directions are counted by the 32 bits of usedSlots.
inline constexpr uint32_t kMaxWarpSlots = 32;
// Masks of the terrain queries of the landing search.
inline constexpr uint32_t kWarpIncludeMask = 0x25;
inline constexpr uint32_t kWarpExcludeMask = 0x100;

void SetUpApproachWarpWork(CharacterComponentForBattleStateBehavior* component, ApproachWarpWork* work,
                           uint32_t landing_kind, uint32_t option);
bool UpdateApproachWarp(CharacterComponentForBattleStateBehavior* component, float elapsed, ApproachWarpWork* work,
                        bool snap_to_ground);
// Tries `count` slots from `first_slot`; false without a free one (count 0, or a ring
// of no slots, finds none).
bool FindRandomLandingPoint(CharacterComponentForBattleStateBehavior* component, ApproachWarpWork* work,
                            const float base_direction[3], uint32_t first_slot, uint32_t count, bool snap_to_ground);
bool FinishWarpMove(CharacterComponentForBattleStateBehavior* component, ApproachWarpWork* work);

using LocationWarpWork = CharacterComponentForBattleStateBehavior::BehaviorWorkForLocationWarp;
// A location warp: a reachable one of the ActionDataLocation component's points of a kind
// (0-4; kind 2 takes the points of kinds 0 and 1 together), as PickReachablePoint picks
// toward the action target.
// False, with point left at the character's position, without points or target.
bool PickLocationWarpPoint(CharacterComponentForBattleStateBehavior* component, LocationWarpWork* work,
                           uint32_t kind, bool raised);
// Teleports the character to point and faces the action target.
void StartLocationWarpMove(CharacterComponentForBattleStateBehavior* component, LocationWarpWork* work);

// The direction of ring slot s of n around base (horizontal).
void RingSlotDirection(const float base[3], uint32_t slot, uint32_t slot_count, float out[3]);

}  // namespace app::actor
