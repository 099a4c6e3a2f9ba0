// A chunk's gimmick locator on a writer-built stage: placements registered as the game
// flags allow, the load state paced by the gimmicks' acknowledgements, time-sliced
// parsing, and everything taken back when the chunk falls.
#include <gtest/gtest.h>

#include "entity/core/entity_system.h"
#include "formats/gimmick_placement_writer.h"
#include "stage/gimmicks/gimmick_links.h"
#include "stage/gimmicks/gimmick_locator.h"
#include "stage/gimmicks/gimmick_map.h"
#include "stage/gimmicks/gimmick_placement_table.h"
#include "stage/gimmicks/gimmick_queries.h"
#include "runtime/memory/linear_allocator.h"
#include "stage_fixture.h"

namespace stage_test {
namespace {

using app::actor::Gimmick;
using app::game::StageChunkLocatorGimmick;

constexpr uint32_t kMission = 0xab;

class GimmickLocatorTest : public StageTest {
 protected:
  void SetUp() override {
    StageTest::SetUp();
    // Type 1 has an action archive (missing on the disc): its gimmicks end up loaded
    // and placeable; type 2 has no record and never does.
    WriteTable("stage_gimmick_base_param", "record 1\nu32 1 0x99 0 0 0\nu8 1 1 2 0\n");
    const uint32_t cell[3] = {1, 0, 1};
    const uint32_t counts[3] = {4, 1, 4};
    dir_ = formats::ChunkDirectoryName(1, cell, counts);
    core::EntitySystem::SetInstance(&entities_);
    ASSERT_TRUE(entities_.ReserveEntities(1024));
  }
  void TearDown() override {
    stage_.reset();
    app::SetLoadingJobList(nullptr);
    jobs_ = nullptr;
    app::actor::SetGimmickDatabase(nullptr);
    StageTest::TearDown();
    core::EntitySystem::SetInstance(nullptr);
  }
  void WriteFile(const formats::GimmickPlacementFile& f) {
    ASSERT_TRUE(disc_.Write("stage/locate_gimmick/" + dir_ + "/000000ab_gimmick.qarc",
                            formats::BuildGimmickPlacementArchive(f)));
  }
  void StartOnChunk() {
    StartReady();
    ASSERT_TRUE(Until([&] { return db_->loaded(); }));
    db_->save_data().slot_data().general.current_mission = kMission;
    app::actor::SetGimmickDatabase(db_.get());
    InstallJobs();
    stage_->ChangeStage(1);
    float c[3];
    ChunkCentre(1, 1, c);
    Focus(c);
  }
  void InstallJobs() {
    app::SetLoadingJobList(&list_);
    jobs_ = &list_;
  }
  StageChunkLocatorGimmick* Locator() {
    StageFieldChunk* c = Chunk(1, 1, 1);
    for (auto* s = c != nullptr ? c->first_subordinator() : nullptr; s != nullptr; s = s->next) {
      if (auto* g = dynamic_cast<StageChunkLocatorGimmick*>(s)) return g;
    }
    return nullptr;
  }
  bool LocatorAt(int32_t level) { return Locator() != nullptr && Locator()->level == level; }
  uint32_t MapCount() { return stage_->gimmick_map() != nullptr ? stage_->gimmick_map()->count() : 0; }
  // The load step of the spawned gimmick of a placement; -1 when none is spawned.
  int Step(uint32_t id) {
    int step = -1;
    stage_->gimmick_map()->WithSpawned(id, [&](Gimmick* g) { step = g != nullptr ? static_cast<int>(g->load_step) : -1; });
    return step;
  }

  core::EntitySystem entities_{qor::memory::GlobalAllocator()};
  app::LoadingJobList list_;
  std::string dir_;
};

TEST_F(GimmickLocatorTest, GameFlagsDecideThePlacementsAndTheChunkTakesThemBack) {
  formats::GimmickPlacementFile f;
  f.records.resize(5);
  for (uint32_t i = 0; i < 5; ++i) {
    f.records[i].placement_id = 0x500 + i;
    f.records[i].type_id = 1;
    f.records[i].position[0] = -60.0f;  // inside chunk (1, 1)
    f.records[i].position[2] = -64.0f + static_cast<float>(i);
    for (int a = 0; a < 3; ++a) {
      f.records[i].bounds_min[a] = f.records[i].position[a] - 0.5f;
      f.records[i].bounds_max[a] = f.records[i].position[a] + 0.5f;
    }
  }
  f.records[1].required[2] = 0x100;
  f.records[2].forbidden[0] = 0x200;
  f.records[3].extra_data = 1;
  f.records[4].probability = 0.0f;  // registered, never spawned
  f.extra_blocks = {{0x503, {9, 8, 7}}};
  f.extras = {{2, {1, 2, 3, 4}}};
  WriteFile(f);
  StartOnChunk();
  ASSERT_TRUE(Until([&] { return LocatorAt(13); }));
  uint32_t extra_id = 0;
  ASSERT_TRUE(app::game::MakeExtraPlacementId(1, 0, 1, 0, &extra_id));
  EXPECT_EQ(MapCount(), 5u) << "four records and the extra placement";
  EXPECT_EQ(Step(0x504), -1) << "its spawn decision was 0";
  EXPECT_EQ(stage_->gimmick_map()->GetDecision(0x504), 0);
  for (uint32_t id : {0x500u, 0x502u, 0x503u, extra_id}) EXPECT_EQ(Step(id), 4) << std::hex << id;
  EXPECT_EQ(Step(0x501), -1) << "its required flag is clear";
  EXPECT_TRUE(Locator()->IsFigureDetailReady());
  // The loaded gimmicks are field items the player's query finds; the extra placement's
  // type has no record, so nothing to show or run, and is never placed.
  float centre[3];
  ChunkCentre(1, 1, centre);
  qor::memory::LinearAllocator scratch;
  Gimmick* picked[8] = {};
  EXPECT_EQ(app::game::PickGimmicks(stage_->field(), centre, 120.0f, picked, 8, &scratch), 3u);
  app::game::InteractableGimmickRecord records[4];
  uint32_t listed = 0;
  const float facing[3] = {0.0f, 0.0f, 1.0f};
  app::game::FindInteractableGimmicks(stage_->field(), records, 4, &listed, centre, 120.0f, 0.5f, facing, &scratch);
  EXPECT_EQ(listed, 3u) << "the records; the extra placement's type offers nothing";
  EXPECT_EQ(records[0].kind, 2u);
  stage_->gimmick_map()->WithSpawned(0x503, [](Gimmick* g) {
    EXPECT_EQ(g->override_blob, (std::vector<uint8_t>{9, 8, 7}));
    EXPECT_EQ(g->stencil_mark, 1);
  });
  stage_->gimmick_map()->WithSpawned(extra_id, [](Gimmick* g) {
    EXPECT_EQ(g->override_blob, (std::vector<uint8_t>{1, 2, 3, 4}));
    EXPECT_FLOAT_EQ(g->GetRootNode()->position[0], 0.0f) << "extras sit at the zone origin";
  });

  db_->SetGameFlag(0x100);
  ASSERT_TRUE(Until([&] { return Step(0x501) == 4; }));
  db_->SetGameFlag(0x200);
  ASSERT_TRUE(Until([&] { return MapCount() == 5 && Step(0x502) == -1; }));
  Frames(3);
  EXPECT_EQ(Step(0x502), -1);

  Park();
  ASSERT_TRUE(Until([&] { return MapCount() == 0 && Locator() != nullptr && Locator()->level == 0; }));
  Frames(2);
  EXPECT_EQ(Locator()->placement_asset(), 0u) << "the file goes with the last placement";
  EXPECT_EQ(list_.size(), 0u) << "no gimmick is left loading";
}

TEST_F(GimmickLocatorTest, LargeTablesParseInSlicesAndTheLadderWaitsForTheGimmicks) {
  formats::GimmickPlacementFile f;
  f.records.resize(600);
  for (uint32_t i = 0; i < 600; ++i) {
    f.records[i].placement_id = 0x1000 + i;
    f.records[i].type_id = 1;
  }
  WriteFile(f);
  StartOnChunk();
  jobs_ = nullptr;  // listed but not asked until the end
  bool saw_slice = false;
  ASSERT_TRUE(Until([&] {
    if (Locator() != nullptr && Locator()->parse_cursor() == 512) saw_slice = true;
    return Locator() != nullptr && Locator()->level >= 5;
  }));
  EXPECT_TRUE(saw_slice) << "512 records a call";
  EXPECT_EQ(Locator()->parse_cursor(), 600u);
  // With their jobs not asked no gimmick acknowledges: the ladder holds at the
  // collision state.
  Frames(30);
  EXPECT_EQ(Locator()->level, 5);
  EXPECT_EQ(Locator()->state_block().member_count, 600u);
  EXPECT_FALSE(Locator()->IsCollisionReady());
  EXPECT_EQ(Step(0x1000), 0);
  jobs_ = &list_;
  ASSERT_TRUE(Until([&] { return LocatorAt(13); }));
  EXPECT_EQ(Step(0x1000), 4);
  EXPECT_EQ(Step(0x1000 + 599), 4);
}

TEST_F(GimmickLocatorTest, SpawnsAreBudgetedPerFrame) {
  formats::GimmickPlacementFile f;
  f.records.resize(300);
  for (uint32_t i = 0; i < 300; ++i) {
    f.records[i].placement_id = 0x2000 + i;
    f.records[i].type_id = 1;
  }
  WriteFile(f);
  StartOnChunk();
  auto spawned = [&] {
    uint32_t n = 0;
    for (uint32_t i = 0; i < 300; ++i) n += Step(0x2000 + i) >= 0 ? 1 : 0;
    return n;
  };
  ASSERT_TRUE(Until([&] { return MapCount() == 300; }));
  EXPECT_EQ(spawned(), 0u) << "registered in this frame's stage update, after the spawns";
  RunFrame();
  EXPECT_EQ(spawned(), 256u);
  RunFrame();
  EXPECT_EQ(spawned(), 300u);
  ASSERT_TRUE(Until([&] { return LocatorAt(13); }));
}

}  // namespace
}  // namespace stage_test
