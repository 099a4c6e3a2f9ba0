#include "collision/mesh_query_space.h"

#include <cmath>

#include "collision/collision_records.h"
#include "runtime/math/matrix_ops.h"

namespace zk {

void ApplyPoint(const qor::math::Matrix34& m, const float in[3], float out[3]) {
  float r[3];
  for (int i = 0; i < 3; ++i) r[i] = m.m[i][0] * in[0] + m.m[i][1] * in[1] + m.m[i][2] * in[2] + m.m[i][3];
  for (int i = 0; i < 3; ++i) out[i] = r[i];
}

void ApplyVector(const qor::math::Matrix34& m, const float in[3], float out[3]) {
  float r[3];
  for (int i = 0; i < 3; ++i) r[i] = m.m[i][0] * in[0] + m.m[i][1] * in[1] + m.m[i][2] * in[2];
  for (int i = 0; i < 3; ++i) out[i] = r[i];
}

CollisionTriangleHit MeshQuerySpace::TriangleHit(const CollisionQueryOption& option, const float surface[3],
                                                const float query[3], const float corners[3][3]) const {
  CollisionTriangleHit record{};
  PointToWorld(surface, record.surface_point);
  PointToWorld(query, record.query_point);
  if ((option.flags & CollisionQueryOption::kNormals) != 0) {
    float n[3];
    TriangleNormal(corners[0], corners[1], corners[2], n);
    NormalToWorld(n, record.normal);
  }
  for (int k = 0; k < 3; ++k) PointToWorld(corners[k], record.corners[k]);
  return record;
}

void TriangleNormal(const float a[3], const float b[3], const float c[3], float out[3]) {
  float e1[3], e2[3];
  bool small1 = true, small2 = true;
  for (int i = 0; i < 3; ++i) {
    e1[i] = b[i] - a[i];
    e2[i] = c[i] - a[i];
    small1 &= std::fabs(e1[i]) <= kCollisionZero;
    small2 &= std::fabs(e2[i]) <= kCollisionZero;
  }
  out[0] = out[1] = out[2] = 0.0f;
  if (small1 || small2) return;
  const float n[3] = {e1[1] * e2[2] - e1[2] * e2[1], e1[2] * e2[0] - e1[0] * e2[2], e1[0] * e2[1] - e1[1] * e2[0]};
  if (n[0] == 0.0f && n[1] == 0.0f && n[2] == 0.0f) return;
  const float len = std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
  for (int i = 0; i < 3; ++i) out[i] = n[i] / len;
}

MeshQuerySpace::MeshQuerySpace(const CollisionShape3D& mesh) {
  world = mesh.GetWorldMatrix();
  axis_aligned = mesh.IsAxisAligned();
  const bool identity = (mesh.GetShapeFlags() & CollisionShape3D::kIdentity) != 0 && mesh.GetTransformNode() == nullptr;
  if (mesh.IsTransformCached()) {
    inverse = mesh.GetInverseWorldMatrix();
  } else if (!qor::math::InvertAffineMatrix34(inverse, world)) {
    ok = false;
    return;
  }
  if (identity) {
    mode = kWorld;
    local_scale = 1.0f;
    return;
  }
  local_scale = qor::math::Matrix34::MaxAxisScale(inverse);
  if (mesh.HasUniformScale()) {
    mode = kLocal;
    return;
  }
  mode = kRigid;
  geometry::Frame scratch;
  const geometry::Frame& frame = mesh.CurrentFrame(scratch);
  rigid = frame.rigid;
  for (int a = 0; a < 3; ++a) scale[a] = frame.scale[a];
  if (mesh.IsTransformCached()) {
    inverse_rigid = mesh.GetInverseRigidMatrix();
  } else if (!qor::math::InvertAffineMatrix34(inverse_rigid, rigid)) {
    ok = false;
  }
}

void MeshQuerySpace::PointToWorld(const float in[3], float out[3]) const {
  if (mode == kWorld) {
    for (int a = 0; a < 3; ++a) out[a] = in[a];
  } else if (axis_aligned && mode == kLocal) {
    for (int a = 0; a < 3; ++a) out[a] = in[a] + world.m[a][3];
  } else {
    ApplyPoint(mode == kRigid ? rigid : world, in, out);
  }
}

void MeshQuerySpace::NormalToWorld(const float in[3], float out[3]) const {
  if (mode == kWorld || (axis_aligned && mode == kLocal)) {
    for (int a = 0; a < 3; ++a) out[a] = in[a];
    return;
  }
  ApplyVector(mode == kRigid ? rigid : world, in, out);
  const float len = std::sqrt(out[0] * out[0] + out[1] * out[1] + out[2] * out[2]);
  if (len > 0.0f) {
    for (int a = 0; a < 3; ++a) out[a] /= len;
  }
}

void MeshQuerySpace::PointToQuery(const float in[3], float out[3]) const {
  if (mode == kWorld) {
    for (int a = 0; a < 3; ++a) out[a] = in[a];
  } else {
    ApplyPoint(mode == kRigid ? inverse_rigid : inverse, in, out);
  }
}

void MeshQuerySpace::ToLocal(const float point[3], const float vector[3], float p[3], float v[3]) const {
  if (mode == kWorld) {
    for (int a = 0; a < 3; ++a) {
      p[a] = point[a];
      v[a] = vector[a];
    }
  } else {
    ApplyPoint(inverse, point, p);
    ApplyVector(inverse, vector, v);
  }
}

void MeshQuerySpace::VertexToQuery(const float in[3], float out[3]) const {
  for (int a = 0; a < 3; ++a) out[a] = mode == kRigid ? in[a] * scale[a] : in[a];
}

}  // namespace zk
