// The actor's state machine: its actions, conditions and per-frame hooks reach the
// actor's command, condition and behaviour operations.
#include "actors/actor.h"
#include "entity/core/entity_state_machine.h"
#include "entity/core/entity_system.h"

namespace app::actor {

namespace {
// Every machine these callbacks are bound to was created by an actor for itself.
Actor* AsActor(core::Entity* entity) { return static_cast<Actor*>(entity); }

void RunAction(core::Entity* entity, uint32_t argument, uint32_t hash, const void* data) {
  AsActor(entity)->ExecuteCommand(argument, hash, data);
}

bool RunCondition(core::Entity* entity, uint32_t argument, uint32_t hash, const void* data, uint32_t size) {
  return AsActor(entity)->TestCondition(argument, hash, data, size);
}

void RunUpdate(core::Entity* entity, float step, uint32_t, uint32_t phase) {
  if (phase == 0) {
    AsActor(entity)->OnBehaviorBegin(step);
  } else {
    AsActor(entity)->OnBehaviorUpdate(step);
  }
}

uint32_t CurrentBehavior(core::Entity* entity) {
  return entity->state_machine != nullptr ? entity->state_machine->current_behavior : 0;
}

bool RunReady(core::Entity* entity) { return AsActor(entity)->AcceptStateChange(CurrentBehavior(entity)); }
void RunEnter(core::Entity* entity) { AsActor(entity)->OnStateEnter(CurrentBehavior(entity)); }
void RunExit(core::Entity* entity) { AsActor(entity)->OnStateExit(CurrentBehavior(entity)); }
}  // namespace

bool Actor::CreateStateMachine() {
  core::EntitySystem* system = core::EntitySystem::Get();
  if (system == nullptr) return false;
  core::EntityStateMachine* fresh =
      core::EntityStateMachineFactory::Instance().Create(&system->state_machine_manager, &RunCondition, &RunAction);
  if (fresh == nullptr) return false;
  if (state_machine != nullptr) {
    core::EntityUpdatableComponent* old = state_machine;
    old->OnDetach();
    if ((flags.load() & kStateMachineOwned) != 0) core::EntityStateMachineFactory::Instance().Destroy(old);
  }
  fresh->on_update = &RunUpdate;
  state_machine = fresh;
  flags.fetch_or(kStateMachineOwned);
  fresh->OnAttach(this);
  return true;
}

void Actor::BindStateHooks() {
  if (state_machine == nullptr) return;
  state_machine->is_behavior_ready = &RunReady;
  state_machine->on_behavior_enter = &RunEnter;
  state_machine->on_behavior_exit = &RunExit;
}

}  // namespace app::actor
