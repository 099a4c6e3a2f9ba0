#include <gtest/gtest.h>

#include <vector>

#include "entity/move/collision_mesh_world.h"
#include "runtime/memory/thread_scratch_allocator.h"
#include "support/fake_collision_mesh_world.h"

namespace core {
namespace {

// A square in the plane y = height spanning [-s, s] in x and z, facing up.
std::vector<float> Floor(float height, float s) { return {-s, height, -s, s, height, -s, s, height, s, -s, height, s}; }
const std::vector<uint32_t> kQuad = {0, 2, 1, 0, 3, 2};

struct TwoFloors {
  test_support::FakeCollisionMeshWorld world;
  zk::CollisionShapeMesh* low = world.AddTriangles(Floor(0, 10), kQuad, 0x1);
  zk::CollisionShapeMesh* high = world.AddTriangles(Floor(2, 10), kQuad, 0x4);
};

TEST(CollisionMeshWorld, RaycastFindsTheNearestMatchingMesh) {
  TwoFloors f;
  ASSERT_NE(f.low, nullptr);
  ASSERT_NE(f.high, nullptr);
  f.high->SetUserData(&f, 7);
  struct Case {
    uint32_t include, exclude, ignored;
    bool disable_high;
    const zk::CollisionShape* expect;
  } cases[] = {
      {0xFF, 0, 0, false, f.high}, {0x1, 0, 0, false, f.low}, {0xFF, 0x4, 0, false, f.low},
      {0xFF, 0, 7, false, f.low},  {0xFF, 0, 0, true, f.low}, {0x2, 0, 0, false, nullptr},
  };
  for (const Case& c : cases) {
    f.high->SetEnabled(!c.disable_high);
    CollisionMeshQuery query;
    query.direction[1] = -10.0f;
    query.include_mask = c.include;
    query.exclude_mask = c.exclude;
    query.flags = zk::CollisionQueryOption::kNormals;
    const float origin[3] = {1, 5, 1};
    zk::CollisionHitRecord hit;
    EXPECT_EQ(RaycastCollisionMeshes(f.world, origin, query, &hit, c.ignored), c.expect != nullptr);
    if (c.expect == nullptr) continue;
    EXPECT_EQ(hit.mesh, c.expect);
    const float height = c.expect == f.high ? 2.0f : 0.0f;
    EXPECT_NEAR(hit.point[1], height, 1e-5f);
    EXPECT_NEAR(hit.normal[1], 1.0f, 1e-5f);
    EXPECT_NEAR(hit.time, (5 - height) * (5 - height), 1e-3f);
  }
}

TEST(CollisionMeshWorld, PickStopsTheSphereAtTheFirstSurfaceWithItsCorrection) {
  TwoFloors f;
  CollisionMeshQuery query;
  query.include_mask = 0x1;
  query.flags = zk::CollisionQueryOption::kNormals | zk::CollisionQueryOption::kCorrection;
  const float start[3] = {0, 1, 0}, delta[3] = {0, -2, 0};
  zk::CollisionHitRecord hit;
  ASSERT_TRUE(PickCollisionMeshes(f.world, start, delta, 0.5f, query, &hit));
  EXPECT_EQ(hit.mesh, f.low);
  // The record holds the squared distance from the sweep's start to the hit, as a ray's.
  float d2 = 0.0f;
  for (int k = 0; k < 3; ++k) d2 += (hit.point[k] - start[k]) * (hit.point[k] - start[k]);
  EXPECT_GT(d2, 0.5f);
  EXPECT_NEAR(hit.time, d2, 1e-4f);
  ASSERT_NE(hit.filled & zk::CollisionHitRecord::kFilledCorrection, 0);
  // The end point (0, -1, 0) moved clear lies 0.5 above the floor.
  EXPECT_NEAR(-1.0f + hit.correction[1], 0.5f, 1e-3f);
  const float miss[3] = {0, 0.4f, 0};
  EXPECT_FALSE(PickCollisionMeshes(f.world, start, miss, 0.5f, query, &hit));
}

TEST(CollisionMeshWorld, CollectFiltersByBoxMasksAndEnabledBit) {
  TwoFloors f;
  qor::memory::ScratchScope scope;
  const float min[3] = {-1, -0.5f, -1}, max[3] = {1, 0.5f, 1};
  CollisionMeshList list;
  f.world.CollectCollisionMeshesInBox(min, max, 0xFF, 0, &list, scope.allocator());
  ASSERT_EQ(list.count, 1u);
  EXPECT_EQ(list.items[0], f.low);
  const float centre[3] = {0, 1, 0}, half[3] = {0.1f, 1.5f, 0.1f}, turn[4] = {0, 0, 0.7071068f, 0.7071068f};
  list = {};
  f.world.CollectCollisionMeshesInOrientedBox(centre, half, turn, 0xFF, 0, &list, scope.allocator());
  EXPECT_EQ(list.count, 0u);  // turned on its side the box reaches only 0.1 up and down
  const float from[3] = {0, 1, 0}, to[3] = {0, 1.2f, 0};
  list = {};
  f.world.SweepSphereCollisionMeshes(from, to, 1.0f, 0xFF, 0, &list, scope.allocator());
  EXPECT_EQ(list.count, 2u);
  f.low->SetEnabled(false);
  list = {};
  f.world.SweepSphereCollisionMeshes(from, to, 1.0f, 0xFF, 0, &list, scope.allocator());
  EXPECT_EQ(list.count, 1u);
}

}  // namespace
}  // namespace core
