#include <gtest/gtest.h>

#include "actors/actor.h"
#include "actors/actor_world_hooks.h"
#include "entity/core/entity_system.h"
#include "renderer/commands/game_render_commands.h"
#include "runtime/name_hash.h"
#include "stage_fixture.h"

namespace stage_test {
namespace {

using app::game::StageFieldChunkLocator;

TEST_F(StageTest, SetUpWaitsForTheTablesThenReportsReadyWithTheFocusParked) {
  Start(true);  // no file is read until pumped
  pump_per_frame = 0;
  Frames(20);
  EXPECT_FALSE(stage_->ready());
  EXPECT_EQ(stage_->field(), nullptr) << "no field before the tables are in";
  EXPECT_EQ(stage_->step(), StageManager::Step::kWaitForStageTables);
  pump_per_frame = 1000000;
  ASSERT_TRUE(Until([&] { return stage_->ready(); }));
  ASSERT_NE(stage_->field(), nullptr);
  EXPECT_EQ(stage_->path_finding(), nullptr) << "no path finder installed: no queue";
  EXPECT_EQ(stage_->focus_stage_id(), 0u);
  const uint32_t posts = stage_->environment_posts();
  EXPECT_EQ(posts, 1u) << "the parked focus sends the no-zone environment once";
  Frames(3);
  EXPECT_EQ(stage_->environment_posts(), posts);
  EXPECT_EQ(mirra::GameRender().fog_base_height, 0.0f);
  EXPECT_EQ(mirra::GameRender().ocean_flag, 1);
}

TEST_F(StageTest, ChangeStageDescribesZonesFromTheirRecords) {
  StartReady();
  stage_->ChangeStage(1);
  StageFieldZone* one = Zone(1);
  ASSERT_NE(one, nullptr);
  EXPECT_EQ(one->active_stage, 1);
  EXPECT_STREQ(one->name(), "00000001");
  EXPECT_EQ(one->cells()[0], 2u);
  EXPECT_EQ(one->cells()[2], 2u);
  // Changing to the active stage releases and describes it again.
  stage_->ChangeStage(1);
  EXPECT_NE(Zone(1), nullptr);
  EXPECT_EQ(stage_->active_stage_id(), 1u);
  // Stage 0 releases the active one.
  stage_->ChangeStage(0);
  EXPECT_EQ(Zone(1), nullptr);
  EXPECT_EQ(stage_->active_stage_id(), 0u);
  // A distance of 0 stands for 1000000.
  stage_->ChangeStage(3);
  ASSERT_NE(Zone(3), nullptr);
  EXPECT_EQ(Zone(3)->range_slot(0).range, int64_t{1000000} * 256);
  // A record too short for the whole layout is no stage.
  stage_->ChangeStage(4);
  EXPECT_EQ(Zone(4), nullptr);
  EXPECT_EQ(Zone(3), nullptr);
}

TEST_F(StageTest, RetainStagesKeepsTheListedStagesAndTheActiveOne) {
  StartReady();
  stage_->ChangeStage(1);
  const uint32_t listed[] = {2, 3};
  stage_->RetainStages(listed, 2);
  EXPECT_NE(Zone(1), nullptr) << "the active stage is kept though not listed";
  EXPECT_NE(Zone(2), nullptr);
  EXPECT_NE(Zone(3), nullptr);
  EXPECT_EQ(stage_->active_stage_id(), 1u);
  // A list with the active stage describes only the others; the rest go.
  const uint32_t with_active[] = {1, 2};
  stage_->RetainStages(with_active, 2);
  EXPECT_NE(Zone(1), nullptr);
  EXPECT_NE(Zone(2), nullptr);
  EXPECT_EQ(Zone(3), nullptr);
  stage_->RetainStages(nullptr, 0);
  EXPECT_NE(Zone(1), nullptr) << "an empty list keeps the active stage alone";
  EXPECT_EQ(Zone(2), nullptr);
}

TEST_F(StageTest, TheFocusZoneSendsItsEnvironmentValueAndOcean) {
  StartReady();
  stage_->ChangeStage(1);
  float p[3];
  ChunkCentre(1, 1, p);
  Focus(p);
  ASSERT_TRUE(Until([&] { return stage_->focus_stage_id() == 1; }));
  Frames(1);
  struct Away {
    uint32_t stage;
    float dx;
    bool away;
  } away[] = {{1, 0.0f, false}, {0, 9.0f, false}, {1, 10.0f, true}, {2, 0.0f, true}};
  for (const Away& a : away) {
    const float q[3] = {p[0] + a.dx, 50.0f, p[2]};  // height does not count
    EXPECT_EQ(stage_->IsFocusAwayFrom(a.stage, q, 10.0f), a.away) << a.stage << " " << a.dx;
  }
  EXPECT_EQ(mirra::GameRender().fog_base_height, 7.0f);
  EXPECT_EQ(mirra::GameRender().ocean_flag, 0);
  Park();
  ASSERT_TRUE(Until([&] { return stage_->focus_stage_id() == 0; }));
  Frames(1);
  EXPECT_EQ(mirra::GameRender().ocean_flag, 1);
  EXPECT_TRUE(stage_->IsFocusAwayFrom(0, p, 10.0f)) << "no zone holds the parked focus";
}

TEST_F(StageTest, RenderingActivationSetsTheViewMaskAndTheRenderedStageStillStreamsIn) {
  StartReady();
  stage_->ChangeStage(1);
  stage_->ActivateStageRendering();
  Frames(1);
  EXPECT_EQ(app::game::StageViewDrawGroupMask(), app::game::kStageRenderingMask);
  // The rendered stage is the one being played: its zone and the chunk under the focus
  // climb to level 4, and the zone is found under the focus.
  float p[3];
  ChunkCentre(1, 1, p);
  Focus(p);
  ASSERT_TRUE(Until([&] { return Chunk(1, 1, 1) != nullptr && Chunk(1, 1, 1)->level() == 4; }));
  EXPECT_EQ(Zone(1)->level(), 4);
  EXPECT_EQ(stage_->focus_stage_id(), 1u);
  EXPECT_FALSE(stage_->IsFocusAwayFrom(1, p, 10.0f));
  // A new stage keeps the rendering and streams in the same way.
  stage_->ChangeStage(2);
  ChunkCentre(1, 1, p, 1000.0f);
  Focus(p);
  ASSERT_TRUE(Until([&] { return Chunk(2, 1, 1) != nullptr && Chunk(2, 1, 1)->level() == 4; }));
  EXPECT_EQ(stage_->focus_stage_id(), 2u);
  EXPECT_EQ(app::game::StageViewDrawGroupMask(), app::game::kStageRenderingMask);
  stage_->DeactivateStageRendering();
  Frames(1);
  EXPECT_EQ(app::game::StageViewDrawGroupMask(), app::game::kNoStageRenderingMask);
  EXPECT_EQ(Zone(2)->hold(), 0);
  EXPECT_FALSE(stage_->rendering_active());
}

struct CountingLocator : StageFieldChunkLocator {
  static inline int made = 0;
  static StageFieldChunkLocator* Create(uint32_t) {
    ++made;
    return new CountingLocator();
  }
};

TEST_F(StageTest, FactoriesRegisterOnceAndReachEveryChunk) {
  StartReady();
  stage_->ChangeStage(1);
  float p[3];
  ChunkCentre(1, 1, p);
  Focus(p);
  ASSERT_TRUE(Until([&] { return Chunk(1, 1, 1) != nullptr && Chunk(1, 1, 1)->level() == 4; }));
  CountingLocator::made = 0;
  stage_->AddLocatorFactory(&CountingLocator::Create);
  stage_->AddLocatorFactory(&CountingLocator::Create);
  EXPECT_EQ(CountingLocator::made, 16) << "one instance per chunk";
  StageFieldChunk* chunk = Chunk(1, 1, 1);
  ASSERT_NE(chunk->first_locator(), nullptr);
  EXPECT_NE(chunk->first_locator()->next, nullptr);
  EXPECT_EQ(chunk->first_locator()->next->target_level, 4u) << "a late locator takes the chunk's level";
  EXPECT_EQ(chunk->first_locator()->next->next, nullptr);
  stage_->RemoveLocatorFactory(&CountingLocator::Create);
  EXPECT_EQ(chunk->first_locator()->next, nullptr);
  stage_->RemoveLocatorFactory(&CountingLocator::Create);  // not registered: nothing
  int works = 0;
  for (auto* w = stage_->locator_factories(); w != nullptr; w = w->next) ++works;
  EXPECT_EQ(works, 1);
}

}  // namespace
}  // namespace stage_test

namespace stage_test {
namespace {

// An actor that also is a field item, answering one of the class names the manager
// puts into the field.
class FieldActor : public app::actor::Actor, public zk::IFieldItem {
 public:
  FieldActor(uint32_t class_hash, float x, float z) : Actor("field actor", false), class_hash_(class_hash) {
    location_ = {{x - 1, -1, z - 1}, {x + 1, 1, z + 1}, 1};
  }
  bool HasTypeName(uint32_t hash) const override { return hash == class_hash_ || Actor::HasTypeName(hash); }
  uint32_t GetOwnerId() override { return 0; }
  bool IsMovable() override { return true; }
  bool IsExcludedFromTree(zk::Field*, uint32_t) override { return false; }
  zk::FieldItemLocation* GetLocation() override { return &location_; }
  bool IsPlaceable() override { return true; }
  void SetRangeLevel(int8_t level) override { range = level; }
  void SetChunkActive(bool) override {}
  int8_t range = -1;

 private:
  uint32_t class_hash_;
  zk::FieldItemLocation location_;
};

TEST_F(StageTest, ActorNotificationsPutEnemiesCrowdsAndEventActorsIntoTheField) {
  core::EntitySystem system(nullptr);
  core::EntitySystem::SetInstance(&system);
  ASSERT_TRUE(system.ReserveEntities(16));
  StartReady();
  stage_->ChangeStage(1);
  float p[3];
  ChunkCentre(1, 1, p);
  Focus(p);
  ASSERT_TRUE(Until([&] { return Chunk(1, 1, 1) != nullptr && Chunk(1, 1, 1)->IsFullyLoaded(); }));
  EXPECT_TRUE(stage_->AcceptsNotification(1));
  EXPECT_TRUE(stage_->AcceptsNotification(2));
  EXPECT_FALSE(stage_->AcceptsNotification(4));
  struct Case {
    const char* name;
    uint32_t hash;
    bool placed;
  } cases[] = {
      {"enemy", qor::util::NameHash("app::actor::EnemyCharacter"), true},
      {"crowd", qor::util::NameHash("app::actor::MobCharacter"), true},
      {"event", qor::util::NameHash("app::actor::EventActor"), true},
      {"other actor", qor::util::NameHash("app::actor::Character"), false},
  };
  for (const Case& c : cases) {
    FieldActor actor(c.hash, p[0], p[2]);
    const uint32_t id = system.InsertEntity(&actor);
    const app::actor::ActorNotificationPayload payload{&actor, id};
    stage_->OnNotification(1, &payload);
    EXPECT_EQ(actor.field_item() != nullptr, c.placed) << c.name;
    if (c.placed) {
      EXPECT_TRUE(Until([&] { return actor.range >= 0; })) << c.name << ": in range in a level-4 chunk";
    }
    stage_->OnNotification(2, &payload);
    EXPECT_EQ(actor.field_item(), nullptr) << c.name;
    system.FreeEntityId(id);
    // An id that no longer resolves is ignored.
    stage_->OnNotification(1, &payload);
    EXPECT_EQ(actor.field_item(), nullptr) << c.name;
  }
  core::EntitySystem::SetInstance(nullptr);
}

}  // namespace
}  // namespace stage_test
