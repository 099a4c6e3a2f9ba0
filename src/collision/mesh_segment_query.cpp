// A segment against the triangles of a mesh: the hit nearest the segment's start, found
// in the data's own local space.
#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstring>

#include "collision/collision_shape_line.h"
#include "collision/collision_shape_mesh.h"
#include "collision/mesh_query_space.h"
#include "collision/pairs/primitive_tests.h"
#include "collision/pairs/triangle_kernels.h"

namespace zk {

namespace {

// Local to world for the segment query: the translation alone when the mesh is axis
// aligned, else the world matrix.
void SegmentPointToWorld(const MeshQuerySpace& space, const float in[3], float out[3]) {
  if (space.axis_aligned) {
    for (int a = 0; a < 3; ++a) out[a] = in[a] + space.world.m[a][3];
  } else {
    ApplyPoint(space.world, in, out);
  }
}

float Dot(const float a[3], const float b[3]) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }

// The world direction's unit vector; zero for a zero direction.
void UnitOf(const float world_delta[3], float u[3]) {
  u[0] = u[1] = u[2] = 0.0f;
  const float len2 = Dot(world_delta, world_delta);
  if (len2 > 0.0f) {
    const float inv = 1.0f / std::sqrt(len2);
    for (int a = 0; a < 3; ++a) u[a] = world_delta[a] * inv;
  }
}

}  // namespace

bool CollisionShapeMesh::QueryLineSimple(const float start[3], const float delta[3], CollisionHitRecord* hit) const {
  const CollisionQueryOption option;
  return QueryLine(start, delta, option, hit);
}

bool CollisionShapeMesh::QueryLine(const float start[3], const float delta[3], const CollisionQueryOption& option,
                                   CollisionHitRecord* hit) const {
  return LineQuery(LineWalk::kCellRange, start, delta, option, hit);
}

bool CollisionShapeMesh::QueryLineNearest(const float start[3], const float delta[3],
                                          const CollisionQueryOption& option, CollisionHitRecord* hit) const {
  // A callback sees every accepted triangle in the cell range's order, which only the
  // whole walk gives.
  const LineWalk walk = option.triangle_callback != nullptr ? LineWalk::kCellRange : LineWalk::kAlongSegment;
  return LineQuery(walk, start, delta, option, hit);
}

bool CollisionShapeMesh::LineQuery(LineWalk walk, const float start[3], const float delta[3],
                                   const CollisionQueryOption& option, CollisionHitRecord* hit) const {
  if (hit != nullptr) hit->hit = 0;
  if (!IsValid()) return false;
  float wmin[3], wmax[3], smin[3], smax[3];
  CurrentWorldBounds(wmin, wmax);
  for (int a = 0; a < 3; ++a) {
    smin[a] = std::min(start[a], start[a] + delta[a]);
    smax[a] = std::max(start[a], start[a] + delta[a]);
  }
  if (!TestAabbAabb(smin, smax, wmin, wmax)) return false;
  const MeshQuerySpace space(*this);
  if (!space.ok) return false;
  float p[3], d[3];
  space.ToLocal(start, delta, p, d);
  if (walk == LineWalk::kAlongSegment) return QueryLineAlongKernel(p, d, start, delta, space, option, hit);
  return QueryLineKernel(p, d, start, delta, space, option, hit);
}

bool CollisionShapeMesh::TestLine(const CollisionShape& other, const CollisionQueryOption& option,
                                  CollisionHitRecord* hit) const {
  if (hit != nullptr) hit->hit = 0;
  if (!IsValid() || !other.IsA(&CollisionShapeLine::kTypeTag)) return false;
  const auto& line = static_cast<const CollisionShapeLine&>(other);
  if ((option.flags & CollisionQueryOption::kSkipBoundsTest) == 0 && !TestBoundsPair(line)) return false;
  float start[3], delta[3];
  WorldSegment(line.GetWorldMatrix(), line.GetEndVector(), start, delta);
  const MeshQuerySpace space(*this);
  if (!space.ok) return false;
  float p[3], d[3];
  space.ToLocal(start, delta, p, d);
  if (!QueryLineKernel(p, d, start, delta, space, option, hit)) return false;
  if (hit != nullptr) {
    hit->shape_a = hit->leaf_a = this;
    hit->shape_b = hit->leaf_b = &line;
  }
  return true;
}

bool CollisionShapeMesh::LineQueryBox(const float p[3], const float d[3], float qmin[3], float qmax[3]) const {
  const float* bmin = GetLocalBoundsMin();
  const float* bmax = GetLocalBoundsMax();
  for (int a = 0; a < 3; ++a) {
    qmin[a] = std::max(std::min(p[a], p[a] + d[a]), bmin[a]);
    qmax[a] = std::min(std::max(p[a], p[a] + d[a]), bmax[a]);
    if (!(qmin[a] <= qmax[a])) return false;
  }
  return true;
}

bool CollisionShapeMesh::QueryLineKernel(const float p[3], const float d[3], const float world_start[3],
                                         const float world_delta[3], const MeshQuerySpace& space,
                                         const CollisionQueryOption& option, CollisionHitRecord* hit) const {
  float qmin[3], qmax[3];
  if (!LineQueryBox(p, d, qmin, qmax)) return false;
  float u[3];
  UnitOf(world_delta, u);
  const bool both = (option.flags & CollisionQueryOption::kBothFaces) != 0;
  const bool back = (option.flags & CollisionQueryOption::kBackFaces) != 0;
  const bool normals = (option.flags & CollisionQueryOption::kNormals) != 0;
  MeshBest best;
  float best_q2 = FLT_MAX;
  bool found = false;
  WalkTriangles(qmin, qmax, [&](const WalkStep& step) {
    float x[3], q2 = 0.0f;
    if (!IntersectSegmentTriangle(step.corner[0], step.corner[1], step.corner[2], p, d, x, &q2, back, both, false,
                                  FLT_MAX)) {
      return;
    }
    if (option.triangle_callback != nullptr) {
      CollisionTriangleHit record{};
      float xw[3], rel[3];
      SegmentPointToWorld(space, x, xw);
      for (int a = 0; a < 3; ++a) rel[a] = xw[a] - world_start[a];
      const float t = Dot(rel, u);
      for (int a = 0; a < 3; ++a) {
        record.surface_point[a] = world_start[a] + u[a] * t;
        record.query_point[a] = world_start[a];
      }
      if (normals) {
        float n[3];
        TriangleNormal(step.corner[0], step.corner[1], step.corner[2], n);
        MeshQuerySpace local = space;
        local.mode = MeshQuerySpace::kLocal;
        local.NormalToWorld(n, record.normal);
      }
      for (int k = 0; k < 3; ++k) SegmentPointToWorld(space, step.corner[k], record.corners[k]);
      record.distance2 = t * t;
      record.category_bits = GetCategoryBits();
      option.triangle_callback(this, &record, option.callback_context);
    }
    if (q2 < best_q2) {
      best_q2 = q2;
      found = true;
      best.step = step;
      std::memcpy(best.point, x, sizeof(x));
      for (int k = 0; k < 3; ++k) std::memcpy(best.corners[k], step.corner[k], sizeof(best.corners[k]));
    }
  });
  if (!found) return false;
  FillLineRecord(best, world_start, world_delta, space, option, hit);
  return true;
}

void CollisionShapeMesh::FillLineRecord(const MeshBest& best, const float world_start[3], const float world_delta[3],
                                        const MeshQuerySpace& space, const CollisionQueryOption& option,
                                        CollisionHitRecord* hit) const {
  if (hit == nullptr) return;
  float u[3], xw[3], rel[3], corners[3][3];
  UnitOf(world_delta, u);
  SegmentPointToWorld(space, best.point, xw);
  for (int k = 0; k < 3; ++k) SegmentPointToWorld(space, best.corners[k], corners[k]);
  if ((option.flags & CollisionQueryOption::kNormals) != 0) {
    TriangleNormal(corners[0], corners[1], corners[2], hit->normal);
    hit->filled |= CollisionHitRecord::kFilledNormal;
  }
  for (int a = 0; a < 3; ++a) rel[a] = xw[a] - world_start[a];
  const float t = Dot(rel, u);
  for (int a = 0; a < 3; ++a) hit->point[a] = world_start[a] + u[a] * t;
  hit->time = t * t;
  hit->hit = 1;
  FillTriangleFields(best.step, hit);
  hit->filled |= CollisionHitRecord::kFilledClosest | CollisionHitRecord::kFilledTime;
}

}  // namespace zk
