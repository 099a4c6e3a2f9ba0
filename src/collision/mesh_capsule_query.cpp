// A capsule read as a sphere moving from its start along its delta: the triangle touched
// first along the way.
#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstring>

#include "collision/collision_shape_capsule.h"
#include "collision/collision_shape_line.h"
#include "collision/collision_shape_mesh.h"
#include "collision/collision_shape_sphere.h"
#include "collision/mesh_query_space.h"
#include "collision/pairs/triangle_kernels.h"

namespace zk {

namespace {

// A capsule shape in world space: origin, world segment and world radius.
struct CapsuleWorld {
  float origin[3];
  float segment[3];
  float radius;
};

CapsuleWorld PlaceCapsule(const CollisionShape3D& capsule) {
  const float* end = capsule.GetKindParams();
  const float radius = capsule.GetKindParams()[3];
  const qor::math::Matrix34& m = capsule.GetWorldMatrix();
  CapsuleWorld out;
  for (int a = 0; a < 3; ++a) out.origin[a] = m.m[a][3];
  const bool identity =
      (capsule.GetShapeFlags() & CollisionShape3D::kIdentity) != 0 && capsule.GetTransformNode() == nullptr;
  if (identity) {
    std::memcpy(out.segment, end, sizeof(out.segment));
    out.radius = radius;
    return out;
  }
  geometry::Frame scratch;
  const geometry::Frame& frame = capsule.CurrentFrame(scratch);
  const float scaled[3] = {end[0] * frame.scale[0], end[1] * frame.scale[1], end[2] * frame.scale[2]};
  ApplyVector(frame.rigid, scaled, out.segment);
  out.radius = radius * std::max({frame.scale[0], frame.scale[1], frame.scale[2]});
  return out;
}

// The capsule's world placement taken into the space's local space, with its box.
void LocalCapsule(const CapsuleWorld& w, const MeshQuerySpace& space, float start[3], float segment[3],
                  float* radius, float box[6]) {
  space.ToLocal(w.origin, w.segment, start, segment);
  *radius = w.radius * space.local_scale;
  for (int a = 0; a < 3; ++a) {
    box[a] = std::min(start[a], start[a] + segment[a]) - *radius;
    box[3 + a] = std::max(start[a], start[a] + segment[a]) + *radius;
  }
}

void NameShapes(CollisionHitRecord* hit, const CollisionShape* mesh, const CollisionShape* other) {
  hit->shape_a = hit->leaf_a = mesh;
  hit->shape_b = hit->leaf_b = other;
}

}  // namespace

bool CollisionShapeMesh::QueryCapsuleSimple(const float start[3], const float delta[3], float radius,
                                            CollisionHitRecord* hit) const {
  const CollisionQueryOption option;
  return QueryCapsule(start, delta, radius, option, hit);
}

bool CollisionShapeMesh::QueryCapsule(const float start[3], const float delta[3], float radius,
                                      const CollisionQueryOption& option, CollisionHitRecord* hit) const {
  return MovingSphereQuery(SpherePass::kFirstContact, start, delta, radius, option, hit);
}

bool CollisionShapeMesh::MovingSphereQuery(SpherePass pass, const float start[3], const float delta[3], float radius,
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
  float s[3], d[3];
  space.ToLocal(start, delta, s, d);
  float r = radius * space.local_scale;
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
  if (pass == SpherePass::kClosest) return SweepSphereLocal(s, d, r, qmin, qmax, space, option, hit);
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
    if (!std::isfinite(t)) return;
    if (option.triangle_callback != nullptr) {
      const float at[3] = {s[0] + t * d[0], s[1] + t * d[1], s[2] + t * d[2]};
      CollisionTriangleHit record = space.TriangleHit(option, point, at, c);
      record.time = t;
      record.category_bits = GetCategoryBits();
      option.triangle_callback(this, &record, option.callback_context);
    }
    if (t < best_t) {
      best_t = t;
      any = true;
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

bool CollisionShapeMesh::GetLocalCapsule(const CollisionShape3D& capsule, const CollisionShapeMesh& mesh,
                                         float start[3], float segment[3], float* radius, float box[6]) {
  const MeshQuerySpace space(mesh);
  if (!space.ok) return false;
  LocalCapsule(PlaceCapsule(capsule), space, start, segment, radius, box);
  return true;
}

bool CollisionShapeMesh::TestCapsule(const CollisionShape& other, const CollisionQueryOption& option,
                                     CollisionHitRecord* hit) const {
  return MovingSphereTest(SpherePass::kFirstContact, other, option, hit);
}

bool CollisionShapeMesh::TestSweptSphere(const CollisionShape& other, const CollisionQueryOption& option,
                                         CollisionHitRecord* hit) const {
  return MovingSphereTest(SpherePass::kClosest, other, option, hit);
}

bool CollisionShapeMesh::MovingSphereTest(SpherePass pass, const CollisionShape& other,
                                          const CollisionQueryOption& option, CollisionHitRecord* hit) const {
  if (hit != nullptr) hit->hit = 0;
  if (!IsValid() || !other.IsA(&CollisionShapeCapsule::kTypeTag)) return false;
  const auto& capsule = static_cast<const CollisionShapeCapsule&>(other);
  const CapsuleWorld world = PlaceCapsule(capsule);
  const float* end = capsule.GetEndVector();
  bool point_like = true;
  for (int a = 0; a < 3; ++a) point_like &= std::fabs(end[a]) <= kCollisionZero;
  if (point_like || capsule.GetRadius() <= kCollisionZero) {
    // A stand-in shape for the one call; the record names the capsule, never the stand-in.
    bool got;
    if (point_like) {
      CollisionShapeSphere sphere(capsule.GetCategoryBits(), "CollisionShapeSphere");
      sphere.SetRadius(world.radius);
      sphere.SetPosition(world.origin, true);
      got = TestSphere(sphere, option, hit);
    } else {
      CollisionShapeLine line(capsule.GetCategoryBits(), "CollisionShapeLine");
      line.SetSizeVector(world.segment);
      line.SetPosition(world.origin, true);
      got = TestLine(line, option, hit);
    }
    if (got && hit != nullptr) NameShapes(hit, this, &capsule);
    return got;
  }
  if ((option.flags & CollisionQueryOption::kSkipBoundsTest) == 0 && !TestBoundsPair(capsule)) return false;
  const MeshQuerySpace space(*this);
  if (!space.ok) return false;
  float s[3], d[3], r, box[6];
  LocalCapsule(world, space, s, d, &r, box);
  if (space.mode == MeshQuerySpace::kRigid) {
    ApplyPoint(space.inverse_rigid, world.origin, s);
    ApplyVector(space.inverse_rigid, world.segment, d);
    r = world.radius;
  }
  const bool got = pass == SpherePass::kClosest
                       ? SweepSphereLocal(s, d, r, box, box + 3, space, option, hit)
                       : QueryCapsuleLocal(s, d, r, box, box + 3, space, world.segment, option, hit);
  if (got && hit != nullptr) NameShapes(hit, this, &capsule);
  return got;
}

}  // namespace zk
