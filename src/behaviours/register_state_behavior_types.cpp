#include "behaviours/register_state_behavior_types.h"

#include "behaviours/battle_state_behavior_component.h"
#include "characters/state_behavior_registry.h"

namespace app::actor {

namespace {
CharacterComponentForStateBehavior* MakeCommon(Character* owner, const uint8_t*, uint32_t) {
  return new CharacterComponentForBattleStateBehavior(owner);
}

// The plain component's keys. Each plain behaviour family adds its entries here as its
// enter steps are built; none is built yet, so the plain component knows no key and
// every plain state runs without work (installed empty on purpose).
constexpr CharacterComponentForStateBehavior::PlainBehavior* kPlainTable = nullptr;
constexpr uint32_t kPlainCount = 0;
}  // namespace

uint32_t RegisterStateBehaviorTypes() {
  SetPlainBehaviorTable(kPlainTable, kPlainCount);
  uint32_t added = 0;
  if (RegisterStateBehaviorType(kStateBehaviorTypeCommon, &MakeCommon)) ++added;
  return added;
}

}  // namespace app::actor
