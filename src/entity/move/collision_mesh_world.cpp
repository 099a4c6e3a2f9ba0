#include "entity/move/collision_mesh_world.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "collision/collision_shape_mesh.h"
#include "runtime/math/quaternion.h"
#include "runtime/memory/linear_allocator.h"
#include "runtime/memory/thread_scratch_allocator.h"

namespace core {

bool CollisionMeshList::Append(zk::CollisionShapeMesh* mesh, qor::memory::LinearAllocator* scratch) {
  if (count == capacity) {
    if (scratch == nullptr) return false;
    const uint32_t grown = capacity == 0 ? 8 : capacity * 2;
    if (grown <= capacity) return false;
    auto** storage = scratch->AllocateArray<zk::CollisionShapeMesh*>(grown);
    if (storage == nullptr) return false;
    if (count != 0) std::memcpy(storage, items, sizeof(*items) * count);
    items = storage;
    capacity = grown;
  }
  items[count++] = mesh;
  return true;
}

bool CollisionMeshMatches(const zk::CollisionShape& shape, uint32_t include, uint32_t exclude) {
  const uint64_t bits = shape.GetCategoryBits();
  return shape.IsEnabled() && (bits & include) != 0 && (bits & exclude) == 0;
}

namespace {

struct CollectContext {
  const float* min;
  const float* max;
  uint32_t include;
  uint32_t exclude;
  CollisionMeshList* out;
  qor::memory::LinearAllocator* scratch;
};

void CollectVisit(void* context, zk::CollisionShapeMesh* mesh) {
  auto& c = *static_cast<CollectContext*>(context);
  if (!CollisionMeshMatches(*mesh, c.include, c.exclude)) return;
  const uint32_t kind = mesh->GetKind();
  if (kind != zk::kShapeMesh && kind != zk::kShapeHeightField) return;
  float bmin[3], bmax[3];
  mesh->CurrentWorldBounds(bmin, bmax);
  for (int a = 0; a < 3; ++a) {
    if (!(bmin[a] <= c.max[a] && bmax[a] >= c.min[a])) return;
  }
  c.out->Append(mesh, c.scratch);
}

}  // namespace

void CollisionMeshWorld::CollectCollisionMeshesInBox(const float min[3], const float max[3], uint32_t include,
                                                     uint32_t exclude, CollisionMeshList* out,
                                                     qor::memory::LinearAllocator* scratch) {
  zk::ReaderWriterLock::ReadScope read(lock_);
  CollectContext context{min, max, include, exclude, out, scratch};
  VisitMeshesInBox(min, max, &CollectVisit, &context);
}

void CollisionMeshWorld::CollectCollisionMeshesInOrientedBox(const float centre[3], const float half_extents[3],
                                                             const float rotation[4], uint32_t include,
                                                             uint32_t exclude, CollisionMeshList* out,
                                                             qor::memory::LinearAllocator* scratch) {
  float m[9];
  qor::math::QuaternionToMatrix3x3(m, qor::math::Quaternion{rotation[0], rotation[1], rotation[2], rotation[3]});
  float min[3], max[3];
  for (int r = 0; r < 3; ++r) {
    const float reach = std::fabs(m[3 * r]) * half_extents[0] + std::fabs(m[3 * r + 1]) * half_extents[1] +
                        std::fabs(m[3 * r + 2]) * half_extents[2];
    min[r] = centre[r] - reach;
    max[r] = centre[r] + reach;
  }
  CollectCollisionMeshesInBox(min, max, include, exclude, out, scratch);
}

void CollisionMeshWorld::SweepSphereCollisionMeshes(const float from[3], const float to[3], float radius,
                                                    uint32_t include, uint32_t exclude, CollisionMeshList* out,
                                                    qor::memory::LinearAllocator* scratch) {
  const float r = std::fabs(radius);
  float min[3], max[3];
  for (int a = 0; a < 3; ++a) {
    min[a] = std::min(from[a], to[a]) - r;
    max[a] = std::max(from[a], to[a]) + r;
  }
  CollectCollisionMeshesInBox(min, max, include, exclude, out, scratch);
}

void FillCollisionHit(const zk::CollisionHitRecord& mesh_hit, float distance2, const CollisionMeshQuery& query,
                      zk::CollisionHitRecord* out) {
  out->hit = 1;
  std::memcpy(out->point, mesh_hit.point, sizeof(out->point));
  out->mesh = mesh_hit.mesh;
  out->mesh_category = mesh_hit.mesh_category;
  out->time = distance2;
  out->filled = zk::CollisionHitRecord::kFilledTime;
  if ((query.flags & zk::CollisionQueryOption::kNormals) != 0) {
    std::memcpy(out->normal, mesh_hit.normal, sizeof(out->normal));
    out->filled |= zk::CollisionHitRecord::kFilledNormal;
  }
  out->triangle_attribute = mesh_hit.triangle_attribute;
  out->cell_index = mesh_hit.cell_index;
  std::memcpy(out->cell, mesh_hit.cell, sizeof(out->cell));
  out->cell_entry = mesh_hit.cell_entry;
  if ((query.flags & zk::CollisionQueryOption::kCorrection) != 0 &&
      (mesh_hit.filled & zk::CollisionHitRecord::kFilledCorrection) != 0) {
    std::memcpy(out->correction, mesh_hit.correction, sizeof(out->correction));
    out->filled |= zk::CollisionHitRecord::kFilledCorrection;
  }
}

namespace {

// The candidates of one query, gathered and tested under one read hold.
template <class Test>
bool NearestOverMeshes(CollisionMeshWorld& world, const float min[3], const float max[3],
                       const CollisionMeshQuery& query, zk::CollisionHitRecord* out, Test&& test) {
  zk::ReaderWriterLock::ReadScope read(world.lock());
  qor::memory::ScratchScope scope;
  CollisionMeshList list;
  world.CollectCollisionMeshesInBox(min, max, query.include_mask, query.exclude_mask, &list, scope.allocator());
  float best = INFINITY;
  for (uint32_t i = 0; i < list.count; ++i) {
    zk::CollisionHitRecord hit;
    float key = 0.0f;
    if (!test(*list.items[i], &hit, &key) || !(key < best)) continue;
    best = key;
    FillCollisionHit(hit, key, query, out);
  }
  return best != INFINITY;
}

void SweptBox(const float start[3], const float delta[3], float radius, float min[3], float max[3]) {
  for (int a = 0; a < 3; ++a) {
    min[a] = std::min(start[a], start[a] + delta[a]) - std::fabs(radius);
    max[a] = std::max(start[a], start[a] + delta[a]) + std::fabs(radius);
  }
}

}  // namespace

bool PickCollisionMeshes(CollisionMeshWorld& world, const float start[3], const float delta[3], float radius,
                         const CollisionMeshQuery& query, zk::CollisionHitRecord* hit) {
  float min[3], max[3];
  SweptBox(start, delta, radius, min, max);
  zk::CollisionQueryOption option;
  option.flags = query.flags;
  return NearestOverMeshes(world, min, max, query, hit,
                           [&](const zk::CollisionShapeMesh& mesh, zk::CollisionHitRecord* h, float* key) {
                             if (!mesh.QueryCapsule(start, delta, radius, option, h)) return false;
                             *key = h->time;
                             return true;
                           });
}

bool RaycastCollisionMeshes(CollisionMeshWorld& world, const float origin[3], const CollisionMeshQuery& query,
                            zk::CollisionHitRecord* hit, uint32_t ignored_owner) {
  float min[3], max[3];
  SweptBox(origin, query.direction, 0.0f, min, max);
  zk::CollisionQueryOption option;
  option.flags = query.flags;
  return NearestOverMeshes(world, min, max, query, hit,
                           [&](const zk::CollisionShapeMesh& mesh, zk::CollisionHitRecord* h, float* key) {
                             if (ignored_owner != 0 && mesh.GetUserWord() == ignored_owner) return false;
                             if (!mesh.QueryLine(origin, query.direction, option, h)) return false;
                             *key = h->time;
                             return true;
                           });
}

}  // namespace core
