// The stage's parts one at a time: zones without files, chunk pools, count tables,
// locator and subordinator protocols, environment lists and the preload archive kind.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "actors/collision_world/collision_mesh_worlds.h"
#include "collision/collision_checker.h"
#include "engine/assets/asset_manager.h"
#include "formats/qarc_writer.h"
#include "formats/stage_writer.h"
#include "runtime/name_hash.h"
#include "scene/lights/light_sectors.h"
#include "stage/streaming/stage_environment.h"
#include "stage/streaming/stage_field_chunk_locator.h"
#include "stage_fixture.h"

namespace stage_test {
namespace {

using app::game::AdvanceSubordinator;
using app::game::ArchiveCountTable;
using app::game::StageField;
using app::game::StageFieldChunkLocator;
using app::game::StageFieldChunkSubordinator;
using app::game::StageFieldFactory;

using app::game::StepLocator;
using app::game::StageFieldTerrain;

// A field holding one zone of the given id and grid, with no manager and no files.
struct BareZone {
  explicit BareZone(uint32_t id, uint16_t x, uint16_t y, uint16_t z, uint32_t cells_x = 2, uint32_t cells_z = 2)
      : field(nullptr, qor::memory::GlobalAllocator()) {
    zk::FieldZoneDescription d;
    std::memset(&d, 0, sizeof(d));
    app::game::StageZoneExtra extra{{cells_x, 1, cells_z}};
    app::game::SetStageZoneExtra(&d, &extra);
    d.zone_id = id;
    const uint16_t counts[3] = {x, y, z};
    for (int a = 0; a < 3; ++a) {
      d.chunk_size[a] = 64;
      d.chunk_count[a] = counts[a];
      d.extent[a] = 64u * counts[a];
    }
    for (int k = 0; k < 6; ++k) d.range[k] = 100;
    EXPECT_TRUE(field.AddZone(d));
    zone = static_cast<StageFieldZone*>(field.FindZone(id));
  }
  StageField field;
  StageFieldZone* zone = nullptr;
};

TEST(StageZone, ChunkDirectoryNamesCountFromTheMiddleOfTheGrid) {
  BareZone bare(0x12ab34cd, 16, 4, 16, 3, 5);
  ASSERT_NE(bare.zone, nullptr);
  EXPECT_STREQ(bare.zone->name(), "12ab34cd");
  EXPECT_EQ(bare.zone->cells()[0], 3u) << "cells come from the description's extra block";
  EXPECT_EQ(bare.zone->cells()[2], 5u);
  struct Case {
    uint32_t cell[3];
    const char* name;
  } cases[] = {
      {{3, 2, 9}, "12ab34cd/m0005p0000p0001"},
      {{8, 2, 8}, "12ab34cd/p0000p0000p0000"},
      {{7, 1, 15}, "12ab34cd/m0001m0001p0007"},
      {{0, 0, 0}, "12ab34cd/m0008m0002m0008"},
  };
  for (const Case& c : cases) {
    char out[32] = {};
    EXPECT_EQ(bare.zone->MakeChunkDirectoryName(out, c.cell), 25u);
    EXPECT_STREQ(out, c.name);
    const uint32_t counts[3] = {16, 4, 16};
    EXPECT_EQ(formats::ChunkDirectoryName(0x12ab34cd, c.cell, counts), c.name) << "the writer names them alike";
  }
}

TEST(StageZone, CountTablesAnswerZeroOutsideTheirDimensionsOrWhenTooShort) {
  const uint8_t dims[3] = {2, 1, 3};
  std::vector<uint16_t> counts(2 * 1 * 3 * 5);
  for (size_t i = 0; i < counts.size(); ++i) counts[i] = static_cast<uint16_t>(100 + i);
  const std::vector<uint8_t> image = formats::BuildArchiveCounts(dims, 5, counts);
  ArchiveCountTable table;
  table.Attach(image.data(), image.size());
  ASSERT_TRUE(table.loaded());
  const uint32_t c120[3] = {1, 0, 2};
  EXPECT_EQ(table.Count(c120, 4), 100 + ((1 * 1 + 0) * 3 + 2) * 5 + 4);
  EXPECT_EQ(table.Count(c120, 5), 0) << "family 5 of 5";
  const uint32_t outside[][3] = {{2, 0, 0}, {0, 1, 0}, {0, 0, 3}, {0xFFFFFFFFu, 0, 0}};
  for (const auto& cell : outside) EXPECT_EQ(table.Count(cell, 0), 0);

  struct Bad {
    const char* name;
    uint64_t size;
  } bad[] = {{"empty", 0}, {"header only", 8}, {"one byte short", image.size() - 1}, {"seven bytes", 7}};
  for (const Bad& b : bad) {
    ArchiveCountTable t;
    t.Attach(image.data(), b.size);
    EXPECT_FALSE(t.loaded()) << b.name;
    EXPECT_EQ(t.Count(c120, 0), 0) << b.name;
  }
  // Huge dimensions in a small image: the product is checked in 64 bits.
  std::vector<uint8_t> huge = {0, 0, 0, 0, 255, 255, 255, 255, 1, 0};
  ArchiveCountTable t;
  t.Attach(huge.data(), huge.size());
  EXPECT_FALSE(t.loaded());
}

TEST(StageZone, ChunkStorageIsReusedInTheOrderOfRelease) {
  BareZone bare(1, 3, 1, 1);
  StageFieldFactory factory;
  factory.PreparePools(0, 3, qor::memory::GlobalAllocator());
  ASSERT_NE(factory.pool(), nullptr);
  float min[3] = {0, 0, 0}, max[3] = {64, 64, 64};
  zk::FieldChunk* made[3];
  for (uint32_t i = 0; i < 3; ++i) {
    const uint32_t cell[3] = {i, 0, 0};
    made[i] = factory.CreateChunk(0, bare.zone, cell, min, max, nullptr);
    ASSERT_NE(made[i], nullptr);
  }
  const uint32_t cell[3] = {0, 0, 0};
  EXPECT_EQ(factory.CreateChunk(0, bare.zone, cell, min, max, nullptr), nullptr) << "pool exhausted";
  EXPECT_EQ(factory.CreateChunk(1, bare.zone, cell, min, max, nullptr), nullptr) << "kind 1";
  factory.DestroyChunk(0, made[2], nullptr);
  factory.DestroyChunk(0, made[0], nullptr);
  EXPECT_EQ(factory.CreateChunk(0, bare.zone, cell, min, max, nullptr), made[2]);
  EXPECT_EQ(factory.CreateChunk(0, bare.zone, cell, min, max, nullptr), made[0]);
  for (zk::FieldChunk* c : {made[0], made[1], made[2]}) factory.DestroyChunk(0, c, nullptr);
}

// Records the steps it runs; a step answers `finish`.
struct RecordingLocator : StageFieldChunkLocator {
  std::string runs;
  bool finish = true;
  bool Step(char level) {
    runs += level;
    return finish;
  }
  bool StepLevel1() override { return Step('1'); }
  bool StepLevel2() override { return Step('2'); }
  bool StepLevel3() override { return Step('3'); }
  bool StepLevel4() override { return Step('4'); }
};

TEST(StageLocator, StepsMoveOneLevelACallAndAreDoneOnlyAtTheTarget) {
  RecordingLocator idle;
  EXPECT_TRUE(StepLocator(&idle)) << "target 0: done at once";
  EXPECT_EQ(idle.runs, "");

  RecordingLocator down;
  down.level = 4;
  down.target_level = 1;
  for (int i = 0; i < 3; ++i) EXPECT_FALSE(StepLocator(&down)) << i;
  EXPECT_EQ(down.level, 1u);
  EXPECT_TRUE(StepLocator(&down));
  EXPECT_EQ(down.runs, "4321");
  EXPECT_EQ(down.done, 1);

  RecordingLocator waiting;
  waiting.target_level = 2;
  waiting.finish = false;
  EXPECT_FALSE(StepLocator(&waiting));  // level 0 -> 1
  EXPECT_FALSE(StepLocator(&waiting));  // step 1 not finished: stays
  EXPECT_EQ(waiting.level, 1u);
  waiting.finish = true;
  EXPECT_FALSE(StepLocator(&waiting));
  EXPECT_TRUE(StepLocator(&waiting));
  EXPECT_EQ(waiting.runs, "112");
}

struct ScriptedSubordinator : StageFieldChunkSubordinator {
  int begin_refusals = 0;  // BeginPhase1 answers false this many times
  int busy_polls = 0;      // every poll answers busy this many times first
  std::string calls;
  bool BeginPhase1() override {
    calls += "b1";
    return begin_refusals-- <= 0;
  }
  bool Poll(int k) {
    calls += "p" + std::to_string(k);
    return busy_polls-- > 0;
  }
  bool PollPhase1() override { return Poll(1); }
  bool PollPhase2() override { return Poll(2); }
  bool PollPhase3() override { return Poll(3); }
  bool PollPhase6() override { return Poll(6); }
};

TEST(StageSubordinator, AdvancePassesBeginAndPollUpToTheirLimit) {
  ScriptedSubordinator s;
  AdvanceSubordinator(&s, 6);
  EXPECT_EQ(s.level, 6) << "three phases begun and finished in one pass";
  EXPECT_EQ(s.calls, "b1p1p2p3");
  ScriptedSubordinator refusing;
  refusing.begin_refusals = 2;
  AdvanceSubordinator(&refusing, 2);
  AdvanceSubordinator(&refusing, 2);
  EXPECT_EQ(refusing.level, 0);
  AdvanceSubordinator(&refusing, 2);
  EXPECT_EQ(refusing.level, 2);
  ScriptedSubordinator busy;
  busy.busy_polls = 1;
  AdvanceSubordinator(&busy, 2);
  EXPECT_EQ(busy.level, 1) << "phase 1 still busy";
  AdvanceSubordinator(&busy, 0);
  EXPECT_EQ(busy.level, 2) << "an odd level is polled whatever the limit";
  ScriptedSubordinator last;
  last.level = 10;
  AdvanceSubordinator(&last, 13);
  EXPECT_EQ(last.level, 13) << "phase 6 finishing at once goes from 11 to 13";
  last.ClampLevel();
  EXPECT_EQ(last.level, 10);
  last.ResetLevel(0);
  EXPECT_EQ(last.level, 0);
}

TEST(StageEnvironment, IdListsNeedTheirMagicAPositiveCountAndTheirBytes) {
  formats::QarcWriter archive;
  archive.Add(0, 0, formats::BuildEnvironmentIdList("pvlc", {1, 2, 3}));
  std::vector<uint8_t> long_count = formats::BuildEnvironmentIdList("ivlc", {4, 5});
  long_count[4] = 0xE8, long_count[5] = 0x03;  // claims 1000 ids
  archive.Add(1, 1, long_count);
  archive.Add(2, 2, formats::BuildEnvironmentIdList("xxxx", {6}));
  archive.Add(3, 3, formats::BuildEnvironmentIdList("ltlc", {}));
  archive.Add(4, 4, formats::BuildEnvironmentIdList("pvlc", {8}));  // a fifth entry is no list
  const std::vector<uint8_t> image = archive.Build();
  struct Case {
    uint32_t entry;
    bool ok;
    uint32_t count;
  } cases[] = {{0, true, 3}, {1, true, 2}, {2, false, 0}, {3, false, 0}, {4, false, 0}};
  for (const Case& c : cases) {
    const uint32_t* ids = nullptr;
    uint32_t count = 7;
    EXPECT_EQ(app::game::ReadEnvironmentIdList(image.data(), image.size(), c.entry, &ids, &count), c.ok) << c.entry;
    EXPECT_EQ(count, c.count) << c.entry;
  }
  const uint32_t* ids = nullptr;
  uint32_t count = 0;
  EXPECT_FALSE(app::game::ReadEnvironmentIdList(image.data(), 10, 0, &ids, &count)) << "truncated archive";
}

TEST_F(StageTest, AnItemLeftBeforeItsFileLoadedNeverReachesTheRenderer) {
  StartReady();
  const uint32_t lights = qor::gfxt::RegisteredLightTotal();
  const std::vector<uint32_t> lists[4] = {{}, {}, {}, {7}};
  const std::vector<uint8_t> archive = formats::BuildEnvironmentArchive(lists);
  const float origin[3] = {0, 0, 0};
  app::game::EnvironmentManager& environment = stage_->environment();
  environment.RegisterEnvironmentItems(archive.data(), archive.size(), origin, 1);
  environment.RegisterEnvironmentItems(archive.data(), archive.size(), origin, 1);
  EXPECT_EQ(environment.item_count(app::game::kStationaryLightItem), 1u);
  EXPECT_EQ(environment.Find(app::game::kStationaryLightItem, 7)->references, 2u);
  EXPECT_EQ(environment.pending_count(), 1u);
  environment.UnregisterEnvironmentItems(archive.data(), archive.size());
  environment.UnregisterEnvironmentItems(archive.data(), archive.size());
  EXPECT_EQ(environment.pending_count(), 0u);
  EXPECT_EQ(environment.Find(app::game::kStationaryLightItem, 7), nullptr);
  Frames(3);
  EXPECT_EQ(qor::gfxt::RegisteredLightTotal(), lights);
  ASSERT_TRUE(Until([&] { return AssetCount() == baseline_; }));
}

TEST_F(StageTest, APreloadArchiveMakesItsFilesLoadedUnderTheirOwnPaths) {
  ASSERT_TRUE(disc_.Write("own/known.bin", {9, 9}));
  formats::QarcWriter packed;
  const std::string a = "pre/a.bin", known = "own/known.bin";
  packed.Add(qor::util::NameHash(a), qor::util::NameHash(a), std::vector<uint8_t>{1, 2, 3}, a);
  packed.Add(qor::util::NameHash(known), qor::util::NameHash(known), std::vector<uint8_t>{7}, known);
  ASSERT_TRUE(disc_.Write("pre/archive.qarc", packed.Build()));
  StartReady();
  zk::AssetManager* assets = zk::AssetManager::Instance();
  zk::AssetHandle own = 0;
  assets->RequestAsset(&own, known.c_str(), nullptr);
  ASSERT_TRUE(Until([&] { return !assets->IsAssetLoading(own); }));
  zk::NewAssetManager& m = manager();
  const zk::AssetHandle archive = m.Request(&app::AssetOfAllocatedArchive::kTypeTag, "pre/archive.qarc", 2);
  ASSERT_TRUE(Until([&] { return !m.IsLoading(&app::AssetOfAllocatedArchive::kTypeTag, archive); }));
  zk::AssetHandle handle = 0;
  assets->RequestAsset(&handle, a.c_str(), nullptr);
  EXPECT_FALSE(assets->IsAssetLoading(handle)) << "found loaded at once";
  uint64_t size = 0;
  const auto* bytes = static_cast<const uint8_t*>(assets->GetAssetDataAndExtra(&size, handle, false));
  ASSERT_EQ(size, 3u);
  EXPECT_EQ(bytes[2], 3);
  const auto* kept = static_cast<const uint8_t*>(assets->GetAssetDataAndExtra(&size, own, false));
  ASSERT_EQ(size, 2u) << "a file loaded on its own keeps its bytes and gains a reference";
  EXPECT_EQ(kept[0], 9);
  assets->ReleaseAsset(handle);
  assets->ReleaseAsset(own);
  EXPECT_NE(assets->GetAssetData(own, false), nullptr) << "the archive still holds its reference";
  m.Release(&app::AssetOfAllocatedArchive::kTypeTag, archive);
  ASSERT_TRUE(Until([&] { return AssetCount() == baseline_; }));
}

struct RefusingSubordinator : StageFieldChunkSubordinator {
  static inline bool refuse = true;
  bool BeginPhase1() override { return !refuse; }
  static StageFieldChunkSubordinator* Create(uint32_t) { return new RefusingSubordinator(); }
};

TEST_F(StageTest, ASubordinatorThatCannotBeginHoldsItsChunkAtStageTwo) {
  StartReady();
  // Every chunk also carries the stage's own gimmick locator.
  auto refusing = [&]() -> app::game::StageFieldChunkSubordinator* {
    for (auto* s = Chunk(1, 1, 1)->first_subordinator(); s != nullptr; s = s->next) {
      if (s->factory == &RefusingSubordinator::Create) return s;
    }
    return nullptr;
  };
  RefusingSubordinator::refuse = true;
  stage_->AddSubordinatorFactory(&RefusingSubordinator::Create);
  stage_->ChangeStage(1);
  float p[3];
  ChunkCentre(1, 1, p);
  Focus(p);
  ASSERT_TRUE(Until([&] { return Chunk(1, 1, 1) != nullptr && Chunk(1, 1, 1)->content_stage() == 2; }));
  Frames(30);
  EXPECT_EQ(Chunk(1, 1, 1)->content_stage(), 2);
  ASSERT_NE(refusing(), nullptr);
  EXPECT_EQ(refusing()->level, 0);
  RefusingSubordinator::refuse = false;
  ASSERT_TRUE(Until([&] { return Chunk(1, 1, 1)->content_stage() == 12; }));
  Frames(1);  // the stage-12 pass runs the last phase
  EXPECT_EQ(refusing()->level, 13);
  stage_->RemoveSubordinatorFactory(&RefusingSubordinator::Create);
  EXPECT_EQ(refusing(), nullptr);
}

}  // namespace
}  // namespace stage_test

namespace stage_test {
namespace {

TEST(StageTerrain, CellsReadTheirNestedArchivesOnlyWithinTheirEntries) {
  zk::CollisionChecker::Create(qor::memory::GlobalAllocator());
  ASSERT_TRUE(app::actor::CreateCollisionMeshWorlds());
  {
    BareZone bare(1, 1, 1, 1);
    std::vector<formats::TerrainCellCollision> cells(2);
    cells[0].collisions[0] = formats::BuildCollisionSquare(0, 0, 32);
    cells[0].collisions[5] = formats::BuildCollisionSquare(0, 0, 32);
    cells[0].cling_mesh = formats::BuildCollisionSquare(0, 0, 32);
    cells[0].flag_id = 0x77;
    formats::QarcWriter outer;
    formats::QarcWriter first;
    for (uint32_t e = 0; e < 8; ++e) first.Add(e, e, cells[0].collisions[e]);
    std::vector<uint8_t> cling = {1, 0, 0, 0, 0x77, 0, 0, 0};
    cling.insert(cling.end(), cells[0].cling_mesh.begin(), cells[0].cling_mesh.end());
    first.Add(8, 8, cling);
    outer.AddArchive(0, 0, first, formats::QarcOptions{});
    outer.Add(1, 1, std::vector<uint8_t>{});                             // empty: no collisions
    outer.Add(2, 2, std::vector<uint8_t>{'n', 'o', 't', ' ', 'a', 'r', 'c'});  // not an archive
    const std::vector<uint8_t> bytes = outer.Build();
    // A nested archive cut short makes the reader refuse the whole image: no cell of it
    // gets a collision.
    formats::QarcWriter broken;
    std::vector<uint8_t> nested = first.Build();
    nested.resize(nested.size() / 3);
    broken.AddArchive(0, 0, first, formats::QarcOptions{});
    broken.Add(1, 1, nested);
    const std::vector<uint8_t> broken_bytes = broken.Build();
    std::vector<uint64_t> broken_image(broken_bytes.size() / 8 + 1);
    std::memcpy(broken_image.data(), broken_bytes.data(), broken_bytes.size());
    std::vector<uint64_t> image(bytes.size() / 8 + 1);
    std::memcpy(image.data(), bytes.data(), bytes.size());
    struct Case {
      uint32_t cell;
      uint32_t collisions;
      bool cling;
      bool broken;
    } cases[] = {{0, 2, true, false}, {1, 0, false, false}, {2, 0, false, false}, {3, 0, false, false},
                 {0, 0, false, true}};
    const float centre[3] = {16, 0, 16}, extent[3] = {32, 64, 32};
    for (const Case& c : cases) {
      StageFieldTerrain t(bare.zone, nullptr, c.cell, centre, extent, c.broken ? broken_image.data() : image.data(),
                          c.broken ? broken_bytes.size() : bytes.size());
      EXPECT_EQ(t.collision_count(), c.collisions) << c.cell;
      EXPECT_EQ(t.has_cling(), c.cling) << c.cell;
      EXPECT_EQ(t.hide_flags(), 7) << "created hidden, out of range, chunk inactive";
      EXPECT_FALSE(t.collisions_enabled());
      t.SetRangeLevel(1);
      EXPECT_TRUE(t.collisions_enabled());
      EXPECT_EQ(t.hide_flags(), 6);
      t.SetChunkActive(true);
      t.SetHiddenByChunk(false);
      EXPECT_EQ(t.hide_flags(), 0);
      t.SetRangeLevel(-1);
      t.SetChunkActive(false);
      t.SetRangeLevel(2);
      EXPECT_EQ(t.hide_flags(), StageFieldTerrain::kHideChunkInactive) << "inactive chunk: collisions on, still hidden";
      EXPECT_TRUE(t.collisions_enabled());
    }
    EXPECT_EQ(app::actor::GetTerrainCollisionWorld()->item_count(), 0u);
    EXPECT_EQ(app::actor::GetClingCollisionWorld()->item_count(), 0u);
  }
  app::actor::DestroyCollisionMeshWorlds();
  zk::CollisionChecker::UpdateGlobal();
  zk::CollisionChecker::Destroy();
}

TEST(StageAssets, StageMeshesResolveTexturesInTheStageTextureFolder) {
  char path[64] = "untouched";
  app::game::ResolveStageTexturePath(path, sizeof(path), 0, 0xabcd, nullptr);
  EXPECT_STREQ(path, "untouched");
  app::game::ResolveStageTexturePath(path, sizeof(path), 1, 0xabcd, nullptr);
  EXPECT_STREQ(path, "textures/stage/0000abcd.qtex");
}

TEST_F(StageTest, AStageWithoutFilesStillReachesTheEndOfItsLadder) {
  StartReady();
  stage_->ChangeStage(3);  // its record exists, none of its files do
  const float p[3] = {-192.0f, 0.0f, -3000.0f + 64.0f};
  Focus(p);
  ASSERT_TRUE(Until([&] {
    StageFieldChunk* c = Chunk(3, 0, 2);
    return c != nullptr && c->content_stage() == 12 && c->IsFullyLoaded();
  }));
  StageFieldChunk* c = Chunk(3, 0, 2);
  EXPECT_FALSE(c->HasTerrains());
  EXPECT_FALSE(c->distant_mesh().exists());
  EXPECT_FALSE(Zone(3)->counts_loaded());
  EXPECT_TRUE(Zone(3)->counts_settled());
  EXPECT_FALSE(Zone(3)->distant_mesh().exists());
  for (uint32_t f = 0; f < app::game::kFamilyCount; ++f) EXPECT_EQ(c->family_requested(f), 0u);
}

TEST_F(StageTest, TheZoneHidesItsDistantMeshWhileTheFocusIsInside) {
  StartReady();
  stage_->ChangeStage(1);
  float p[3];
  ChunkCentre(1, 1, p);
  Focus(p);
  ASSERT_TRUE(Until([&] { return Zone(1)->level() == 4 && Zone(1)->distant_mesh().exists(); }));
  EXPECT_FALSE(Zone(1)->distant_mesh().visible());
  Park();
  ASSERT_TRUE(Until([&] { return Zone(1)->level() == 2; }));
  Frames(1);
  EXPECT_TRUE(Zone(1)->distant_mesh().visible()) << "back at level 2 the zone is seen from afar";
}

}  // namespace
}  // namespace stage_test
