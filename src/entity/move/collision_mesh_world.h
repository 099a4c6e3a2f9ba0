#pragma once
// A world of static collision meshes (mesh and height-field shapes) under a reader-writer
// lock. The terrain world and the cling world are two instances. The world's owner keeps
// the meshes in its broad-phase structure and answers the box candidates; the queries
// here take the read lock for their whole duration and filter the candidates by their
// enabled bit and category masks.
#include <cstdint>

#include "collision/collision_records.h"
#include "engine/util/reader_writer_lock.h"

namespace qor::memory {
class LinearAllocator;
}
namespace zk {
class CollisionShape;
class CollisionShapeMesh;
}  // namespace zk

namespace core {

// Meshes a query picked. Storage comes from the caller's linear scratch and lives as long
// as the caller's scratch scope; it starts with room for 8 and doubles.
struct CollisionMeshList {
  zk::CollisionShapeMesh** items = nullptr;
  uint32_t count = 0;
  uint32_t capacity = 0;

  // False (list unchanged) when the scratch has no room.
  bool Append(zk::CollisionShapeMesh* mesh, qor::memory::LinearAllocator* scratch);
};

// What a mesh query asks: the segment or sweep direction (its length is the query's
// length), the category masks, a mesh to skip (null: none) and the
// zk::CollisionQueryOption flags (kNormals, kCorrection).
struct CollisionMeshQuery {
  float direction[3] = {0, 0, 0};
  uint32_t include_mask = 0xFFFFFFFFu;
  uint32_t exclude_mask = 0;
  const zk::CollisionShapeMesh* ignored_mesh = nullptr;
  uint8_t flags = 0;
};

// A shape takes part in a query when it is enabled, shares a category bit with `include`
// and none with `exclude`.
bool CollisionMeshMatches(const zk::CollisionShape& shape, uint32_t include, uint32_t exclude);

class CollisionMeshWorld {
 public:
  virtual ~CollisionMeshWorld() = default;

  zk::ReaderWriterLock& lock() { return lock_; }

  // Appends to `out` the enabled meshes whose world box overlaps the box and whose
  // categories match the masks.
  void CollectCollisionMeshesInBox(const float min[3], const float max[3], uint32_t include, uint32_t exclude,
                                   CollisionMeshList* out, qor::memory::LinearAllocator* scratch);
  // The same for an oriented box (rotation x, y, z, w), through its world box.
  void CollectCollisionMeshesInOrientedBox(const float centre[3], const float half_extents[3],
                                           const float rotation[4], uint32_t include, uint32_t exclude,
                                           CollisionMeshList* out, qor::memory::LinearAllocator* scratch);
  // The meshes a sphere of `radius` swept from `from` to `to` may touch.
  void SweepSphereCollisionMeshes(const float from[3], const float to[3], float radius, uint32_t include,
                                  uint32_t exclude, CollisionMeshList* out, qor::memory::LinearAllocator* scratch);

 protected:
  // Called under the read lock: hands every mesh whose world box may overlap [min, max]
  // to visit(context, mesh), whatever its enabled bit and categories.
  using MeshVisitor = void (*)(void* context, zk::CollisionShapeMesh* mesh);
  virtual void VisitMeshesInBox(const float min[3], const float max[3], MeshVisitor visit, void* context) = 0;
  // Called under the read lock: hands every mesh that the sphere of `radius` moved from
  // `start` along the unit `direction` for `length` may touch (radius 0: the segment).
  // By default the meshes of the motion's box.
  virtual void VisitMeshesAlongRay(const float start[3], const float direction[3], float length, float radius,
                                   MeshVisitor visit, void* context);

  friend bool PickCollisionMeshes(CollisionMeshWorld&, const float*, const float*, float, const CollisionMeshQuery&,
                                  zk::CollisionHitRecord*);
  friend bool RaycastCollisionMeshes(CollisionMeshWorld&, const float*, const CollisionMeshQuery&,
                                     zk::CollisionHitRecord*, uint32_t);

 private:
  zk::ReaderWriterLock lock_;
};

// Copies a mesh query's hit into `out`: the hit, its point and mesh, the squared distance
// in the time field, the normal when the query asks for normals, the face attribute and
// cell, and the correction when the query asks for it and the mesh hit carries one.
void FillCollisionHit(const zk::CollisionHitRecord& mesh_hit, float distance2, const CollisionMeshQuery& query,
                      zk::CollisionHitRecord* out);

// A sphere of `radius` swept from start along delta against the world's meshes matching
// the query's masks; the nearest hit goes into `hit` (with kCorrection also the vector
// that moves the end point clear of the hit). A zero delta tests the sphere where it is;
// a radius of at most 1.1920929e-7 makes it a segment. The nearest hit is the one whose
// point lies nearest to start; the record's time holds that squared distance, as a ray's
// does. Without `hit` the answer comes at the first hit. Non-finite input misses. The
// query's direction is not read.
bool PickCollisionMeshes(CollisionMeshWorld& world, const float start[3], const float delta[3], float radius,
                         const CollisionMeshQuery& query, zk::CollisionHitRecord* hit);

// The segment from origin along the query's direction against the world's meshes matching
// the query's masks, skipping meshes whose user word is `ignored_owner` (0: none); the hit
// nearest the origin goes into `hit`; without `hit` the answer comes at the first hit. A
// zero or non-finite direction and a non-finite origin miss.
bool RaycastCollisionMeshes(CollisionMeshWorld& world, const float origin[3], const CollisionMeshQuery& query,
                            zk::CollisionHitRecord* hit, uint32_t ignored_owner = 0);

}  // namespace core
