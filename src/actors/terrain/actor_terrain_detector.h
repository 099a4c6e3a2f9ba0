#pragma once
// The terrain detector: the actor component (role "TerrainDetector") that finds the cling
// edges an actor can hold in the cling collision world and keeps the one it holds.
// Cling edges are the edges baked into the cling surfaces' "ZCOL" meshes, each with the
// outward normal of its wall.
//
// Our own design (no probe algorithm is given elsewhere):
// - The current edge has end points 0 and 1. At each end the detector looks for a
//   neighbouring edge: one whose nearer end lies within the neighbour reach of that end.
//   A neighbour whose end meets this end (within kJoin) classifies the end: kind 1 when
//   it carries on along the same wall (directions and normals within 30 degrees), kind 2
//   an outer corner (the next wall turns away, its far point behind this wall's plane),
//   kind 3 an inner corner. A neighbour beyond kJoin but within the reach leaves a plain
//   end (kind 0) that still has a candidate (HasClingPointChanged) to reach over to.
// - End indices are 0 and 1 throughout: HasClingPointChanged, CommitClingPoint and
//   TryClingPoint name the end the walk heads for.
// - Walking positive goes toward the holder's right-hand side as the move input counts
//   sides (a positive stick angle), seen facing into the wall.
// - Two candidate edges: 0 is the edge the last probe found nearest, 1 the next one
//   (another edge within the probe reach), for jumps between them.
// - Probe record 0 holds when there is floor to climb onto just behind the edge (a
//   downward ray on the terrain world); record 1 holds while an edge is held (letting go
//   is always possible).
#include <cstdint>

#include "actors/actor_component.h"

namespace zk {
class CollisionShapeMesh;
}

namespace app::actor {

class ActorTerrainDetector : public ActorComponent {
  VELDRAKE_ACTOR_COMPONENT(ActorTerrainDetector, ActorComponent, "TerrainDetector")

 public:
  static constexpr float kJoin = 0.05f;
  static constexpr float kDefaultReach = 0.5f;
  // End kinds.
  static constexpr uint32_t kEndPlain = 0, kEndContinues = 1, kEndOuterCorner = 2, kEndInnerCorner = 3;

  // One cling edge in world space.
  struct Edge {
    const zk::CollisionShapeMesh* mesh = nullptr;
    uint32_t point = 0;  // index of its first end point in the mesh
    float p[2][3] = {};
    float normal[3] = {};  // horizontal unit normal, out of the wall
    uint8_t valid = 0;
  };
  struct ProbeRecord {
    uint8_t valid = 0;
    float point[3] = {};
  };

  ActorTerrainDetector() : ActorComponent(kRoleKey) {}

  // Looks for the cling edge nearest `hand` within `reach` whose wall faces the holder
  // (facing yaw): it becomes the current edge and candidate 0, the next nearest one
  // candidate 1; the target point is the hand's closest point on it. False (nothing held)
  // when there is none.
  bool ProbeCling(const float hand[3], float facing_yaw, float reach);

  // The per-frame probe of an actor that holds no edge: ProbeCling from its position
  // (the hold point of a character without a hold bone) along its facing, within the
  // default reach; nothing while a pause reason is set.
  void ProbeAround(const float position[3], float facing_yaw) {
    if (pause_reasons == 0) ProbeCling(position, facing_yaw, kDefaultReach);
  }

  // The current edge as the walk sees it: answers the start end for positive walking and
  // writes the kinds of its negative and positive ends, the unit direction from the start
  // end and the length.
  uint32_t EvaluateClingEdge(uint32_t* negative_end, uint32_t* positive_end, float direction[3], float* length) const;
  // Whether a neighbouring candidate lies beyond end `end`.
  bool HasClingPointChanged(uint32_t end) const { return end < 2 && neighbour[end].valid != 0; }
  // Makes the neighbour beyond `end` the current edge.
  void CommitClingPoint(uint32_t end);
  // Takes the candidate beyond `end` when its nearest point to `point` lies within the
  // neighbour reach; `same_surface` tells whether it belongs to the current edge's mesh.
  bool TryClingPoint(const float point[3], uint32_t end, uint8_t* same_surface);
  // Re-reads the probe records and the neighbours of the current edge.
  void ResetProbes();
  // Re-reads the current edge from its surface (it may have moved or been switched off),
  // with `reach` as the neighbour reach; writes the end kinds. False, and the cling-valid
  // bit cleared, when the edge is gone. `radius` is kept for the climb probe's inset.
  bool ProbeWalls(float reach, float radius, uint32_t* positive_end, uint32_t* negative_end);
  // Whether the walk toward the end ahead stops a margin short of it: at a plain end.
  bool NeedsClingMargin(bool moving_positive, uint32_t negative_end, uint32_t positive_end) const;
  // Makes candidate 0 or 1 current (the switch byte follows); the target point moves to
  // its closest point to the old target. A missing candidate changes nothing.
  void UseClingCandidate0() { UseCandidate(0); }
  void UseClingCandidate1() { UseCandidate(1); }
  // Drops the held edge.
  void ReleaseCling();

  // The current edge (cling point 0 and 1, normal) and what lies beyond its ends.
  float cling_point[2][3] = {};
  float cling_normal[3] = {};
  uint8_t cling_valid = 0;
  Edge current;
  Edge neighbour[2];
  uint32_t end_kind[2] = {};
  float far_point[2][3] = {};   // the neighbour's far end, per end
  float far_normal[2][3] = {};  // the neighbour's wall normal, per end
  float cling_target[3] = {};
  Edge candidates[2];
  uint8_t candidate_switch = 0;
  ProbeRecord probes[2];
  float neighbour_reach = kDefaultReach;
  float climb_inset = 0.3f;
  uint32_t pause_reasons = 0;

 private:
  void UseCandidate(uint32_t slot);
  void SetCurrent(const Edge& edge);
  void FindNeighbours();
  void RefreshProbeRecords();
};

// The closest point of segment [a, b] to p; answers the parameter 0..1.
float ClosestPointOnSegment(const float a[3], const float b[3], const float p[3], float out[3]);

// Every enabled, climbable cling edge of the cling world whose box overlaps [min, max]
// goes to visit(context, edge); the caller holds no lock (the walk takes the read lock).
using ClingEdgeVisitor = void (*)(void* context, const ActorTerrainDetector::Edge& edge);
void VisitClingEdges(const float min[3], const float max[3], ClingEdgeVisitor visit, void* context);
// The edge's end points and normal read again from its mesh; false when the mesh is off,
// not climbable or out of the world.
bool ReadClingEdge(ActorTerrainDetector::Edge* edge);

}  // namespace app::actor
