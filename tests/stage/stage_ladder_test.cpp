#include <gtest/gtest.h>

#include <set>
#include <tuple>
#include <utility>
#include <vector>

#include "scene/lights/light_sectors.h"
#include "scene/meshes/mesh.h"
#include "stage_fixture.h"

namespace stage_test {
namespace {

using app::game::EnvironmentItem;
using app::game::kStationaryLightItem;
using app::game::StageFieldTerrain;

bool AtStage(StageFieldChunk* c, int32_t stage) { return c != nullptr && c->content_stage() == stage; }

TEST_F(StageTest, AFocusChunkClimbsToTheEndAndEverythingGoesWhenTheFocusLeaves) {
  StartReady();
  const uint32_t lights = qor::gfxt::RegisteredLightTotal();
  stage_->ChangeStage(1);
  float p[3];
  ChunkCentre(1, 1, p);
  Focus(p);
  ASSERT_TRUE(Until([&] { return AtStage(Chunk(1, 1, 1), 12) && Chunk(1, 1, 1)->IsFullyLoaded(); }));
  StageFieldChunk* focus = Chunk(1, 1, 1);
  Frames(1);  // the stage-12 work drops the last families' references
  EXPECT_EQ(focus->level(), 4);
  EXPECT_EQ(focus->terrains_created(), 4u);
  EXPECT_EQ(focus->cell_flags(), 0xFF) << "cells, meshes and their second preparation all done";
  for (uint32_t i = 0; i < 4; ++i) {
    const StageFieldTerrain* t = focus->terrain(i);
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(t->collision_count(), 1u);
    EXPECT_TRUE(t->has_cling());
    ASSERT_TRUE(t->mesh().exists());
    // The terrain draw settings: every texture of a level per step, priority 2, group 8.
    const zk::Mesh* m = t->mesh().mesh();
    EXPECT_EQ(std::make_tuple(m->textures_per_step, m->priority, m->scene_mask),
              std::make_tuple(uint16_t{255}, uint32_t{2}, app::game::kDrawGroupTerrain));
  }
  // Cell 3 of chunk (1, 1): column 1, row 1 of a 2 x 2 grid of 64-unit cells.
  const zk::FieldItemLocation* box = const_cast<StageFieldTerrain*>(focus->terrain(3))->GetLocation();
  EXPECT_FLOAT_EQ(box->min[0], -64.0f);
  EXPECT_FLOAT_EQ(box->max[0], 0.0f);
  EXPECT_FLOAT_EQ(box->min[2], -64.0f);
  EXPECT_FLOAT_EQ(box->min[1], -64.0f);
  EXPECT_FLOAT_EQ(box->max[1], 64.0f);
  // Every family was loaded and its references dropped again at stage 12.
  for (uint32_t f = 0; f < app::game::kFamilyCount; ++f) EXPECT_EQ(focus->family_requested(f), 0u) << f;
  EXPECT_EQ(focus->load_flags(), 0xFF);
  // The preload archive's file is registered under its own path... and was released with it.
  // Terrain world: one mesh per created cell of every chunk at content stage 4 or more.
  uint32_t cells = 0;
  for (uint32_t x = 0; x < 4; ++x) {
    for (uint32_t z = 0; z < 4; ++z) {
      if (StageFieldChunk* c = Chunk(1, x, z)) cells += c->terrains_created();
    }
  }
  EXPECT_GT(cells, 4u) << "level-3 neighbours build their cells too";
  EXPECT_EQ(TerrainItems(), cells);
  EXPECT_EQ(ClingItems(), cells);
  // The focus chunk shows its terrain and hides its distant mesh; a level-3 neighbour
  // keeps its distant mesh and hides its cells.
  ASSERT_TRUE(Until([&] { return !focus->distant_mesh().visible(); }, 50));
  for (uint32_t i = 0; i < 4; ++i) {
    EXPECT_EQ(focus->terrain(i)->hide_flags(), 0) << i;
    EXPECT_TRUE(focus->terrain(i)->mesh().visible());
    EXPECT_TRUE(focus->terrain(i)->collisions_enabled());
  }
  StageFieldChunk* side = Chunk(1, 0, 1);
  ASSERT_NE(side, nullptr);
  // A neighbour climbs a level only once its current level's loads answer: under load it
  // can still be on its way.
  ASSERT_TRUE(Until([&] { return side->level() == 3; })) << side->level();
  EXPECT_EQ(side->content_target(), 11);
  EXPECT_TRUE(side->distant_mesh().visible());
  if (side->terrain(0) != nullptr) {
    EXPECT_TRUE(side->terrain(0)->hide_flags() & StageFieldTerrain::kHideByChunk);
    EXPECT_FALSE(side->terrain(0)->mesh().visible());
  }
  // The shared light: one item for the chunk at level 4, handed to the renderer.
  EnvironmentItem* light = stage_->environment().Find(kStationaryLightItem, 7);
  ASSERT_NE(light, nullptr);
  EXPECT_EQ(light->references, 1u);
  // The item is handed over once its light file has loaded.
  ASSERT_TRUE(Until([&] { return light->applied(); }));
  EXPECT_EQ(qor::gfxt::RegisteredLightTotal(), lights + 1);
  EXPECT_GT(scene_list_.item_count, 0u);

  // Parked: every chunk falls to level 2 and lets go of its content; releasing the stage
  // then leaves no stage asset at all.
  Park();
  ASSERT_TRUE(Until([&] { return TerrainItems() == 0 && ClingItems() == 0 && !stage_->HasDeferredRemovals() &&
                                 stage_->environment().item_count(kStationaryLightItem) == 0; }));
  EXPECT_EQ(qor::gfxt::RegisteredLightTotal(), lights);
  stage_->ChangeStage(0);
  ASSERT_TRUE(Until([&] { return AssetCount() == baseline_; })) << AssetCount() << " vs " << baseline_;
  EXPECT_EQ(scene_list_.item_count, 0u);
}

TEST_F(StageTest, AFamilyNeverHasMoreThanFiveRequestsInFlight) {
  StartReady(true);
  stage_->ChangeStage(5);
  const float p[3] = {0.0f, 0.0f, 3000.0f};
  Focus(p);
  std::set<std::pair<uint32_t, uint32_t>> seen;
  ASSERT_TRUE(Until([&] {
    StageFieldChunk* c = Chunk(5, 0, 0);
    if (c == nullptr) return false;
    const uint32_t requested = c->family_requested(0);
    const uint32_t finished = c->family_finished(0);
    EXPECT_LE(requested, finished + 5);
    seen.insert({requested, finished});
    return c->content_stage() >= 2;  // stage 1 is entered at once and left once the family is complete
  }));
  EXPECT_TRUE(seen.count({5, 0}));
  EXPECT_TRUE(seen.count({10, 5}));
  EXPECT_TRUE(seen.count({12, 10}));
  // Stalled reads: the first batch stays the only one.
  stage_->ChangeStage(0);
  Frames(2);
  pump_per_frame = 0;
  stage_->ChangeStage(5);
  ASSERT_TRUE(Until([&] { return Chunk(5, 0, 0) != nullptr; }));
  Frames(60);
  EXPECT_FALSE(Zone(5)->counts_settled()) << "the count file waits for its read";
  EXPECT_EQ(Chunk(5, 0, 0)->family_requested(0), 0u) << "no count is taken for 0 before the file is read";
  pump_per_frame = 1000000;
  ASSERT_TRUE(Until([&] { return Chunk(5, 0, 0)->family_requested(0) == 5; }));
  pump_per_frame = 0;
  Frames(60);
  EXPECT_EQ(Chunk(5, 0, 0)->family_requested(0), 5u);
  EXPECT_EQ(Chunk(5, 0, 0)->family_finished(0), 0u);
  pump_per_frame = 1000000;
  ASSERT_TRUE(Until([&] { return Chunk(5, 0, 0)->content_stage() >= 2; }));
}

TEST_F(StageTest, ALevelTwoChunkReleasesFiveCellsAFrameAndClimbsAgain) {
  StartReady();
  stage_->ChangeStage(2);
  float p[3];
  ChunkCentre(0, 1, p, 1000.0f);
  Focus(p);
  ASSERT_TRUE(Until([&] { return AtStage(Chunk(2, 0, 1), 12); }));
  StageFieldChunk* c = Chunk(2, 0, 1);
  ASSERT_EQ(c->terrains_created(), 12u);
  // Focus 400 units into the grid: chunk 0 stays within distance 2 but leaves 3.
  p[0] = 1000.0f - 256.0f + 400.0f;
  Focus(p);
  ASSERT_TRUE(Until([&] { return c->level() == 2; }));
  std::vector<uint32_t> left = {c->terrains_created()};
  while (c->terrains_created() > 0 && left.size() < 10) {
    RunFrame();
    left.push_back(c->terrains_created());
  }
  EXPECT_EQ(left, (std::vector<uint32_t>{7, 2, 0}));
  EXPECT_FALSE(c->HasTerrains());
  EXPECT_EQ(c->cell_flags(), 0) << "both archive requests released with the last cell";
  EXPECT_EQ(c->content_stage(), 0);
  // Back in focus: the archives are requested again and every cell is rebuilt.
  ChunkCentre(0, 1, p, 1000.0f);
  Focus(p);
  ASSERT_TRUE(Until([&] { return AtStage(c, 12); }));
  EXPECT_EQ(c->terrains_created(), 12u);
  EXPECT_EQ(c->terrain_meshes_built(), 12u);
}

TEST_F(StageTest, TwoChunksShareOneLightUntilTheLastLetsGo) {
  StartReady();
  stage_->ChangeStage(1);
  float p[3] = {0.0f, 0.0f, -64.0f};  // on the border of chunks (1, 1) and (2, 1)
  Focus(p);
  ASSERT_TRUE(Until([&] {
    EnvironmentItem* light = stage_->environment().Find(kStationaryLightItem, 7);
    return light != nullptr && light->references == 2 && light->applied();
  }));
  EXPECT_EQ(stage_->environment().item_count(kStationaryLightItem), 1u);
  ChunkCentre(2, 1, p);
  Focus(p);
  ASSERT_TRUE(Until([&] { return Chunk(1, 1, 1)->level() < 4; }));
  ASSERT_TRUE(Until([&] { return stage_->environment().Find(kStationaryLightItem, 7)->references == 1; }));
  Park();
  ASSERT_TRUE(Until([&] { return stage_->environment().Find(kStationaryLightItem, 7) == nullptr; }));
}

TEST_F(StageTest, DestroyingTheManagerMidLoadLeavesNoAssetReference) {
  StartReady();
  stage_->ChangeStage(1);
  float p[3];
  ChunkCentre(2, 2, p);
  Focus(p);
  ASSERT_TRUE(Until([&] { return Chunk(1, 2, 2) != nullptr && Chunk(1, 2, 2)->content_stage() >= 2; }));
  stage_.reset();
  ASSERT_TRUE(Until([&] { return AssetCount() == baseline_ - 4; }))
      << "only the database's resident tables stay: " << AssetCount() << " vs " << baseline_;
  EXPECT_EQ(TerrainItems(), 0u);
  EXPECT_EQ(ClingItems(), 0u);
  EXPECT_EQ(scene_list_.item_count, 0u);
}

}  // namespace
}  // namespace stage_test
