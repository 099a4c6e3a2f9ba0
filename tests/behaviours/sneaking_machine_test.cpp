// A takedown chain driven by a state machine: three takedowns in a row, each chosen by
// the machine's own conditions, end the chain and reset the world's state slot.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "behaviours/action_world_link.h"
#include "behaviours/harness/locomotion_fixture.h"
#include "characters/character_barrel.h"
#include "characters/character_component.h"
#include "behaviours/harness/block_writer.h"
#include "entity/core/entity_state_machine.h"
#include "formats/estm_writer.h"

namespace app::actor::testing {
namespace {

uint32_t H(const char* name) { return qor::util::NameHash(name); }

class SlotWorld : public ActionWorldLink {
 public:
  Character* GetPlayer() override { return nullptr; }
  void SetTimeScaleRequest(uint32_t, float, float, float) override {}
  void ClearTimeScaleRequest(uint32_t) override {}
  void SetActorLock(Actor*) override {}
  void ClearActorLock(Actor*) override {}
  void ResetWorldStateSlot() override { ++resets; }
  uint32_t GetExtraModeIndicator() const override { return 0; }
  void SetExtraModeIndicator(uint32_t) override {}
  bool FindMoveRoute(uint32_t, MoveRouteView*) override { return false; }
  GimmickFinder* GetGimmickFinder() override { return nullptr; }
  bool GetViewCameraForward(float[3]) override { return false; }
  int resets = 0;
};

// A chain of states, one behaviour each, each step to the next on the input "GO_<index>".
std::vector<uint8_t> ChainMachine(const std::vector<const char*>& behaviours) {
  using formats::EstmCondition;
  using formats::EstmState;
  using formats::EstmTransition;
  formats::EstmMachine m;
  m.arguments = {H("behavior"), H("state")};
  for (uint16_t i = 0; i < behaviours.size(); ++i) {
    EstmState s;
    s.id = i + 1u;
    s.enter = {{H(behaviours[i]), 0, {}}};
    if (i + 1u < behaviours.size()) {
      const std::string go = "GO_" + std::to_string(i + 1);
      s.transitions = {EstmTransition{static_cast<uint16_t>(i + 1), 1, 0, {EstmCondition{H(go.c_str()), 0, 1, {}, {}}}}};
    }
    m.states.push_back(s);
  }
  m.initial = 1;
  return formats::BuildEstm(m);
}

// Idle, then three takedowns, then idle again; each step on a "state" input (targets
// are state indices).
std::vector<uint8_t> TakedownMachine() {
  using formats::EstmCondition;
  using formats::EstmState;
  using formats::EstmTransition;
  formats::EstmMachine m;
  m.arguments = {H("behavior"), H("state")};
  const auto state = [](uint32_t id, const char* behavior) {
    EstmState s;
    s.id = id;
    s.enter = {{H(behavior), 0, {}}};
    return s;
  };
  const auto on = [](uint16_t target, const char* name) {
    return EstmTransition{target, 1, 0, {EstmCondition{H(name), 0, 1, {}, {}}}};
  };
  EstmState idle = state(1, "GROUND_LOCOMOTION_MOVE_STOP");
  idle.transitions = {on(1, "GO_2")};
  EstmState first = state(2, "COMMON_TAKEDOWN_ATTACK");
  first.transitions = {on(2, "GO_3")};
  EstmState second = state(3, "COMMON_TAKEDOWN_ATTACK");
  second.transitions = {on(3, "GO_4")};
  EstmState third = state(4, "COMMON_TAKEDOWN_ATTACK");
  third.transitions = {on(4, "GO_5")};
  m.states = {idle, first, second, third, state(5, "GROUND_LOCOMOTION_MOVE_STOP")};
  m.initial = 1;
  return formats::BuildEstm(m);
}

class SneakingMachineTest : public LocomotionFixture {
 protected:
  void SetUp() override {
    LocomotionFixture::SetUp();
    SetActionWorldLink(&world_);
  }
  void TearDown() override {
    SetActionWorldLink(nullptr);
    LocomotionFixture::TearDown();
  }
  SlotWorld world_;
};

TEST_F(SneakingMachineTest, ATakedownChainOfThreeEndsAndResetsTheSlot) {
  DrivenCharacter& c = Load(0.0f, 0.0f, 80.0f);
  if (HasFatalFailure()) return;
  c.character_status()->hit_points = {100, 100, 0, 0, 0};
  auto* sneaking = new CharacterComponentForSneakingAction();
  auto* reticle = new CharacterComponentForTargetingReticle();
  sneaking->chain_max = 3;
  sneaking->chain_state = 4;
  reticle->reticle_has_next = 1;
  const std::vector<uint8_t> machine = TakedownMachine();
  c.state_machine->AddState(9, machine.data(), machine.size());
  ASSERT_TRUE(c.state_machine->RequestState(9, 0));
  std::vector<uint32_t> states;
  const auto run = [&](const char* input, int frames) {
    for (int i = 0; i < frames; ++i) {
      c.inputs.clear();
      if (input != nullptr) c.inputs.insert(H(input));
      MachineFrame(c);
      input = nullptr;
    }
    states.push_back(sneaking->chain_state);
  };
  run(nullptr, 10);
  ASSERT_EQ(Behaviour(c), H("GROUND_LOCOMOTION_MOVE_STOP"));
  ASSERT_TRUE(c.AddComponent(sneaking));
  ASSERT_TRUE(c.AddComponent(reticle));
  run("GO_2", 6);
  ASSERT_EQ(Behaviour(c), H("COMMON_TAKEDOWN_ATTACK"));
  run("GO_3", 6);
  EXPECT_EQ(sneaking->chain_left, 3u) << "the first takedown's exit started the chain";
  run("GO_4", 6);
  EXPECT_EQ(sneaking->chain_left, 2u);
  const int before = world_.resets;
  reticle->reticle_has_next = 0;  // no one left to take down
  run("GO_5", 6);
  EXPECT_EQ(Behaviour(c), H("GROUND_LOCOMOTION_MOVE_STOP"));
  EXPECT_EQ(sneaking->chain_state, 4u) << "the chain ended";
  EXPECT_EQ(world_.resets, before + 1) << "and reset the world state slot";
  EXPECT_EQ(Move(c).config_flags & 0x38, 0) << "collision back after the last takedown";
}

TEST_F(SneakingMachineTest, AnEnemyClimbsIntoABarrelSneaksAndLeavesIt) {
  DrivenCharacter& c = Load(0.0f, 0.0f, 80.0f);
  if (HasFatalFailure()) return;
  auto worn = std::make_unique<CharacterBarrel>();
  const uint32_t worn_id = core::AcquireActorId(worn.get());
  const std::vector<uint8_t> machine =
      ChainMachine({"GROUND_LOCOMOTION_MOVE_STOP", "COMMON_SNEAKING_BARREL_START", "COMMON_SNEAKING_BARREL_MOVE",
                    "COMMON_SNEAKING_BARREL_FINISH"});
  c.state_machine->AddState(9, machine.data(), machine.size());
  ASSERT_TRUE(c.state_machine->RequestState(9, 0));
  const auto run = [&](const char* input, int frames) {
    for (int i = 0; i < frames; ++i) {
      c.inputs.clear();
      if (input != nullptr) c.inputs.insert(H(input));
      MachineFrame(c);
      input = nullptr;
    }
  };
  run(nullptr, 10);
  auto* sneaking = new CharacterComponentForSneakingAction();
  ASSERT_TRUE(c.AddComponent(sneaking));
  sneaking->barrel_actor_id = worn_id;
  const auto event = [&](const char* name, const std::vector<uint8_t>& block) {
    auto* b = static_cast<CharacterComponentForBattleStateBehavior*>(c.state_behavior());
    return b->HandleBehaviorEventBlock(H("character"), H(name),
                                       BehaviorBlock(block.data(), static_cast<uint32_t>(block.size())), 0);
  };
  run("GO_1", 6);
  ASSERT_EQ(Behaviour(c), H("COMMON_SNEAKING_BARREL_START"));
  EXPECT_NE(c.flag_word & Character::kFlagInBarrel, 0u);
  ASSERT_TRUE(event("ENTER_BARREL", BlockWriter().F32(1.0f).bytes()));
  run(nullptr, 2);
  EXPECT_EQ(c.character_status()->in_barrel, 1) << "in the worn barrel";
  run("GO_2", 6);
  ASSERT_EQ(Behaviour(c), H("COMMON_SNEAKING_BARREL_MOVE"));
  EXPECT_NE(c.flag_word & Character::kFlagInBarrel, 0u) << "sneaking";
  EXPECT_GT(worn->elapsed(), 0.0f) << "the worn barrel wears out while the enemy sneaks";
  run("GO_3", 6);
  ASSERT_EQ(Behaviour(c), H("COMMON_SNEAKING_BARREL_FINISH"));
  EXPECT_EQ(c.flag_word & Character::kFlagInBarrel, 0u) << "out of the barrel";
  ASSERT_TRUE(event("LEAVE_BARREL", {}));
  run(nullptr, 2);
  EXPECT_EQ(c.character_status()->in_barrel, 0) << "left through LeaveBarrel";
}

}  // namespace
}  // namespace app::actor::testing
