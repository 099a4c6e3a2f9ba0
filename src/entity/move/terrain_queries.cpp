#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>

#include "collision/collision_shape_mesh.h"
#include "entity/move/collision_mesh_world.h"
#include "entity/move/move_vector.h"
#include "entity/move/terrain_collision_worker.h"
#include "entity/move/terrain_contacts.h"
#include "runtime/async/parallel_for_task.h"
#include "runtime/memory/thread_scratch_allocator.h"

namespace core {

using namespace move_vector;

namespace {

constexpr float kEpsilon = 1.1920929e-7f;
constexpr uint32_t kSweepBatch = 64;
constexpr uint32_t kSweepContacts = 384;

std::atomic<CollisionMeshWorld*> g_terrain_world{nullptr};

void CollectTriangle(const zk::CollisionShape* mesh, const zk::CollisionTriangleHit* hit, void* context) {
  auto& out = *static_cast<terrain::ContactCollector*>(context);
  if (out.count >= out.capacity) return;
  uint32_t kind = out.kind;
  if (out.filter != nullptr && out.classifier != nullptr && out.filter(out.context, mesh)) {
    kind = out.classifier(out.context, mesh, hit->surface_point, hit->normal);
  }
  if (kind == TerrainContact::kDiscarded) return;
  TerrainContact& c = out.items[out.count++];
  Copy(c.point, hit->surface_point);
  Copy(c.body, hit->query_point);
  Copy(c.normal, hit->normal);
  Set(c.edge[0], 0, 0, 0);
  Set(c.edge[1], 0, 0, 0);
  c.distance = std::sqrt(hit->distance2);
  c.category = hit->category_bits;
  c.kind = kind;
}

}  // namespace

CollisionMeshWorld* TerrainCollisionWorld() { return g_terrain_world.load(std::memory_order_acquire); }
void SetTerrainCollisionWorld(CollisionMeshWorld* world) { g_terrain_world.store(world, std::memory_order_release); }

namespace terrain {

bool Takes(const zk::CollisionShape& mesh, uint32_t include, uint32_t exclude) {
  return CollisionMeshMatches(mesh, include, exclude);
}

void CollectSweepContacts(const zk::CollisionShapeMesh& mesh, const float start[3], const float delta[3],
                          float radius, ContactCollector* out) {
  zk::CollisionQueryOption option;
  option.flags = zk::CollisionQueryOption::kNormals;
  option.triangle_callback = &CollectTriangle;
  option.callback_context = out;
  mesh.SweepSphere(start, delta, radius, option, nullptr);
}

bool CastSegment(zk::CollisionShapeMesh* const* meshes, uint64_t count, uint32_t include, uint32_t exclude,
                 const float start[3], const float delta[3], bool both_faces, zk::CollisionHitRecord* hit) {
  zk::CollisionQueryOption option;
  option.flags = zk::CollisionQueryOption::kNormals;
  if (both_faces) option.flags |= zk::CollisionQueryOption::kBothFaces;
  bool any = false;
  for (uint64_t i = 0; i < count; ++i) {
    if (!Takes(*meshes[i], include, exclude)) continue;
    zk::CollisionHitRecord h;
    if (!meshes[i]->QueryLine(start, delta, option, &h)) continue;
    if (!any || h.time < hit->time) *hit = h;
    any = true;
  }
  return any;
}

bool SphereTouches(zk::CollisionShapeMesh* const* meshes, uint64_t count, uint32_t include, uint32_t exclude,
                   const float start[3], const float delta[3], float radius, zk::CollisionHitRecord* hit) {
  zk::CollisionQueryOption option;
  option.flags = zk::CollisionQueryOption::kNormals;
  for (uint64_t i = 0; i < count; ++i) {
    if (!Takes(*meshes[i], include, exclude)) continue;
    zk::CollisionHitRecord h;
    if (meshes[i]->SweepSphere(start, delta, radius, option, &h)) {
      if (hit != nullptr) *hit = h;
      return true;
    }
  }
  return false;
}

}  // namespace terrain

void ClosestPointsOfSegments(const float p0[3], const float p1[3], const float q0[3], const float q1[3],
                             float on_p[3], float on_q[3]) {
  float d1[3], d2[3], r[3];
  Sub(d1, p1, p0);
  Sub(d2, q1, q0);
  Sub(r, p0, q0);
  const float a = Dot(d1, d1), e = Dot(d2, d2), f = Dot(d2, r);
  float s = 0.0f, t = 0.0f;
  if (a <= kEpsilon && e <= kEpsilon) {
    Copy(on_p, p0);
    Copy(on_q, q0);
    return;
  }
  if (a <= kEpsilon) {
    t = std::clamp(f / e, 0.0f, 1.0f);
  } else {
    const float c = Dot(d1, r);
    if (e <= kEpsilon) {
      s = std::clamp(-c / a, 0.0f, 1.0f);
    } else {
      const float b = Dot(d1, d2);
      const float denominator = a * e - b * b;
      s = std::fabs(denominator) > kEpsilon ? std::clamp((b * f - c * e) / denominator, 0.0f, 1.0f) : 0.0f;
      t = (b * s + f) / e;
      if (t < 0.0f) {
        t = 0.0f;
        s = std::clamp(-c / a, 0.0f, 1.0f);
      } else if (t > 1.0f) {
        t = 1.0f;
        s = std::clamp((b - c) / a, 0.0f, 1.0f);
      }
    }
  }
  AddScaled(on_p, p0, d1, s);
  AddScaled(on_q, q0, d2, t);
}

void CombineCorrections(const float a[3], const float b[3], const float nb[3], const float na[3], float out[3]) {
  const bool a_zero = NearZero(a, kEpsilon);
  const bool b_zero = NearZero(b, kEpsilon);
  if (a_zero && b_zero) {
    Set(out, 0, 0, 0);
    return;
  }
  if (a_zero || b_zero) {
    Copy(out, a_zero ? b : a);
    return;
  }
  // What a already pushes along b's normal is not pushed twice. (Measuring a along its
  // own normal instead would shorten two perpendicular pushes, a corner, so far that the
  // body stays inside both surfaces.)
  static_cast<void>(na);
  float s[3] = {a[0] + b[0], a[1] + b[1], a[2] + b[2]};
  const float d = Dot(b, nb);
  const float covered = Dot(a, nb);
  if (d > 0.0f && covered > 0.0f) {
    float u[3];
    Copy(u, s);
    if (Normalize(u) > 0.0f) AddScaled(s, s, u, -std::min(d, covered));
  }
  Copy(out, s);
}

namespace {

struct BoxFilterContext {
  TerrainPointFilter filter;
  void* context;
  bool accepted;
};

void FilterBoxPoint(const zk::CollisionShape*, const zk::CollisionTriangleHit* hit, void* context) {
  auto& c = *static_cast<BoxFilterContext*>(context);
  float point[3];
  Copy(point, hit->surface_point);
  if (c.filter(point, c.context)) c.accepted = true;
}

bool BoxOnMesh(const zk::CollisionShapeMesh& mesh, const float centre[3], const float half[3], const float rotation[4],
               uint8_t flags, zk::CollisionHitRecord* hit, TerrainPointFilter filter, void* filter_context) {
  zk::CollisionQueryOption option;
  option.flags = flags;
  BoxFilterContext context{filter, filter_context, false};
  if (filter != nullptr) {
    option.triangle_callback = &FilterBoxPoint;
    option.callback_context = &context;
  }
  zk::CollisionHitRecord local;
  const bool hit_any = mesh.QueryBox(centre, half, rotation, option, hit != nullptr ? hit : &local);
  return filter != nullptr ? context.accepted : hit_any;
}

}  // namespace

bool QueryBox(const float centre[3], const float half_extents[3], const float rotation[4], uint32_t include,
              uint32_t exclude, TerrainPointFilter filter, void* filter_context, uint8_t option) {
  CollisionMeshWorld* world = TerrainCollisionWorld();
  if (world == nullptr) return false;
  zk::ReaderWriterLock::ReadScope read(world->lock());
  qor::memory::ScratchScope scope;
  CollisionMeshList list;
  world->CollectCollisionMeshesInOrientedBox(centre, half_extents, rotation, include, exclude, &list,
                                             scope.allocator());
  const uint8_t flags = option == 0 ? zk::CollisionQueryOption::kBothFaces : 0;
  bool any = false;
  for (uint32_t i = 0; i < list.count; ++i) {
    any |= BoxOnMesh(*list.items[i], centre, half_extents, rotation, flags, nullptr, filter, filter_context);
  }
  return any;
}

bool QueryBoxOnMesh(const zk::CollisionShapeMesh& mesh, const float centre[3], const float half_extents[3],
                    const float rotation[4], zk::CollisionHitRecord* hit, TerrainPointFilter filter,
                    void* filter_context) {
  return BoxOnMesh(mesh, centre, half_extents, rotation, zk::CollisionQueryOption::kBothFaces, hit, filter,
                   filter_context);
}

void SweepSphereParallel(const float from[3], const float to[3], float radius, uint32_t include, uint32_t exclude,
                         const TerrainContactCallback& callback, bool parallel) {
  CollisionMeshWorld* world = TerrainCollisionWorld();
  if (world == nullptr || callback.function == nullptr) return;
  zk::ReaderWriterLock::ReadScope read(world->lock());
  qor::memory::ScratchScope scope;
  CollisionMeshList list;
  world->SweepSphereCollisionMeshes(from, to, radius, include, exclude, &list, scope.allocator());
  float delta[3];
  Sub(delta, to, from);
  uint32_t index = 0;
  const auto hand_over = [&](const zk::CollisionShapeMesh* mesh, const terrain::ContactCollector& c) {
    for (uint32_t k = 0; k < c.count; ++k) callback.function(callback.context, index++, mesh, c.items[k]);
  };
  if (!parallel) {
    TerrainContact* items = scope.AllocateArray<TerrainContact>(kSweepContacts);
    if (items == nullptr) return;
    for (uint32_t i = 0; i < list.count; ++i) {
      if (!terrain::Takes(*list.items[i], include, exclude)) continue;
      terrain::ContactCollector c;
      c.items = items;
      c.capacity = kSweepContacts;
      terrain::CollectSweepContacts(*list.items[i], from, delta, radius, &c);
      hand_over(list.items[i], c);
    }
    return;
  }
  TerrainContact* items = scope.AllocateArray<TerrainContact>(uint64_t{kSweepBatch} * kSweepContacts);
  terrain::ContactCollector* collectors = scope.AllocateArray<terrain::ContactCollector>(kSweepBatch);
  if (items == nullptr || collectors == nullptr) return;
  for (uint32_t first = 0; first < list.count; first += kSweepBatch) {
    const uint32_t n = std::min(kSweepBatch, list.count - first);
    for (uint32_t i = 0; i < n; ++i) {
      collectors[i] = terrain::ContactCollector{};
      collectors[i].items = items + uint64_t{i} * kSweepContacts;
      collectors[i].capacity = kSweepContacts;
    }
    qor::async::ParallelFor(n, [&](uint32_t i) {
      const zk::CollisionShapeMesh& mesh = *list.items[first + i];
      if (terrain::Takes(mesh, include, exclude)) terrain::CollectSweepContacts(mesh, from, delta, radius, &collectors[i]);
    });
    for (uint32_t i = 0; i < n; ++i) hand_over(list.items[first + i], collectors[i]);
  }
}

}  // namespace core
