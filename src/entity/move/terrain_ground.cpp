// The ground half of the terrain worker: ground following with its rim rays, edge guard
// and ceiling test, and the two periodic probes.
#include <algorithm>
#include <cmath>

#include "collision/collision_shape_mesh.h"
#include "entity/move/move_vector.h"
#include "entity/move/terrain_collision_worker.h"
#include "entity/move/terrain_contacts.h"

namespace core {

using namespace move_vector;

namespace {

constexpr float kEpsilon = 1.1920929e-7f;
constexpr float kStepTolerance = 0.301f;
constexpr float kRayLength = 1000.0f;
constexpr float kDropHeight = 2.0f;

// The nearest hit of each terrain class along one segment.
struct ClassHits {
  bool ground = false;
  zk::CollisionHitRecord ground_hit;
  bool wall = false;
  float wall_y = 0.0f;
  bool third = false;
  float third_y = 0.0f;
  bool WallAbove() const { return wall && (!ground || wall_y > ground_hit.point[1]); }
  bool ThirdAbove() const { return third && (!ground || third_y > ground_hit.point[1]); }
};

ClassHits RaycastTerrainClasses(const std::vector<zk::CollisionShapeMesh*>& meshes, const float start[3],
                                const float delta[3], uint32_t ground_mask, uint32_t wall_mask, uint32_t third_mask,
                                uint32_t exclude) {
  ClassHits out;
  zk::CollisionHitRecord hit;
  out.ground = terrain::CastSegment(meshes.data(), meshes.size(), ground_mask, exclude, start, delta, false,
                                    &out.ground_hit);
  if (terrain::CastSegment(meshes.data(), meshes.size(), wall_mask, exclude, start, delta, true, &hit)) {
    out.wall = true;
    out.wall_y = hit.point[1];
  }
  if (terrain::CastSegment(meshes.data(), meshes.size(), third_mask, exclude, start, delta, true, &hit)) {
    out.third = true;
    out.third_y = hit.point[1];
  }
  return out;
}

}  // namespace

void TerrainCollisionWorker::FollowGround(float, const float caller[3], const float motion[3]) {
  const float r = radius;
  const bool grounded = (state_flags[0] & kStateGrounded) != 0;
  const float body = 2.0f * r + height;
  float allowance = 0.0f;
  if (grounded) {
    allowance = HorizontalLength(motion) * std::tan(slope_limit) + step_accumulator;
    step_accumulator = 0.0f;
  } else if (motion[1] < 0.0f) {
    allowance = std::max(0.0f, std::min(-motion[1], (position[1] - caller[1]) - motion[1]));
  }
  const float top = std::max(position[1], caller[1]) + 0.001f + (grounded ? allowance + r : body);
  const float start[3] = {position[0], top, position[2]};
  const float down[3] = {0.0f, -kRayLength, 0.0f};
  ClassHits hits = RaycastTerrainClasses(meshes, start, down, ground_mask, wall_mask, third_mask, exclude_mask);
  if (!hits.ground) {
    const float from[3] = {caller[0], caller[1] + 0.001f, caller[2]};
    float towards[3];
    Sub(towards, position, from);
    if (Dot(towards, towards) > kEpsilon) {
      // The cast from the caller's position stands in for the ray when it meets anything;
      // when it meets nothing, a wall the ray met under the position stays noted for the
      // edge guard.
      const ClassHits again =
          RaycastTerrainClasses(meshes, from, towards, ground_mask, wall_mask, third_mask, exclude_mask);
      if (again.ground || again.wall || again.third) hits = again;
    }
  }
  bool found = hits.ground;
  float ground_y = found ? hits.ground_hit.point[1] : kNoGround;
  const float ray_ground = ground_y;
  if (found) {
    Copy(ground.point, hits.ground_hit.point);
    Copy(ground.normal, hits.ground_hit.normal);
    ground.face = hits.ground_hit.triangle_attribute;
    ground.user = hits.ground_hit.mesh != nullptr ? hits.ground_hit.mesh->GetUserData() : nullptr;
    ground_mesh_id = hits.ground_hit.mesh != nullptr ? hits.ground_hit.mesh->GetId() : 0;
  } else {
    ground.point[1] = kNoGround;
  }

  // Rim rays around the body find ground the centre ray misses at an edge.
  bool from_rim = false;
  float rim_limit = 0.0f;
  if ((option_flags & kOptionRimRays) != 0 && (state_flags[0] & kStateByLedge) == 0) {
    float d[3] = {motion[0], 0.0f, motion[2]};
    if (Normalize(d) <= kEpsilon) Set(d, std::sin(yaw), 0.0f, std::cos(yaw));
    float rim = -INFINITY, limit = INFINITY;
    zk::CollisionHitRecord rim_hit;
    const float turns[4][2] = {{1, 0}, {0, 1}, {0, -1}, {-1, 0}};  // cos, sin of 0, 90, -90, 180 degrees
    for (const auto& t : turns) {
      const float dx = d[0] * t[0] + d[2] * t[1], dz = -d[0] * t[1] + d[2] * t[0];
      const float from[3] = {position[0] + r * dx, position[1] + body, position[2] + r * dz};
      const float ray[3] = {0.0f, -2.0f * body, 0.0f};
      zk::CollisionHitRecord hit;
      if (!terrain::CastSegment(meshes.data(), meshes.size(), ground_mask, exclude_mask, from, ray, false, &hit)) {
        continue;
      }
      if (hit.point[1] > rim) {
        rim = hit.point[1];
        rim_hit = hit;
      }
      limit = std::min(limit, hit.point[1]);
    }
    if (rim != -INFINITY && (!found || ground_y < rim)) {
      Set(ground.point, position[0], rim, position[2]);
      Copy(ground.normal, rim_hit.normal);
      ground.face = rim_hit.triangle_attribute;
      ground.user = rim_hit.mesh != nullptr ? rim_hit.mesh->GetUserData() : nullptr;
      ground_mesh_id = rim_hit.mesh != nullptr ? rim_hit.mesh->GetId() : 0;
      state_flags[1] |= kStateRimNormal;
      ground_y = rim;
      rim_limit = limit;
      found = from_rim = true;
    }
  }

  // Acceptance: ground within the allowance, or a small step for a grounded entity.
  const float before = position[1];
  bool accepted = false;
  if (found) {
    const float diff = ground_y - caller[1];
    const bool sign = motion[1] > 0.0f ? diff > 0.0f : diff < 0.0f;
    accepted = (mode_flags & kModeTakeGround) != 0 || ground_y >= position[1] - allowance - 0.001f ||
               (grounded && diff != 0.0f && std::fabs(diff) <= kStepTolerance && sign);
  }
  if (accepted) {
    float settled = ground_y;
    if (grounded && from_rim) {
      if (found && ray_ground != kNoGround && std::fabs(ray_ground - ground_y) <= kStepTolerance) settled = ray_ground;
      step_accumulator += std::clamp(settled - rim_limit, 0.0f, kStepTolerance);
    }
    // Onto the ground point: below the position, or where the cast from the caller's
    // position met the ground.
    Set(position, ground.point[0], settled, ground.point[2]);
    result_flags |= kResultOnGround;
  }
  if (found) {
    result_flags = static_cast<uint8_t>(result_flags & ~kResultNoGround);
    if (!hits.WallAbove() && !hits.ThirdAbove()) result_flags |= kResultClearGround;
  } else {
    result_flags |= kResultNoGround;
  }

  // Edge guard: a grounded entity does not walk off a drop.
  const bool moved = HorizontalLength(motion) > kEpsilon;
  if (grounded && moved && position[1] - caller[1] < kDropHeight && (state_flags[1] & kStateBlocked) == 0) {
    bool drop = false, third = false;
    if (!found && !hits.WallAbove()) {
      drop = third = true;
    } else if (found && ground_y < previous_ground_height - kDropHeight) {
      drop = true;
    }
    if (hits.ThirdAbove()) third = true;
    // Undecided: ground not far below, or no ground but a wall under the position. The
    // sweep runs up to the caller's height, so a base at or above it has nothing to test.
    if (!drop && !third) {
      const float base = hits.WallAbove() ? hits.wall_y : ground_y;
      const float from[3] = {position[0], base + r, position[2]};
      const float up[3] = {0.0f, caller[1] - base, 0.0f};
      zk::CollisionHitRecord hit;
      if (up[1] > kEpsilon &&
          terrain::SphereTouches(meshes.data(), meshes.size(), wall_mask, exclude_mask, from, up, r, &hit)) {
        float n[3] = {hit.normal[0], 0.0f, hit.normal[2]};
        Normalize(n);
        const float probe[3] = {hit.point[0] + n[0] * r, hit.point[1] + r + 0.001f, hit.point[2] + n[2] * r};
        const ClassHits below =
            RaycastTerrainClasses(meshes, probe, down, ground_mask, wall_mask, third_mask, exclude_mask);
        if (!below.ground) {
          third = true;
        } else if (below.ground_hit.point[1] < previous_ground_height - kDropHeight) {
          drop = true;
        }
        if (below.ThirdAbove() && (option_flags & kOptionThirdDropsOnly) != 0) third = true;
      }
    }
    if ((drop && (option_flags & kOptionThirdDropsOnly) == 0) || third) {
      state_flags[1] |= kStateBlocked;
      result_flags |= kResultLedge;
    }
  }

  // Ceiling test: no ground taken into a place the body does not fit.
  if ((result_flags & kResultOnGround) != 0 && (mode_flags & kModeNoSlide) == 0 &&
      (state_flags[1] & kStateBlocked) == 0) {
    const float from[3] = {position[0], before + body, position[2]};
    const float seg[3] = {0.0f, position[1] - from[1], 0.0f};
    zk::CollisionHitRecord hit;
    bool hit_any = seg[1] < -kEpsilon &&
                   terrain::CastSegment(meshes.data(), meshes.size(), wall_mask, exclude_mask, from, seg, true, &hit);
    if (!hit_any && (!grounded || (mode_flags & kModeTakeGround) != 0)) {
      const float centre[3] = {position[0], position[1] + r, position[2]};
      const float up[3] = {0.0f, height, 0.0f};
      hit_any = terrain::SphereTouches(meshes.data(), meshes.size(), wall_mask, exclude_mask, centre, up,
                                       0.999f * r, nullptr);
    }
    if (hit_any) {
      if (grounded) {
        state_flags[1] |= kStateBlocked;
      } else if (position[1] > before) {
        state_flags[1] |= kStateBlocked;
        if (before < previous_ground_height) state_flags[0] |= kStateGrounded;
      } else {
        position[1] = before;
        result_flags = static_cast<uint8_t>(result_flags & ~kResultOnGround);
      }
    }
  }
}

bool TerrainCollisionWorker::ProbeRing() {
  if (Distance2(position, ring_last_position) <= 1.1920929e-7f) {
    option_flags = static_cast<uint8_t>(option_flags & ~kOptionEnclosed);
    ring_index = 0;
    Copy(ring_last_position, position);
    return true;
  }
  const float a = static_cast<float>(ring_index) * 6.2831855f / static_cast<float>(std::max(ring_count, 1u));
  const float centre[3] = {position[0] + capsule_offset[0] + radius * std::cos(a), position[1] + capsule_offset[1],
                           position[2] + capsule_offset[2] + radius * std::sin(a)};
  const float up[3] = {0.0f, std::max(0.0f, height - radius), 0.0f};
  if (terrain::SphereTouches(meshes.data(), meshes.size(), wall_mask, exclude_mask, centre, up, radius, nullptr)) {
    if (++ring_index < ring_count) return false;
    option_flags |= kOptionEnclosed;
    ring_index = 0;
    return true;
  }
  option_flags = static_cast<uint8_t>(option_flags & ~kOptionEnclosed);
  ring_index = 0;
  return true;
}

bool TerrainCollisionWorker::ProbeGroundBelow() {
  const float down[3] = {0.0f, -ground_search_depth, 0.0f};
  zk::CollisionHitRecord hit;
  if (terrain::CastSegment(meshes.data(), meshes.size(), ground_mask, exclude_mask, position, down, false, &hit)) {
    mode_flags = static_cast<uint8_t>(mode_flags & ~kModeNothingBelow);
  } else {
    mode_flags |= kModeNothingBelow;
  }
  return true;
}

}  // namespace core
