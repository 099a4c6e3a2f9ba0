#include "behaviours/plain_conditions_events.h"

#include "behaviours/damage/damage_reactions.h"

namespace app::actor::behaviors {

bool QueryPlainBehaviorCondition(CharacterComponentForStateBehavior* component, uint32_t category, uint32_t name,
                                 const void* data, uint32_t size, bool* result) {
  return QueryDamageReactionCondition(component, category, name, data, size, result);
}

bool HandlePlainBehaviorEvent(CharacterComponentForStateBehavior*, uint32_t, uint32_t, const void*, uint32_t,
                              uint32_t) {
  return false;
}

}  // namespace app::actor::behaviors
