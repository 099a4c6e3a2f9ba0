// Sphere at rest against the triangles of a mesh: the triangle closest to the centre
// among those within the radius.
#include <cfloat>
#include <cmath>
#include <cstring>

#include "collision/collision_shape_mesh.h"
#include "collision/collision_shape_sphere.h"
#include "collision/mesh_query_space.h"
#include "collision/pairs/triangle_kernels.h"
#include "runtime/math/bounds_ops.h"

namespace zk {

namespace {

bool BoxesOverlap(const float amin[3], const float amax[3], const float bmin[3], const float bmax[3]) {
  return TestAabbAabb(amin, amax, bmin, bmax);
}

}  // namespace

void CollisionShapeMesh::FillTriangleFields(const WalkStep& step, CollisionHitRecord* hit) const {
  hit->triangle_attribute = image_.attributes[step.p / 3];
  hit->mesh = this;
  hit->cell_index = static_cast<uint16_t>(step.cell);
  hit->cell[0] = static_cast<uint16_t>(step.ix);
  hit->cell[1] = static_cast<uint16_t>(step.iy);
  hit->cell[2] = static_cast<uint16_t>(step.iz);
  hit->cell_entry = static_cast<uint16_t>(step.entry);
  hit->mesh_category = GetCategoryBits();
}

void CollisionShapeMesh::FillBestRecord(MeshBest& best, const MeshQuerySpace& space,
                                        const CollisionQueryOption& option, CollisionHitRecord* hit) const {
  hit->hit = 1;
  space.PointToWorld(best.point, hit->point);
  FillTriangleFields(best.step, hit);
  hit->filled |= CollisionHitRecord::kFilledTime;
  float world_corners[3][3];
  for (int c = 0; c < 3; ++c) space.PointToWorld(best.corners[c], world_corners[c]);
  TriangleNormal(world_corners[0], world_corners[1], world_corners[2], best.world_normal);
  if ((option.flags & CollisionQueryOption::kNormals) != 0) {
    for (int a = 0; a < 3; ++a) hit->normal[a] = best.world_normal[a];
    hit->filled |= CollisionHitRecord::kFilledNormal;
  }
}

bool CollisionShapeMesh::QuerySphere(const float centre[3], float radius, const CollisionQueryOption& option,
                                     CollisionHitRecord* hit) const {
  if (hit != nullptr) hit->hit = 0;
  if (!IsValid()) return false;
  float wmin[3], wmax[3];
  CurrentWorldBounds(wmin, wmax);
  const float smin[3] = {centre[0] - radius, centre[1] - radius, centre[2] - radius};
  const float smax[3] = {centre[0] + radius, centre[1] + radius, centre[2] + radius};
  if (!BoxesOverlap(smin, smax, wmin, wmax)) return false;
  const MeshQuerySpace space(*this);
  if (!space.ok) return false;
  float p[3];
  float r = radius;
  if (space.mode == MeshQuerySpace::kWorld) {
    for (int a = 0; a < 3; ++a) p[a] = centre[a];
  } else {
    ApplyPoint(space.inverse, centre, p);
    r = radius * space.local_scale;
  }
  float qmin[3], qmax[3];
  for (int a = 0; a < 3; ++a) {
    qmin[a] = p[a] - r;
    qmax[a] = p[a] + r;
  }
  if (space.mode == MeshQuerySpace::kRigid) {
    space.PointToQuery(centre, p);
    r = radius;
  }
  return QuerySphereLocal(p, r, qmin, qmax, space, centre, radius, option, hit);
}

bool CollisionShapeMesh::TestSphere(const CollisionShape& other, const CollisionQueryOption& option,
                                    CollisionHitRecord* hit) const {
  if (hit != nullptr) hit->hit = 0;
  if (!IsValid() || !other.IsA(&CollisionShapeSphere::kTypeTag)) return false;
  const auto& sphere = static_cast<const CollisionShapeSphere&>(other);
  float amin[3], amax[3], bmin[3], bmax[3];
  CurrentWorldBounds(amin, amax);
  sphere.CurrentWorldBounds(bmin, bmax);
  if (!BoxesOverlap(amin, amax, bmin, bmax)) return false;
  const MeshQuerySpace space(*this);
  if (!space.ok) return false;
  float centre[3];
  sphere.GetPosition(centre);
  const float world_radius = sphere.GetRadius() * qor::math::Matrix34::MaxAxisScale(sphere.GetWorldMatrix());
  float p[3];
  float r = world_radius;
  if (space.mode == MeshQuerySpace::kWorld) {
    for (int a = 0; a < 3; ++a) p[a] = centre[a];
  } else {
    ApplyPoint(space.inverse, centre, p);
    r = world_radius * space.local_scale;
  }
  float qmin[3], qmax[3];
  for (int a = 0; a < 3; ++a) {
    qmin[a] = p[a] - r;
    qmax[a] = p[a] + r;
  }
  if (space.mode == MeshQuerySpace::kRigid) {
    space.PointToQuery(centre, p);
    r = world_radius;
  }
  if (!QuerySphereLocal(p, r, qmin, qmax, space, centre, world_radius, option, hit)) return false;
  if (hit != nullptr) {
    hit->shape_a = hit->leaf_a = this;
    hit->shape_b = hit->leaf_b = &sphere;
  }
  return true;
}

bool CollisionShapeMesh::QuerySphereLocal(const float p[3], float r, const float qmin[3], const float qmax[3],
                                          const MeshQuerySpace& space, const float world_centre[3],
                                          float world_radius, const CollisionQueryOption& option,
                                          CollisionHitRecord* hit) const {
  const bool both = (option.flags & CollisionQueryOption::kBothFaces) != 0;
  const bool back = (option.flags & CollisionQueryOption::kBackFaces) != 0;
  MeshBest best;
  float best_d2 = FLT_MAX;
  bool any = false;
  WalkTriangles(qmin, qmax, [&](const WalkStep& step) {
    float c[3][3];
    for (int k = 0; k < 3; ++k) space.VertexToQuery(step.corner[k], c[k]);
    float point[3], d2 = 0.0f;
    if (!TestSphereTriangle(c[0], c[1], c[2], p, r * r, point, &d2, back, both, FLT_MAX)) return;
    if (!std::isfinite(d2)) return;
    if (option.triangle_callback != nullptr) {
      CollisionTriangleHit record = space.TriangleHit(option, point, p, c);
      record.distance2 = d2;
      record.category_bits = GetCategoryBits();
      option.triangle_callback(this, &record, option.callback_context);
    }
    if (d2 < best_d2) {
      best_d2 = d2;
      any = true;
      best.step = step;
      std::memcpy(best.point, point, sizeof(point));
      std::memcpy(best.corners, c, sizeof(c));
    }
  });
  if (!any) return false;
  if (hit != nullptr) {
    FillBestRecord(best, space, option, hit);
    hit->filled |= CollisionHitRecord::kFilledClosest;
    float d2 = 0.0f;
    for (int a = 0; a < 3; ++a) d2 += (hit->point[a] - world_centre[a]) * (hit->point[a] - world_centre[a]);
    hit->time = d2;
    // Centre, point and normal are world values, so the radius is the world one too: the
    // pass's radius is in the mesh's space, and on a scaled mesh it would push the sphere
    // out by the wrong depth (or into the surface).
    if ((option.flags & CollisionQueryOption::kCorrection) != 0) {
      for (int a = 0; a < 3; ++a) {
        hit->correction[a] = world_centre[a] - (hit->point[a] + best.world_normal[a] * world_radius);
      }
      hit->filled |= CollisionHitRecord::kFilledCorrection;
    }
  }
  return true;
}

}  // namespace zk
