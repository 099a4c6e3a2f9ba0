#include "actors/terrain/actor_terrain_detector.h"

#include <algorithm>
#include <cmath>

#include "actors/collision_world/actor_cling_collision.h"
#include "actors/collision_world/collision_mesh_worlds.h"
#include "collision/collision_shape_mesh.h"
#include "entity/move/collision_mesh_world.h"
#include "runtime/math/matrix_ops.h"

namespace app::actor {

const zk::TypeTag ActorTerrainDetector::kTypeTag{"app::actor::ActorTerrainDetector"};

namespace {

constexpr float kTiny = 1.1920929e-7f;
constexpr float kCos30 = 0.8660254f;

float Dot(const float a[3], const float b[3]) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }
void Sub(float out[3], const float a[3], const float b[3]) {
  for (int i = 0; i < 3; ++i) out[i] = a[i] - b[i];
}
void Copy(float out[3], const float a[3]) {
  for (int i = 0; i < 3; ++i) out[i] = a[i];
}
float Distance2(const float a[3], const float b[3]) {
  float d[3];
  Sub(d, a, b);
  return Dot(d, d);
}
float Normalize(float v[3]) {
  const float l = std::sqrt(Dot(v, v));
  if (l > kTiny) {
    for (int i = 0; i < 3; ++i) v[i] /= l;
  }
  return l;
}
void Apply(const qor::math::Matrix34& m, const float in[3], float out[3]) {
  for (int r = 0; r < 3; ++r) out[r] = m.m[r][0] * in[0] + m.m[r][1] * in[1] + m.m[r][2] * in[2] + m.m[r][3];
}

bool SameEdge(const ActorTerrainDetector::Edge& a, const ActorTerrainDetector::Edge& b) {
  return a.mesh == b.mesh && a.point == b.point;
}

// Fills the world end points and normal of edge `first` of `mesh`; false for a
// degenerate edge or one without a horizontal normal.
bool ReadEdge(const zk::CollisionShapeMesh& mesh, uint32_t first, ActorTerrainDetector::Edge* e) {
  const qor::math::Matrix34& w = mesh.GetWorldMatrix();
  Apply(w, mesh.GetEdgeEndPoint(first), e->p[0]);
  Apply(w, mesh.GetEdgeEndPoint(first + 1), e->p[1]);
  const float* n = mesh.GetEdgeRecord(first);
  for (int r = 0; r < 3; ++r) e->normal[r] = w.m[r][0] * n[0] + w.m[r][1] * n[1] + w.m[r][2] * n[2];
  e->normal[1] = 0.0f;
  e->mesh = &mesh;
  e->point = first;
  e->valid = Distance2(e->p[0], e->p[1]) > 1e-6f && Normalize(e->normal) > kTiny ? 1 : 0;
  return e->valid != 0;
}

bool Climbable(const zk::CollisionShapeMesh* mesh) {
  if (mesh == nullptr || !mesh->IsEnabled() || mesh->GetEdgeEndPointCount() == 0) return false;
  const ActorClingCollision* cling = ActorClingCollision::FromMesh(mesh);
  return cling != nullptr && cling->data().not_climbable == 0;
}

struct MeshWalk {
  const float* min;
  const float* max;
  ClingEdgeVisitor visit;
  void* context;
};

void VisitMeshEdges(void* context, CollisionMeshItem* item) {
  const MeshWalk& walk = *static_cast<const MeshWalk*>(context);
  const zk::CollisionShapeMesh* mesh = item->mesh;
  if (!Climbable(mesh)) return;
  qor::math::Matrix34 inverse;
  if (!qor::math::InvertAffineMatrix34(inverse, mesh->GetWorldMatrix())) return;
  // The local box of the world box's corners.
  float lo[3] = {3.4e38f, 3.4e38f, 3.4e38f}, hi[3] = {-3.4e38f, -3.4e38f, -3.4e38f};
  for (int c = 0; c < 8; ++c) {
    const float corner[3] = {(c & 1) ? walk.max[0] : walk.min[0], (c & 2) ? walk.max[1] : walk.min[1],
                             (c & 4) ? walk.max[2] : walk.min[2]};
    float l[3];
    Apply(inverse, corner, l);
    for (int i = 0; i < 3; ++i) lo[i] = std::min(lo[i], l[i]), hi[i] = std::max(hi[i], l[i]);
  }
  zk::CollisionCellRange range;
  if (!mesh->GetCellRange(lo, hi, &range)) return;
  const uint32_t nx = mesh->GetCellCountX(), nxy = nx * mesh->GetCellCountY();
  const uint32_t points = mesh->GetEdgeEndPointCount();
  for (int32_t z = range.lo[2]; z <= range.hi[2]; ++z) {
    for (int32_t y = range.lo[1]; y <= range.hi[1]; ++y) {
      for (int32_t x = range.lo[0]; x <= range.hi[0]; ++x) {
        const uint32_t cell = uint32_t(x) + nx * uint32_t(y) + nxy * uint32_t(z);
        if (!mesh->CellHasEdges(cell)) continue;
        const uint32_t* entries = mesh->GetCellEdges(cell);
        const uint32_t count = mesh->GetCellEdgeCount(cell);
        for (uint32_t k = 0; k < count; ++k) {
          const uint32_t first = entries[k] >> 6;
          if ((first & 1u) != 0 || first + 1 >= points) continue;
          ActorTerrainDetector::Edge e;
          if (ReadEdge(*mesh, first, &e)) walk.visit(walk.context, e);
        }
      }
    }
  }
}

// The nearest edge to a point, with the facing test of the probe.
struct NearestSearch {
  float point[3];
  float facing[3];  // zero: any facing
  const ActorTerrainDetector::Edge* skip[2] = {nullptr, nullptr};
  float reach2;
  float best2[2] = {3.4e38f, 3.4e38f};
  ActorTerrainDetector::Edge best[2];  // nearest and next nearest
};

void VisitNearest(void* context, const ActorTerrainDetector::Edge& e) {
  NearestSearch& s = *static_cast<NearestSearch*>(context);
  for (const auto* skip : s.skip) {
    if (skip != nullptr && SameEdge(*skip, e)) return;
  }
  if (Dot(e.normal, s.facing) > 0.0f) return;  // the wall turns its back on the holder
  float on[3];
  ClosestPointOnSegment(e.p[0], e.p[1], s.point, on);
  const float d2 = Distance2(on, s.point);
  if (d2 > s.reach2) return;
  // An edge listed in several cells arrives more than once.
  for (int i = 0; i < 2; ++i) {
    if (s.best[i].valid != 0 && SameEdge(s.best[i], e)) return;
  }
  if (d2 < s.best2[0]) {
    s.best[1] = s.best[0], s.best2[1] = s.best2[0];
    s.best[0] = e, s.best2[0] = d2;
  } else if (d2 < s.best2[1]) {
    s.best[1] = e, s.best2[1] = d2;
  }
}

// The neighbour at one end: the edge (not the current one) whose nearer end lies
// closest to the end point, within the reach.
struct NeighbourSearch {
  const ActorTerrainDetector::Edge* current;
  float end[3];
  float reach2;
  float best2 = 3.4e38f;
  ActorTerrainDetector::Edge best;
  uint32_t near_end = 0;
};

void VisitNeighbour(void* context, const ActorTerrainDetector::Edge& e) {
  NeighbourSearch& s = *static_cast<NeighbourSearch*>(context);
  if (SameEdge(*s.current, e)) return;
  for (uint32_t k = 0; k < 2; ++k) {
    const float d2 = Distance2(e.p[k], s.end);
    if (d2 <= s.reach2 && d2 < s.best2) {
      s.best2 = d2;
      s.best = e;
      s.near_end = k;
    }
  }
}

void BoxAround(const float p[3], float r, float min[3], float max[3]) {
  for (int i = 0; i < 3; ++i) min[i] = p[i] - r, max[i] = p[i] + r;
}

}  // namespace

float ClosestPointOnSegment(const float a[3], const float b[3], const float p[3], float out[3]) {
  float ab[3], ap[3];
  Sub(ab, b, a);
  Sub(ap, p, a);
  const float l2 = Dot(ab, ab);
  const float t = l2 > kTiny ? std::clamp(Dot(ap, ab) / l2, 0.0f, 1.0f) : 0.0f;
  for (int i = 0; i < 3; ++i) out[i] = a[i] + ab[i] * t;
  return t;
}

void VisitClingEdges(const float min[3], const float max[3], ClingEdgeVisitor visit, void* context) {
  ClingCollisionWorld* world = GetClingCollisionWorld();
  if (world == nullptr) return;
  MeshWalk walk{min, max, visit, context};
  zk::ReaderWriterLock::ReadScope read(world->lock());
  world->VisitItemsInBox(min, max, &VisitMeshEdges, &walk);
}

bool ReadClingEdge(ActorTerrainDetector::Edge* edge) {
  if (edge->mesh == nullptr || !Climbable(edge->mesh) || edge->point + 1 >= edge->mesh->GetEdgeEndPointCount()) {
    edge->valid = 0;
    return false;
  }
  return ReadEdge(*edge->mesh, edge->point, edge);
}

bool ActorTerrainDetector::ProbeCling(const float hand[3], float facing_yaw, float reach) {
  NearestSearch s;
  Copy(s.point, hand);
  s.facing[0] = std::sin(facing_yaw), s.facing[1] = 0.0f, s.facing[2] = std::cos(facing_yaw);
  s.reach2 = reach * reach;
  float min[3], max[3];
  BoxAround(hand, reach, min, max);
  VisitClingEdges(min, max, &VisitNearest, &s);
  if (s.best[0].valid == 0) {
    ReleaseCling();
    return false;
  }
  candidates[0] = s.best[0];
  candidates[1] = s.best[1];
  candidate_switch = 0;
  SetCurrent(s.best[0]);
  ClosestPointOnSegment(current.p[0], current.p[1], hand, cling_target);
  return true;
}

void ActorTerrainDetector::SetCurrent(const Edge& edge) {
  current = edge;
  Copy(cling_point[0], edge.p[0]);
  Copy(cling_point[1], edge.p[1]);
  Copy(cling_normal, edge.normal);
  cling_valid = edge.valid;
  FindNeighbours();
  RefreshProbeRecords();
}

void ActorTerrainDetector::ReleaseCling() {
  current = Edge{};
  neighbour[0] = neighbour[1] = Edge{};
  candidates[0] = candidates[1] = Edge{};
  end_kind[0] = end_kind[1] = kEndPlain;
  cling_valid = 0;
  probes[0] = probes[1] = ProbeRecord{};
}

void ActorTerrainDetector::FindNeighbours() {
  for (uint32_t end = 0; end < 2; ++end) {
    neighbour[end] = Edge{};
    end_kind[end] = kEndPlain;
    if (current.valid == 0) continue;
    NeighbourSearch s;
    s.current = &current;
    Copy(s.end, current.p[end]);
    const float reach = std::max(neighbour_reach, kJoin);
    s.reach2 = reach * reach;
    float min[3], max[3];
    BoxAround(s.end, reach, min, max);
    VisitClingEdges(min, max, &VisitNeighbour, &s);
    if (s.best.valid == 0) continue;
    neighbour[end] = s.best;
    Copy(far_point[end], s.best.p[1 - s.near_end]);
    Copy(far_normal[end], s.best.normal);
    if (s.best2 > kJoin * kJoin) continue;  // a gap: a plain end with a candidate
    float out[3], next[3], back[3];
    Sub(out, current.p[end], current.p[1 - end]);
    Normalize(out);
    Sub(next, far_point[end], current.p[end]);
    Normalize(next);
    if (Dot(out, next) >= kCos30 && Dot(current.normal, s.best.normal) >= kCos30) {
      end_kind[end] = kEndContinues;
      continue;
    }
    Sub(back, far_point[end], current.p[end]);
    end_kind[end] = Dot(back, current.normal) < 0.0f ? kEndOuterCorner : kEndInnerCorner;
  }
}

void ActorTerrainDetector::RefreshProbeRecords() {
  probes[0] = probes[1] = ProbeRecord{};
  if (cling_valid == 0) return;
  // Climbing: floor just behind the edge, near its height.
  float mid[3];
  for (int i = 0; i < 3; ++i) mid[i] = 0.5f * (current.p[0][i] + current.p[1][i]);
  if (cling_target[0] != 0.0f || cling_target[1] != 0.0f || cling_target[2] != 0.0f) {
    ClosestPointOnSegment(current.p[0], current.p[1], cling_target, mid);
  }
  if (TerrainCollisionWorld* terrain = GetTerrainCollisionWorld()) {
    const float from[3] = {mid[0] - climb_inset * current.normal[0], mid[1] + 1.0f,
                           mid[2] - climb_inset * current.normal[2]};
    core::CollisionMeshQuery query;
    query.direction[1] = -1.5f;
    zk::CollisionHitRecord hit;
    if (core::RaycastCollisionMeshes(*terrain, from, query, &hit) && std::fabs(hit.point[1] - mid[1]) <= 0.3f) {
      probes[0].valid = 1;
      Copy(probes[0].point, hit.point);
    }
  }
  probes[1].valid = 1;
  Copy(probes[1].point, mid);
}

uint32_t ActorTerrainDetector::EvaluateClingEdge(uint32_t* negative_end, uint32_t* positive_end, float direction[3],
                                                 float* length) const {
  // The positive side: the right of a holder facing into the wall (-normal).
  const float side[3] = {-cling_normal[2], 0.0f, cling_normal[0]};
  float d[3];
  Sub(d, cling_point[1], cling_point[0]);
  const uint32_t start = Dot(d, side) >= 0.0f ? 0u : 1u;
  Sub(d, cling_point[1 - start], cling_point[start]);
  const float l = Normalize(d);
  if (direction != nullptr) Copy(direction, d);
  if (length != nullptr) *length = l;
  if (negative_end != nullptr) *negative_end = end_kind[start];
  if (positive_end != nullptr) *positive_end = end_kind[1 - start];
  return start;
}

void ActorTerrainDetector::CommitClingPoint(uint32_t end) {
  if (end >= 2 || neighbour[end].valid == 0) return;
  const Edge next = neighbour[end];
  SetCurrent(next);
}

bool ActorTerrainDetector::TryClingPoint(const float point[3], uint32_t end, uint8_t* same_surface) {
  if (same_surface != nullptr) *same_surface = 0;
  if (end >= 2 || neighbour[end].valid == 0) return false;
  const Edge next = neighbour[end];
  float on[3];
  ClosestPointOnSegment(next.p[0], next.p[1], point, on);
  const float reach = std::max(neighbour_reach, kJoin);
  if (Distance2(on, point) > reach * reach) return false;
  if (same_surface != nullptr) *same_surface = next.mesh == current.mesh ? 1 : 0;
  Copy(cling_target, on);
  SetCurrent(next);
  return true;
}

void ActorTerrainDetector::ResetProbes() {
  if (current.valid != 0) {
    FindNeighbours();
    RefreshProbeRecords();
  }
}

bool ActorTerrainDetector::ProbeWalls(float reach, float radius, uint32_t* positive_end, uint32_t* negative_end) {
  if (reach > 0.0f) neighbour_reach = reach;
  if (radius > 0.0f) climb_inset = radius;
  if (current.valid == 0 || !ReadClingEdge(&current)) {
    cling_valid = 0;
    return false;
  }
  Copy(cling_point[0], current.p[0]);
  Copy(cling_point[1], current.p[1]);
  Copy(cling_normal, current.normal);
  cling_valid = 1;
  FindNeighbours();
  uint32_t negative = 0, positive = 0;
  EvaluateClingEdge(&negative, &positive, nullptr, nullptr);
  if (positive_end != nullptr) *positive_end = positive;
  if (negative_end != nullptr) *negative_end = negative;
  return true;
}

bool ActorTerrainDetector::NeedsClingMargin(bool moving_positive, uint32_t negative_end, uint32_t positive_end) const {
  const uint32_t ahead = moving_positive ? positive_end : negative_end;
  return ahead != kEndContinues && ahead != kEndOuterCorner && ahead != kEndInnerCorner;
}

void ActorTerrainDetector::UseCandidate(uint32_t slot) {
  if (slot >= 2 || candidates[slot].valid == 0) return;
  Edge edge = candidates[slot];
  if (!ReadClingEdge(&edge)) return;
  candidate_switch = static_cast<uint8_t>(slot);
  float on[3];
  ClosestPointOnSegment(edge.p[0], edge.p[1], cling_target, on);
  Copy(cling_target, on);
  SetCurrent(edge);
}

}  // namespace app::actor
