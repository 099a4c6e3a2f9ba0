// Ledge edges of the terrain worker: the edges baked into ground meshes near the target,
// classified by what lies beyond them, and the ledge contacts they give the body.
#include <algorithm>
#include <cmath>

#include "collision/collision_shape_mesh.h"
#include "entity/move/move_vector.h"
#include "entity/move/terrain_collision_worker.h"
#include "entity/move/terrain_contacts.h"
#include "runtime/math/matrix_ops.h"

namespace core {

using namespace move_vector;

namespace {

constexpr float kDrop = 2.0f;

void Apply(const qor::math::Matrix34& m, const float in[3], float out[3]) {
  qor::math::Vector3 p{in[0], in[1], in[2]};
  qor::math::TransformPoint34InPlace(p, m);
  Set(out, p.x, p.y, p.z);
}

void ApplyVector(const qor::math::Matrix34& m, const float in[3], float out[3]) {
  for (int r = 0; r < 3; ++r) out[r] = m.m[r][0] * in[0] + m.m[r][1] * in[1] + m.m[r][2] * in[2];
}

struct Candidate {
  const zk::CollisionShapeMesh* mesh;
  uint32_t point;  // index of the first end point
};

}  // namespace

void TerrainCollisionWorker::GatherLedges(const float centre[3], const float caller_centre[3], Solve& solve) {
  const float reach = 2.0f * radius;
  const float cap_start[3] = {centre[0], centre[1] - kDrop, centre[2]};
  const float cap_end[3] = {centre[0], centre[1] + height, centre[2]};
  Candidate candidates[kMaxLedgeEdges];
  uint32_t n = 0;
  for (zk::CollisionShapeMesh* mesh : meshes) {
    if (n == kMaxLedgeEdges) break;
    if (!terrain::Takes(*mesh, ground_mask, exclude_mask) || mesh->GetEdgeEndPointCount() == 0) continue;
    // A transform without an inverse gives no local capsule: the mesh offers no edges.
    qor::math::Matrix34 inverse;
    if (!qor::math::InvertAffineMatrix34(inverse, mesh->GetWorldMatrix())) continue;
    const qor::math::Matrix34& world = mesh->GetWorldMatrix();
    float a[3], b[3];
    Apply(inverse, cap_start, a);
    Apply(inverse, cap_end, b);
    // The local reach: the world reach through the inverse's largest row.
    float scale = 0.0f;
    for (int r = 0; r < 3; ++r) {
      scale = std::max(scale, std::fabs(inverse.m[r][0]) + std::fabs(inverse.m[r][1]) + std::fabs(inverse.m[r][2]));
    }
    float lo[3], hi[3];
    for (int i = 0; i < 3; ++i) {
      lo[i] = std::min(a[i], b[i]) - reach * scale;
      hi[i] = std::max(a[i], b[i]) + reach * scale;
    }
    zk::CollisionCellRange range;
    if (!mesh->GetCellRange(lo, hi, &range)) continue;
    const uint32_t nx = mesh->GetCellCountX(), nxy = nx * mesh->GetCellCountY();
    const uint32_t points = mesh->GetEdgeEndPointCount();
    for (int32_t z = range.lo[2]; z <= range.hi[2]; ++z) {
      for (int32_t y = range.lo[1]; y <= range.hi[1]; ++y) {
        for (int32_t x = range.lo[0]; x <= range.hi[0] && n < kMaxLedgeEdges; ++x) {
          const uint32_t cell = uint32_t(x) + nx * uint32_t(y) + nxy * uint32_t(z);
          if (!mesh->CellHasEdges(cell)) continue;
          const uint32_t* entries = mesh->GetCellEdges(cell);
          for (uint32_t k = 0; k < mesh->GetCellEdgeCount(cell) && n < kMaxLedgeEdges; ++k) {
            const uint32_t first = entries[k] >> 6;
            if (first + 1 >= points) continue;
            bool seen = false;
            for (uint32_t j = 0; j < n && !seen; ++j) seen = candidates[j].mesh == mesh && candidates[j].point == first;
            if (seen) continue;
            float p[3], q[3], on_axis[3], on_edge[3];
            Apply(world, mesh->GetEdgeEndPoint(first), p);
            Apply(world, mesh->GetEdgeEndPoint(first + 1), q);
            ClosestPointsOfSegments(cap_start, cap_end, p, q, on_axis, on_edge);
            if (Distance2(on_axis, on_edge) <= reach * reach) candidates[n++] = {mesh, first};
          }
        }
      }
    }
  }

  for (uint32_t c = 0; c < n && solve.ledge_count < kMaxLedgeEdges; ++c) {
    const zk::CollisionShapeMesh& mesh = *candidates[c].mesh;
    const qor::math::Matrix34& world = mesh.GetWorldMatrix();
    TerrainLedgeEdge e;
    Apply(world, mesh.GetEdgeEndPoint(candidates[c].point), e.start);
    Apply(world, mesh.GetEdgeEndPoint(candidates[c].point + 1), e.end);
    Sub(e.direction, e.end, e.start);
    e.length = Normalize(e.direction);
    ApplyVector(world, mesh.GetEdgeRecord(candidates[c].point), e.normal);
    e.normal[1] = 0.0f;
    if (e.length <= 0.002f || Normalize(e.normal) <= 0.0f) continue;
    float to[3];
    Sub(to, centre, e.start);
    const float t = std::clamp(Dot(to, e.direction), 0.001f, e.length - 0.001f);
    float point[3];
    AddScaled(point, e.start, e.direction, t);
    if (point[1] < centre[1] - kDrop) continue;
    // Ground just inside the edge continues the surface: no ledge.
    const float inner[3] = {point[0] - 0.1f * e.normal[0], point[1] + 2.0f, point[2] - 0.1f * e.normal[2]};
    const float short_ray[3] = {0.0f, -4.0f, 0.0f};
    zk::CollisionHitRecord hit;
    bool continues = false;
    for (zk::CollisionShapeMesh* m : meshes) {
      if (m->GetKind() != zk::kShapeHeightField) continue;
      continues |= terrain::CastSegment(&m, 1, ground_mask, exclude_mask, inner, short_ray, false, &hit);
    }
    if (continues) continue;
    const float outer[3] = {point[0] + 0.999f * 2.0f * radius * e.normal[0], point[1] + 2.0f,
                            point[2] + 0.999f * 2.0f * radius * e.normal[2]};
    const float long_ray[3] = {0.0f, -1000.0f, 0.0f};
    zk::CollisionHitRecord ground_hit, wall_hit, third_hit;
    const bool ground_below =
        terrain::CastSegment(meshes.data(), meshes.size(), ground_mask, exclude_mask, outer, long_ray, false, &ground_hit);
    const bool wall_below =
        terrain::CastSegment(meshes.data(), meshes.size(), wall_mask, exclude_mask, outer, long_ray, true, &wall_hit);
    const bool third_below =
        terrain::CastSegment(meshes.data(), meshes.size(), third_mask, exclude_mask, outer, long_ray, true, &third_hit);
    e.drop = 0;
    if (!ground_below) {
      e.drop = wall_below ? 0 : 1;
    } else if (!(ground_hit.point[1] < point[1] - kDrop)) {
      continue;
    }
    if (third_below && (!ground_below || third_hit.point[1] > ground_hit.point[1])) e.drop = 1;
    solve.ledges[solve.ledge_count++] = e;
  }

  for (uint32_t i = 0; i < solve.ledge_count && solve.count < kMaxContacts; ++i) {
    const TerrainLedgeEdge& e = solve.ledges[i];
    float to[3];
    Sub(to, centre, e.start);
    const float t = std::clamp(Dot(to, e.direction), 0.0f, e.length);
    float point[3];
    AddScaled(point, e.start, e.direction, t);
    const float below = centre[1] - point[1];
    const float dx = centre[0] - point[0], dz = centre[2] - point[2];
    const float horizontal2 = dx * dx + dz * dz;
    if (below < 0.0f || below > kDrop + capsule_offset[1] || horizontal2 > radius * radius) continue;
    TerrainContact& contact = solve.contacts[solve.count++];
    Set(contact.point, point[0], std::clamp(point[1], centre[1], centre[1] + height), point[2]);
    Set(contact.body, centre[0], contact.point[1], centre[2]);
    Copy(contact.normal, e.normal);
    Copy(contact.edge[0], e.start);
    Copy(contact.edge[1], e.end);
    contact.distance = std::sqrt(horizontal2);
    contact.category = 0;
    contact.kind = TerrainContact::kLedge;
    float from[3];
    Sub(from, caller_centre, e.start);
    if (std::fabs(Dot(from, e.normal)) < 0.999f * radius) mode_flags |= kModeAtLedge;
  }
}

}  // namespace core
