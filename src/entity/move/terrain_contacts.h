#pragma once
// The mesh-level helpers of the terrain worker and queries: contact collection from a
// sphere sweep, segment casts and first-contact sphere tests over a mesh list.
#include <cstdint>

#include "entity/move/terrain_collision_worker.h"

namespace qor::memory {
class ScratchScope;
}

namespace core {

// The scratch of one slide step: its contacts and ledge edges.
struct TerrainCollisionWorker::Solve {
  TerrainContact* contacts = nullptr;
  uint32_t count = 0;
  TerrainLedgeEdge* ledges = nullptr;
  uint32_t ledge_count = 0;
  qor::memory::ScratchScope* scope = nullptr;
};

}  // namespace core

namespace core::terrain {

// Contacts appended by the sweeps; full lists drop further contacts.
struct ContactCollector {
  TerrainContact* items = nullptr;
  uint32_t count = 0;
  uint32_t capacity = 0;
  // When both are set and the filter accepts a mesh, its contacts take the classifier's
  // kind (0 drops them); otherwise they take `kind`.
  TerrainCollisionWorker::ContactFilter filter = nullptr;
  TerrainCollisionWorker::ContactClassifier classifier = nullptr;
  void* context = nullptr;
  uint32_t kind = TerrainContact::kSurface;
};

// Whether a mesh takes part for the masks.
bool Takes(const zk::CollisionShape& mesh, uint32_t include, uint32_t exclude);

// Every triangle a sphere of `radius` swept from start along delta comes within the radius
// of (front faces), as a contact.
void CollectSweepContacts(const zk::CollisionShapeMesh& mesh, const float start[3], const float delta[3],
                          float radius, ContactCollector* out);

// The nearest hit of the segment start -> start + delta over the meshes of the masks;
// squared distance in hit->time. `both_faces` counts back faces too.
bool CastSegment(zk::CollisionShapeMesh* const* meshes, uint64_t count, uint32_t include, uint32_t exclude,
                 const float start[3], const float delta[3], bool both_faces, zk::CollisionHitRecord* hit);
// Whether a sphere of `radius` moving from start along delta touches any mesh of the masks.
bool SphereTouches(zk::CollisionShapeMesh* const* meshes, uint64_t count, uint32_t include, uint32_t exclude,
                   const float start[3], const float delta[3], float radius, zk::CollisionHitRecord* hit);

}  // namespace core::terrain
