// Placement parts on their own: the placement map's reference counts and spawn budget,
// location areas and their tables, the location-point slots under concurrent readers,
// and navigation-tile validation against a real Detour mesh.
#include <gtest/gtest.h>

#include <DetourNavMesh.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <numbers>
#include <thread>
#include <utility>
#include <vector>

#include "formats/navmesh_writer.h"
#include "formats/qarc_writer.h"
#include "formats/stage_location_writer.h"
#include "runtime/archive/archive_reader.h"
#include "runtime/math/quaternion.h"
#include "runtime/memory/linear_allocator.h"
#include "stage/streaming/locate_item_map.h"
#include "stage/streaming/location_point_slots.h"
#include "stage/streaming/nav_mesh_tile.h"
#include "stage/streaming/stage_location_area.h"

namespace stage_test {

struct TestItem {
  uint32_t id;
  uint32_t listings;
  static inline int built = 0;
  static inline int discarded = 0;
};
struct TestSpawn {
  uint32_t id;
  uint32_t listings = 1;
};

}  // namespace stage_test

template <>
struct app::game::LocateItemTraits<stage_test::TestItem, stage_test::TestSpawn> {
  static stage_test::TestItem* Build(const stage_test::TestSpawn& d) {
    ++stage_test::TestItem::built;
    return new stage_test::TestItem{d.id, d.listings};
  }
  static zk::IFieldItem* FieldItemOf(stage_test::TestItem*) { return nullptr; }
  static void Discard(stage_test::TestItem* item) {
    ++stage_test::TestItem::discarded;
    delete item;
  }
  static void Merge(stage_test::TestSpawn* stored, const stage_test::TestSpawn&, stage_test::TestItem* spawned) {
    if (spawned != nullptr) {
      ++spawned->listings;
    } else {
      ++stored->listings;
    }
  }
};

namespace stage_test {
namespace {

using app::game::LocateItemMap;
using app::game::LocationPoint;
using app::game::LocationPointSlots;
using app::game::NavMeshTileFault;
using app::game::StageLocationArea;
using Map = LocateItemMap<TestItem, TestSpawn>;

class PlacementMapTest : public ::testing::Test {
 protected:
  void SetUp() override { TestItem::built = TestItem::discarded = 0; }
  Map map{nullptr, qor::memory::GlobalAllocator()};
};

TEST_F(PlacementMapTest, ABudgetOf256Builds256ThenTheRest) {
  for (uint32_t i = 1; i <= 300; ++i) ASSERT_TRUE(map.Register(7, i, TestSpawn{i}, 1));
  EXPECT_EQ(map.Generate(256), 1u) << "stopped on the budget";
  EXPECT_EQ(TestItem::built, 256);
  EXPECT_EQ(map.Generate(256), 0u);
  EXPECT_EQ(TestItem::built, 300);
  EXPECT_EQ(map.Generate(0), 0u) << "nothing pending";
  EXPECT_EQ(map.Register(7, 301, TestSpawn{301}, 1), true);
  EXPECT_EQ(map.Generate(0), 0u) << "a budget of 0 still builds one";
  EXPECT_EQ(TestItem::built, 301);
}

TEST_F(PlacementMapTest, APlacementListedTwiceLivesOnceUntilItsLastListingGoes) {
  ASSERT_TRUE(map.Register(1, 42, TestSpawn{42}, 1));
  ASSERT_TRUE(map.Register(1, 42, TestSpawn{42}, 1));
  map.Generate(Map::kUnlimited);
  EXPECT_EQ(TestItem::built, 1);
  ASSERT_TRUE(map.Register(1, 42, TestSpawn{42}, 1));  // a third chunk, after it spawned
  uint32_t listings = 0;
  EXPECT_TRUE(map.WithSpawned(42, [&](TestItem* item) { listings = item->listings; }));
  EXPECT_EQ(listings, 3u) << "listings before and after spawning are merged";
  map.Unregister(42);
  map.Unregister(42);
  map.DrainRemovals();
  EXPECT_TRUE(map.Contains(42));
  EXPECT_EQ(TestItem::discarded, 0);
  map.Unregister(42);
  EXPECT_FALSE(map.Contains(42));
  EXPECT_EQ(TestItem::discarded, 0) << "deleted at the next drain";
  map.DrainRemovals();
  EXPECT_EQ(TestItem::discarded, 1);
  map.Unregister(42);  // absent: nothing
  map.Unregister(0);
}

TEST_F(PlacementMapTest, AddedAndRemovedBeforeSpawningIsNeverBuilt) {
  ASSERT_TRUE(map.Register(1, 5, TestSpawn{5}, 1));
  ASSERT_TRUE(map.Register(1, 6, TestSpawn{6}, 0));
  EXPECT_EQ(map.GetDecision(5), 1);
  EXPECT_EQ(map.GetDecision(6), 0);
  EXPECT_EQ(map.GetDecision(99), 0);
  map.Unregister(5);
  map.DrainRemovals();
  map.Generate(Map::kUnlimited);
  EXPECT_EQ(TestItem::built, 0);
  EXPECT_FALSE(map.WithSpawned(6, [](TestItem*) {})) << "decision 0 never spawns";
  EXPECT_TRUE(map.Contains(6));
}

TEST(PlacementMap, PastTheIndexCapacityAPlacementIsNotKept) {
  TestItem::built = TestItem::discarded = 0;
  {
    Map small(nullptr, qor::memory::GlobalAllocator(), 4);
    for (uint32_t i = 1; i <= 4; ++i) ASSERT_TRUE(small.Register(1, i, TestSpawn{i}, 1));
    EXPECT_FALSE(small.Register(1, 5, TestSpawn{5}, 1));
    EXPECT_FALSE(small.Contains(5));
    EXPECT_FALSE(small.Register(1, 0, TestSpawn{0}, 1)) << "id 0 marks free entries";
    small.Generate(Map::kUnlimited);
    EXPECT_EQ(TestItem::built, 4);
    small.Unregister(1);
    EXPECT_TRUE(small.Register(1, 5, TestSpawn{5}, 1)) << "a freed entry takes the next one";
  }
  EXPECT_EQ(TestItem::discarded, 4) << "the map's destruction deletes what is still registered";
}

// Location areas.

constexpr uint32_t kRecord[5] = {0x10, 3, 0x77, 0x100, 0};  // location id, value, ambient, flags
const app::system::ParamView kParameter(kRecord, sizeof(kRecord));

TEST(LocationArea, ContainsPointBySphereAndRotatedBox) {
  constexpr float kQuarter = std::numbers::pi_v<float> / 2;
  struct Case {
    const char* name;
    uint32_t shape;
    float yaw;
    float point[3];
    bool inside;
  };
  const Case cases[] = {
      {"sphere edge", 0, 0, {15, 2, 0}, true},
      {"sphere past edge", 0, 0, {15.001f, 2, 0}, false},
      {"sphere diagonal", 0, 0, {13, 2, 4}, true},
      {"box along x", 1, 0, {13.9f, 2, 0}, true},
      {"box past z", 1, 0, {10, 2, 1.1f}, false},
      {"box past y", 1, 0, {10, 3.1f, 0}, false},
      {"rotated box: x extent now along z", 1, kQuarter, {10, 2, 3.9f}, true},
      {"rotated box: z extent now along x", 1, kQuarter, {13.9f, 2, 0}, false},
      {"rotated box inside x", 1, kQuarter, {10.9f, 2, 0}, true},
      {"unknown shape", 7, 0, {10, 2, 0}, false},
  };
  for (const Case& c : cases) {
    StageLocationArea::SpawnData d;
    d.parameter_id = 1;
    d.shape = c.shape;
    d.centre[0] = 10, d.centre[1] = 2;
    if (c.shape == 0) {
      d.extents[0] = 5;
    } else {
      d.extents[0] = 4, d.extents[1] = 1, d.extents[2] = 1;
    }
    qor::math::EulerToQuaternion(d.rotation, 0, c.yaw, 0);
    EXPECT_EQ(StageLocationArea(d, kParameter).ContainsPoint(c.point), c.inside) << c.name;
    EXPECT_FALSE(StageLocationArea(d, {}).ContainsPoint(c.point)) << c.name << ": without a record never inside";
  }
  StageLocationArea area(StageLocationArea::SpawnData{}, kParameter);
  EXPECT_EQ(area.location_id(), 0x10u);
  EXPECT_EQ(area.location_value(), 3u);
  EXPECT_EQ(area.ambient_effect_id(), 0x77u);
  EXPECT_EQ(area.entering_flag(0), 0x100u);
  EXPECT_EQ(area.entering_flag(1), 0u);
  EXPECT_EQ(area.GetLocation()->changed, 0) << "a cleared box is unchanged";
}

std::vector<uint8_t> WithCount(std::vector<uint8_t> table, uint32_t count) {
  std::memcpy(table.data() + 4, &count, 4);
  return table;
}

TEST(LocationTables, CountsAreCappedByTheEntryAndMagicsAreChecked) {
  const float centre[3] = {1, 2, 3};
  formats::LocationAreaDesc a = formats::LocationSphere(9, 1, centre, 2);
  a.rotation[1] = std::numbers::pi_v<float>;
  a.required[0] = 0x100;
  a.shape = 0;
  const std::vector<formats::LocationAreaDesc> areas = {a, formats::LocationSphere(10, 1, centre, 1)};
  const std::vector<formats::LocationPointDesc> points = {{{1, 1, 1}, 5}, {{2, 2, 2}, 6}, {{3, 3, 3}, 0xFFFFFFFFu}};
  const float origin[3] = {100, 0, -100};
  struct Case {
    const char* name;
    std::vector<uint8_t> area_table;
    std::vector<uint8_t> point_table;
    uint32_t areas;
    uint32_t points;
  };
  std::vector<uint8_t> wrong = formats::BuildLocationAreaTable(areas);
  wrong[0] = 'x';
  std::vector<uint8_t> wrong_points = formats::BuildLocationPointTable(points);
  wrong_points[3] = 'x';
  const Case cases[] = {
      {"both tables", formats::BuildLocationAreaTable(areas), formats::BuildLocationPointTable(points), 2, 3},
      {"counts past the entries", WithCount(formats::BuildLocationAreaTable(areas), 1000000),
       WithCount(formats::BuildLocationPointTable(points), 0xFFFFFFFFu), 2, 3},
      {"counts below the entries", WithCount(formats::BuildLocationAreaTable(areas), 1),
       WithCount(formats::BuildLocationPointTable(points), 2), 1, 2},
      {"wrong area magic: points still read", wrong, formats::BuildLocationPointTable(points), 0, 3},
      {"zero area count", WithCount(formats::BuildLocationAreaTable(areas), 0), formats::BuildLocationPointTable(points), 0, 3},
      {"wrong point magic", formats::BuildLocationAreaTable(areas), wrong_points, 2, 0},
      {"short tables", {'s', 'l', 'l'}, {}, 0, 0},
  };
  for (const Case& c : cases) {
    std::vector<uint8_t> image = formats::BuildStageLocationArchive(c.area_table, c.point_table);
    app::game::LocationTables t;
    ASSERT_TRUE(app::game::ReadLocationTables(image.data(), image.size(), origin, nullptr, &t)) << c.name;
    EXPECT_EQ(t.area_count, c.areas) << c.name;
    EXPECT_EQ(t.point_count, c.points) << c.name;
    if (t.area_count > 0) {
      EXPECT_EQ(t.areas[0].area_id, 9u);
      EXPECT_FLOAT_EQ(t.areas[0].centre[0], 101.0f) << "the zone origin is added";
      EXPECT_FLOAT_EQ(t.areas[0].box_min[2], -99.0f);
      EXPECT_FLOAT_EQ(t.areas[0].extents[0], 2.0f) << "extents are not moved";
      EXPECT_NEAR(std::fabs(t.areas[0].rotation.y), 1.0f, 1e-5f) << "half a turn about y";
      EXPECT_EQ(t.areas[0].required[0], 0x100u);
      EXPECT_EQ(t.areas[0].spawned, 0);
    }
    if (t.point_count > 0) {
      EXPECT_FLOAT_EQ(t.points[0].x, 101.0f);
      EXPECT_FLOAT_EQ(t.points[0].z, -99.0f);
      EXPECT_EQ(t.points[t.point_count - 1].value, c.points == 3 ? 0xFFFFFFFFu : 6u) << "the fourth word is raw";
    }
    app::game::FreeLocationTables(nullptr, &t);
  }
  app::game::LocationTables t;
  const uint8_t junk[8] = {1, 2, 3};
  EXPECT_FALSE(app::game::ReadLocationTables(junk, sizeof(junk), origin, nullptr, &t));
  EXPECT_EQ(t.area_count + t.point_count, 0u);
}

// Location-point slots.

TEST(LocationPoints, NineSlotsAndACylinderQuery) {
  LocationPointSlots slots;
  static LocationPoint lists[10][2];
  for (uint32_t k = 0; k < 10; ++k) {
    lists[k][0] = {static_cast<float>(k), 0, 0, k};
    lists[k][1] = {static_cast<float>(k), 10, 0, 100 + k};
  }
  for (uint32_t k = 0; k < 9; ++k) EXPECT_TRUE(slots.Register(k + 1, 2, lists[k]));
  EXPECT_TRUE(slots.Register(3, 2, lists[9])) << "a chunk already registered: nothing";
  EXPECT_EQ(slots.slot(2).points, lists[2]);
  EXPECT_FALSE(slots.Register(10, 2, lists[9])) << "a tenth chunk is not registered";
  EXPECT_EQ(slots.total(), 18u);

  qor::memory::LinearAllocator scratch;
  uint32_t n = 0;
  const float at[3] = {0, 1, 0};
  LocationPoint* found = slots.CollectNear(&n, at, 2.0f, 1.0f, &scratch);
  ASSERT_EQ(n, 3u) << "x 0, 1 and 2 within the radius, only the low row within the height";
  EXPECT_EQ(found[0].value, 0u);
  EXPECT_EQ(found[2].value, 2u);
  found = slots.CollectNear(&n, at, 2.0f, 9.0f, &scratch);
  EXPECT_EQ(n, 6u);

  slots.Unregister(1);
  EXPECT_TRUE(slots.Register(10, 2, lists[9])) << "the freed slot takes the next chunk";
  EXPECT_EQ(slots.slot(0).chunk_key, 10u);
  slots.Clear();
  EXPECT_EQ(slots.CollectNear(&n, at, 100.0f, 100.0f, &scratch), nullptr);
  EXPECT_EQ(n, 0u);
}

// A list stays registered throughout; another comes and goes. Every query sees the
// lasting list and the other one whole or not at all, and each round's list is seen.
TEST(LocationPoints, QueriesOnFourThreadsWhileListsComeAndGo) {
  LocationPointSlots slots;
  LocationPoint lasting[2] = {{2, 0, 2, 9}, {2, 0, 2, 9}};
  slots.Register(100, 2, lasting);
  std::atomic<bool> stop{false};
  std::atomic<uint64_t> sightings{0}, torn{0};
  std::vector<std::thread> readers;
  for (int t = 0; t < 4; ++t) {
    readers.emplace_back([&] {
      qor::memory::LinearAllocator scratch;
      const float at[3] = {0, 0, 0};
      while (!stop.load()) {
        uint32_t n = 0;
        LocationPoint* p = slots.CollectNear(&n, at, 1000.0f, 1000.0f, &scratch);
        uint32_t sevens = 0, nines = 0;
        for (uint32_t i = 0; i < n; ++i) {
          const float x = p[i].value == 7 ? 1.0f : 2.0f;
          if (p[i].x != x || p[i].y != 0.0f || p[i].z != x) ++torn;
          sevens += p[i].value == 7 ? 1 : 0;
          nines += p[i].value == 9 ? 1 : 0;
        }
        if (nines != 2 || (sevens != 0 && sevens != 4) || n != nines + sevens) ++torn;
        if (sevens == 4) ++sightings;
        scratch.Rewind(nullptr);
      }
    });
  }
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  bool every_round_seen = true;
  for (int round = 0; round < 2000 && every_round_seen; ++round) {
    auto* points = new LocationPoint[4];
    for (int i = 0; i < 4; ++i) points[i] = {1, 0, 1, 7};
    const auto key = static_cast<uint32_t>(round % 12 + 1);
    const uint64_t before = sightings.load();
    slots.Register(key, 4, points);
    while (sightings.load() == before && std::chrono::steady_clock::now() < deadline) std::this_thread::yield();
    every_round_seen = sightings.load() != before;
    slots.Unregister(key);  // once back, no query reads the list: it may go
    delete[] points;
  }
  stop = true;
  for (std::thread& t : readers) t.join();
  EXPECT_TRUE(every_round_seen) << "a registered list was never seen";
  EXPECT_EQ(torn.load(), 0u);
  slots.Unregister(100);
  EXPECT_EQ(slots.total(), 0u);
}

// Navigation tiles.

struct Tile {
  std::vector<uint8_t> record;
  dtMeshHeader* header() { return reinterpret_cast<dtMeshHeader*>(record.data() + 28); }
  uint8_t* section(uint64_t offset) { return record.data() + 28 + offset; }
};

Tile GoodTile(int x = 0, int z = 0) {
  formats::NavMeshTileDesc d;
  d.tile_x = x;
  d.tile_z = z;
  d.bounds_min[0] = 32.0f * static_cast<float>(x);
  d.bounds_min[2] = 32.0f * static_cast<float>(z);
  d.bounds_max[0] = d.bounds_min[0] + 32;
  d.bounds_max[2] = d.bounds_min[2] + 32;
  d.bounds_min[1] = -1;
  return {formats::BuildNavMeshTileRecord(d)};
}

uint64_t Align4(uint64_t n) { return (n + 3) & ~uint64_t{3}; }

// The sections of a tile's data, as the mesh lays them out.
dtPoly* Polys(Tile& t) {
  return reinterpret_cast<dtPoly*>(t.section(Align4(sizeof(dtMeshHeader)) + Align4(12 * uint64_t(t.header()->vertCount))));
}
dtPolyDetail* DetailMeshes(Tile& t) {
  const dtMeshHeader& h = *t.header();
  return reinterpret_cast<dtPolyDetail*>(reinterpret_cast<uint8_t*>(Polys(t)) +
                                         Align4(sizeof(dtPoly) * uint64_t(h.polyCount)) +
                                         Align4(sizeof(dtLink) * uint64_t(h.maxLinkCount)));
}
uint8_t* DetailTris(Tile& t) {
  const dtMeshHeader& h = *t.header();
  return reinterpret_cast<uint8_t*>(DetailMeshes(t)) + Align4(sizeof(dtPolyDetail) * uint64_t(h.detailMeshCount)) +
         Align4(12 * uint64_t(h.detailVertCount));
}

dtBVNode* TreeNodes(Tile& t) {
  const dtMeshHeader& h = *t.header();
  return reinterpret_cast<dtBVNode*>(DetailTris(t) + Align4(4 * uint64_t(h.detailTriCount)));
}
dtOffMeshConnection* Connections(Tile& t) {
  return reinterpret_cast<dtOffMeshConnection*>(reinterpret_cast<uint8_t*>(TreeNodes(t)) +
                                                Align4(sizeof(dtBVNode) * uint64_t(t.header()->bvNodeCount)));
}

// A tile of several polygons (a floor around a square hole) with its last polygon made an
// off-mesh connection: the tile grows by one connection record inside its size.
Tile ConnectedTile() {
  std::vector<float> vertices;
  std::vector<int32_t> triangles;
  formats::AddFloor(vertices, triangles, -8, -8, 40, 12, 0);
  formats::AddFloor(vertices, triangles, -8, 20, 40, 40, 0);
  formats::AddFloor(vertices, triangles, -8, 12, 12, 20, 0);
  formats::AddFloor(vertices, triangles, 20, 12, 40, 20, 0);
  const formats::NavMeshTileSpec spec{0, 0, {0, -1, 0}, {32, 4, 32}};
  Tile t{formats::BuildNavMeshTileRecord(spec, formats::BakeNavMeshTile(vertices, triangles, spec))};
  const int32_t last = t.header()->polyCount - 1;
  t.record.resize(t.record.size() + Align4(sizeof(dtOffMeshConnection)));
  t.header()->offMeshConCount = 1;
  t.header()->offMeshBase = last;
  reinterpret_cast<uint32_t*>(t.record.data())[0] += static_cast<uint32_t>(Align4(sizeof(dtOffMeshConnection)));
  dtOffMeshConnection* con = Connections(t);
  std::memset(con, 0, sizeof(*con));
  con->poly = static_cast<unsigned short>(last);
  dtPoly& poly = Polys(t)[last];
  poly.setType(DT_POLYTYPE_OFFMESH_CONNECTION);
  poly.vertCount = 2;
  // The tree names ground polygons only.
  for (int32_t i = 0; i < t.header()->bvNodeCount; ++i) {
    if (TreeNodes(t)[i].i == last) TreeNodes(t)[i].i = 0;
  }
  return t;
}

TEST(NavMeshTiles, DamagedTilesAreRefusedAndGoodOnesJoinADetourMesh) {
  Tile good = GoodTile();
  ASSERT_GT(good.record.size(), 28u + sizeof(dtMeshHeader));
  ASSERT_GT(good.header()->polyCount, 0);
  // Copies at a 4-aligned address, as archive entries are.
  auto check = [](std::vector<uint8_t> bytes, uint64_t size) {
    std::vector<uint32_t> aligned((bytes.size() + 3) / 4 + 1);
    std::memcpy(aligned.data(), bytes.data(), bytes.size());
    return app::game::ValidateNavMeshTile(aligned.data(), size);
  };
  EXPECT_EQ(check(good.record, good.record.size()), NavMeshTileFault::kOk);

  struct Case {
    const char* name;
    void (*damage)(Tile&);
    NavMeshTileFault fault;
    int64_t size_change = 0;
  };
  const uint64_t polys = Align4(sizeof(dtMeshHeader)) + Align4(12 * uint64_t(good.header()->vertCount));
  static uint64_t poly_offset;
  poly_offset = polys;
  const Case cases[] = {
      {"short head", [](Tile& t) { t.record.resize(20); }, NavMeshTileFault::kShortHead},
      {"size past the entry", [](Tile& t) { reinterpret_cast<uint32_t*>(t.record.data())[0] += 1; },
       NavMeshTileFault::kSizePastEntry},
      {"size below Detour's header", [](Tile& t) { reinterpret_cast<uint32_t*>(t.record.data())[0] = 8; },
       NavMeshTileFault::kShortTileHeader},
      {"wrong magic", [](Tile& t) { t.header()->magic ^= 1; }, NavMeshTileFault::kMagic},
      {"wrong version", [](Tile& t) { t.header()->version = 6; }, NavMeshTileFault::kVersion},
      {"negative count", [](Tile& t) { t.header()->detailTriCount = -1; }, NavMeshTileFault::kNegativeCount},
      {"no link room", [](Tile& t) { t.header()->maxLinkCount = 0; }, NavMeshTileFault::kNegativeCount},
      {"counts past the size", [](Tile& t) { t.header()->vertCount += 1000; }, NavMeshTileFault::kSectionsPastSize},
      {"huge count", [](Tile& t) { t.header()->bvNodeCount = 0x7FFFFFFF; }, NavMeshTileFault::kSectionsPastSize},
      {"off-mesh base past the polygons", [](Tile& t) { t.header()->offMeshBase = t.header()->polyCount + 1; },
       NavMeshTileFault::kOffMesh},
      {"polygon vertex past the vertices",
       [](Tile& t) { reinterpret_cast<dtPoly*>(t.section(poly_offset))->verts[0] = 0xFFF0; }, NavMeshTileFault::kPolygon},
      {"ground polygons without detail meshes", [](Tile& t) { t.header()->detailMeshCount = 0; },
       NavMeshTileFault::kDetail},
      {"polygon with two vertices", [](Tile& t) { reinterpret_cast<dtPoly*>(t.section(poly_offset))->vertCount = 2; },
       NavMeshTileFault::kPolygon},
      {"polygon with seven vertices", [](Tile& t) { reinterpret_cast<dtPoly*>(t.section(poly_offset))->vertCount = 7; },
       NavMeshTileFault::kPolygon},
      {"more polygons than a tile holds", [](Tile& t) { t.header()->polyCount = 4097; }, NavMeshTileFault::kPolygon},
      {"a connection polygon among the ground ones",
       [](Tile& t) { Polys(t)[0].setType(DT_POLYTYPE_OFFMESH_CONNECTION); }, NavMeshTileFault::kPolygon},
      {"a polygon of another type counts as ground", [](Tile& t) { Polys(t)[0].setType(2); }, NavMeshTileFault::kOk},
      {"the off-mesh base below the polygons without connections",
       [](Tile& t) { t.header()->offMeshBase = t.header()->polyCount - 1; }, NavMeshTileFault::kOffMesh},
      {"a vertex that is not a number",
       [](Tile& t) { reinterpret_cast<float*>(t.section(Align4(sizeof(dtMeshHeader))))[1] = NAN; },
       NavMeshTileFault::kCoordinate},
      {"a vertex too far out",
       [](Tile& t) { reinterpret_cast<float*>(t.section(Align4(sizeof(dtMeshHeader))))[0] = 1e30f; },
       NavMeshTileFault::kCoordinate},
      {"a quantisation factor that is not finite", [](Tile& t) { t.header()->bvQuantFactor = INFINITY; },
       NavMeshTileFault::kCoordinate},
      // The tree query quantises a box's offsets from the tile's minimum to 16 bits.
      {"a tree with a quantisation factor of 0", [](Tile& t) { t.header()->bvQuantFactor = 0; }, NavMeshTileFault::kTree},
      {"a tree with a negative quantisation factor", [](Tile& t) { t.header()->bvQuantFactor = -1; },
       NavMeshTileFault::kTree},
      {"a tree quantised past 16 bits",
       [](Tile& t) { t.header()->bvQuantFactor = 65535.0f / (t.header()->bmax[0] - t.header()->bmin[0]); },
       NavMeshTileFault::kTree},
      {"a tree over bounds turned inside out", [](Tile& t) { std::swap(t.header()->bmin[1], t.header()->bmax[1]); },
       NavMeshTileFault::kTree},
      {"no tree, no quantisation",
       [](Tile& t) {
         t.header()->bvNodeCount = 0;
         t.header()->bvQuantFactor = 0;
       },
       NavMeshTileFault::kOk},
      // The mesh's neighbour look-up adds 1 to the cell in int.
      {"a cell x at the largest int", [](Tile& t) { t.header()->x = 0x7FFFFFFF; }, NavMeshTileFault::kTileCell},
      {"a cell y past the bound", [](Tile& t) { t.header()->y = app::game::kNavMeshMaxTileCell + 1; },
       NavMeshTileFault::kTileCell},
      {"a cell x at the smallest int", [](Tile& t) { t.header()->x = INT32_MIN; }, NavMeshTileFault::kTileCell},
      {"a layer past the bound", [](Tile& t) { t.header()->layer = -app::game::kNavMeshMaxTileCell - 1; },
       NavMeshTileFault::kTileCell},
      {"a cell at the bound", [](Tile& t) { t.header()->x = t.header()->y = -app::game::kNavMeshMaxTileCell; },
       NavMeshTileFault::kOk},
      // The mesh looks for a ground polygon's nearest point on the boundary edges of its
      // detail triangles: with none it reads a null edge.
      {"detail triangles without a boundary edge",
       [](Tile& t) {
         for (int32_t i = 0; i < t.header()->detailTriCount; ++i) DetailTris(t)[4 * i + 3] = 0;
       },
       NavMeshTileFault::kDetail},
      {"a ground polygon's detail mesh without triangles", [](Tile& t) { DetailMeshes(t)[0].triCount = 0; },
       NavMeshTileFault::kDetail},
  };
  for (const Case& c : cases) {
    Tile t = good;
    c.damage(t);
    EXPECT_EQ(check(t.record, t.record.size()), c.fault) << c.name;
  }
  // On a tile whose last polygon is an off-mesh connection.
  const Tile connected = ConnectedTile();
  ASSERT_GE(connected.record.size(), 28 + sizeof(dtMeshHeader));
  ASSERT_GE(reinterpret_cast<const dtMeshHeader*>(connected.record.data() + 28)->offMeshBase, 2);
  EXPECT_EQ(check(connected.record, connected.record.size()), NavMeshTileFault::kOk);
  const Case connection_cases[] = {
      {"the connection's polygon still a ground one",
       [](Tile& t) {
         dtPoly& last = Polys(t)[t.header()->polyCount - 1];
         last.setType(DT_POLYTYPE_GROUND);
         last.vertCount = 3;
       },
       NavMeshTileFault::kPolygon},
      {"a connection naming no polygon", [](Tile& t) { Connections(t)->poly = uint16_t(t.header()->polyCount); },
       NavMeshTileFault::kOffMesh},
      // The corridor search then meets a ground polygon holding the connection's link
      // (edge 255) and reads its vertex 255.
      {"a connection naming a ground polygon", [](Tile& t) { Connections(t)->poly = 1; }, NavMeshTileFault::kOffMesh},
      {"an end point not a number", [](Tile& t) { Connections(t)->pos[3] = NAN; }, NavMeshTileFault::kCoordinate},
      // The nearest-polygon search would answer the connection's polygon.
      {"a tree leaf naming the connection's polygon",
       [](Tile& t) {
         for (int32_t i = 0; i < t.header()->bvNodeCount; ++i) {
           if (TreeNodes(t)[i].i >= 0) {
             TreeNodes(t)[i].i = t.header()->polyCount - 1;
             return;
           }
         }
       },
       NavMeshTileFault::kTree},
  };
  for (const Case& c : connection_cases) {
    Tile t = connected;
    c.damage(t);
    EXPECT_EQ(check(t.record, t.record.size()), c.fault) << c.name;
  }
  EXPECT_EQ(app::game::ValidateNavMeshTile(nullptr, 100), NavMeshTileFault::kShortHead);

  // Good tiles of a 2 x 2 grid join a real mesh.
  dtNavMesh mesh;
  dtNavMeshParams params{};
  params.tileWidth = 32;
  params.tileHeight = 32;
  params.maxTiles = 4;
  params.maxPolys = 4096;
  ASSERT_TRUE(dtStatusSucceed(mesh.init(&params)));
  std::vector<Tile> tiles = {GoodTile(0, 0), GoodTile(1, 0), GoodTile(0, 1), GoodTile(1, 1)};
  for (Tile& t : tiles) {
    ASSERT_TRUE(app::game::IsValidNavMeshTile(t.record.data(), t.record.size()));
    dtTileRef ref = 0;
    EXPECT_TRUE(dtStatusSucceed(mesh.addTile(t.section(0), reinterpret_cast<uint32_t*>(t.record.data())[0], 0, 0, &ref)));
  }
  for (Tile& t : tiles) mesh.removeTile(mesh.getTileRefAt(t.header()->x, t.header()->y, 0), nullptr, nullptr);
}

}  // namespace
}  // namespace stage_test
