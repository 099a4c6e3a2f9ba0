#include "world/enemies/segment_hits.h"

#include "collision/collision_records.h"
#include "entity/move/collision_mesh_world.h"

namespace app::game::action {

bool SegmentHits(core::CollisionMeshWorld* world, const float from[3], const float delta[3], uint32_t include,
                 uint32_t exclude, float* hit_y) {
  if (world == nullptr) return false;
  core::CollisionMeshQuery query;
  for (int a = 0; a < 3; ++a) query.direction[a] = delta[a];
  query.include_mask = include;
  query.exclude_mask = exclude;
  zk::CollisionHitRecord hit;
  if (!core::RaycastCollisionMeshes(*world, from, query, &hit)) return false;
  if (hit_y != nullptr) *hit_y = hit.point[1];
  return true;
}

}  // namespace app::game::action
