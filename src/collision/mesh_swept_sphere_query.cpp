// A sphere moving along a segment: the triangle it comes closest to. A triangle whose
// plane the centre's path crosses inside it ranks first (distance 0); otherwise the
// nearest of the start sphere, the end sphere and the path to each edge, within the radius.
#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstring>

#include "collision/collision_shape_mesh.h"
#include "collision/mesh_query_space.h"
#include "collision/pairs/triangle_kernels.h"

namespace zk {

namespace {

float Dot(const float a[3], const float b[3]) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }

void Cross(const float a[3], const float b[3], float out[3]) {
  out[0] = a[1] * b[2] - a[2] * b[1];
  out[1] = a[2] * b[0] - a[0] * b[2];
  out[2] = a[0] * b[1] - a[1] * b[0];
}

float Distance2(const float a[3], const float b[3]) {
  float d2 = 0.0f;
  for (int i = 0; i < 3; ++i) d2 += (a[i] - b[i]) * (a[i] - b[i]);
  return d2;
}

bool NearZero(const float v[3]) {
  return std::fabs(v[0]) <= kCollisionZero && std::fabs(v[1]) <= kCollisionZero && std::fabs(v[2]) <= kCollisionZero;
}

// One triangle's answer: its surface and query points and its ranking distance.
struct SweptCandidate {
  float surface[3];
  float query[3];
  float distance2 = FLT_MAX;
};

// Where the path s -> e crosses the plane of abc inside the triangle.
bool CrossesInside(const float a[3], const float b[3], const float c[3], const float n[3], const float s[3],
                   const float d[3], float q[3]) {
  const float nd = Dot(n, d);
  if (!(std::fabs(nd) > kCollisionZero)) return false;
  const float t = (Dot(n, a) - Dot(n, s)) / nd;
  if (!(t >= 0.0f && t <= 1.0f)) return false;
  for (int i = 0; i < 3; ++i) q[i] = s[i] + t * d[i];
  float qa[3], qb[3], qc[3];
  for (int i = 0; i < 3; ++i) {
    qa[i] = a[i] - q[i];
    qb[i] = b[i] - q[i];
    qc[i] = c[i] - q[i];
  }
  float u[3], v[3], w[3];
  Cross(qb, qc, u);
  Cross(qa, qb, v);
  Cross(qc, qa, w);
  return Dot(u, v) >= 0.0f && Dot(u, w) >= 0.0f;
}

}  // namespace

bool CollisionShapeMesh::SweepSphereSimple(const float start[3], const float delta[3], float radius,
                                           CollisionHitRecord* hit) const {
  const CollisionQueryOption option;
  return SweepSphere(start, delta, radius, option, hit);
}

bool CollisionShapeMesh::SweepSphere(const float start[3], const float delta[3], float radius,
                                     const CollisionQueryOption& option, CollisionHitRecord* hit) const {
  return MovingSphereQuery(SpherePass::kClosest, start, delta, radius, option, hit);
}

bool CollisionShapeMesh::SweepSphereLocal(const float s[3], const float d[3], float r, const float qmin[3],
                                          const float qmax[3], const MeshQuerySpace& space,
                                          const CollisionQueryOption& option, CollisionHitRecord* hit) const {
  const bool both = (option.flags & CollisionQueryOption::kBothFaces) != 0;
  const bool back = (option.flags & CollisionQueryOption::kBackFaces) != 0;
  const float r2 = r * r;
  float e[3], path_min[3], path_max[3], start_min[3], start_max[3], end_min[3], end_max[3];
  for (int i = 0; i < 3; ++i) {
    e[i] = s[i] + d[i];
    path_min[i] = std::min(s[i], e[i]);
    path_max[i] = std::max(s[i], e[i]);
    start_min[i] = s[i] - r;
    start_max[i] = s[i] + r;
    end_min[i] = e[i] - r;
    end_max[i] = e[i] + r;
  }
  // The crossing's query point backs off by r along the motion.
  float back_off[3] = {0, 0, 0};
  const float len2 = Dot(d, d);
  if (len2 > 0.0f) {
    const float k = r / std::sqrt(len2);
    for (int i = 0; i < 3; ++i) back_off[i] = d[i] * k;
  }
  MeshBest best;
  float best_query[3] = {0, 0, 0};
  float best_d2 = FLT_MAX;
  bool any = false;
  WalkTriangles(qmin, qmax, [&](const WalkStep& step) {
    float c[3][3];
    for (int k = 0; k < 3; ++k) space.VertexToQuery(step.corner[k], c[k]);
    float tmin[3], tmax[3], gmin[3], gmax[3];
    for (int i = 0; i < 3; ++i) {
      tmin[i] = std::min({c[0][i], c[1][i], c[2][i]});
      tmax[i] = std::max({c[0][i], c[1][i], c[2][i]});
      gmin[i] = tmin[i] - r;
      gmax[i] = tmax[i] + r;
    }
    if (!IntersectRayAabb(s, d, gmin, gmax, nullptr)) return;
    float e1[3], e2[3], n[3];
    for (int i = 0; i < 3; ++i) {
      e1[i] = c[1][i] - c[0][i];
      e2[i] = c[2][i] - c[0][i];
    }
    if (NearZero(e1) || NearZero(e2)) return;
    Cross(e1, e2, n);
    if (n[0] == 0.0f && n[1] == 0.0f && n[2] == 0.0f) return;
    const float inv = 1.0f / std::sqrt(Dot(n, n));
    for (int i = 0; i < 3; ++i) n[i] *= inv;

    SweptCandidate cand;
    float q[3];
    if (TestAabbAabb(path_min, path_max, tmin, tmax) && CrossesInside(c[0], c[1], c[2], n, s, d, q)) {
      std::memcpy(cand.surface, q, sizeof(q));
      for (int i = 0; i < 3; ++i) cand.query[i] = q[i] - back_off[i];
      cand.distance2 = 0.0f;
    } else {
      // Each candidate replaces the current one only when nearer, within the radius and
      // on the selected side.
      const auto consider = [&](const float surface[3], const float query[3]) {
        const float d2 = Distance2(surface, query);
        if (!(d2 < cand.distance2 && d2 < r2)) return;
        const float h = Dot(n, query) - Dot(n, surface);
        if (!both && (back ? h > 0.0f : h < 0.0f)) return;
        std::memcpy(cand.surface, surface, sizeof(cand.surface));
        std::memcpy(cand.query, query, sizeof(cand.query));
        cand.distance2 = d2;
      };
      float closest[3];
      if (TestAabbAabb(start_min, start_max, tmin, tmax)) {
        ClosestPointOnTriangle(closest, s, c[0], c[1], c[2]);
        consider(closest, s);
      }
      if (TestAabbAabb(end_min, end_max, tmin, tmax)) {
        ClosestPointOnTriangle(closest, e, c[0], c[1], c[2]);
        consider(closest, e);
      }
      for (int k = 0; k < 3; ++k) {
        float on_path[3], on_edge[3], scratch[3];
        if (ClosestPointsSegmentSegmentEnds(s, e, c[k], c[(k + 1) % 3], on_path, on_edge, scratch)) {
          consider(on_edge, on_path);
        }
      }
      if (cand.distance2 == FLT_MAX) return;
    }
    if (option.triangle_callback != nullptr) {
      CollisionTriangleHit record = space.TriangleHit(option, cand.surface, cand.query, c);
      record.distance2 = Distance2(record.surface_point, record.query_point);
      record.category_bits = GetCategoryBits();
      option.triangle_callback(this, &record, option.callback_context);
    }
    if (cand.distance2 < best_d2) {
      best_d2 = cand.distance2;
      any = true;
      best.step = step;
      std::memcpy(best.point, cand.surface, sizeof(best.point));
      std::memcpy(best_query, cand.query, sizeof(best_query));
      std::memcpy(best.corners, c, sizeof(c));
    }
  });
  if (!any) return false;
  if (hit != nullptr) {
    FillBestRecord(best, space, option, hit);
    hit->filled |= CollisionHitRecord::kFilledClosest;
    float query_world[3];
    space.PointToWorld(best_query, query_world);
    hit->time = Distance2(hit->point, query_world);
  }
  return true;
}

}  // namespace zk
