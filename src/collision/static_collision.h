#pragma once
// Turns a collision image of a streamed chunk into a registered mesh or height-field
// shape and keeps its world box beside it for the stage's own trees. The shape is never
// activated: static geometry is reached through the stage's trees and the mesh queries.
#include <cstdint>

#include "collision/collision_shape_mesh.h"
#include "runtime/math/math_types.h"

namespace zk {

class CollisionChecker;

class StaticCollision {
 public:
  // Builds and registers the shape with the global checker. Without a checker, or when
  // the shape or its registration cannot be had, the entry holds no shape.
  StaticCollision(bool height_field, uint64_t category_bits, const void* image, uint64_t image_size,
                  qor::memory::AllocatorBase* allocator);
  StaticCollision(const StaticCollision&) = delete;
  StaticCollision& operator=(const StaticCollision&) = delete;

  void SetTransform(const qor::math::Matrix34& matrix);
  void SetEnabled(bool enabled);
  // Queues the shape's removal (the checker deletes it at the end of its next update).
  void Release();

  CollisionShapeMesh* shape = nullptr;
  float bounds_min[3];
  float bounds_max[3];
};

}  // namespace zk
