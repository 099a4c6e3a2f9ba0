// The action game's placement locators on a streamed stage: per-mission files handed to
// recording receivers at level 4 and taken back at level 3, navigation tiles added one
// per frame to a Detour-backed queue and released at once, sound placements held only at
// level 4, and location areas and points following their chunk and the game flags.
#include <gtest/gtest.h>

#include <DetourNavMesh.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <string>
#include <typeindex>
#include <typeinfo>
#include <vector>

#include "effects_sound/game_sound/game_sound_controller.h"
#include "engine/assets/asset_manager.h"
#include "formats/navmesh_writer.h"
#include "formats/stage_location_writer.h"
#include "runtime/memory/linear_allocator.h"
#include "stage/streaming/action_game_receivers.h"
#include "stage/streaming/nav_mesh_tile.h"
#include "stage/streaming/path_finding_link.h"
#include "stage/streaming/placement_locators.h"
#include "stage/streaming/stage_environment.h"
#include "stage/streaming/stage_location_area.h"
#include "stage_fixture.h"

namespace stage_test {
namespace {

namespace locate = app::game::action::locate;
using app::game::PlacementKind;

constexpr uint32_t kMission = 0xab;

class Recorder : public app::game::PlacementReceiver {
 public:
  struct Call {
    bool add;
    std::string data;
    float origin[3];
  };
  void Add(const void* data, uint64_t size, const float origin[3]) override {
    calls.push_back({true, std::string(static_cast<const char*>(data), size), {origin[0], origin[1], origin[2]}});
  }
  void Remove(const void* data, uint64_t size) override {
    calls.push_back({false, std::string(static_cast<const char*>(data), size), {0, 0, 0}});
  }
  int adds() const {
    int n = 0;
    for (const Call& c : calls) n += c.add ? 1 : 0;
    return n;
  }
  int removes() const { return static_cast<int>(calls.size()) - adds(); }
  std::vector<Call> calls;
};

class Receivers : public app::game::ActionGameReceivers {
 public:
  app::game::PlacementReceiver* GetReceiver(PlacementKind kind) override {
    return present ? &recorders[static_cast<uint32_t>(kind)] : nullptr;
  }
  Recorder recorders[4];
  bool present = true;
};

// A path-finding queue over a real Detour mesh: validates again and adds the tile with
// flags 0 (the asset keeps its bytes).
class DetourQueue : public app::system::StagePathFinder {
 public:
  DetourQueue() {
    dtNavMeshParams p{};
    p.orig[0] = -256, p.orig[2] = -256;
    p.tileWidth = 16, p.tileHeight = 16;
    p.maxTiles = 1024, p.maxPolys = 4096;
    EXPECT_TRUE(dtStatusSucceed(mesh.init(&p)));
  }
  void ProcessRequests() override {
    for (auto it = tiles.begin(); it != tiles.end();) {
      if (it->second.references < 1) {
        mesh.removeTile(it->second.ref, nullptr, nullptr);
        it = tiles.erase(it);
      } else {
        ++it;
      }
    }
  }
  bool AddNavMeshTile(zk::AssetHandle archive, const app::game::NavMeshTileRecord* record, uint64_t size) override {
    ++add_calls;
    add_grids.push_back(grid_id);
    EXPECT_NE(archive, 0u);
    if (!app::game::IsValidNavMeshTile(record, size)) {
      ++invalid;
      return false;
    }
    Cell& cell = tiles[record];
    if (cell.ref == 0) {
      auto* data = const_cast<uint8_t*>(record->data());
      if (!dtStatusSucceed(mesh.addTile(data, static_cast<int>(record->size), 0, 0, &cell.ref))) {
        tiles.erase(record);
        return false;
      }
    }
    ++cell.references;
    return true;
  }
  void ReleaseNavMeshTile(const app::game::NavMeshTileRecord* record) override {
    ++release_calls;
    auto it = tiles.find(record);
    if (it != tiles.end()) --it->second.references;
  }
  void SetGridArea(uint32_t id, const float origin[3], const float minimum[3], const float size[3], int32_t x,
                   int32_t z) override {
    grid_id = id;
    grid_minimum = minimum[0] + origin[0];
    grid_size = size[0];
    grid_x = x, grid_z = z;
  }
  int live_tiles() const {
    int n = 0;
    for (int i = 0; i < mesh.getMaxTiles(); ++i) {
      const dtMeshTile* t = mesh.getTile(i);
      n += t != nullptr && t->header != nullptr ? 1 : 0;
    }
    return n;
  }
  struct Cell {
    dtTileRef ref = 0;
    int references = 0;
  };
  dtNavMesh mesh;
  std::map<const app::game::NavMeshTileRecord*, Cell> tiles;
  int add_calls = 0, release_calls = 0, invalid = 0;
  std::vector<uint32_t> add_grids;  // the grid each tile was added under
  uint32_t grid_id = 0;
  float grid_minimum = 0, grid_size = 0;
  int32_t grid_x = 0, grid_z = 0;
};

class DetourLink : public app::game::PathFindingLink {
 public:
  app::system::StagePathFinder* CreatePathFindingQueue(const app::game::PathFindingGrid&) override {
    queue = new DetourQueue();
    return queue;
  }
  DetourQueue* queue = nullptr;
};

// Chunk (1, 1) of stage 1 starts at (-128, -128): 40 tiles of 16 in 8 x 5, with two
// damaged entries among them.
std::vector<uint8_t> ChunkNavMesh() {
  std::vector<std::vector<uint8_t>> records;
  for (int i = 0; i < 40; ++i) {
    formats::NavMeshTileDesc d;
    d.tile_x = 8 + i % 8;
    d.tile_z = 8 + i / 8;
    d.bounds_min[0] = -128.0f + 16.0f * static_cast<float>(i % 8);
    d.bounds_min[1] = -1.0f;
    d.bounds_min[2] = -128.0f + 16.0f * static_cast<float>(i / 8);
    d.bounds_max[0] = d.bounds_min[0] + 16;
    d.bounds_max[1] = 4.0f;
    d.bounds_max[2] = d.bounds_min[2] + 16;
    records.push_back(formats::BuildNavMeshTileRecord(d));
    EXPECT_GT(records.back().size(), 28u);
    if (i == 3) {
      std::vector<uint8_t> bad = records.back();
      bad[28] ^= 0xFF;  // Detour's magic
      records.push_back(bad);
    }
    if (i == 20) records.push_back(std::vector<uint8_t>(12, 0));  // shorter than the head
  }
  return formats::BuildNavMeshArchive(records);
}

class PlacementTest : public StageTest {
 protected:
  void SetUp() override {
    StageTest::SetUp();
    const uint32_t cell[3] = {1, 0, 1};
    const uint32_t counts[3] = {4, 1, 4};
    dir_ = formats::ChunkDirectoryName(1, cell, counts);
    auto bytes = [](const char* s) { return std::vector<uint8_t>(s, s + std::strlen(s)); };
    ASSERT_TRUE(disc_.Write("stage/locate_enemy/" + dir_ + "/000000ab_enemy.enlc", bytes("enemies of 1,1")));
    ASSERT_TRUE(disc_.Write("stage/locate_event/" + dir_ + "/000000ab_event.evlc", bytes("events of 1,1")));
    ASSERT_TRUE(disc_.Write("stage/locate_mob/" + dir_ + "/000000ab_mob.mblc", bytes("mobs of 1,1")));
    // No move-route file: nothing to hand over.
    ASSERT_TRUE(disc_.Write("stage/locate_navmesh/" + dir_ + "/navmesh.qarc", ChunkNavMesh()));
    app::game::SetPathFindingLink(&link_);
    app::game::SetActionGameReceivers(&receivers_);
  }
  void TearDown() override {
    if (stage_ != nullptr) locate::RemoveActionGameLocators(stage_.get());
    app::game::SetActionGameReceivers(nullptr);
    app::game::SetPathFindingLink(nullptr);
    StageTest::TearDown();
  }
  void StartOnChunk() {
    StartReady();
    db_->save_data().slot_data().general.current_mission = kMission;
    locate::RegisterActionGameLocators(stage_.get());
    stage_->ChangeStage(1);
    ChunkCentre(1, 1, centre_);
    Focus(centre_);
  }
  template <typename T>
  T* Locator(uint32_t x = 1, uint32_t z = 1) {
    StageFieldChunk* c = Chunk(1, x, z);
    for (auto* l = c != nullptr ? c->first_locator() : nullptr; l != nullptr; l = l->next) {
      if (auto* t = dynamic_cast<T*>(l)) return t;
    }
    return nullptr;
  }
  bool AtLevel(uint32_t level) {
    StageFieldChunk* c = Chunk(1, 1, 1);
    return c != nullptr && c->level() == static_cast<int32_t>(level) && Locator<locate::StageChunkLocatorEnemies>() != nullptr &&
           Locator<locate::StageChunkLocatorEnemies>()->level == level &&
           Locator<locate::StageChunkLocatorEnemies>()->done != 0;
  }
  // Moves the focus one chunk along x: chunk (1, 1) becomes a neighbour at level 3.
  void StepAway() {
    float p[3];
    ChunkCentre(2, 1, p);
    Focus(p);
  }
  Recorder& recorder(PlacementKind k) { return receivers_.recorders[static_cast<uint32_t>(k)]; }

  DetourLink link_;
  Receivers receivers_;
  std::string dir_;
  float centre_[3];
};

TEST_F(PlacementTest, ChunksStepTheirLocatorsEnvironmentRoutesEnemiesMobsEventsNavMeshesAreasSounds) {
  StartOnChunk();
  ASSERT_TRUE(Until([&] { return Locator<locate::StageChunkLocatorSounds>() != nullptr; }));
  std::vector<std::type_index> order;
  for (auto* l = Chunk(1, 1, 1)->first_locator(); l != nullptr; l = l->next) order.emplace_back(typeid(*l));
  const std::vector<std::type_index> expected = {
      typeid(app::game::StageLocatedEnvironmentItem),  typeid(locate::StageChunkLocatorMoveRoutes),
      typeid(locate::StageChunkLocatorEnemies),        typeid(locate::StageChunkLocatorMobs),
      typeid(locate::StageChunkLocatorEvents),         typeid(locate::StageChunkLocatorNavMeshes),
      typeid(app::game::StageLocationAreaLocator),     typeid(locate::StageChunkLocatorSounds),
  };
  EXPECT_TRUE(order == expected);
}

TEST_F(PlacementTest, FilesGoToTheirReceiversAtLevelFourAndComeBackAtThree) {
  StartOnChunk();
  // The three files load on their own: each is waited for, not counted in frames.
  ASSERT_TRUE(Until([&] {
    return recorder(PlacementKind::kEnemies).adds() == 1 && recorder(PlacementKind::kMobs).adds() == 1 &&
           recorder(PlacementKind::kEvents).calls.size() == 1;
  }));
  Frames(3);
  for (auto k : {PlacementKind::kEnemies, PlacementKind::kEvents, PlacementKind::kMobs}) {
    ASSERT_EQ(recorder(k).calls.size(), 1u) << static_cast<int>(k);
    EXPECT_FLOAT_EQ(recorder(k).calls[0].origin[0], 0.0f) << "the zone origin";
  }
  EXPECT_EQ(recorder(PlacementKind::kEnemies).calls[0].data, "enemies of 1,1") << "the mission id has 8 digits";
  EXPECT_EQ(recorder(PlacementKind::kEvents).calls[0].data, "events of 1,1");
  EXPECT_TRUE(recorder(PlacementKind::kMoveRoutes).calls.empty());
  EXPECT_TRUE(Until([&] { return Locator<locate::StageChunkLocatorMoveRoutes>()->file() == 0; }))
      << "a missing file is let go";
  EXPECT_TRUE(Locator<locate::StageChunkLocatorEnemies>()->CountsForReadiness());
  EXPECT_FALSE(Locator<locate::StageChunkLocatorEvents>()->CountsForReadiness());
  EXPECT_TRUE(recorder(PlacementKind::kEnemies).calls[0].add);
  const zk::AssetHandle file = Locator<locate::StageChunkLocatorEnemies>()->file();
  ASSERT_NE(file, 0u);
  ASSERT_NE(Locator<locate::StageChunkLocatorEnemies>(3, 3), nullptr);
  EXPECT_EQ(Locator<locate::StageChunkLocatorEnemies>(3, 3)->file(), 0u) << "chunk (3, 3) stays at level 2";

  StepAway();
  ASSERT_TRUE(Until([&] { return AtLevel(3); }));
  for (auto k : {PlacementKind::kEnemies, PlacementKind::kEvents, PlacementKind::kMobs}) {
    ASSERT_EQ(recorder(k).calls.size(), 2u);
    EXPECT_FALSE(recorder(k).calls[1].add);
    EXPECT_EQ(recorder(k).calls[1].data, recorder(k).calls[0].data);
  }
  EXPECT_EQ(Locator<locate::StageChunkLocatorEnemies>()->file(), file) << "level 3 keeps the file";

  Focus(centre_);
  ASSERT_TRUE(Until([&] { return recorder(PlacementKind::kEnemies).adds() == 2; }));
  EXPECT_EQ(Locator<locate::StageChunkLocatorEnemies>()->file(), file) << "the same data again, no new request";
  EXPECT_EQ(recorder(PlacementKind::kEnemies).calls[2].data, "enemies of 1,1");
}

TEST_F(PlacementTest, WithoutReceiversNothingIsHandedOverAndTheFileGoes) {
  receivers_.present = false;
  StartOnChunk();
  ASSERT_TRUE(Until([&] { return AtLevel(4); }));
  Frames(5);
  EXPECT_EQ(Locator<locate::StageChunkLocatorEnemies>()->file(), 0u);
  EXPECT_FALSE(Locator<locate::StageChunkLocatorEnemies>()->handed_over());
  for (const Recorder& r : receivers_.recorders) EXPECT_TRUE(r.calls.empty());
}

TEST_F(PlacementTest, NavigationTilesJoinOnePerFrameAndLeaveTogether) {
  StartOnChunk();
  ASSERT_TRUE(Until([&] { return Locator<locate::StageChunkLocatorNavMeshes>() != nullptr &&
                                 Locator<locate::StageChunkLocatorNavMeshes>()->tile_count() > 0; }));
  DetourQueue* q = link_.queue;
  ASSERT_NE(q, nullptr);
  EXPECT_EQ(q->grid_id, 1u);
  EXPECT_FLOAT_EQ(q->grid_minimum, -256.0f);
  EXPECT_EQ(q->grid_x, 4);
  auto* nav = Locator<locate::StageChunkLocatorNavMeshes>();
  EXPECT_EQ(nav->tile_count(), 42u);
  int frames = 0;
  int last = q->add_calls;
  const float other[3] = {5000.0f, 0.0f, 0.0f};
  while (!nav->complete() && frames < 1000) {
    // Another zone's chunk gives the queue its grid between this chunk's tiles.
    q->SetGridArea(2, other, other, other, 4, 4);
    RunFrame();
    ++frames;
    EXPECT_LE(q->add_calls - last, 1) << "one tile a frame";
    last = q->add_calls;
  }
  ASSERT_TRUE(nav->complete());
  EXPECT_GE(frames, 30);
  EXPECT_EQ(q->add_calls, 40) << "damaged entries never reach the link";
  EXPECT_EQ(std::count(q->add_grids.begin(), q->add_grids.end(), 1u), 40) << "each tile under its own zone's grid";
  EXPECT_EQ(q->invalid, 0);
  EXPECT_EQ(nav->added_count(), 40u);
  EXPECT_TRUE(nav->added(35)) << "bits past 32 are kept";
  EXPECT_FALSE(nav->added(4)) << "the damaged entry";
  EXPECT_EQ(q->live_tiles(), 40);

  StepAway();
  ASSERT_TRUE(Until([&] { return AtLevel(3); }));
  EXPECT_EQ(q->release_calls, 40);
  EXPECT_EQ(nav->file(), 0u);
  EXPECT_FALSE(nav->complete());
  Frames(2);
  EXPECT_EQ(q->live_tiles(), 0) << "the queue drops released tiles at its next batch";
}

TEST_F(PlacementTest, TheSoundPlacementIsHeldOnlyAtLevelFour) {
  ASSERT_TRUE(disc_.Write("stage/locate_sound/" + dir_ + "/sound.sndlc", std::vector<uint8_t>{1, 2, 3, 4}));
  StartOnChunk();
  app::system::GameSoundManager sound(nullptr, nullptr, zk::AssetManager::Instance());
  locate::SetStageSoundManager(&sound);
  ASSERT_TRUE(Until([&] { return AtLevel(4); }));
  Frames(2);
  auto* s = Locator<locate::StageChunkLocatorSounds>();
  ASSERT_NE(s, nullptr);
  EXPECT_GT(s->placement(), 0);
  EXPECT_EQ(sound.placements().size(), 1u);
  EXPECT_EQ(Locator<locate::StageChunkLocatorSounds>(2, 1)->placement(), -1) << "a level-3 neighbour holds none";
  StepAway();
  ASSERT_TRUE(Until([&] { return AtLevel(3); }));
  EXPECT_EQ(s->placement(), -1);
  locate::RemoveActionGameLocators(stage_.get());
  locate::SetStageSoundManager(nullptr);
}

}  // namespace
}  // namespace stage_test

namespace stage_test {
namespace {

class LocationTest : public PlacementTest {
 protected:
  void SetUp() override {
    PlacementTest::SetUp();
    // Location id, value, ambient effect, two entering flags.
    WriteTable("stage_location_param",
               "record 0x31\nu32 0x10 3 0 0x200 0\n"
               "record 0x32\nu32 0 7 0 0 0\n");
    float c[3];
    ChunkCentre(1, 1, c);
    formats::LocationAreaDesc wide = formats::LocationSphere(1, 0x31, c, 20);
    formats::LocationAreaDesc flagged = formats::LocationSphere(2, 0x32, c, 10);
    flagged.required[1] = 0x100;
    formats::LocationAreaDesc missing = formats::LocationSphere(3, 0x99, c, 30);  // no parameter record
    const std::vector<formats::LocationPointDesc> points = {
        {{c[0] + 1, 0, c[2]}, 11}, {{c[0] + 8, 0, c[2]}, 12}, {{c[0], 50, c[2]}, 13}};
    ASSERT_TRUE(disc_.Write("stage/locate_stage_location/" + dir_ + "/000000ab_stage_location.qarc",
                            formats::BuildStageLocationArchive({wide, flagged, missing}, points)));
    std::copy(c, c + 3, inside_);
    std::copy(c, c + 3, outside_);
    outside_[0] += 40;
  }
  app::game::StageLocationAreaLocator* Areas() { return Locator<app::game::StageLocationAreaLocator>(); }
  uint32_t MapCount() { return stage_->area_map() != nullptr ? stage_->area_map()->count() : 0; }
  // Game flags exist once the database's resident flag table has arrived.
  void SetFlagWhenLoaded(uint32_t flag) {
    ASSERT_TRUE(Until([&] { return db_->loaded(); }));
    db_->SetGameFlag(flag);
    ASSERT_TRUE(db_->IsGameFlagSet(flag));
  }
  // One frame of the world's update at `p` for `seconds`.
  void Visit(const float* p, float seconds) {
    stage_->UpdateLocationAreas(seconds, p, false);
  }
  float inside_[3];
  float outside_[3];
};

TEST_F(LocationTest, AreasFollowTheGameFlagsAndTheirChunk) {
  StartOnChunk();
  ASSERT_TRUE(Until([&] { return Areas() != nullptr && Areas()->loaded(); }));
  Frames(3);
  EXPECT_EQ(Areas()->area_count(), 3u);
  EXPECT_EQ(MapCount(), 0u) << "first evaluated once the flag change count leaves 0";
  SetFlagWhenLoaded(0x300);
  ASSERT_TRUE(Until([&] { return MapCount() == 2; }, 100));
  EXPECT_EQ(Areas()->areas()[1].spawned, 0) << "its required flag is clear";
  db_->SetGameFlag(0x100);
  ASSERT_TRUE(Until([&] { return MapCount() == 3; }, 100));
  db_->ClearGameFlag(0x100);
  ASSERT_TRUE(Until([&] { return MapCount() == 2; }, 100));

  // Points near the chunk centre, within 5 horizontally and 10 vertically.
  qor::memory::LinearAllocator scratch;
  uint32_t n = 0;
  app::game::LocationPoint* p = stage_->CollectLocationPointsNear(&n, inside_, 5.0f, 10.0f, &scratch);
  ASSERT_EQ(n, 1u);
  EXPECT_EQ(p[0].value, 11u);

  StepAway();
  ASSERT_TRUE(Until([&] { return AtLevel(3); }));
  Frames(2);
  EXPECT_EQ(MapCount(), 0u);
  EXPECT_FALSE(Areas()->loaded());
  EXPECT_EQ(stage_->CollectLocationPointsNear(&n, inside_, 5.0f, 10.0f, &scratch), nullptr);
  EXPECT_EQ(n, 0u);
}

TEST_F(LocationTest, APlaceIsAnnouncedOnEnteringAndAgainOnlyAfterAMinuteAway) {
  StartOnChunk();
  ASSERT_TRUE(Until([&] { return Areas() != nullptr && Areas()->loaded(); }));
  SetFlagWhenLoaded(0x300);
  ASSERT_TRUE(Until([&] { return MapCount() == 2; }, 100));
  // The map builds its areas into the field; the chunk's tree takes them once it has loaded.
  ASSERT_TRUE(Until([&] { return Chunk(1, 1, 1)->IsFullyLoaded(); }));
  Frames(2);

  Visit(inside_, 0.1f);
  EXPECT_EQ(stage_->location_tracking().collected().size(), 1u) << "collected, but without a refresh request";
  EXPECT_EQ(stage_->location_tracking().announced_location(), 0u) << "nothing is announced";
  EXPECT_FALSE(db_->IsGameFlagSet(0x200)) << "and no flag set";

  stage_->RequestRefresh();
  Visit(inside_, 0.1f);
  ASSERT_EQ(stage_->location_tracking().collected().size(), 1u) << "the area without a record is skipped";
  EXPECT_EQ(stage_->location_tracking().announced_location(), 0x10u);
  EXPECT_EQ(stage_->location_tracking().announced_value(), 3u);
  EXPECT_TRUE(stage_->location_tracking().new_place());
  EXPECT_TRUE(db_->IsGameFlagSet(0x200)) << "the entering flag";

  Visit(inside_, 0.1f);
  EXPECT_EQ(stage_->location_tracking().announced_location(), 0x10u) << "unchanged while inside";
  for (int s = 0; s < 30; ++s) Visit(outside_, 1.0f);
  EXPECT_EQ(stage_->location_tracking().announced_location(), 0u);
  Visit(inside_, 0.1f);
  EXPECT_EQ(stage_->location_tracking().announced_location(), 0u) << "back within a minute: not announced";
  EXPECT_FALSE(stage_->location_tracking().new_place());
  for (int s = 0; s < 61; ++s) Visit(outside_, 1.0f);
  EXPECT_EQ(stage_->location_tracking().visited_count(), 0u);
  Visit(inside_, 0.1f);
  EXPECT_EQ(stage_->location_tracking().announced_location(), 0x10u) << "a minute away: announced again";

  stage_->DisableLocationAreaRefresh();
  EXPECT_FALSE(stage_->location_tracking().refresh());
  EXPECT_EQ(stage_->location_tracking().announced_location(), 0u);
}

}  // namespace
}  // namespace stage_test
