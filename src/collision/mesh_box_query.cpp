// An oriented box against the triangles of a mesh: the accepted contact nearest the box
// centre.
#include <cfloat>
#include <cmath>
#include <cstring>

#include "collision/collision_shape_box.h"
#include "collision/collision_shape_mesh.h"
#include "collision/mesh_query_space.h"
#include "collision/pairs/triangle_kernels.h"
#include "runtime/math/bounds_ops.h"
#include "runtime/math/matrix_ops.h"
#include "runtime/math/quaternion.h"

namespace zk {

namespace {

float HalfDiagonal(const float min[3], const float max[3]) {
  float s = 0.0f;
  for (int a = 0; a < 3; ++a) s += 0.25f * (max[a] - min[a]) * (max[a] - min[a]);
  return std::sqrt(s);
}

float ColumnLength(const qor::math::Matrix34& m, int c) {
  return std::sqrt(m.m[0][c] * m.m[0][c] + m.m[1][c] * m.m[1][c] + m.m[2][c] * m.m[2][c]);
}

}  // namespace

// `frame` is the box's world frame (axes scaled by the box's own world scale), `half`
// its half extents along those axes.
bool CollisionShapeMesh::QueryBoxFrame(const qor::math::Matrix34& frame, const float half[3],
                                       const CollisionQueryOption& option, CollisionHitRecord* hit) const {
  if (!IsValid()) return false;
  const float neg[3] = {-half[0], -half[1], -half[2]};
  float bmin[3], bmax[3], wmin[3], wmax[3];
  qor::math::TransformAABB(frame, neg, half, bmin, bmax);
  CurrentWorldBounds(wmin, wmax);
  if (!TestAabbAabb(bmin, bmax, wmin, wmax)) return false;
  const MeshQuerySpace space(*this);
  if (!space.ok) return false;
  // Both entry points walk the box's own world bounds carried into mesh space and take
  // the half-diagonal of that as the reach: a cube of the world half-diagonal would, on a
  // mesh scaled below 1, walk too few cells and reject contacts inside the box. A box
  // shape is bounded by its turned box itself, which its cached world bounds enclose.
  float gmin[3], gmax[3];
  qor::math::TransformAABB(space.inverse, bmin, bmax, gmin, gmax);
  qor::math::Matrix34 f;
  qor::math::MultiplyAffine34(f, space.inverse, frame);
  float centre[3], extents[3], axes[3][3];
  float r = HalfDiagonal(gmin, gmax);
  const qor::math::Matrix34& to_axes = space.mode == MeshQuerySpace::kRigid ? frame : f;
  for (int i = 0; i < 3; ++i) {
    const float len = ColumnLength(to_axes, i);
    extents[i] = half[i] * len;
    float axis[3] = {0, 0, 0};
    if (len > 0.0f) {
      for (int k = 0; k < 3; ++k) axis[k] = to_axes.m[k][i] / len;
    }
    // In rigid space the box's own axes are turned by the inverse rigid matrix.
    if (space.mode == MeshQuerySpace::kRigid) ApplyVector(space.inverse_rigid, axis, axis);
    std::memcpy(axes[i], axis, sizeof(axis));
  }
  const float world_centre[3] = {frame.m[0][3], frame.m[1][3], frame.m[2][3]};
  if (space.mode == MeshQuerySpace::kRigid) {
    space.PointToQuery(world_centre, centre);
    float rmin[3], rmax[3];
    qor::math::TransformAABB(space.inverse_rigid, bmin, bmax, rmin, rmax);
    r = HalfDiagonal(rmin, rmax);
  } else {
    for (int a = 0; a < 3; ++a) centre[a] = f.m[a][3];
  }
  const bool both = (option.flags & CollisionQueryOption::kBothFaces) != 0;
  const bool back = (option.flags & CollisionQueryOption::kBackFaces) != 0;
  MeshBest best;
  float best_q2 = r * r;
  bool found = false;
  WalkTriangles(gmin, gmax, [&](const WalkStep& step) {
    float c[3][3];
    for (int k = 0; k < 3; ++k) space.VertexToQuery(step.corner[k], c[k]);
    float x[3], q2 = 0.0f;
    if (!TestBoxTriangle(c[0], c[1], c[2], centre, axes, extents, r * r, x, &q2, back, both, FLT_MAX)) return;
    if (option.triangle_callback != nullptr) {
      CollisionTriangleHit record = space.TriangleHit(option, x, centre, c);
      record.distance2 = q2;
      record.category_bits = GetCategoryBits();
      option.triangle_callback(this, &record, option.callback_context);
    }
    if (q2 < best_q2) {
      best_q2 = q2;
      found = true;
      best.step = step;
      std::memcpy(best.point, x, sizeof(x));
      std::memcpy(best.corners, c, sizeof(c));
    }
  });
  if (!found) return false;
  if (hit != nullptr) {
    FillBestRecord(best, space, option, hit);
    hit->filled |= CollisionHitRecord::kFilledClosest;
    float d2 = 0.0f;
    for (int a = 0; a < 3; ++a) d2 += (hit->point[a] - world_centre[a]) * (hit->point[a] - world_centre[a]);
    hit->time = d2;
  }
  return true;
}

bool CollisionShapeMesh::QueryBox(const float centre[3], const float half_extents[3], const float rotation[4],
                                  const CollisionQueryOption& option, CollisionHitRecord* hit) const {
  if (hit != nullptr) hit->hit = 0;
  qor::math::Matrix34 frame;
  qor::math::QuaternionToMatrix34(frame, qor::math::Quaternion{rotation[0], rotation[1], rotation[2], rotation[3]});
  for (int a = 0; a < 3; ++a) frame.m[a][3] = centre[a];
  return QueryBoxFrame(frame, half_extents, option, hit);
}

bool CollisionShapeMesh::TestBox(const CollisionShape& other, const CollisionQueryOption& option,
                                 CollisionHitRecord* hit) const {
  if (hit != nullptr) hit->hit = 0;
  if (!other.IsA(&CollisionShapeBox::kTypeTag)) return false;
  const auto& box = static_cast<const CollisionShapeBox&>(other);
  qor::math::Matrix34 frame;
  box.GetBoxFrame(frame);
  if (!QueryBoxFrame(frame, box.GetHalfExtents(), option, hit)) return false;
  if (hit != nullptr) {
    hit->shape_a = hit->leaf_a = this;
    hit->shape_b = hit->leaf_b = &box;
  }
  return true;
}

}  // namespace zk
