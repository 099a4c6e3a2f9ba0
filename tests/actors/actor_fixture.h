#pragma once
// An entity system, and actors whose state machine runs a small ".estm" machine frame by
// frame the way the entity groups do: the update, then the behaviour step.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "actors/actor.h"
#include "entity/core/entity_state_machine.h"
#include "entity/core/entity_system.h"
#include "formats/estm_writer.h"

namespace app::actor::testing {

class ActorFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    system_ = std::make_unique<core::EntitySystem>(nullptr);
    core::EntitySystem::SetInstance(system_.get());
  }
  void TearDown() override {
    core::EntitySystem::SetInstance(nullptr);
    system_.reset();
  }
  // Binds the actor to a machine of the image and starts it.
  void Run(Actor& actor, const formats::EstmMachine& machine) {
    images_.push_back(formats::BuildEstm(machine));
    ASSERT_TRUE(actor.CreateStateMachine());
    actor.BindStateHooks();
    actor.state_machine->AddState(1, images_.back().data(), images_.back().size());
    actor.state_machine->RequestState(1, 0);
  }
  // One state, no actions.
  static formats::EstmMachine Idle() {
    formats::EstmMachine m;
    m.initial = 1;
    m.arguments = {0};
    m.states.push_back({1, 0, 0, {}, {}, {}});
    return m;
  }
  static void Frame(Actor& actor) {
    actor.state_machine->Update(~uint64_t{0});
    actor.state_machine->BehaviorStep();
  }

  std::unique_ptr<core::EntitySystem> system_;
  std::vector<std::vector<uint8_t>> images_;
};

}  // namespace app::actor::testing
