#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "actors/status/actor_collision_manager.h"
#include "characters/character.h"
#include "characters/character_links.h"
#include "characters/fellow_character.h"
#include "characters/loading_job.h"
#include "characters/playable_character.h"
#include "characters/state_behavior_component.h"
#include "characters/state_behavior_registry.h"
#include "entity/core/entity_figure.h"
#include "entity/core/entity_figure_mesh.h"
#include "entity/core/entity_state_machine.h"
#include "entity/core/entity_system.h"
#include "game_data/engine_over_disc.h"
#include "mkdisc/disc_builder.h"
#include "runtime/memory/allocator.h"
#include "runtime/name_hash.h"
#include "scene/meshes/mesh.h"
#include "sample_disc_fixture.h"

namespace app::actor {
namespace {

TEST_F(SampleCharacterTest, LoadsFromTheDiscAndEntersItsInitialState) {
  Character c("sample", 1);
  EXPECT_EQ(c.loading_job().list(), &jobs_);
  ASSERT_TRUE(engine_->FrameUntil([&] { return c.loaded() || c.load_failed(); }));
  ASSERT_TRUE(c.loaded());
  EXPECT_TRUE(c.loading_job().done());
  EXPECT_EQ(jobs_.size(), 0u);
  ASSERT_NE(c.figure, nullptr);
  // The figure streams its levels and becomes ready to draw. It moves, so its scene node
  // is one the scene graph updates every frame.
  EXPECT_TRUE(engine_->FrameUntil([&] { return c.figure->IsReady(); }));
  const zk::Mesh* mesh = static_cast<core::EntityFigureMesh*>(c.figure)->mesh();
  ASSERT_TRUE(mesh->scene_node());
  EXPECT_NE(mesh->scene_node()->update_every_frame, 0);
  EXPECT_EQ(c.profile_id, qor::util::NameHash("profile_hero"));
  EXPECT_TRUE(c.IsInForm(qor::util::NameHash("FORM1")));
  ASSERT_TRUE(c.form_params());
  EXPECT_FLOAT_EQ(c.body_height, 1.8f);
  EXPECT_FLOAT_EQ(c.ScaleBySpeed(2.0f), 2.0f);
  ASSERT_TRUE(c.ChangeForm(1));
  EXPECT_FLOAT_EQ(c.body_height, 1.6f);
  EXPECT_FLOAT_EQ(c.ScaleBySpeed(2.0f), 3.0f);

  // "common" is not registered while the behaviours are not built: the plain component.
  ASSERT_NE(c.state_behavior(), nullptr);
  EXPECT_EQ(GetStateBehaviorComponent(&c), c.state_behavior());
  ASSERT_NE(c.state_machine, nullptr);
  EXPECT_EQ(c.current_action_set, 1u);
  c.state_machine->Update(~uint64_t{0});
  c.state_machine->BehaviorStep();
  ASSERT_NE(c.state_machine->current_player, nullptr);
  EXPECT_EQ(c.state_machine->current_player->CurrentStateId(), 1u);
  EXPECT_EQ(c.state_machine->current_behavior, qor::util::NameHash("GROUND_LOCOMOTION_MOVE_STOP"));
  EXPECT_FALSE(c.EnterLivingMode()) << "the sample has no living set";

  // Visibility by the movement ratio against the database's factors (40, 70, 100 %).
  EXPECT_FLOAT_EQ(c.GetVisibility(), 1.0f) << "no movement ratio";
  auto* input = new ActorComponentForMoveInput;
  ASSERT_TRUE(c.AddComponent(input));
  const std::pair<float, float> ratios[] = {{0.8f, 1.0f}, {0.7f, 0.7f}, {0.31f, 0.7f}, {0.3f, 0.4f}, {0.0f, 0.4f}};
  for (const auto& [ratio, factor] : ratios) {
    input->input_level = ratio;
    EXPECT_FLOAT_EQ(c.GetVisibility(), factor) << ratio;
  }
  c.visibility_override = 0.25f;
  EXPECT_FLOAT_EQ(c.GetVisibility(), 0.25f);
  c.Discard();
}

// The sample enemy has the sample's figure and battle actions plus a living set: it comes
// into play in the living set, where an attack input starts nothing, and its battle set
// attacks; the sample hero (above) has no living set and starts in battle.
TEST_F(SampleCharacterTest, TheSampleEnemyStartsInItsLivingSetAndAttacksOnlyInItsBattleSet) {
  Character c("enemy", 2);
  ASSERT_TRUE(engine_->FrameUntil([&] { return c.loaded() || c.load_failed(); }));
  ASSERT_TRUE(c.loaded());
  EXPECT_EQ(c.profile_id, qor::util::NameHash("profile_sample_enemy"));
  EXPECT_FLOAT_EQ(c.body_height, 1.8f);
  ASSERT_NE(c.state_machine, nullptr);
  ASSERT_NE(c.character_status(), nullptr);
  EXPECT_EQ(c.character_status()->hit_points.current, 100) << "the battle set's parameters apply";
  auto* attack = new ActorComponentForAttackAction;
  ASSERT_TRUE(c.AddComponent(attack));
  auto step = [&] {
    c.state_machine->Update(~uint64_t{0});
    c.state_machine->BehaviorStep();
    return c.state_machine->current_player != nullptr ? c.state_machine->current_player->CurrentStateId() : 0u;
  };
  EXPECT_EQ(c.current_action_set, 3u);
  EXPECT_EQ(c.requested_action_set, 3u);
  EXPECT_EQ(step(), 1u);
  EXPECT_EQ(c.state_machine->current_behavior, qor::util::NameHash("GROUND_LOCOMOTION_MOVE_STOP"));
  attack->input_word = 0x10000;
  EXPECT_EQ(step(), 1u) << "the living set has no attack";
  attack->input_word = 0;
  ASSERT_TRUE(c.EnterBattleMode());
  EXPECT_EQ(c.current_action_set, 1u);
  EXPECT_EQ(step(), 1u);
  attack->input_word = 0x10000;
  EXPECT_EQ(step(), 5u) << "the battle set attacks";
  attack->input_word = 0;
  ASSERT_TRUE(c.EnterLivingMode());
  EXPECT_EQ(c.current_action_set, 3u);
  EXPECT_EQ(step(), 1u);
  c.Discard();
}

// The player comes into play in his battle set even where his data has a living set: the
// talk control switches him to it for a talk and back to battle after it. Every other
// character with both sets, the fellow too, starts calm in its living set.
TEST_F(SampleCharacterTest, ThePlayerStartsInHisBattleSetTheOthersInTheirLivingSet) {
  const uint32_t record[PlayableCharacter::kRecordWords] = {2, 0, 0, 0};  // the sample enemy's data
  PlayableCharacter player(app::system::ParamView(record, sizeof record), 0);
  FellowCharacter fellow(2);
  ASSERT_TRUE(engine_->FrameUntil([&] {
    return (player.loaded() || player.load_failed()) && (fellow.loaded() || fellow.load_failed());
  }));
  ASSERT_TRUE(player.loaded());
  ASSERT_TRUE(fellow.loaded());
  EXPECT_EQ(player.current_action_set, 1u);
  EXPECT_EQ(player.requested_action_set, 1u);
  EXPECT_EQ(fellow.current_action_set, 3u);
  ASSERT_TRUE(player.EnterLivingMode()) << "his living set is there for the talks";
  EXPECT_EQ(player.current_action_set, 3u);
  ASSERT_TRUE(player.EnterBattleMode());
  EXPECT_EQ(player.current_action_set, 1u);
  player.Discard();
  fellow.Discard();
}

// The sample's attack state strikes: its enter command adds the attack sphere in front of
// the attacker, whose hit takes a character's hit points through its damage sphere; the
// collision events refuse short blocks and end the shape by slot and id.
TEST_F(SampleCharacterTest, TheAttackStateStrikesThroughTheCollisionCommand) {
  ASSERT_TRUE(ActorCollisionManager::Create(qor::memory::GlobalAllocator()));
  auto frame = [] {
    ActorCollisionManager::GetManager()->UpdateDetection();
    ActorCollisionManager::GetManager()->UpdateStatus();
  };
  {
    Character a("striker", 1), b("struck", 1);
    ASSERT_TRUE(engine_->FrameUntil([&] { return a.loaded() && b.loaded(); }));
    ASSERT_NE(a.character_status(), nullptr);
    CharacterStatus& sa = *a.character_status();
    CharacterStatus& sb = *b.character_status();
    EXPECT_EQ(sb.CountShapes(ActorCollisionGroup::kDamage), 1u);
    EXPECT_EQ(sb.hit_points.current, 100);
    // Both stand at the origin: a's sphere overlaps b's body, and a's own is never hit.
    a.state_machine->Update(~uint64_t{0});
    a.state_machine->BehaviorStep();
    ASSERT_EQ(a.state_machine->current_player->CurrentStateId(), 1u);
    frame();
    // A plain character has no command components; the attack input is the one its
    // controller would write.
    auto* attack = new ActorComponentForAttackAction;
    ASSERT_TRUE(a.AddComponent(attack));
    attack->input_word = 0x10000;
    a.state_machine->Update(~uint64_t{0});
    a.state_machine->BehaviorStep();
    ASSERT_EQ(a.state_machine->current_player->CurrentStateId(), 5u);
    EXPECT_EQ(a.state_machine->active_action_size, 0u);
    ASSERT_TRUE(sa.HasAttackShape(0));
    frame();
    EXPECT_EQ(sb.hit_points.current, 75);
    EXPECT_EQ(sa.hit_points.current, 100);
    ASSERT_EQ(sa.landed_count(), 1u);
    EXPECT_EQ(sa.landed(0).attack_id, qor::util::NameHash("sample_strike"));

    uint8_t block[Character::kAttackSphereBlock] = {};
    const float radius = 1.0f;
    std::memcpy(block + 20, &radius, 4);
    block[24] = 10;  // damage
    block[28] = 1;   // slot
    block[29] = 2;   // shape id
    const uint32_t sphere = Character::kAttackSphereEvent, end = Character::kEndAttackShapeEvent;
    EXPECT_TRUE(a.HandleEvent(ActionCategory::kCollision, sphere, block, sizeof block - 1, 0));
    EXPECT_FALSE(sa.HasAttackShape(1)) << "a block one byte short";
    block[28] = ActorStatus::kAttackSlots;
    EXPECT_TRUE(a.HandleEvent(ActionCategory::kCollision, sphere, block, sizeof block, 0));
    EXPECT_FALSE(sa.HasAttackShape(ActorStatus::kAttackSlots)) << "no such slot";
    block[28] = 1;
    EXPECT_TRUE(a.HandleEvent(ActionCategory::kCollision, sphere, block, sizeof block, 0));
    ASSERT_TRUE(sa.HasAttackShape(1));
    frame();
    EXPECT_EQ(sb.hit_points.current, 65);
    const uint8_t other[2] = {1, 3}, mine[2] = {1, 2};
    EXPECT_TRUE(a.HandleEvent(ActionCategory::kCollision, end, other, 2, 0));
    EXPECT_TRUE(sa.HasAttackShape(1)) << "another shape id";
    EXPECT_TRUE(a.HandleEvent(ActionCategory::kCollision, end, mine, 1, 0));
    EXPECT_TRUE(sa.HasAttackShape(1)) << "a block one byte short";
    EXPECT_TRUE(a.HandleEvent(ActionCategory::kCollision, end, mine, 2, 0));
    EXPECT_FALSE(sa.HasAttackShape(1));
    // A command from outside a state's actions has no block size: it adds nothing.
    block[28] = 2;
    EXPECT_TRUE(a.ExecuteCommand(ActionCategory::kCollision, sphere, block));
    EXPECT_FALSE(sa.HasAttackShape(2));
    a.Discard();
    b.Discard();
  }
  ActorCollisionManager::Destroy();
}

TEST_F(SampleCharacterTest, ADiscardMidLoadLeavesNothingListed) {
  auto c = std::make_unique<Character>("early", 1);
  ASSERT_EQ(jobs_.size(), 1u);
  c->Discard();
  EXPECT_EQ(jobs_.size(), 0u);
  EXPECT_EQ(c->loading_job().list(), nullptr);
  EXPECT_FALSE(c->loaded());
  c.reset();
  // Gone from the list: the next passes must not reach the deleted character.
  engine_->Frame();
  engine_->Frame();
  // A character of an id without files fails its load and leaves the list too.
  Character missing("missing", 0x0BADF00D);
  ASSERT_TRUE(engine_->FrameUntil([&] { return missing.load_failed(); }));
  EXPECT_EQ(jobs_.size(), 0u);
}

}  // namespace
}  // namespace app::actor
