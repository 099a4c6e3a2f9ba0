#pragma once
// The space a mesh query runs in, chosen from the mesh's transform: world space for an
// identity transform, local space (inverse world matrix, radii scaled) for a uniform
// scale, rigid space (inverse rigid matrix, vertices scaled per axis) otherwise; and the
// way back to world space for reported points and normals.
#include "collision/collision_records.h"
#include "collision/collision_shape_3d.h"
#include "runtime/math/math_types.h"

namespace zk {

struct MeshQuerySpace {
  enum Mode { kWorld, kLocal, kRigid };
  Mode mode = kWorld;
  // World to local, the cached inverse or one computed on the spot when the cache is
  // not valid (never the stale cache of a shape that was not refreshed).
  qor::math::Matrix34 inverse;
  float local_scale = 1.0f;  // radius factor into local space
  qor::math::Matrix34 inverse_rigid;
  qor::math::Matrix34 rigid;
  qor::math::Matrix34 world;
  float scale[3] = {1, 1, 1};
  bool axis_aligned = true;
  bool ok = true;  // false when the world matrix has no inverse

  explicit MeshQuerySpace(const CollisionShape3D& mesh);

  // A point of the query space back in world space, and a normal (renormalised).
  void PointToWorld(const float in[3], float out[3]) const;
  void NormalToWorld(const float in[3], float out[3]) const;
  // World to query space (the inverse rigid matrix in rigid space).
  void PointToQuery(const float in[3], float out[3]) const;
  // A world point and vector in local space (unchanged in world space; the inverse world
  // matrix otherwise, even in rigid space).
  void ToLocal(const float point[3], const float vector[3], float p[3], float v[3]) const;
  // A stored vertex in query space (scaled per axis in rigid space).
  void VertexToQuery(const float in[3], float out[3]) const;
  // The callback's report of one triangle, in world space: its surface and query points,
  // its corners and, when the option asks for normals, its normal. The caller adds the
  // distance or time and the category bits.
  CollisionTriangleHit TriangleHit(const CollisionQueryOption& option, const float surface[3], const float query[3],
                                   const float corners[3][3]) const;
};

void ApplyPoint(const qor::math::Matrix34& m, const float in[3], float out[3]);
void ApplyVector(const qor::math::Matrix34& m, const float in[3], float out[3]);
// The unit normal of abc; zero when an edge from a is near zero or the cross product is 0.
void TriangleNormal(const float a[3], const float b[3], const float c[3], float out[3]);

}  // namespace zk
