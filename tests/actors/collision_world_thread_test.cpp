// Queries on many threads while the world changes, and the heap left alone by warm
// queries.
#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <thread>
#include <vector>

#include "support/allocation_counter.h"
#include "actors/collision_world/collision_world_queries.h"
#include "collision_world_fixture.h"
#include "runtime/memory/thread_scratch_allocator.h"

namespace app::actor {
namespace {

// One thread inserts and removes meshes beside the open ground while eight query the
// ground, which never changes: every answer there stays the same.
TEST(CollisionWorldThreadTest, EightThreadsQueryWhileOneInsertsAndRemoves) {
  testing::TwoWorlds worlds;
  std::vector<std::unique_ptr<zk::CollisionShapeMesh>> extra;
  std::vector<std::unique_ptr<CollisionMeshItem>> items;
  for (int k = 0; k < 32; ++k) {
    const float x = 25.0f + static_cast<float>(k % 8) * 2.0f, z = 70.0f + static_cast<float>(k / 8) * 2.0f;
    const std::vector<float> v = {x, 1, z, x + 1.5f, 1, z, x + 1.5f, 1, z + 1.5f, x, 1, z + 1.5f};
    const std::vector<uint32_t> i = {0, 2, 1, 0, 3, 2};
    extra.push_back(std::make_unique<zk::CollisionShapeMesh>(course::kGround, qor::memory::GlobalAllocator()));
    ASSERT_TRUE(extra.back()->BuildFromTriangles(v.data(), 4, i.data(), 6));
    extra.back()->SetEnabled(true);
    extra.back()->RefreshTransform();
    items.push_back(std::make_unique<CollisionMeshItem>(extra.back().get()));
  }
  std::atomic<int> running{8};
  std::atomic<int> wrong{0};
  std::vector<std::thread> readers;
  for (int t = 0; t < 8; ++t) {
    readers.emplace_back([&, t] {
      for (int n = 0; n < 400; ++n) {
        const float x = -19.0f + static_cast<float>((n * 7 + t) % 38);
        const float z = 71.0f + static_cast<float>((n * 3 + t) % 18);
        const float p[3] = {x, 0.0f, z};
        if (SweepSphereAgainstWorld(worlds.real, p, 1.0f, course::kGround, 0, nullptr) != 0.0f) ++wrong;
        core::CollisionMeshQuery q;
        const float start[3] = {x, 2.0f, z}, delta[3] = {0.0f, -3.0f, 0.0f};
        zk::CollisionHitRecord hit;
        if (!core::PickCollisionMeshes(worlds.real, start, delta, 0.3f, q, &hit)) ++wrong;
        const float half[3] = {0.5f, 0.5f, 0.5f}, rotation[4] = {0, 0, 0, 1};
        if (!FindHookTarget(worlds.real, p, half, rotation, q, nullptr)) ++wrong;
      }
      --running;
    });
  }
  int changes = 0;
  while (running.load() > 0) {
    for (auto& item : items) {
      if (item->InTree()) {
        zk::ReaderWriterLock::WriteScope write(worlds.real.lock());
        worlds.real.RemoveTerrain(item.get());
      } else {
        worlds.real.InsertTerrain(item.get());
      }
      ++changes;
    }
  }
  for (auto& r : readers) r.join();
  EXPECT_EQ(wrong.load(), 0);
  EXPECT_GT(changes, 0);
  EXPECT_EQ(worlds.real.FindTreeFault(), nullptr);
  zk::ReaderWriterLock::WriteScope write(worlds.real.lock());
  for (auto& item : items) worlds.real.RemoveTerrain(item.get());
}

TEST(CollisionWorldThreadTest, WarmQueriesTakeNothingFromTheHeap) {
  testing::TwoWorlds worlds;
  auto run = [&](int n) {
    int hits = 0;
    for (int k = 0; k < n; ++k) {
      const float x = -19.0f + static_cast<float>(k % 38), z = 71.0f + static_cast<float>(k % 18);
      const float p[3] = {x, 0.0f, z};
      core::CollisionMeshQuery q;
      q.direction[0] = 30.0f;
      q.direction[1] = -1.0f;
      zk::CollisionHitRecord hit;
      hits += core::RaycastCollisionMeshes(worlds.real, p, q, &hit);
      const float delta[3] = {0.0f, -3.0f, 0.0f};
      hits += core::PickCollisionMeshes(worlds.real, p, delta, 0.4f, q, &hit);
      hits += SweepSphereAgainstWorld(worlds.real, p, 1.0f, course::kGround, 0, &hit) == 0.0f;
      const float half[3] = {40.0f, 5.0f, 40.0f}, rotation[4] = {0, 0, 0, 1};
      hits += FindHookTarget(worlds.real, p, half, rotation, q, &hit);
      qor::memory::ScratchScope scope;
      core::CollisionMeshList list;
      worlds.real.CollectCollisionMeshesInOrientedBox(p, half, rotation, ~0u, 0, &list, scope.allocator());
      hits += list.count > 0;
    }
    return hits;
  };
  run(8);
  auto* scratch = qor::memory::ThreadScratchAllocator::Current();
  const auto* chunk = scratch->current_chunk();
  const auto* cursor = scratch->cursor();
  zk::testing::AllocationCounter counter;
  EXPECT_GT(run(1000), 1000);
  EXPECT_EQ(counter.count(), 0u);
  EXPECT_EQ(scratch->current_chunk(), chunk);
  EXPECT_EQ(scratch->cursor(), cursor);
}

}  // namespace
}  // namespace app::actor
