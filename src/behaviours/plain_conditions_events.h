#pragma once
// The plain component's conditions and events, installed by RegisterStateBehaviorTypes:
// each family's handler is asked in turn; a name no family knows is not handled.
#include <cstdint>

#include "characters/state_behavior_component.h"

namespace app::actor::behaviors {

bool QueryPlainBehaviorCondition(CharacterComponentForStateBehavior* component, uint32_t category, uint32_t name,
                                 const void* data, uint32_t size, bool* result);
// No plain family has events of its own yet: nothing is handled.
bool HandlePlainBehaviorEvent(CharacterComponentForStateBehavior* component, uint32_t category, uint32_t name,
                              const void* data, uint32_t size, uint32_t layer);

}  // namespace app::actor::behaviors
