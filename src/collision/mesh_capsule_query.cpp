// A capsule read as a sphere moving from its start along its delta: the triangle touched
// first along the way.
#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstring>

#include "collision/collision_shape_mesh.h"
#include "collision/mesh_query_space.h"
#include "collision/pairs/triangle_kernels.h"

namespace zk {

bool CollisionShapeMesh::QueryCapsuleSimple(const float start[3], const float delta[3], float radius,
                                            CollisionHitRecord* hit) const {
  const CollisionQueryOption option;
  return QueryCapsule(start, delta, radius, option, hit);
}

bool CollisionShapeMesh::QueryCapsule(const float start[3], const float delta[3], float radius,
                                      const CollisionQueryOption& option, CollisionHitRecord* hit) const {
  if (hit != nullptr) hit->hit = 0;
  if (!IsValid()) return false;
  bool point_like = true;
  for (int a = 0; a < 3; ++a) point_like &= std::fabs(delta[a]) <= kCollisionZero;
  if (point_like) return QuerySphere(start, radius, option, hit);
  if (radius <= kCollisionZero) return QueryLine(start, delta, option, hit);
  if ((option.flags & CollisionQueryOption::kSkipBoundsTest) == 0) {
    float cmin[3], cmax[3], wmin[3], wmax[3];
    for (int a = 0; a < 3; ++a) {
      cmin[a] = start[a] + std::min(0.0f, delta[a]) - radius;
      cmax[a] = start[a] + std::max(0.0f, delta[a]) + radius;
    }
    CurrentWorldBounds(wmin, wmax);
    if (!TestAabbAabb(cmin, cmax, wmin, wmax)) return false;
  }
  // The cached inverse only when the cache is valid; otherwise one made on the spot.
  const MeshQuerySpace space(*this);
  if (!space.ok) return false;
  float s[3], d[3], r = radius;
  if (space.mode == MeshQuerySpace::kWorld) {
    std::memcpy(s, start, sizeof(s));
    std::memcpy(d, delta, sizeof(d));
  } else {
    ApplyPoint(space.inverse, start, s);
    ApplyVector(space.inverse, delta, d);
    r = radius * space.local_scale;
  }
  float qmin[3], qmax[3];
  for (int a = 0; a < 3; ++a) {
    qmin[a] = std::min(s[a], s[a] + d[a]) - r;
    qmax[a] = std::max(s[a], s[a] + d[a]) + r;
  }
  if (space.mode == MeshQuerySpace::kRigid) {
    ApplyPoint(space.inverse_rigid, start, s);
    ApplyVector(space.inverse_rigid, delta, d);
    r = radius;
  }
  return QueryCapsuleLocal(s, d, r, qmin, qmax, space, delta, option, hit);
}

bool CollisionShapeMesh::QueryCapsuleLocal(const float s[3], const float d[3], float r, const float qmin[3],
                                           const float qmax[3], const MeshQuerySpace& space,
                                           const float correction_delta[3], const CollisionQueryOption& option,
                                           CollisionHitRecord* hit) const {
  const bool both = (option.flags & CollisionQueryOption::kBothFaces) != 0;
  const bool back = (option.flags & CollisionQueryOption::kBackFaces) != 0;
  MeshBest best;
  float best_t = FLT_MAX;
  bool any = false;
  WalkTriangles(qmin, qmax, [&](const WalkStep& step) {
    float c[3][3];
    for (int k = 0; k < 3; ++k) space.VertexToQuery(step.corner[k], c[k]);
    float point[3], t = 0.0f;
    if (!SweepSphereTriangle(c[0], c[1], c[2], s, d, r, point, &t, back, both, FLT_MAX)) return;
    any = true;
    if (option.triangle_callback != nullptr) {
      const float at[3] = {s[0] + t * d[0], s[1] + t * d[1], s[2] + t * d[2]};
      CollisionTriangleHit record = space.TriangleHit(option, point, at, c);
      record.time = t;
      record.category_bits = GetCategoryBits();
      option.triangle_callback(this, &record, option.callback_context);
    }
    if (t < best_t) {
      best_t = t;
      best.step = step;
      std::memcpy(best.point, point, sizeof(point));
      std::memcpy(best.corners, c, sizeof(c));
    }
  });
  if (!any) return false;
  if (hit != nullptr) {
    FillBestRecord(best, space, option, hit);
    hit->filled |= CollisionHitRecord::kFilledContact;
    hit->time = best_t;
    if ((option.flags & CollisionQueryOption::kCorrection) != 0) {
      for (int a = 0; a < 3; ++a) hit->correction[a] = (1.0f - best_t) * -correction_delta[a];
      hit->filled |= CollisionHitRecord::kFilledCorrection;
    }
  }
  return true;
}

}  // namespace zk
