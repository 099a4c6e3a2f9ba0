// The sample character from the built disc: its "StateBehaviorType" names "common", so
// with the behaviour types registered it gets the battle component, and its machine runs
// COMMON_ATTACK and then COMMON_AVOID.
#include <gtest/gtest.h>

#include <memory>
#include <set>
#include <string>
#include <vector>

#include "behaviours/battle_state_behavior_component.h"
#include "behaviours/register_state_behavior_types.h"
#include "characters/character.h"
#include "characters/character_links.h"
#include "characters/loading_job.h"
#include "characters/state_behavior_registry.h"
#include "entity/core/entity_state_machine.h"
#include "entity/core/entity_system.h"
#include "game_data/engine_over_disc.h"
#include "mkdisc/disc_builder.h"
#include "runtime/name_hash.h"
#include "support/scratch_folder.h"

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

class SampleCharacterBehaviourTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ClearStateBehaviorRegistry();
    RegisterStateBehaviorTypes();
    std::vector<mkdisc::DiscFile> files;
    std::string error;
    const std::string manifest = std::string(VELDRAKE_SOURCE_DIR) + "/data/sample/disc.txt";
    ASSERT_TRUE(mkdisc::ReadManifest(manifest, &files, &error)) << error;
    ASSERT_TRUE(mkdisc::WriteDisc(files, disc_.path(), &error)) << error;
    engine_ = std::make_unique<game_data_test::EngineOverDisc>(disc_.path());
    system_ = std::make_unique<core::EntitySystem>(nullptr);
    system_->ReserveEntities(64);
    core::EntitySystem::SetInstance(system_.get());
    app::SetLoadingJobList(&jobs_);
    engine_->Add(new app::LoadingJobTicker(&jobs_));
    SetCharacterDatabase(&engine_->database());
    ASSERT_TRUE(engine_->FrameUntil([&] { return engine_->database().loaded(); }));
  }
  void TearDown() override {
    SetCharacterDatabase(nullptr);
    app::SetLoadingJobList(nullptr);
    core::EntitySystem::SetInstance(nullptr);
    system_.reset();
    engine_.reset();
    ClearStateBehaviorRegistry();
  }
  static void Frame(Character& c) {
    c.state_machine->Update(~uint64_t{0});
    c.state_machine->BehaviorStep();
  }

  test_support::ScratchFolder disc_;
  std::unique_ptr<game_data_test::EngineOverDisc> engine_;
  std::unique_ptr<core::EntitySystem> system_;
  app::LoadingJobList jobs_;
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

  c.inputs.insert(qor::util::NameHash("attack"));
  Frame(c);
  c.inputs.clear();
  EXPECT_EQ(c.state_machine->current_player->CurrentStateId(), 5u);
  EXPECT_EQ(c.state_machine->current_behavior, qor::util::NameHash("COMMON_ATTACK"));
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
