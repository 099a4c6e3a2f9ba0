#include "entity/move/collision_mesh_world.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <utility>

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

void CollisionMeshWorld::VisitMeshesAlongRay(const float start[3], const float direction[3], float length,
                                             float radius, MeshVisitor visit, void* context) {
  float min[3], max[3];
  for (int a = 0; a < 3; ++a) {
    const float end = start[a] + direction[a] * length;
    min[a] = std::min(start[a], end) - std::fabs(radius);
    max[a] = std::max(start[a], end) + std::fabs(radius);
  }
  VisitMeshesInBox(min, max, visit, context);
}

namespace {

struct CandidateContext {
  const CollisionMeshQuery* query;
  CollisionMeshList* out;
  qor::memory::LinearAllocator* scratch;
};

void CandidateVisit(void* context, zk::CollisionShapeMesh* mesh) {
  auto& c = *static_cast<CandidateContext*>(context);
  if (mesh == c.query->ignored_mesh) return;
  if (!CollisionMeshMatches(*mesh, c.query->include_mask, c.query->exclude_mask)) return;
  const uint32_t kind = mesh->GetKind();
  if (kind != zk::kShapeMesh && kind != zk::kShapeHeightField) return;
  c.out->Append(mesh, c.scratch);
}

bool Finite3(const float v[3]) { return std::isfinite(v[0]) && std::isfinite(v[1]) && std::isfinite(v[2]); }

// The part [t0, t1] of the ray start + u t, t in [0, length], inside the box grown by
// `pad`; false when the ray misses it.
bool ClipToBox(const float start[3], const float u[3], float length, const float min[3], const float max[3],
               float pad, float* t0, float* t1) {
  float lo = 0.0f, hi = length;
  for (int a = 0; a < 3; ++a) {
    const float bmin = min[a] - pad, bmax = max[a] + pad;
    if (!(bmin <= bmax)) return false;
    if (u[a] == 0.0f) {
      if (start[a] < bmin || start[a] > bmax) return false;
      continue;
    }
    float n = (bmin - start[a]) / u[a];
    float f = (bmax - start[a]) / u[a];
    if (n > f) std::swap(n, f);
    lo = std::max(lo, n);
    hi = std::min(hi, f);
    if (!(lo <= hi)) return false;
  }
  *t0 = lo;
  *t1 = hi;
  return true;
}

float SquaredDistance(const float a[3], const float b[3]) {
  float d2 = 0.0f;
  for (int k = 0; k < 3; ++k) d2 += (b[k] - a[k]) * (b[k] - a[k]);
  return d2;
}

// The segment's nearest hit on one mesh, found along the segment's cells; the key is the
// squared distance from the origin to the hit.
bool NearestLineHit(const zk::CollisionShapeMesh& mesh, const float origin[3], const float delta[3],
                    const zk::CollisionQueryOption& option, zk::CollisionHitRecord* hit, float* key) {
  if (!mesh.QueryLineNearest(origin, delta, option, hit)) return false;
  *key = SquaredDistance(origin, hit->point);
  return true;
}

// Tests the gathered candidates in list order; the smallest key wins. Without `out` the
// first hit answers.
template <class Test>
bool NearestOfCandidates(const CollisionMeshList& list, const CollisionMeshQuery& query, zk::CollisionHitRecord* out,
                         Test&& test) {
  float best = INFINITY;
  for (uint32_t i = 0; i < list.count; ++i) {
    zk::CollisionHitRecord hit;
    float key = 0.0f;
    if (!test(*list.items[i], &hit, &key)) continue;
    if (out == nullptr) return true;
    if (!(key < best)) continue;
    best = key;
    FillCollisionHit(hit, key, query, out);
  }
  return best != INFINITY;
}

}  // namespace

// The candidates are gathered and tested under one read hold, in the thread's scratch.
bool PickCollisionMeshes(CollisionMeshWorld& world, const float start[3], const float delta[3], float radius,
                         const CollisionMeshQuery& query, zk::CollisionHitRecord* hit) {
  if (!Finite3(start) || !Finite3(delta) || !std::isfinite(radius)) return false;
  zk::ReaderWriterLock::ReadScope read(world.lock());
  qor::memory::ScratchScope scope;
  CollisionMeshList list;
  CandidateContext context{&query, &list, scope.allocator()};
  const float length = std::sqrt(delta[0] * delta[0] + delta[1] * delta[1] + delta[2] * delta[2]);
  const float r = std::fabs(radius);
  if (length == 0.0f) {
    const float min[3] = {start[0] - r, start[1] - r, start[2] - r};
    const float max[3] = {start[0] + r, start[1] + r, start[2] + r};
    world.VisitMeshesInBox(min, max, &CandidateVisit, &context);
  } else {
    const float direction[3] = {delta[0] / length, delta[1] / length, delta[2] / length};
    world.VisitMeshesAlongRay(start, direction, length, r > 1.1920929e-7f ? r : 0.0f, &CandidateVisit, &context);
  }
  zk::CollisionQueryOption option;
  option.flags = query.flags;
  return NearestOfCandidates(list, query, hit,
                             [&](const zk::CollisionShapeMesh& mesh, zk::CollisionHitRecord* h, float* key) {
                               if (!mesh.QueryCapsule(start, delta, radius, option, h)) return false;
                               // Ranked and recorded, as for rays, by the squared distance
                               // from the query point to the hit.
                               *key = SquaredDistance(start, h->point);
                               return true;
                             });
}

bool RaycastCollisionMeshes(CollisionMeshWorld& world, const float origin[3], const CollisionMeshQuery& query,
                            zk::CollisionHitRecord* hit, uint32_t ignored_owner) {
  const float* d = query.direction;
  if (!Finite3(origin) || !Finite3(d)) return false;
  const float length = std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
  // A zero direction has no segment to cast.
  if (!(length > 0.0f) || !std::isfinite(length)) return false;
  zk::ReaderWriterLock::ReadScope read(world.lock());
  qor::memory::ScratchScope scope;
  CollisionMeshList list;
  CandidateContext context{&query, &list, scope.allocator()};
  const float direction[3] = {d[0] / length, d[1] / length, d[2] / length};
  world.VisitMeshesAlongRay(origin, direction, length, 0.0f, &CandidateVisit, &context);
  if (list.count == 0) return false;
  // Candidates front to back by where the segment enters their boxes: once a hit is
  // nearer than the next entry, no later candidate can beat it.
  float* entry = scope.AllocateArray<float>(list.count);
  if (entry == nullptr) return false;
  uint32_t live = 0;
  for (uint32_t i = 0; i < list.count; ++i) {
    zk::CollisionShapeMesh* mesh = list.items[i];
    float bmin[3], bmax[3], t0 = 0.0f, t1 = 0.0f;
    mesh->CurrentWorldBounds(bmin, bmax);
    if (!ClipToBox(origin, direction, length, bmin, bmax, 1e-3f, &t0, &t1)) continue;
    uint32_t at = live++;
    for (; at > 0 && entry[at - 1] > t0; --at) {
      entry[at] = entry[at - 1];
      list.items[at] = list.items[at - 1];
    }
    entry[at] = t0;
    list.items[at] = mesh;
  }
  zk::CollisionQueryOption option;
  option.flags = query.flags;
  float best = INFINITY;
  for (uint32_t i = 0; i < live; ++i) {
    if (best != INFINITY && entry[i] * entry[i] > best) break;
    const zk::CollisionShapeMesh& mesh = *list.items[i];
    if (ignored_owner != 0 && mesh.GetUserWord() == ignored_owner) continue;
    zk::CollisionHitRecord local;
    float key = 0.0f;
    if (!NearestLineHit(mesh, origin, d, option, &local, &key)) continue;
    if (hit == nullptr) return true;
    if (!(key < best)) continue;
    best = key;
    FillCollisionHit(local, key, query, hit);
  }
  return best != INFINITY;
}

}  // namespace core
