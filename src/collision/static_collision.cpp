#include "collision/static_collision.h"

#include <cfloat>

#include "collision/collision_checker.h"

namespace zk {

StaticCollision::StaticCollision(bool height_field, uint64_t category_bits, const void* image, uint64_t image_size,
                                 qor::memory::AllocatorBase* allocator) {
  for (int a = 0; a < 3; ++a) {
    bounds_min[a] = FLT_MAX;
    bounds_max[a] = -FLT_MAX;
  }
  CollisionChecker* checker = CollisionChecker::Get();
  if (checker == nullptr || allocator == nullptr) return;
  // The checker deletes what it registered through its own allocator, so the shape is
  // made there; the caller's allocator must draw on the same heap.
  if (height_field) {
    shape = checker->CreateShape<CollisionShapeHeightField>(category_bits, image, image_size,
                                                            "CollisionShapeHeightField");
  } else {
    shape = checker->CreateShape<CollisionShapeMesh>(kShapeMesh, category_bits, image, image_size,
                                                     "CollisionShapeMesh");
  }
}

void StaticCollision::SetTransform(const qor::math::Matrix34& matrix) {
  if (shape == nullptr) return;
  shape->SetWorldMatrix(matrix, true);
  for (int a = 0; a < 3; ++a) {
    bounds_min[a] = shape->GetBoundsMin()[a];
    bounds_max[a] = shape->GetBoundsMax()[a];
  }
}

void StaticCollision::SetEnabled(bool enabled) {
  if (shape != nullptr) shape->SetEnabled(enabled);
}

void StaticCollision::Release() {
  if (shape == nullptr) return;
  CollisionChecker::QueueRemove(shape);
  shape = nullptr;
}

}  // namespace zk
