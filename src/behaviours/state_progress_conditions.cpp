#include "behaviours/state_progress_conditions.h"

#include <cmath>

#include "actors/actor.h"
#include "characters/character.h"
#include "entity/core/entity_state_machine.h"
#include "entity/move/entity_move.h"
#include "runtime/name_hash.h"

namespace app::actor::behaviors {

namespace {
constexpr uint32_t kTurnFinished = qor::util::NameHashConst("TURN_FINISHED");
constexpr uint32_t kMoveStopped = qor::util::NameHashConst("MOVE_STOPPED");
constexpr uint32_t kBehaviorFinished = qor::util::NameHashConst("BEHAVIOR_FINISHED");
}  // namespace

bool QueryStateProgressCondition(CharacterComponentForStateBehavior* component, uint32_t category, uint32_t name,
                                 const void*, uint32_t, bool* result) {
  if (category != ActionCategory::kState) return false;
  const Character* owner = component->owner_character();
  bool answer = false;
  switch (name) {
    case kTurnFinished:
      answer = owner != nullptr && !owner->IsTurning();
      break;
    case kMoveStopped: {
      const auto* move = owner != nullptr ? static_cast<const core::EntityMove*>(owner->move) : nullptr;
      answer = owner != nullptr &&
               (move == nullptr || std::hypot(move->world_velocity[0], move->world_velocity[2]) < kStoppedSpeed);
      break;
    }
    case kBehaviorFinished: {
      const core::EntityStateMachine* machine = owner != nullptr ? owner->state_machine : nullptr;
      answer = machine != nullptr && machine->current_behavior != 0 && machine->behavior_starting == 0;
      break;
    }
    default:
      return false;
  }
  if (result != nullptr) *result = answer;
  return true;
}

}  // namespace app::actor::behaviors
