#pragma once
// A collision-mesh world over one bounding-box tree of collision mesh items, with the
// item map (keyed by item address) that makes membership and removal independent of the
// tree's size. Insertions take the world's write lock; removals and refits run under the
// write lock their caller holds. Queries walk the tree under the read lock.
#include <cstdint>

#include "actors/collision_world/collision_mesh_item.h"
#include "engine/util/hash_table.h"
#include "entity/move/collision_mesh_world.h"

namespace app::actor {

class CollisionMeshTreeWorld : public core::CollisionMeshWorld {
 public:
  // The tree's origin is (0, 0, 0); nodes, item map and pick-up lists aside, the world
  // takes nothing from the allocator.
  explicit CollisionMeshTreeWorld(qor::memory::AllocatorBase* allocator);
  // Items still held are detached (their tree links cleared), never touched afterwards.
  ~CollisionMeshTreeWorld() override;
  CollisionMeshTreeWorld(const CollisionMeshTreeWorld&) = delete;
  CollisionMeshTreeWorld& operator=(const CollisionMeshTreeWorld&) = delete;

  // Enters the item under the write lock. False, nothing changed, when the item has no
  // mesh, is held by a tree already, or the item map cannot grow.
  bool Insert(CollisionMeshItem* item);
  // The caller holds the write lock. An item this world does not hold is ignored.
  void Remove(CollisionMeshItem* item);
  // The caller holds the write lock: the item's mesh moved, its leaf and the ancestors
  // take the new box.
  void Refit(CollisionMeshItem* item);

  // Under either lock.
  bool Holds(const CollisionMeshItem* item) const;
  uint32_t item_count() const { return items_.count(); }
  // The box of every item (the root's), false when the world holds none.
  bool GetBounds(float min[3], float max[3]) const;
  const CollisionMeshTree& tree() const { return tree_; }
  // Null when the tree is sound, else what is wrong first: links, levels, boxes that do
  // not hold their children or items, leaves with more than one item, counts that
  // disagree with the item map. Under either lock.
  const char* FindTreeFault() const;

  // Walks of the tree under the caller's read lock: every item whose leaf box overlaps
  // [min, max], or whose leaf box grown by `radius` the ray from `start` along the unit
  // `direction` meets within `length`, goes to visit(context, item). Pick-up lists come
  // from the calling thread's walk scratch, kept between walks.
  using ItemVisitor = void (*)(void* context, CollisionMeshItem* item);
  // Every item held, in no particular order.
  void VisitItems(ItemVisitor visit, void* context) const;
  void VisitItemsInBox(const float min[3], const float max[3], ItemVisitor visit, void* context) const;
  void VisitItemsAlongRay(const float start[3], const float direction[3], float length, float radius,
                          ItemVisitor visit, void* context) const;

 protected:
  void VisitMeshesInBox(const float min[3], const float max[3], MeshVisitor visit, void* context) override;
  void VisitMeshesAlongRay(const float start[3], const float direction[3], float length, float radius,
                           MeshVisitor visit, void* context) override;

 private:
  qor::memory::AllocatorBase* allocator_;
  mutable CollisionMeshTree tree_;
  zk::HashTable items_;
};

}  // namespace app::actor
