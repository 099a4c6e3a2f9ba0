#include "characters/point_pickers.h"

#include <cmath>

#include "actors/collision_world/collision_mesh_worlds.h"
#include "collision/collision_records.h"
#include "runtime/util/thread_random.h"

namespace app::actor {

namespace {

// Indices of the points within the limit, on the stack.
// Up to this many are considered; the rest are never drawn.
constexpr uint32_t kMaxCandidates = 256;

uint32_t GatherInRange(const float from[3], const float* points, uint32_t count, uint32_t out[kMaxCandidates]) {
  constexpr float kLimit2 = kPickPointLimit * kPickPointLimit;
  uint32_t n = 0;
  for (uint32_t i = 0; i < count && n < kMaxCandidates; ++i) {
    const float* p = points + 3 * uint64_t{i};
    const float dx = p[0] - from[0], dy = p[1] - from[1], dz = p[2] - from[2];
    const float d2 = dx * dx + dy * dy + dz * dz;
    if (d2 <= kLimit2) out[n++] = i;  // NaN compares false: a non-finite point never counts
  }
  return n;
}

void Store(ActorComponentForActionTarget* component, const float* p) {
  for (int a = 0; a < 3; ++a) component->destination_point[a] = p[a];
}

bool Blocked(core::CollisionMeshWorld* world, const float* point, const float target[3], float height,
             uint32_t include, uint32_t exclude) {
  if (world == nullptr) return false;
  const float lift = height >= 0.0f ? height : 0.0f;
  const float origin[3] = {point[0], point[1] + lift, point[2]};
  core::CollisionMeshQuery query;
  query.direction[0] = target[0] - origin[0];
  query.direction[1] = target[1] + lift - origin[1];
  query.direction[2] = target[2] - origin[2];
  query.include_mask = include != 0 ? include : 0xFFFFFFFFu;
  query.exclude_mask = exclude;
  // Coinciding ends cross nothing.
  if (query.direction[0] == 0.0f && query.direction[1] == 0.0f && query.direction[2] == 0.0f) return false;
  return core::RaycastCollisionMeshes(*world, origin, query, nullptr);
}

}  // namespace

bool PickReachablePoint(ActorComponentForActionTarget* component, const float from[3], const float target[3],
                        const float* points, uint32_t count, uint32_t include_mask, uint32_t exclude_mask,
                        float height) {
  if (component == nullptr || points == nullptr || count == 0) return false;
  uint32_t candidates[kMaxCandidates];
  uint32_t n = GatherInRange(from, points, count, candidates);
  core::CollisionMeshWorld* world = GetTerrainCollisionWorld();
  qor::util::ThreadRandom& random = qor::util::ThreadRandom::Get();
  while (n > 0) {
    const uint32_t k = random.NextU32() % n;
    const float* p = points + 3 * uint64_t{candidates[k]};
    if (!Blocked(world, p, target, height, include_mask, exclude_mask)) {
      Store(component, p);
      return true;
    }
    candidates[k] = candidates[--n];
  }
  return false;
}

bool PickDirectPoint(ActorComponentForActionTarget* component, const float from[3], const float* points,
                     uint32_t count) {
  if (component == nullptr || points == nullptr || count == 0) return false;
  uint32_t candidates[kMaxCandidates];
  const uint32_t n = GatherInRange(from, points, count, candidates);
  if (n == 0) return false;
  Store(component, points + 3 * uint64_t{candidates[qor::util::ThreadRandom::Get().NextU32() % n]});
  return true;
}

float ProbeGroundHeight(const float position[3]) {
  TerrainCollisionWorld* world = GetTerrainCollisionWorld();
  if (world == nullptr) return kNoGroundHeight;
  return SweepSphereAgainstWorld(*world, position, kGroundProbeRise, 0xFFFFFFFFu, 0, nullptr);
}

}  // namespace app::actor
