#pragma once
// Destination choice among candidate points for an ActionTarget component, and the ground
// height probe the controllers project their paths with. Both read the terrain
// collision-mesh world (actors/collision_world); without it no ray blocks and no ground
// is found.
#include <cstdint>

#include "actors/actor_component.h"
#include "actors/collision_world/collision_world_queries.h"

namespace app::actor {

// Candidates farther than this from the start are never chosen.
inline constexpr float kPickPointLimit = 400.0f;

// Chooses at random (the calling thread's qor::util::ThreadRandom) one of the `count`
// points (three floats each) that lie within kPickPointLimit of `from` and from which the
// segment to `target` crosses no terrain mesh of the masks (include 0 means every
// category); a blocked point is dropped and another drawn. The segment runs `height`
// above both ends (at their own heights for a negative height). The choice goes into the
// component's destination point; false, with the destination unchanged, for a count of
// 0, no point within the limit, or every such point blocked. Of the points in range the
// first 256 are considered.
bool PickReachablePoint(ActorComponentForActionTarget* component, const float from[3], const float target[3],
                        const float* points, uint32_t count, uint32_t include_mask, uint32_t exclude_mask,
                        float height);
// The same choice without the ray test: any point within the limit.
bool PickDirectPoint(ActorComponentForActionTarget* component, const float from[3], const float* points,
                     uint32_t count);

// How far above the position the ground probe starts, so that a position resting on the
// ground still finds it.
inline constexpr float kGroundProbeRise = 0.5f;
// The terrain height under `position` (every category), kNoGroundHeight when nothing lies
// below or no terrain world exists.
float ProbeGroundHeight(const float position[3]);

}  // namespace app::actor
