// The world's tree under insertions and removals, cling surfaces, the worlds' creation
// and the queries' edge cases.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <random>
#include <vector>

#include "actors/collision_world/actor_cling_collision.h"
#include "actors/collision_world/collision_mesh_worlds.h"
#include "actors/collision_world/collision_world_queries.h"
#include "entity/move/terrain_collision_worker.h"
#include "runtime/memory/thread_scratch_allocator.h"

namespace app::actor {
namespace {

// An owned flat square mesh of side `size` with its corner at (x, y, z).
std::unique_ptr<zk::CollisionShapeMesh> Square(float x, float y, float z, float size, uint64_t category = 1) {
  const float v[] = {x, y, z, x + size, y, z, x + size, y, z + size, x, y, z + size};
  const uint32_t i[] = {0, 2, 1, 0, 3, 2};
  auto mesh = std::make_unique<zk::CollisionShapeMesh>(category, qor::memory::GlobalAllocator());
  EXPECT_TRUE(mesh->BuildFromTriangles(v, 4, i, 6));
  mesh->SetEnabled(true);
  mesh->RefreshTransform();
  return mesh;
}

class TreeTest : public ::testing::Test {
 protected:
  CollisionMeshItem* Add(float x, float y, float z, float size) {
    meshes_.push_back(Square(x, y, z, size));
    items_.push_back(std::make_unique<CollisionMeshItem>(meshes_.back().get()));
    return items_.back().get();
  }
  void Remove(CollisionMeshItem* item) {
    zk::ReaderWriterLock::WriteScope write(world_.lock());
    world_.RemoveTerrain(item);
  }
  bool RayDown(float x, float z, const zk::CollisionShapeMesh* ignored = nullptr) {
    core::CollisionMeshQuery q;
    q.direction[1] = -100.0f;
    q.ignored_mesh = ignored;
    const float origin[3] = {x, 50.0f, z};
    return core::RaycastCollisionMeshes(world_, origin, q, nullptr);
  }

  TerrainCollisionWorld world_{qor::memory::GlobalAllocator()};
  std::vector<std::unique_ptr<zk::CollisionShapeMesh>> meshes_;
  std::vector<std::unique_ptr<CollisionMeshItem>> items_;
};

TEST_F(TreeTest, FirstItemFillsTheRootSecondSplitsItByCentreXAndRemovalCollapses) {
  const zk::AABBTreeNode<CollisionMeshItem>& root = world_.tree();
  CollisionMeshItem* right = Add(10, 0, 0, 1);
  CollisionMeshItem* left = Add(-10, 0, 0, 1);
  ASSERT_TRUE(world_.InsertTerrain(right));
  EXPECT_TRUE(root.IsLeaf());
  EXPECT_EQ(root.items(), &right->entry);
  ASSERT_TRUE(world_.InsertTerrain(left));
  ASSERT_FALSE(root.IsLeaf());
  EXPECT_EQ(root.left()->items(), &left->entry);
  EXPECT_EQ(root.right()->items(), &right->entry);
  EXPECT_EQ(root.node_count(), 2u);
  EXPECT_EQ(world_.FindTreeFault(), nullptr);
  float min[3], max[3];
  ASSERT_TRUE(world_.GetBounds(min, max));
  EXPECT_FLOAT_EQ(min[0], -10.0f);
  EXPECT_FLOAT_EQ(max[0], 11.0f);

  CollisionMeshItem* third = Add(0, 0, 30, 1);
  ASSERT_TRUE(world_.InsertTerrain(third));
  EXPECT_EQ(world_.FindTreeFault(), nullptr);
  const uint32_t nodes = root.node_count();
  Remove(third);
  EXPECT_EQ(root.node_count(), nodes - 2);
  EXPECT_FALSE(third->InTree());
  EXPECT_EQ(world_.FindTreeFault(), nullptr);
  Remove(left);
  EXPECT_TRUE(root.IsLeaf());
  EXPECT_EQ(root.items(), &right->entry);
  EXPECT_EQ(root.node_count(), 0u);
  Remove(right);
  EXPECT_FALSE(world_.GetBounds(min, max));
  EXPECT_FALSE(RayDown(10.5f, 0.5f));
}

TEST_F(TreeTest, ItemsNotHeldAreIgnoredAndHeldOnesCannotEnterTwice) {
  CollisionMeshItem* held = Add(0, 0, 0, 1);
  CollisionMeshItem* never = Add(5, 0, 0, 1);
  ASSERT_TRUE(world_.InsertTerrain(held));
  EXPECT_FALSE(world_.InsertTerrain(held));
  TerrainCollisionWorld other(qor::memory::GlobalAllocator());
  EXPECT_FALSE(other.InsertTerrain(held));
  CollisionMeshItem no_mesh;
  EXPECT_FALSE(world_.InsertTerrain(&no_mesh));
  CollisionMeshItem* foreign = Add(9, 0, 0, 1);
  ASSERT_TRUE(other.InsertTerrain(foreign));

  Remove(never);
  Remove(foreign);
  Remove(nullptr);
  EXPECT_EQ(world_.item_count(), 1u);
  EXPECT_TRUE(other.Holds(foreign));
  EXPECT_EQ(world_.FindTreeFault(), nullptr);
  Remove(held);
  Remove(held);
  EXPECT_EQ(world_.item_count(), 0u);
  EXPECT_EQ(world_.FindTreeFault(), nullptr);
  zk::ReaderWriterLock::WriteScope write(other.lock());
  other.RemoveTerrain(foreign);
}

// 5,000 fixed-seed insertions and removals keep the tree sound, and box walks keep
// finding exactly the items a plain scan finds.
TEST_F(TreeTest, RandomInsertionsAndRemovalsKeepTheTreeSound) {
  std::mt19937 rng(5000);
  std::uniform_real_distribution<float> at(-200.0f, 200.0f), size(0.1f, 20.0f);
  for (int k = 0; k < 300; ++k) Add(at(rng), at(rng) * 0.1f, at(rng), size(rng));
  std::vector<bool> held(items_.size(), false);
  for (int op = 0; op < 5000; ++op) {
    const size_t k = rng() % items_.size();
    if (held[k]) {
      Remove(items_[k].get());
    } else {
      ASSERT_TRUE(world_.InsertTerrain(items_[k].get()));
    }
    held[k] = !held[k];
    const char* fault = world_.FindTreeFault();
    ASSERT_EQ(fault, nullptr) << "operation " << op << ": " << fault;
    if (op % 50 != 0) continue;
    const float c[3] = {at(rng), 0.0f, at(rng)};
    const float min[3] = {c[0] - 30, -30, c[2] - 30}, max[3] = {c[0] + 30, 30, c[2] + 30};
    qor::memory::ScratchScope scope;
    core::CollisionMeshList list;
    world_.CollectCollisionMeshesInBox(min, max, ~0u, 0, &list, scope.allocator());
    uint32_t expected = 0;
    for (size_t j = 0; j < items_.size(); ++j) {
      if (!held[j]) continue;
      const float* bmin = meshes_[j]->GetBoundsMin();
      const float* bmax = meshes_[j]->GetBoundsMax();
      bool overlap = true;
      for (int a = 0; a < 3; ++a) overlap &= bmin[a] <= max[a] && bmax[a] >= min[a];
      expected += overlap;
    }
    EXPECT_EQ(list.count, expected) << "operation " << op;
  }
  for (size_t k = 0; k < items_.size(); ++k) {
    if (held[k]) Remove(items_[k].get());
  }
  EXPECT_EQ(world_.item_count(), 0u);
}

TEST_F(TreeTest, EmptyWorldTouchingBoxesPointPicksAndBadVectors) {
  core::CollisionMeshQuery q;
  q.direction[1] = -10.0f;
  const float origin[3] = {0.5f, 5.0f, 0.5f};
  const float zero[3] = {0, 0, 0};
  const float rotation[4] = {0, 0, 0, 1};
  const float half[3] = {1, 1, 1};
  EXPECT_FALSE(core::RaycastCollisionMeshes(world_, origin, q, nullptr));
  EXPECT_FALSE(core::PickCollisionMeshes(world_, origin, zero, 10.0f, q, nullptr));
  EXPECT_FALSE(FindHookTarget(world_, origin, half, rotation, q, nullptr));

  CollisionMeshItem* floor = Add(0, 0, 0, 4);
  ASSERT_TRUE(world_.InsertTerrain(floor));
  // A box whose corner lies exactly on the world's bounds still collects the floor.
  {
    qor::memory::ScratchScope scope;
    core::CollisionMeshList list;
    const float min[3] = {4, 0, 4}, max[3] = {5, 1, 5};
    world_.CollectCollisionMeshesInBox(min, max, ~0u, 0, &list, scope.allocator());
    EXPECT_EQ(list.count, 1u);
  }
  struct Pick {
    const char* name;
    float start[3];
    float delta[3];
    float radius;
    bool hit;
  } picks[] = {
      {"sphere reaching the floor", {1, 0.3f, 1}, {0, 0, 0}, 0.5f, true},
      {"sphere above the floor", {1, 0.6f, 1}, {0, 0, 0}, 0.5f, false},
      {"point above the floor", {1, 0.5f, 1}, {0, 0, 0}, 0.0f, false},
      {"sweep down onto the floor", {1, 3, 1}, {0, -4, 0}, 0.5f, true},
      {"ray down through the floor", {1, 3, 1}, {0, -4, 0}, 0.0f, true},
      {"ray beside the floor", {5, 3, 1}, {0, -4, 0}, 0.0f, false},
      {"grown sweep beside the floor", {4.3f, 3, 1}, {0, -4, 0}, 0.5f, true},
      {"non-finite start", {NAN, 3, 1}, {0, -4, 0}, 0.5f, false},
      {"infinite delta", {1, 3, 1}, {0, -INFINITY, 0}, 0.5f, false},
  };
  for (const Pick& p : picks) {
    zk::CollisionHitRecord hit;
    EXPECT_EQ(p.hit, core::PickCollisionMeshes(world_, p.start, p.delta, p.radius, q, &hit)) << p.name;
    EXPECT_EQ(p.hit, core::PickCollisionMeshes(world_, p.start, p.delta, p.radius, q, nullptr)) << p.name;
  }
  struct Ray {
    const char* name;
    float origin[3];
    float direction[3];
    bool hit;
  } rays[] = {
      {"down onto the floor", {1, 3, 1}, {0, -4, 0}, true},
      {"zero vector on the floor", {1, 0, 1}, {0, 0, 0}, false},
      {"non-finite vector", {1, 3, 1}, {0, NAN, 0}, false},
      {"non-finite origin", {1, INFINITY, 1}, {0, -4, 0}, false},
  };
  for (const Ray& r : rays) {
    core::CollisionMeshQuery rq;
    for (int a = 0; a < 3; ++a) rq.direction[a] = r.direction[a];
    zk::CollisionHitRecord hit;
    EXPECT_EQ(r.hit, core::RaycastCollisionMeshes(world_, r.origin, rq, &hit)) << r.name;
  }
  EXPECT_TRUE(RayDown(1, 1));
  EXPECT_FALSE(RayDown(1, 1, floor->mesh));
  Remove(floor);
}

TEST(ClingCollisionTest, MovedAndSwitchedSurfacesKeepTheirLeafAndAnswerWhereTheyAre) {
  ClingCollisionWorld world(qor::memory::GlobalAllocator());
  auto wall = Square(0, 0, 0, 2, 4);
  auto other = Square(10, 0, 10, 2, 4);
  ActorClingCollision* cling = CreateActorClingCollision(wall.get(), ActorClingData{1, 77});
  ActorClingCollision* second = CreateActorClingCollision(other.get(), ActorClingData{});
  ASSERT_NE(cling, nullptr);
  EXPECT_EQ(CreateActorClingCollision(nullptr, ActorClingData{}), nullptr);
  ASSERT_TRUE(world.InsertCling(cling));
  ASSERT_TRUE(world.InsertCling(second));
  EXPECT_FALSE(world.InsertCling(cling));
  EXPECT_EQ(cling->world(), &world);

  auto ray_down = [&](float x, float z, zk::CollisionHitRecord* hit) {
    core::CollisionMeshQuery q;
    q.direction[1] = -100.0f;
    const float origin[3] = {x, 50.0f, z};
    return core::RaycastCollisionMeshes(world, origin, q, hit);
  };
  zk::CollisionHitRecord hit;
  ASSERT_TRUE(ray_down(1, 1, &hit));
  EXPECT_EQ(ActorClingCollision::FromMesh(hit.mesh), cling);
  EXPECT_EQ(ActorClingCollision::FromMesh(hit.mesh)->data().flag_id, 77u);

  qor::math::Matrix34 m{};
  m.m[0][0] = m.m[1][1] = m.m[2][2] = 1.0f;
  m.m[0][3] = 50.0f;
  m.m[1][3] = 3.0f;
  cling->SetTransform(m);
  EXPECT_EQ(world.FindTreeFault(), nullptr);
  EXPECT_FALSE(ray_down(1, 1, nullptr));
  ASSERT_TRUE(ray_down(51, 1, &hit));
  EXPECT_FLOAT_EQ(hit.point[1], 3.0f);
  cling->SetEnabled(false);
  EXPECT_FALSE(ray_down(51, 1, nullptr));
  cling->SetEnabled(true);
  EXPECT_TRUE(ray_down(51, 1, nullptr));

  DestroyActorClingCollision(cling);
  EXPECT_EQ(world.item_count(), 1u);
  EXPECT_EQ(world.FindTreeFault(), nullptr);
  EXPECT_FALSE(ray_down(51, 1, nullptr));
  {
    // A surface outliving its world forgets it.
    ClingCollisionWorld brief(qor::memory::GlobalAllocator());
    zk::ReaderWriterLock::WriteScope write(world.lock());
    world.RemoveCling(second);
    ASSERT_TRUE(brief.InsertCling(second));
  }
  EXPECT_EQ(second->world(), nullptr);
  EXPECT_FALSE(second->item().InTree());
  second->SetTransform(m);
  DestroyActorClingCollision(second);
}

TEST(CollisionMeshWorldsTest, CreationInstallsTheTerrainWorldAndDestructionUndoesIt) {
  ASSERT_EQ(GetTerrainCollisionWorld(), nullptr);
  ASSERT_TRUE(CreateCollisionMeshWorlds());
  EXPECT_FALSE(CreateCollisionMeshWorlds());
  ASSERT_NE(GetTerrainCollisionWorld(), nullptr);
  ASSERT_NE(GetClingCollisionWorld(), nullptr);
  EXPECT_EQ(core::TerrainCollisionWorld(), GetTerrainCollisionWorld());
  auto floor = Square(0, 0, 0, 4);
  CollisionMeshItem item(floor.get());
  ASSERT_TRUE(GetTerrainCollisionWorld()->InsertTerrain(&item));
  const float p[3] = {1, 0, 1};
  EXPECT_FLOAT_EQ(SweepSphereAgainstWorld(*core::TerrainCollisionWorld(), p, 1.0f, ~0u, 0, nullptr), 0.0f);
  DestroyCollisionMeshWorlds();
  EXPECT_FALSE(item.InTree());
  EXPECT_EQ(GetTerrainCollisionWorld(), nullptr);
  EXPECT_EQ(GetClingCollisionWorld(), nullptr);
  EXPECT_EQ(core::TerrainCollisionWorld(), nullptr);
  DestroyCollisionMeshWorlds();
}

}  // namespace
}  // namespace app::actor
