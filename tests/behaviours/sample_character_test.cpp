// The sample character from the built disc: its "StateBehaviorType" names "common", so
// with the behaviour types registered it gets the battle component, and its machine runs
// COMMON_ATTACK, whose state lasts the half second of its state data, and then
// COMMON_AVOID; it is idle only in its machine's initial state. Its
// walk leaves the start and the brake through the machine's own progress conditions.
#include <gtest/gtest.h>

#include <memory>
#include <set>
#include <string>
#include <vector>

#include "actors/status/actor_collision_manager.h"
#include "behaviours/battle_state_behavior_component.h"
#include "behaviours/register_state_behavior_types.h"
#include "characters/sample_disc_fixture.h"
#include "characters/character.h"
#include "characters/character_status.h"
#include "characters/playable_character.h"
#include "characters/state_behavior_registry.h"
#include "entity/core/entity_state_machine.h"
#include "entity/core/entity_system.h"
#include "entity/move/entity_move.h"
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
  EXPECT_EQ(c.state_machine->current_player->CurrentStateId(), 5u) << "its half second is not over";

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
  Frame(c);
  EXPECT_EQ(c.state_machine->current_player->CurrentStateId(), 1u) << "a finished avoid returns to the stand";

  // Left alone, the attack ends on its state data's time: half a second of frames after
  // the one it was entered in, back to the stand with no input given and no request
  // pending at any time.
  c.inputs.insert(qor::util::NameHash("attack"));
  Frame(c);
  c.inputs.clear();
  EXPECT_EQ(c.state_machine->current_behavior, qor::util::NameHash("COMMON_ATTACK"));
  frames = 0;
  uint32_t pending_seen = 0;
  while (c.state_machine->current_player->CurrentStateId() == 5u && frames < 100) {
    pending_seen |= action->pending_requests;
    Frame(c), ++frames;
  }
  EXPECT_EQ(frames, 30);
  EXPECT_EQ(pending_seen, 0u);
  EXPECT_EQ(c.state_machine->current_player->CurrentStateId(), 1u) << "the attack returned to the stand";
  EXPECT_EQ(c.state_machine->current_behavior, qor::util::NameHash("GROUND_LOCOMOTION_MOVE_STOP"));
  EXPECT_EQ(c.character_status()->current_attack_id, 0u) << "the attack's exit ran";
  c.Discard();
}

// Every strike of the attack lands anew: one attack after another on a character at the
// same spot takes 25 hit points each time, and the fourth leaves it dead.
TEST_F(SampleCharacterBehaviourTest, EachStrikeOfTheAttackLands) {
  ASSERT_TRUE(ActorCollisionManager::Create(qor::memory::GlobalAllocator()));
  {
    Driven a("striker", 1);
    Character b("struck", 1);
    ASSERT_TRUE(engine_->FrameUntil([&] { return a.loaded() && b.loaded(); }));
    ASSERT_TRUE(a.AddComponent(new ActorComponentForAttackAction));
    auto step = [&] {
      Frame(a);
      ActorCollisionManager::GetManager()->UpdateDetection();
      ActorCollisionManager::GetManager()->UpdateStatus();
    };
    step();
    for (int strike = 1; strike <= 4; ++strike) {
      a.inputs.insert(qor::util::NameHash("attack"));
      step();
      a.inputs.clear();
      ASSERT_EQ(a.state_machine->current_player->CurrentStateId(), 5u) << strike;
      for (int i = 0; i < 40; ++i) step();
      ASSERT_EQ(a.state_machine->current_player->CurrentStateId(), 1u) << strike;
      EXPECT_EQ(b.character_status()->hit_points.current, 100 - 25 * strike) << strike;
    }
    a.Discard();
    b.Discard();
  }
  ActorCollisionManager::Destroy();
}

// The walk through the real "input" conditions: the move input starts a walk, which turns
// into the input direction before it loops; the brake stands only once the move stopped.
TEST_F(SampleCharacterBehaviourTest, AStartedWalkLoopsOnceTurnedAndABrakeStandsOnceStopped) {
  Character c("sample", 1);
  ASSERT_TRUE(engine_->FrameUntil([&] { return c.loaded() || c.load_failed(); }));
  ASSERT_TRUE(c.loaded());
  auto* input = c.FindComponent<ActorComponentForMoveInput>();
  if (input == nullptr) {
    input = new ActorComponentForMoveInput;
    ASSERT_TRUE(c.AddComponent(input));
  }
  auto* move = static_cast<core::EntityMove*>(c.move);
  auto state = [&] { return c.state_machine->current_player->CurrentStateId(); };
  auto step = [&](float level) {
    input->Set(level, 1.0f, 1.0f, 1.0f);
    Frame(c);
  };
  step(0.0f);
  ASSERT_EQ(state(), 1u);

  step(1.0f);
  EXPECT_EQ(state(), 2u) << "the start is not skipped in the step it is entered";
  EXPECT_EQ(c.state_machine->current_behavior, qor::util::NameHash("GROUND_LOCOMOTION_MOVE_START"));
  EXPECT_TRUE(c.IsTurning());
  int frames = 1;
  while (state() == 2u && frames < 60) {
    step(1.0f);
    ++frames;
  }
  EXPECT_EQ(state(), 3u);
  EXPECT_EQ(c.state_machine->current_behavior, qor::util::NameHash("GROUND_LOCOMOTION_MOVE_LOOP"));
  EXPECT_GE(frames, 10) << "it loops once its 10-frame turn is over";
  EXPECT_LE(frames, 12);

  step(0.0f);
  EXPECT_EQ(state(), 4u) << "the input dropped: the brake";
  ASSERT_NE(move, nullptr);
  move->world_velocity[0] = 0.5f, move->world_velocity[2] = -0.5f;
  for (int i = 0; i < 5; ++i) step(0.0f);
  EXPECT_EQ(state(), 4u) << "still sliding";
  move->world_velocity[0] = 0.01f, move->world_velocity[2] = 0.0f;
  step(0.0f);
  EXPECT_EQ(state(), 1u) << "stopped: it stands";
  c.Discard();
}

// Through the real "dead" condition: a character whose hit points are gone lies down from
// the stand, from a walk it is still asked for and from an attack (whose sphere ends with
// it), and stays down; its lying sets the reaction-timeout flag after 300 frames for the
// player, after 120 for another character that is not revived (a Database mode word other
// than 0).
TEST_F(SampleCharacterBehaviourTest, ADefeatedCharacterLiesDownFromAnyStateAndTimesOut) {
  ASSERT_TRUE(ActorCollisionManager::Create(qor::memory::GlobalAllocator()));
  const uint32_t player_record[PlayableCharacter::kRecordWords] = {1, 0, 0, 0};
  struct Row {
    const char* what;
    bool player;
    float move;
    bool attack;
    uint32_t state_before;
    int frames;
  } rows[] = {{"player standing", true, 0.0f, false, 1, 300},
              {"player walking", true, 1.0f, false, 2, 300},
              {"player attacking", true, 0.0f, true, 5, 300},
              {"other attacking", false, 0.0f, true, 5, 120}};
  for (const Row& r : rows) {
    SCOPED_TRACE(r.what);
    {
      qor::async::ScopedCriticalSection hold(engine_->database().lock());
      engine_->database().save_data().mode_word = r.player ? 0u : 0x1234u;
    }
    std::unique_ptr<Character> c =
        r.player ? std::unique_ptr<Character>(
                       new PlayableCharacter(system::ParamView(player_record, sizeof player_record), 0))
                 : std::make_unique<Character>("other", 1);
    ASSERT_TRUE(engine_->FrameUntil([&] { return c->loaded() || c->load_failed(); }));
    ASSERT_TRUE(c->loaded());
    auto* input = c->FindComponent<ActorComponentForMoveInput>();
    if (input == nullptr) {
      input = new ActorComponentForMoveInput;
      ASSERT_TRUE(c->AddComponent(input));
    }
    auto* action = c->FindComponent<ActorComponentForAttackAction>();
    if (action == nullptr) {
      action = new ActorComponentForAttackAction;
      ASSERT_TRUE(c->AddComponent(action));
    }
    auto state = [&] { return c->state_machine->current_player->CurrentStateId(); };
    CharacterStatus* status = c->character_status();
    ASSERT_EQ(status->hit_points.current, 100);

    // The inputs go on being given, dead or alive.
    auto step = [&] {
      input->Set(r.move, 1.0f, 1.0f, 1.0f);
      action->input_word = r.attack ? 0x10000u : 0u;  // the player's attack press
      Frame(*c);
    };
    step();
    step();
    EXPECT_EQ(state(), r.state_before) << "alive, it is not taken for dead";
    EXPECT_EQ(status->HasAttackShape(0), r.attack);

    status->CommitHitPoints(0);
    EXPECT_TRUE(status->IsDead());
    step();
    EXPECT_EQ(state(), 9u);
    EXPECT_EQ(c->state_machine->current_behavior, qor::util::NameHash("DAMAGE_REACTION_LIE_DOWN"));
    EXPECT_FALSE(status->HasAttackShape(0)) << "the attack's exit ended its sphere";
    int frames = 1;
    while (c->reaction_timeout == 0 && frames < 600) step(), ++frames;
    EXPECT_NEAR(frames, r.frames, 2);
    EXPECT_EQ(state(), 9u) << "it stays down";
    EXPECT_TRUE(status->IsDead()) << "not revived";
    c->Discard();
  }
  ActorCollisionManager::Destroy();
}

}  // namespace
}  // namespace app::actor
