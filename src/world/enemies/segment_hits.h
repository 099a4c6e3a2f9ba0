#pragma once
// The ray test the enemy and crowd managers share for spawn sight lines and ground finding.
#include <cstdint>

namespace core {
class CollisionMeshWorld;
}

namespace app::game::action {

// A segment from `from` along `delta` hits the meshes of the masks; `hit_y` (may be null)
// gets the hit's height. False without a world.
bool SegmentHits(core::CollisionMeshWorld* world, const float from[3], const float delta[3], uint32_t include,
                 uint32_t exclude, float* hit_y);

}  // namespace app::game::action
