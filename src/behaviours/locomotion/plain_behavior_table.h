#pragma once
// The plain component's behaviour table: each plain key with its enter step and flag.
// Families add their entries here as their enter steps are built.
#include <cstdint>

#include "characters/state_behavior_component.h"

namespace app::actor::behaviors {

extern const CharacterComponentForStateBehavior::PlainBehavior kPlainBehaviors[];
extern const uint32_t kPlainBehaviorCount;

}  // namespace app::actor::behaviors
