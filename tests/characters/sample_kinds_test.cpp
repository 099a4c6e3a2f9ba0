#include <gtest/gtest.h>

#include <set>

#include "actors/actor_world_hooks.h"
#include "characters/enemy_character.h"
#include "characters/mob_character.h"
#include "engine/field_fixture.h"
#include "entity/core/entity_operations.h"
#include "game_data/database.h"
#include "runtime/memory/linear_allocator.h"
#include "sample_disc_fixture.h"

namespace app::actor {
namespace {

// The stage's part of the world notifications: an instantiated enemy or crowd character
// joins the field by its position (zone 0), a discarded one leaves it.
struct StageWorld : ActorWorldHooks {
  explicit StageWorld(zk::Field* f) : field(f) {}
  static zk::IFieldItem* ItemOf(Actor* actor) {
    if (actor->HasTypeName(EnemyCharacter::kTypeHash)) return static_cast<EnemyCharacter*>(actor);
    if (actor->HasTypeName(MobCharacter::kTypeHash)) return static_cast<MobCharacter*>(actor);
    return nullptr;
  }
  void PostWorldNotification(uint32_t kind, const void* payload) override {
    Actor* actor = static_cast<const ActorNotificationPayload*>(payload)->actor;
    zk::IFieldItem* item = ItemOf(actor);
    if (item == nullptr) return;
    if (kind == kNotifyActorInstantiated) field->AddItem(0, item, 0);
    if (kind == kNotifyActorDiscarded) field->RemoveItem(0, item);
  }
  ActorIdList LockWorldActorList() override { return {}; }
  void UnlockWorldActorList() override {}
  void PushGameEvent(uint32_t, const void*, uint32_t) override {}
  zk::Field* field;
};

// 8 x 1 x 8 chunks of 100 units around (400, 50, 400); the focus at (450, 5, 450) brings
// the chunks around it to level 4.
class SampleKindsTest : public SampleCharacterTest {
 protected:
  void SetUp() override {
    SampleCharacterTest::SetUp();
    const int32_t centre[3] = {400, 50, 400};
    const uint32_t extent[3] = {800, 100, 800};
    const uint32_t ranges[6] = {300, 250, 200, 150, 120, 100};
    const uint16_t size[3] = {100, 100, 100};
    const uint16_t count[3] = {8, 1, 8};
    ASSERT_TRUE(field_.field.AddZone(zk::field_test::MakeZone(1, centre, extent, ranges, size, count)));
    field_.Focus(450, 5, 450);
    field_.Run(20);
    SetActorWorldHooks(&world_);
  }
  void TearDown() override {
    SetActorWorldHooks(nullptr);
    SampleCharacterTest::TearDown();
  }
  std::set<const zk::IFieldItem*> Near(float x, float y, float z, float r) {
    zk::Field::PickupList list(&pickups_);
    const float c[3] = {x, y, z};
    field_.field.LockRead();
    field_.field.QuerySphere(list, 0, c, r, nullptr);
    field_.field.UnlockRead();
    std::set<const zk::IFieldItem*> found;
    for (const auto& p : list) found.insert(p.item->item->item());
    return found;
  }

  zk::field_test::FieldFixture field_;
  StageWorld world_{&field_.field};
  qor::memory::LinearAllocator linear_;
  zk::AABBTreePickupContainerAllocator<zk::Field::PickupData> pickups_{&linear_};
};

TEST_F(SampleKindsTest, TheSampleEnemyLoadsJoinsTheFieldAtItsPositionAndLeavesOnDiscard) {
  EnemyCharacter enemy("Enemy0", qor::util::NameHash("Enemy0"), 1, 3, 7, 2, 0);
  EXPECT_EQ(enemy.enemy_flag, 1);
  EXPECT_EQ(enemy.character_index, 3u);
  EXPECT_EQ(enemy.group_id, 7u);
  EXPECT_TRUE(enemy.HasTypeName(qor::util::NameHash("app::actor::EnemyCharacter")));
  EXPECT_TRUE(enemy.HasTypeName(qor::util::NameHash("app::actor::Character")));
  const float at[3] = {455, 5, 452};
  core::SetActorPosition(&enemy, at);
  enemy.RefreshAll();  // the hierarchy tick that follows the move
  enemy.PostInstantiate();
  ASSERT_TRUE(enemy.in_field());
  EXPECT_FALSE(enemy.IsPlaceable()) << "not loaded yet";
  field_.Run(2);
  EXPECT_TRUE(Near(455, 5, 452, 3).empty()) << "pending until loaded";

  ASSERT_TRUE(engine_->FrameUntil([&] { return enemy.loaded() || enemy.load_failed(); }));
  ASSERT_TRUE(enemy.loaded());
  field_.Run(2);
  EXPECT_EQ(Near(455, 5, 452, 3), std::set<const zk::IFieldItem*>{&enemy});
  EXPECT_EQ(enemy.range_level(), 4) << "5 from the focus";
  EXPECT_TRUE(enemy.chunk_active());
  EXPECT_EQ(enemy.GetOwnerId(), core::AcquireActorId(&enemy));

  // Moving follows the box.
  const float on[3] = {470, 5, 470};
  core::SetActorPosition(&enemy, on);
  enemy.RefreshAll();
  field_.Run(2);
  EXPECT_TRUE(Near(455, 5, 452, 3).empty());
  EXPECT_EQ(Near(470, 5, 470, 3), std::set<const zk::IFieldItem*>{&enemy});

  enemy.Discard();
  EXPECT_FALSE(enemy.in_field());
  field_.Run(1);
  EXPECT_TRUE(Near(470, 5, 470, 3).empty());
}

TEST_F(SampleKindsTest, EnemyStatusFollowsTheDatabaseFactorsOfTheDifficultyLevel) {
  EnemyCharacter enemy("Enemy1", 0, 1, 0, 0, 2, 0);
  CharacterStatus& s = *enemy.character_status();
  s.hit_points = {80, 100, 0, 0, 0};
  s.attack_factor_a = 1.5f;
  SetCharacterDatabase(nullptr);
  EXPECT_FALSE(enemy.ApplyStatusParams()) << "no database installed for characters";
  EXPECT_EQ(s.hit_points.max, 100);
  SetCharacterDatabase(&engine_->database());
  // Level 0's record: hit points x 1.5, attack x 2.
  ASSERT_TRUE(enemy.ApplyStatusParams());
  EXPECT_EQ(s.hit_points.max, 150);
  EXPECT_EQ(s.hit_points.current, 120) << "keeps its share of the maximum";
  EXPECT_FLOAT_EQ(s.attack_factor_a, 3.0f);
  // Again: from the values it had first, not compounded.
  ASSERT_TRUE(enemy.ApplyStatusParams());
  EXPECT_EQ(s.hit_points.max, 150);
  EXPECT_FLOAT_EQ(s.attack_factor_a, 3.0f);
  // A level without its record: the values stay.
  {
    qor::async::ScopedCriticalSection hold(engine_->database().lock());
    engine_->database().save_data().difficulty = 1;
  }
  EXPECT_FALSE(enemy.ApplyStatusParams());
  EXPECT_EQ(s.hit_points.max, 150);
  EXPECT_EQ(s.hit_points.current, 120);
  EXPECT_FLOAT_EQ(s.attack_factor_a, 3.0f);
}

TEST_F(SampleKindsTest, CrowdCharactersJoinTheFieldLikeEnemies) {
  MobCharacter mob("MobCharacter00000000", 0, 1, 2, 0);
  EXPECT_EQ(mob.status_kind, MobCharacter::kStatusKind);
  EXPECT_EQ(mob.enemy_flag, 0);
  const float at[3] = {440, 5, 445};
  core::SetActorPosition(&mob, at);
  mob.RefreshAll();
  mob.PostInstantiate();
  ASSERT_TRUE(engine_->FrameUntil([&] { return mob.loaded() || mob.load_failed(); }));
  field_.Run(2);
  EXPECT_EQ(Near(440, 5, 445, 3), std::set<const zk::IFieldItem*>{&mob});
  mob.Discard();
  EXPECT_FALSE(mob.in_field());
}

}  // namespace
}  // namespace app::actor
