#pragma once
// The collision checker's broad phase: a balanced tree of shape boxes held in one node
// array. A leaf goes in beside the leaf reached by always stepping towards the nearer
// child; after each insertion or removal the path to the root is rebalanced by
// rotations, so the tree stays shallow however shapes come and go, and a moved shape is
// simply taken out and entered again.
//
// The checker uses this tree rather than the engine's cost-driven bounding-box tree
// (engine/field/aabb_tree.h, which its field and collision-mesh trees keep): with most
// shapes moving every frame, leaving and entering again with a grown box costs less per
// update than refits with cost-scored rotations (bench/collision/checker_bench.cpp), and
// the pairs found are the same, since pairs still need the world boxes to meet.
#include <cstdint>

#include "runtime/memory/allocator.h"

namespace zk {

class CollisionShape3D;

class ShapeBoxTree {
 public:
  static constexpr int32_t kNone = -1;

  // What a leaf keeps of its shape, so that a query reads no shape.
  struct LeafTag {
    uint32_t id;
    uint32_t entry;  // the checker's update count when the shape entered
    uint64_t category_bits;
  };
  // One cache line.
  struct alignas(64) Node {
    float min[3];
    float max[3];
    int32_t parent;  // the next free node while unused
    int32_t left;
    int32_t right;
    int32_t height;  // 0 for a leaf, -1 unused
    CollisionShape3D* shape;
    LeafTag tag;
    bool IsLeaf() const { return left == kNone; }
  };
  static_assert(sizeof(Node) == 64);

  explicit ShapeBoxTree(qor::memory::AllocatorBase* allocator) : allocator_(allocator) {}
  ~ShapeBoxTree();
  ShapeBoxTree(const ShapeBoxTree&) = delete;
  ShapeBoxTree& operator=(const ShapeBoxTree&) = delete;

  // A leaf for the shape with the box; kNone when the nodes cannot grow.
  int32_t Insert(CollisionShape3D* shape, const float min[3], const float max[3], const LeafTag& tag);
  void Remove(int32_t leaf);
  // Gives a leaf a new box and tag: it leaves and enters again, descending from the
  // lowest node at its old place whose box holds the new one, so a short move takes a
  // short walk.
  void Move(int32_t leaf, const float min[3], const float max[3], const LeafTag& tag);

  int32_t root() const { return root_; }
  const Node& node(int32_t i) const { return nodes_[i]; }
  LeafTag& tag(int32_t leaf) { return nodes_[leaf].tag; }
  uint32_t leaf_count() const { return leaf_count_; }
  int32_t height() const { return root_ == kNone ? 0 : nodes_[root_].height; }

  // Calls visit(leaf node) for each leaf whose box meets [min, max] (touching counts).
  template <class Visit>
  void Query(const float min[3], const float max[3], Visit&& visit) const {
    if (root_ != kNone) QueryFrom(root_, min, max, visit);
  }

  // The same for the box of a leaf, every other leaf: the walk climbs from the leaf and
  // searches each sibling on the way, which skips the tests down its own path.
  template <class Visit>
  void QueryLeaf(int32_t leaf, Visit&& visit) const {
    const float* min = nodes_[leaf].min;
    const float* max = nodes_[leaf].max;
    int32_t child = leaf;
    for (int32_t up = nodes_[leaf].parent; up != kNone; up = nodes_[up].parent) {
      const Node& p = nodes_[up];
      QueryFrom(p.left == child ? p.right : p.left, min, max, visit);
      child = up;
    }
  }

 private:
  template <class Visit>
  void QueryFrom(int32_t i, const float min[3], const float max[3], Visit& visit) const {
    for (;;) {
      const Node& n = nodes_[i];
      // One branch for the six comparisons: their outcome is hard to predict.
      const bool apart = (min[0] > n.max[0]) | (n.min[0] > max[0]) | (min[1] > n.max[1]) | (n.min[1] > max[1]) |
                         (min[2] > n.max[2]) | (n.min[2] > max[2]);
      if (apart) return;
      if (n.IsLeaf()) {
        visit(n);
        return;
      }
      QueryFrom(n.left, min, max, visit);
      i = n.right;
    }
  }

  int32_t AllocateNode();
  void FreeNode(int32_t i);
  // Enters the leaf beside the leaf reached by descending from `start`.
  void InsertLeaf(int32_t leaf, int32_t start);
  void RemoveLeaf(int32_t leaf);
  // Rotates the subtree at i when its children's heights differ by more than one;
  // answers the subtree's new top.
  int32_t Balance(int32_t i);
  // Box and height of i from its children, and of every ancestor up to the first that
  // stays as it was, rebalancing each.
  void FixUpward(int32_t i);

  qor::memory::AllocatorBase* allocator_;
  Node* nodes_ = nullptr;
  int32_t capacity_ = 0;
  int32_t free_ = kNone;
  int32_t root_ = kNone;
  uint32_t leaf_count_ = 0;
};

}  // namespace zk
