#pragma once
// An entity system, and characters built without files whose machine and behaviour
// component the tests give them, stepped frame by frame as the entity groups do.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "characters/character.h"
#include "characters/state_behavior_component.h"
#include "characters/state_behavior_registry.h"
#include "entity/core/entity_state_machine.h"
#include "entity/core/entity_system.h"
#include "formats/estm_writer.h"
#include "runtime/name_hash.h"

namespace app::actor::testing {

inline uint32_t H(const char* name) { return qor::util::NameHash(name); }

class CharacterFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    ClearStateBehaviorRegistry();
    system_ = std::make_unique<core::EntitySystem>(nullptr);
    system_->ReserveEntities(64);
    core::EntitySystem::SetInstance(system_.get());
  }
  void TearDown() override {
    core::EntitySystem::SetInstance(nullptr);
    system_.reset();
    ClearStateBehaviorRegistry();
  }
  // States 1.. in order, each entering the behaviour of its name; state i goes to state
  // i + 1 when the input condition named "next<i>" holds.
  static formats::EstmMachine Chain(const std::vector<const char*>& behaviors) {
    formats::EstmMachine m;
    m.initial = 1;
    m.arguments = {H("behavior"), H("input")};
    for (uint32_t i = 0; i < behaviors.size(); ++i) {
      formats::EstmState s;
      s.id = i + 1;
      s.enter = {{H(behaviors[i]), 0, {}}};
      if (i + 1 < behaviors.size()) {
        const std::string next = "next" + std::to_string(i + 1);
        s.transitions = {formats::EstmTransition{static_cast<uint16_t>(i + 1), 1, 0, {{H(next.c_str()), 0, 1, {}, {}}}}};
      }
      m.states.push_back(s);
    }
    return m;
  }
  void Run(Character& c, const formats::EstmMachine& machine) {
    images_.push_back(formats::BuildEstm(machine));
    ASSERT_TRUE(c.CreateStateMachine());
    c.BindStateHooks();
    c.state_machine->AddState(1, images_.back().data(), images_.back().size());
    c.state_machine->RequestState(1, 0);
  }
  static void Frame(Character& c) {
    c.state_machine->Update(~uint64_t{0});
    c.state_machine->BehaviorStep();
  }

  std::unique_ptr<core::EntitySystem> system_;
  std::vector<std::vector<uint8_t>> images_;
};

}  // namespace app::actor::testing
