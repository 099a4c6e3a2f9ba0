#pragma once
// Queries of the collision-mesh worlds beyond the ray and sphere picks of
// entity/move/collision_mesh_world.h: the oriented-box overlap the hero's hooks and
// strikes use, and the ground probe under a point.
#include <cstdint>

#include "actors/collision_world/collision_mesh_tree_world.h"

namespace app::actor {

// The ground probe's miss value (no valid height).
inline constexpr float kNoGroundHeight = -1000.0f;

// Whether a mesh of the world matching the query (masks, ignored mesh) overlaps the
// oriented box (rotation x, y, z, w). With `hit` the contact nearest the centre goes
// there (its squared distance from the centre in the time field); without it the answer
// comes at the first overlap. Non-finite input misses.
bool FindHookTarget(CollisionMeshTreeWorld& world, const float centre[3], const float half_extents[3],
                    const float rotation[4], const core::CollisionMeshQuery& query, zk::CollisionHitRecord* hit);

// The ground height under `point`: a segment straight down from rise + 0.001 above it,
// 20000 long, against the meshes matching the masks, under the world's read lock.
// kNoGroundHeight when nothing is met; with `hit` the record gets the hit.
float SweepSphereAgainstWorld(core::CollisionMeshWorld& world, const float point[3], float rise, uint32_t include,
                              uint32_t exclude, zk::CollisionHitRecord* hit);

}  // namespace app::actor
