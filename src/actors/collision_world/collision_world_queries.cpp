#include "actors/collision_world/collision_world_queries.h"

#include <cmath>

#include "runtime/math/quaternion.h"

namespace app::actor {
namespace {

bool Finite(const float* v, int n) {
  for (int i = 0; i < n; ++i) {
    if (!std::isfinite(v[i])) return false;
  }
  return true;
}

struct HookSearch {
  const float* centre;
  const float* half;
  const float* rotation;
  const core::CollisionMeshQuery* query;
  zk::CollisionQueryOption option;
  zk::CollisionHitRecord* out;
  float best = INFINITY;
  bool found = false;
};

void HookVisit(void* context, CollisionMeshItem* item) {
  auto& s = *static_cast<HookSearch*>(context);
  const zk::CollisionShapeMesh* mesh = item->mesh;
  if (s.found && s.out == nullptr) return;
  if (mesh == s.query->ignored_mesh || !core::CollisionMeshMatches(*mesh, s.query->include_mask, s.query->exclude_mask)) {
    return;
  }
  zk::CollisionHitRecord local;
  if (!mesh->QueryBox(s.centre, s.half, s.rotation, s.option, &local)) return;
  s.found = true;
  if (s.out == nullptr) return;
  float d2 = 0.0f;
  for (int a = 0; a < 3; ++a) d2 += (local.point[a] - s.centre[a]) * (local.point[a] - s.centre[a]);
  if (!(d2 < s.best)) return;
  s.best = d2;
  core::FillCollisionHit(local, d2, *s.query, s.out);
}

}  // namespace

bool FindHookTarget(CollisionMeshTreeWorld& world, const float centre[3], const float half_extents[3],
                    const float rotation[4], const core::CollisionMeshQuery& query, zk::CollisionHitRecord* hit) {
  if (!Finite(centre, 3) || !Finite(half_extents, 3) || !Finite(rotation, 4)) return false;
  float m[9];
  qor::math::QuaternionToMatrix3x3(m, qor::math::Quaternion{rotation[0], rotation[1], rotation[2], rotation[3]});
  float min[3], max[3];
  for (int r = 0; r < 3; ++r) {
    const float reach = std::fabs(m[3 * r]) * std::fabs(half_extents[0]) +
                        std::fabs(m[3 * r + 1]) * std::fabs(half_extents[1]) +
                        std::fabs(m[3 * r + 2]) * std::fabs(half_extents[2]);
    min[r] = centre[r] - reach;
    max[r] = centre[r] + reach;
  }
  HookSearch search{centre, half_extents, rotation, &query, {}, hit};
  search.option.flags = query.flags;
  zk::ReaderWriterLock::ReadScope read(world.lock());
  world.VisitItemsInBox(min, max, &HookVisit, &search);
  return search.found;
}

float SweepSphereAgainstWorld(core::CollisionMeshWorld& world, const float point[3], float rise, uint32_t include,
                              uint32_t exclude, zk::CollisionHitRecord* hit) {
  if (!Finite(point, 3) || !std::isfinite(rise)) return kNoGroundHeight;
  const float top[3] = {point[0], point[1] + rise + 0.001f, point[2]};
  core::CollisionMeshQuery query;
  query.direction[1] = -20000.0f;
  query.include_mask = include;
  query.exclude_mask = exclude;
  zk::CollisionHitRecord local;
  zk::CollisionHitRecord* record = hit != nullptr ? hit : &local;
  if (!core::RaycastCollisionMeshes(world, top, query, record)) return kNoGroundHeight;
  return record->point[1];
}

}  // namespace app::actor
