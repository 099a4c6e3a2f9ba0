#include "behaviours/plain_conditions_events.h"

#include "behaviours/damage/damage_reactions.h"
#include "behaviours/locomotion/cling_behaviors.h"
#include "behaviours/state_progress_conditions.h"

namespace app::actor::behaviors {

namespace {
// The families' handlers, asked in this order.
constexpr PlainConditionHandler kConditions[] = {&QueryClingCondition, &QueryDamageReactionCondition,
                                                 &QueryStateProgressCondition};
constexpr PlainEventHandler kEvents[] = {&HandleClingEvent};
}  // namespace

bool QueryPlainCondition(CharacterComponentForStateBehavior* component, uint32_t category, uint32_t name,
                         const void* data, uint32_t size, bool* result) {
  for (PlainConditionHandler h : kConditions) {
    if (h(component, category, name, data, size, result)) return true;
  }
  return false;
}

bool HandlePlainEvent(CharacterComponentForStateBehavior* component, uint32_t category, uint32_t name,
                      const void* data, uint32_t size, uint32_t layer) {
  for (PlainEventHandler h : kEvents) {
    if (h(component, category, name, data, size, layer)) return true;
  }
  return false;
}

}  // namespace app::actor::behaviors
