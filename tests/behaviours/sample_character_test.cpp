// The sample character from the built disc: its "StateBehaviorType" names "common", so
// with the behaviour types registered it gets the battle component, and its machine runs
// COMMON_ATTACK and then COMMON_AVOID; it is idle only in its machine's initial state.
#include <gtest/gtest.h>

#include <memory>
#include <set>
#include <string>
#include <vector>

#include "behaviours/battle_state_behavior_component.h"
#include "behaviours/register_state_behavior_types.h"
#include "characters/sample_disc_fixture.h"
#include "characters/character.h"
#include "characters/state_behavior_registry.h"
#include "entity/core/entity_state_machine.h"
#include "entity/core/entity_system.h"
#include "runtime/name_hash.h"

namespace app::actor {
namespace {

using Battle = CharacterComponentForBattleStateBehavior;

// The sample character whose "input" conditions the test answers, as a controller would.
class Driven : public Character {
 public:
  using Character::Character;
  bool TestCondition(uint32_t category, uint32_t name, const void* data, uint32_t size) override {
    if (category == ActionCategory::kInput) return inputs.count(name) != 0;
    return Character::TestCondition(category, name, data, size);
  }
  std::set<uint32_t> inputs;
};

// The characters' sample-disc fixture with the behaviour types registered.
class SampleCharacterBehaviourTest : public SampleCharacterTest {
 protected:
  void SetUp() override {
    SampleCharacterTest::SetUp();
    RegisterStateBehaviorTypes();
  }
  void TearDown() override {
    SampleCharacterTest::TearDown();
    ClearStateBehaviorRegistry();
  }
  static void Frame(Character& c) {
    c.state_machine->Update(~uint64_t{0});
    c.state_machine->BehaviorStep();
  }

};

TEST_F(SampleCharacterBehaviourTest, RunsCommonAttackThenCommonAvoidThroughItsMachine) {
  Driven c("sample", 1);
  ASSERT_TRUE(engine_->FrameUntil([&] { return c.loaded() || c.load_failed(); }));
  ASSERT_TRUE(c.loaded());
  ASSERT_NE(c.state_behavior(), nullptr);
  ASSERT_TRUE(c.state_behavior()->IsA(&Battle::kTypeTag)) << "\"common\" gives the battle component";
  auto& b = *static_cast<Battle*>(c.state_behavior());
  auto* action = new ActorComponentForAttackAction;
  action->attack_id = 77;
  ASSERT_TRUE(c.AddComponent(action));

  Frame(c);
  EXPECT_EQ(c.state_machine->current_behavior, qor::util::NameHash("GROUND_LOCOMOTION_MOVE_STOP"));
  EXPECT_EQ(b.battle_work, nullptr) << "MOVE_STOP places no work";
  EXPECT_EQ(c.idle, 1) << "standing in the initial state";

  c.inputs.insert(qor::util::NameHash("attack"));
  Frame(c);
  c.inputs.clear();
  EXPECT_EQ(c.state_machine->current_player->CurrentStateId(), 5u);
  EXPECT_EQ(c.state_machine->current_behavior, qor::util::NameHash("COMMON_ATTACK"));
  EXPECT_EQ(c.idle, 0) << "busy while it attacks";
  ASSERT_NE(b.BattleWorkAs<Battle::BehaviorWorkForAttack>(), nullptr);
  EXPECT_EQ(b.BattleWorkAs<Battle::BehaviorWorkForAttack>()->attackId, 77u);
  EXPECT_EQ(c.character_status()->current_attack_id, 77u);
  for (int i = 0; i < 10; ++i) Frame(c);
  EXPECT_EQ(c.state_machine->current_player->CurrentStateId(), 5u) << "the attack never ends by itself";

  c.inputs.insert(qor::util::NameHash("avoid"));
  Frame(c);
  c.inputs.clear();
  EXPECT_EQ(c.state_machine->current_behavior, qor::util::NameHash("COMMON_AVOID"));
  EXPECT_EQ(c.character_status()->current_attack_id, 0u) << "the attack's exit ran";
  auto* avoid = b.BattleWorkAs<Battle::BehaviorWorkForAvoid>();
  ASSERT_NE(avoid, nullptr);
  EXPECT_EQ(avoid->chain, 1);
  // The avoid runs its two seconds, then reports finished to the machine (which stops
  // asking once the behaviour is ready to be left).
  int frames = 0;
  while (c.state_machine->behavior_starting != 0 && frames < 200) {
    Frame(c);
    ++frames;
  }
  EXPECT_GE(avoid->elapsed, 2.0f);
  EXPECT_GE(frames, 119);
  EXPECT_LE(frames, 121);
  c.Discard();
}

}  // namespace
}  // namespace app::actor
