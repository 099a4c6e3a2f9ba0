#pragma once
// Moves an entity's collision body, a vertical capsule, through the static terrain
// meshes of the terrain collision world: slides along walls, detects crushing between
// opposite surfaces, follows the ground and keeps the last valid position when a move is
// blocked. Stateless terrain queries (oriented box, parallel sphere sweep) live here too.
// A worker has no thread or lock of its own; steps of different workers may run in
// parallel, each reading the world under its read lock with its own thread's scratch.
#include <cstdint>
#include <vector>

namespace qor::node {
class ControlNode;
}
namespace zk {
class CollisionShape;
class CollisionShapeMesh;
struct CollisionHitRecord;
}  // namespace zk

namespace core {

class CollisionMeshWorld;

// The world every terrain query and worker reads; null: no terrain.
CollisionMeshWorld* TerrainCollisionWorld();
void SetTerrainCollisionWorld(CollisionMeshWorld* world);

// One contact of a step: the surface point, the body's point, the surface normal, the
// triangle edge's ends for edge entries, the distance (squared for edge and ledge
// entries), the mesh's categories and the kind.
struct TerrainContact {
  static constexpr uint32_t kDiscarded = 0;
  static constexpr uint32_t kSurface = 1;
  static constexpr uint32_t kLedge = 2;
  float point[3];
  float body[3];
  float normal[3];
  float edge[2][3];
  float distance;
  uint64_t category;
  uint32_t kind;
};

struct TerrainLedgeEdge {
  float start[3];
  float end[3];
  float direction[3];
  float length;
  float normal[3];
  uint8_t drop;
};

struct TerrainGroundHit {
  float point[3] = {0.0f, -1000.0f, 0.0f};
  float normal[3] = {0.0f, 1.0f, 0.0f};
  uint32_t face = 0;
  void* user = nullptr;
};

class TerrainCollisionWorker {
 public:
  static constexpr uint32_t kMaxContacts = 500;
  static constexpr uint32_t kMaxLedgeEdges = 40;
  static constexpr float kNoGround = -1000.0f;

  // modeFlags bits.
  static constexpr uint8_t kModeNoGround = 0x01;
  static constexpr uint8_t kModeNoSlide = 0x02;
  static constexpr uint8_t kModeTakeGround = 0x04;
  static constexpr uint8_t kModeAtLedge = 0x08;
  static constexpr uint8_t kModeAirborne = 0x10;
  static constexpr uint8_t kModeRingProbe = 0x20;
  static constexpr uint8_t kModeGroundProbe = 0x40;
  static constexpr uint8_t kModeNothingBelow = 0x80;
  // optionFlags bits.
  static constexpr uint8_t kOptionEnclosed = 0x01;
  static constexpr uint8_t kOptionPushOut = 0x02;
  static constexpr uint8_t kOptionRimRays = 0x04;
  static constexpr uint8_t kOptionLedges = 0x08;
  static constexpr uint8_t kOptionNoEscape = 0x10;
  static constexpr uint8_t kOptionNoRepick = 0x20;
  static constexpr uint8_t kOptionNoPreSweep = 0x40;
  static constexpr uint8_t kOptionThirdDropsOnly = 0x80;
  // resultFlags bits.
  static constexpr uint8_t kResultStopped = 0x01;
  static constexpr uint8_t kResultOnGround = 0x02;
  static constexpr uint8_t kResultNoGround = 0x04;
  static constexpr uint8_t kResultClearGround = 0x08;
  static constexpr uint8_t kResultLedge = 0x10;
  // stateFlags[0] bits.
  static constexpr uint8_t kStateGrounded = 0x01;
  static constexpr uint8_t kStateLedgeActive = 0x10;
  static constexpr uint8_t kStateByLedge = 0x20;
  static constexpr uint8_t kStateCrushed = 0x40;
  static constexpr uint8_t kStateWasCrushed = 0x80;
  // stateFlags[1] bits.
  static constexpr uint8_t kStateSqueezed = 0x01;
  static constexpr uint8_t kStateBlocked = 0x02;
  static constexpr uint8_t kStateRimNormal = 0x04;

  using ContactFilter = bool (*)(void* context, const zk::CollisionShape* mesh);
  using ContactClassifier = uint32_t (*)(void* context, const zk::CollisionShape* mesh, const float point[3],
                                         const float normal[3]);

  TerrainCollisionWorker();
  virtual ~TerrainCollisionWorker() = default;

  // One frame: from the caller's position toward `target`; the result stays in
  // `position`, the flags and the ground record.
  void Step(float dt, const float target[3], const float caller[3], float yaw, bool grounded,
            qor::node::ControlNode* node);
  // Refills `meshes` around p (and q when not null).
  void PickTerrainMeshes(const float p[3], const float q[3]);

  std::vector<zk::CollisionShapeMesh*> meshes;
  float sweep_origin[3] = {0, 0, 0};
  float sweep_delta[3] = {0, 0, 0};
  float sweep_radius = 0.0f;
  float bounds_min[3] = {0, 0, 0};
  float bounds_max[3] = {0, 0, 0};
  float ring_last_position[3] = {0, 0, 0};
  float ground_search_depth = 10000.0f;
  float probe_interval = 0.0f;
  float probe_timer = 0.0f;
  uint32_t probe_kind = 0;
  uint32_t ring_index = 0;
  uint32_t ring_count = 10;
  ContactFilter contact_filter = nullptr;
  ContactClassifier contact_classifier = nullptr;
  void* callback_context = nullptr;
  float radius = 0.5f;
  float height = 1.0f;
  float skin = 0.0f;
  float reserved = 0.01f;
  float slope_limit = 0.8726650f;
  float ledge_creep_rate = 0.01f;
  uint32_t ground_mask = 0;
  uint32_t wall_mask = 0;
  uint32_t exclude_mask = 0;
  uint32_t third_mask = 0;
  uint8_t mode_flags = 0;
  uint8_t option_flags = 0;
  float position[3] = {0, 0, 0};
  float previous_position[3] = {0, 0, 0};
  uint32_t wall_categories = 0;
  float wall_normal[3] = {0, 1, 0};
  float wall_point[3] = {0, 0, 0};
  TerrainGroundHit ground;
  uint8_t result_flags = 0;
  float capsule_offset[3] = {0, 0, 0};
  float yaw = 0.0f;
  float step_accumulator = 0.0f;
  float previous_ground_height = kNoGround;
  uint32_t ground_mesh_id = 0;
  uint8_t state_flags[2] = {0, 0};

 private:
  struct Solve;
  void Move(float dt, const float caller[3], Solve& solve);
  void SolveMotion(float dt, const float caller[3], Solve& solve);
  void FollowGround(float dt, const float caller[3], const float motion[3]);
  void GatherLedges(const float target_centre[3], const float caller_centre[3], Solve& solve);
  // Moves the position back along the motion from the caller's position until no contact
  // reaches into the capsule.
  void PushOut(const float caller[3], const TerrainContact* contacts, uint32_t count);
  // Moves a crushed capsule back along its motion, from the target toward the caller's
  // position, to the first place where it touches no wall; the caller's position when
  // there is none on the way.
  void EscapeCrush(const float caller[3]);
  // The merged push of the contacts that reach into the capsule (surface and ledge
  // pushes each merged, then combined as the ledge state allows).
  void Slide(float dt, const float caller[3], const TerrainContact* contacts, uint32_t count, bool grounded,
             float push[3]);
  bool ProbeRing();
  bool ProbeGroundBelow();
  bool BackTestKeepsPrevious();
};

// An oriented box (rotation x, y, z, w) against the terrain meshes matching the masks; a
// filter may veto candidate points. `option` 0 asks the box query for both faces.
using TerrainPointFilter = bool (*)(const float point[3], void* context);
bool QueryBox(const float centre[3], const float half_extents[3], const float rotation[4], uint32_t include,
              uint32_t exclude, TerrainPointFilter filter, void* filter_context, uint8_t option);
bool QueryBoxOnMesh(const zk::CollisionShapeMesh& mesh, const float centre[3], const float half_extents[3],
                    const float rotation[4], zk::CollisionHitRecord* hit, TerrainPointFilter filter,
                    void* filter_context);

// Every contact of a sphere swept from `from` to `to` against the terrain meshes is
// handed to function(context, running index, mesh, contact), mesh by mesh in pick order;
// with `parallel` the per-mesh sweeps run as parallel loops over batches of 64 meshes.
struct TerrainContactCallback {
  void* context = nullptr;
  void (*function)(void* context, uint32_t index, const zk::CollisionShapeMesh* mesh,
                   const TerrainContact& contact) = nullptr;
};
void SweepSphereParallel(const float from[3], const float to[3], float radius, uint32_t include, uint32_t exclude,
                         const TerrainContactCallback& callback, bool parallel);

// The closest points of segments p0-p1 and q0-q1 (clamped; degenerate segments and
// parallel ones as described in the implementation).
void ClosestPointsOfSegments(const float p0[3], const float p1[3], const float q0[3], const float q1[3],
                             float on_p[3], float on_q[3]);
// Merges two pushes (each with its surface normal): a zero one gives the other; otherwise
// their sum, shortened along its own direction by what a already pushes along b's normal
// (at most b's own push).
void CombineCorrections(const float a[3], const float b[3], const float nb[3], const float na[3], float out[3]);

}  // namespace core
