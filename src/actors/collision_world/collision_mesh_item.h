#pragma once
// A collision mesh as a collision-mesh world holds it: the tree's record and the mesh or
// height-field shape it stands for. The owner of the shape keeps the item beside it and
// the item must outlive its time in a world.
#include <cfloat>

#include "collision/collision_shape_mesh.h"
#include "engine/field/aabb_tree.h"

namespace app::actor {

struct CollisionMeshItem;

}  // namespace app::actor

namespace zk {

template <>
struct AABBTreeTraits<app::actor::CollisionMeshItem> {
  using Pickup = app::actor::CollisionMeshItem;
  // A world keeps one tree, so no item can be reached twice.
  static constexpr bool kSkipListedPickups = false;
  static void Bounds(const AABBTreeItem<app::actor::CollisionMeshItem>& entry, float* min, float* max);
  static Pickup* PickupOf(AABBTreeItem<app::actor::CollisionMeshItem>* entry) { return entry->item; }
};

}  // namespace zk

namespace app::actor {

using CollisionMeshTree = zk::AABBTreeNode<CollisionMeshItem>;

struct CollisionMeshItem {
  explicit CollisionMeshItem(zk::CollisionShapeMesh* shape = nullptr) : mesh(shape) { entry.item = this; }
  CollisionMeshItem(const CollisionMeshItem&) = delete;
  CollisionMeshItem& operator=(const CollisionMeshItem&) = delete;

  bool InTree() const { return entry.node != nullptr; }

  zk::AABBTreeItem<CollisionMeshItem> entry;
  zk::CollisionShapeMesh* mesh;
  void* owner = nullptr;  // what keeps the item, for its world
};

}  // namespace app::actor

namespace zk {

// The shape's cached world box; a missing shape has the inverted box.
inline void AABBTreeTraits<app::actor::CollisionMeshItem>::Bounds(
    const AABBTreeItem<app::actor::CollisionMeshItem>& entry, float* min, float* max) {
  const CollisionShapeMesh* mesh = entry.item->mesh;
  if (mesh != nullptr) {
    mesh->CurrentWorldBounds(min, max);
    return;
  }
  for (int a = 0; a < 3; ++a) {
    min[a] = FLT_MAX;
    max[a] = -FLT_MAX;
  }
}

}  // namespace zk
