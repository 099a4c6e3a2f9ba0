#include "behaviours/state_progress_conditions.h"

#include <cmath>

#include "actors/actor.h"
#include "behaviours/behavior_block.h"
#include "characters/character.h"
#include "entity/core/entity_state_machine.h"
#include "entity/move/entity_move.h"
#include "runtime/name_hash.h"

namespace app::actor::behaviors {

namespace {
constexpr uint32_t kTurnFinished = qor::util::NameHashConst("TURN_FINISHED");
constexpr uint32_t kMoveStopped = qor::util::NameHashConst("MOVE_STOPPED");
constexpr uint32_t kBehaviorFinished = qor::util::NameHashConst("BEHAVIOR_FINISHED");
constexpr uint32_t kStateTimeOver = qor::util::NameHashConst("STATE_TIME_OVER");

// Seconds the machine's current player has spent in its current state: its frames of
// 1/60 s, divided (not multiplied by 1/60) so that whole frames meet a time written in
// seconds exactly. A level pushed in the step being evaluated is not entered yet, and the
// player's time still counts the state it left (it is reset when the step ends): that
// state has lasted 0.
float StateSeconds(const core::EntityStateMachine* machine) {
  const core::EntityStateMachine::StatePlayer* player = machine != nullptr ? machine->current_player : nullptr;
  if (player == nullptr || player->top() < 0) return 0.0f;
  for (int32_t level = 0; level <= player->top(); ++level) {
    if (player->level(level).entered == 0) return 0.0f;
  }
  return player->time() / 60.0f;
}
}  // namespace

bool QueryStateProgressCondition(CharacterComponentForStateBehavior* component, uint32_t category, uint32_t name,
                                 const void* data, uint32_t size, bool* result) {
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
    case kStateTimeOver: {
      const BehaviorBlock k(data, size);
      const core::EntityStateMachine* machine = owner != nullptr ? owner->state_machine : nullptr;
      answer = k.Holds(4) && machine != nullptr && machine->current_player != nullptr &&
               StateSeconds(machine) >= k.F32(0);
      break;
    }
    default:
      return false;
  }
  if (result != nullptr) *result = answer;
  return true;
}

}  // namespace app::actor::behaviors
