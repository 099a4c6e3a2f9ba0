// Terrain cells enter and leave the collision-mesh worlds, and switch their collisions,
// under the worlds' write locks while other threads query both worlds.
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <memory>
#include <thread>
#include <vector>

#include "actors/collision_world/collision_mesh_worlds.h"
#include "collision/collision_checker.h"
#include "entity/move/collision_mesh_world.h"
#include "formats/stage_writer.h"
#include "stage/streaming/stage_field.h"
#include "stage/streaming/stage_field_terrain.h"
#include "stage/streaming/stage_field_zone.h"

namespace stage_test {
namespace {

using app::game::StageFieldTerrain;

TEST(StageTerrainThreads, CellsChangeTheWorldsUnderTheirWriteLocksWhileEightThreadsQuery) {
  zk::CollisionChecker::Create(qor::memory::GlobalAllocator());
  ASSERT_TRUE(app::actor::CreateCollisionMeshWorlds());
  app::game::StageField field(nullptr, qor::memory::GlobalAllocator());
  zk::FieldZoneDescription d;
  std::memset(&d, 0, sizeof(d));
  app::game::StageZoneExtra extra{{2, 1, 2}};
  app::game::SetStageZoneExtra(&d, &extra);
  d.zone_id = 1;
  for (int a = 0; a < 3; ++a) {
    d.chunk_size[a] = 64;
    d.chunk_count[a] = 1;
    d.extent[a] = 64;
  }
  for (int k = 0; k < 6; ++k) d.range[k] = 100;
  ASSERT_TRUE(field.AddZone(d));
  auto* zone = static_cast<app::game::StageFieldZone*>(field.FindZone(1));

  std::vector<formats::TerrainCellCollision> cells(4);
  for (uint32_t i = 0; i < 4; ++i) {
    const float x = -32.0f + 32.0f * static_cast<float>(i % 2), z = -32.0f + 32.0f * static_cast<float>(i / 2);
    cells[i].collisions[0] = formats::BuildCollisionSquare(x, z, 32.0f);
    cells[i].collisions[3] = formats::BuildCollisionSquare(x, z, 32.0f);
    cells[i].cling_mesh = formats::BuildCollisionSquare(x, z, 32.0f);
  }
  const std::vector<uint8_t> bytes = formats::BuildCellCollisionArchive(cells);
  // The collision shapes read the archive in place, 16-byte aligned as files are.
  std::vector<uint64_t> image((bytes.size() + 7) / 8 + 1);
  std::memcpy(image.data(), bytes.data(), bytes.size());

  app::actor::TerrainCollisionWorld* terrain = app::actor::GetTerrainCollisionWorld();
  app::actor::ClingCollisionWorld* cling = app::actor::GetClingCollisionWorld();
  std::atomic<bool> stop{false};
  std::atomic<uint64_t> queries{0};
  std::vector<std::thread> readers;
  for (int t = 0; t < 8; ++t) {
    readers.emplace_back([&, t] {
      core::CollisionMeshQuery q;
      q.direction[1] = -20.0f;
      while (!stop.load(std::memory_order_acquire)) {
        const float origin[3] = {-24.0f + 8.0f * static_cast<float>(t), 10.0f, 8.0f};
        zk::CollisionHitRecord hit;
        core::RaycastCollisionMeshes(*terrain, origin, q, &hit);
        core::RaycastCollisionMeshes(*cling, origin, q, &hit);
        queries.fetch_add(1, std::memory_order_relaxed);
      }
    });
  }
  for (int round = 0; round < 20; ++round) {
    std::vector<std::unique_ptr<StageFieldTerrain>> made;
    for (uint32_t i = 0; i < 4; ++i) {
      const float centre[3] = {-16.0f + 32.0f * static_cast<float>(i % 2), 0.0f, -16.0f + 32.0f * static_cast<float>(i / 2)};
      const float extent[3] = {32.0f, 64.0f, 32.0f};
      made.push_back(std::make_unique<StageFieldTerrain>(zone, nullptr, i, centre, extent, image.data(), bytes.size()));
      EXPECT_EQ(made.back()->collision_count(), 2u);
    }
    for (auto& cell : made) {
      cell->SetRangeLevel(2);
      cell->SetChunkActive(true);
    }
    EXPECT_EQ(terrain->item_count(), 8u);
    EXPECT_EQ(cling->item_count(), 4u);
    for (auto& cell : made) cell->SetRangeLevel(-1);
    made.clear();
    zk::CollisionChecker::UpdateGlobal();
  }
  // On a busy machine the rounds may end before a reader ran: let one query through.
  while (queries.load(std::memory_order_relaxed) == 0) std::this_thread::yield();
  stop.store(true, std::memory_order_release);
  for (std::thread& r : readers) r.join();
  EXPECT_GT(queries.load(), 0u);
  EXPECT_EQ(terrain->item_count(), 0u);
  EXPECT_EQ(cling->item_count(), 0u);
  app::actor::DestroyCollisionMeshWorlds();
  zk::CollisionChecker::UpdateGlobal();
  zk::CollisionChecker::Destroy();
}

}  // namespace
}  // namespace stage_test
