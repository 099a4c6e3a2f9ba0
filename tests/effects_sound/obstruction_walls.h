#pragma once
// Walls for the obstruction tests: upright quads in the plane z = const, facing +z, baked
// into the brute-force collision-mesh world with the category the obstruction rays include.
#include <vector>

#include "support/fake_collision_mesh_world.h"

namespace core::test {

inline constexpr uint64_t kObstructionCategory = 0x4;

// A wall at depth z spanning [x0, x1] across and [-10, 10] in height.
inline zk::CollisionShapeMesh* AddWall(test_support::FakeCollisionMeshWorld& world, float z, float x0, float x1) {
  return world.AddTriangles({x0, -10, z, x1, -10, z, x1, 10, z, x0, 10, z}, {0, 1, 2, 0, 2, 3}, kObstructionCategory);
}

}  // namespace core::test
