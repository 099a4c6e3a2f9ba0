#pragma once
// The plain component's conditions ("behavior", and our own progress conditions of
// "state") and events ("character"): each family's handler is asked in turn; the first
// that knows the name answers. Installed at start-up
// with SetPlainBehaviorHandlers.
#include <cstdint>

#include "characters/state_behavior_component.h"

namespace app::actor::behaviors {

bool QueryPlainCondition(CharacterComponentForStateBehavior* component, uint32_t category, uint32_t name,
                         const void* data, uint32_t size, bool* result);
bool HandlePlainEvent(CharacterComponentForStateBehavior* component, uint32_t category, uint32_t name,
                      const void* data, uint32_t size, uint32_t layer);

}  // namespace app::actor::behaviors
