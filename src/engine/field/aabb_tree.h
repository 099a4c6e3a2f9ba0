#pragma once
// Dynamic bounding-box tree. Leaves hold chains of tree items; every box is stored
// relative to the tree's origin so that trees far from the world origin keep their
// float precision. Items go in by a surface-area cost descent, a leaf splits as soon as
// it holds two items, moved items refit their leaf and its ancestors, and a rebalancing
// pass rotates queued nodes, deepest level first.
//
// The template is instantiated per payload type. AABBTreeTraits<Item> supplies:
//   static void Bounds(const AABBTreeItem<Item>& entry, float min[3], float max[3]);
//     the entry's world box;
//   using Pickup = ...;  static Pickup* PickupOf(AABBTreeItem<Item>* entry);
//     what a query reports for an entry;
//   static constexpr bool kSkipListedPickups;
//     whether a query skips pick-ups already in the list.
#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdint>
#include <new>
#include <utility>

#include "runtime/memory/allocator.h"
#include "runtime/memory/linear_allocator.h"
#include "runtime/util/liner_list.h"

namespace zk {

template <typename Item>
class AABBTreeNode;

// Slab test of the ray from `start` along the unit `direction`, `length` long, against
// [min, max] (touching counts). A direction component below 1.1920929e-7 in size counts
// as parallel to its slab. An inverted box and non-finite input miss. With `entry` set,
// it receives the distance along the ray at which the ray enters the box (0 inside).
inline bool RayIntersectsAABB(const float start[3], const float direction[3], float length, const float min[3],
                              const float max[3], float* entry = nullptr) {
  constexpr float kParallel = 1.1920929e-7f;
  float t0 = 0.0f;
  float t1 = length;
  if (!(t1 >= 0.0f)) return false;
  for (int a = 0; a < 3; ++a) {
    if (!(min[a] <= max[a])) return false;
    if (std::fabs(direction[a]) < kParallel) {
      if (!(start[a] >= min[a] && start[a] <= max[a])) return false;
      continue;
    }
    const float inverse = 1.0f / direction[a];
    float near = (min[a] - start[a]) * inverse;
    float far = (max[a] - start[a]) * inverse;
    if (near > far) std::swap(near, far);
    if (near > t0) t0 = near;
    if (far < t1) t1 = far;
    if (!(t0 <= t1)) return false;
  }
  if (entry != nullptr) *entry = t0;
  return true;
}

template <typename Item>
struct AABBTreeTraits;

template <typename Item>
struct AABBTreeNodeBlock;

// One entry of a leaf's item chain. An entry is in a tree while `node` is set.
template <typename Item>
struct AABBTreeItem {
  AABBTreeNode<Item>* tree = nullptr;  // the root
  AABBTreeNode<Item>* node = nullptr;  // the leaf holding the entry
  AABBTreeItem* next = nullptr;        // next entry of the leaf's chain
  Item* item = nullptr;
};

// Pick-up lists grow inside a linear allocator; their blocks go when it is rewound.
template <typename T>
class AABBTreePickupContainerAllocator {
 public:
  explicit AABBTreePickupContainerAllocator(qor::memory::LinearAllocator* linear) : linear_(linear) {}
  void* Allocate(uint64_t size, uint32_t alignment) { return linear_->Allocate(size, alignment == 0 ? 16 : alignment); }
  void Free(void*) {}

 private:
  qor::memory::LinearAllocator* linear_;
};

template <typename Item>
class AABBTreeNode {
 public:
  using TreeItem = AABBTreeItem<Item>;
  using Traits = AABBTreeTraits<Item>;
  using Pickup = typename Traits::Pickup;
  struct PickupData {
    Pickup* item;
    float distance;
  };
  using PickupList = TLinerList<PickupData, AABBTreePickupContainerAllocator<PickupData>>;
  // An optional query filter: a pick-up is listed only when the function answers true.
  struct Filter {
    void* context;
    bool (*function)(void* context, Pickup* pickup);
  };

  // A root: inverted box, no children or items, the given origin. The allocator gives
  // the node set, the item set, the rebalancing list and every node the tree makes.
  AABBTreeNode(const float origin[3], qor::memory::AllocatorBase* allocator)
      : root_(qor::memory::New<RootState>(allocator, allocator)) {
    for (int a = 0; a < 3; ++a) root_->origin[a] = origin[a];
  }
  AABBTreeNode(const AABBTreeNode&) = delete;
  AABBTreeNode& operator=(const AABBTreeNode&) = delete;

  // A root deletes every node it made; entries still registered are left dangling, so
  // owners remove them first.
  ~AABBTreeNode() {
    if (root_ != nullptr) {
      // Tree-made nodes own nothing, so their blocks go without visiting them.
      qor::memory::AllocatorBase* allocator = root_->allocator;
      while (root_->blocks != nullptr) {
        NodeBlock* next = root_->blocks->next;
        allocator->Free(root_->blocks);
        root_->blocks = next;
      }
      qor::memory::Delete(allocator, root_);
    }
  }

  // --- accessors -------------------------------------------------------------------
  const float* box_min() const { return min_; }
  const float* box_max() const { return max_; }
  // Nodes the tree makes have the origin (0, 0, 0).
  const float* origin() const {
    static constexpr float kZero[3] = {0.0f, 0.0f, 0.0f};
    return root_ != nullptr ? root_->origin : kZero;
  }
  AABBTreeNode* parent() const { return parent_; }
  AABBTreeNode* left() const { return left_; }
  AABBTreeNode* right() const { return right_; }
  TreeItem* items() const { return items_; }
  uint32_t level() const { return level_; }
  uint32_t height() const { return height_; }
  uint32_t weight() const { return weight_; }
  bool box_valid() const { return box_valid_ != 0; }
  bool tree_owned() const { return tree_owned_ != 0; }
  bool IsLeaf() const { return left_ == nullptr && right_ == nullptr; }
  // Root only: registered entries and tree-made nodes.
  uint32_t item_count() const { return root_->item_count; }
  uint32_t node_count() const { return root_->node_count; }
  bool Contains(const TreeItem* entry) const { return entry->tree == this && entry->node != nullptr; }
  // Answers from the pool's blocks alone, so any pointer may be asked about.
  bool OwnsNode(const AABBTreeNode* node) const {
    const auto at = reinterpret_cast<uintptr_t>(node);
    for (const NodeBlock* block = root_->blocks; block != nullptr; block = block->next) {
      const auto first = reinterpret_cast<uintptr_t>(block->storage);
      if (at < first || at >= first + sizeof(block->storage)) continue;
      return (at - first) % sizeof(AABBTreeNode) == 0 && node->tree_owned_ != 0;
    }
    return false;
  }
  // The queued nodes in ascending order. The queue is kept unordered and sorted here, so
  // this reads like a change of the tree: not while other threads use it.
  const TLinerList<uint64_t>& dirty_list() const {
    std::sort(root_->dirty.data(), root_->dirty.data() + root_->dirty.count());
    return root_->dirty;
  }

  // --- costs -----------------------------------------------------------------------
  static float SurfaceArea(const float* min, const float* max) {
    const float dx = max[0] - min[0];
    const float dy = max[1] - min[1];
    const float dz = max[2] - min[2];
    return 2.0f * (dx * dy + dy * dz + dz * dx);
  }
  // Item count + 1 for a node with items (else 1), plus the same for the children.
  static uint32_t CountItems(const AABBTreeNode* node) {
    uint32_t count = node->items_ != nullptr ? 1 : 0;
    for (const TreeItem* t = node->items_; t != nullptr; t = t->next) ++count;
    if (count == 0) count = 1;
    if (node->left_ != nullptr) count += CountItems(node->left_);
    if (node->right_ != nullptr) count += CountItems(node->right_);
    return count;
  }
  // The stored weight, counted first when it is 0.
  static uint32_t Weight(AABBTreeNode* node) {
    if (node->weight_ == 0) node->weight_ = CountItems(node);
    return node->weight_;
  }
  static float NodeCost(AABBTreeNode* node) { return SurfaceArea(node->min_, node->max_) * static_cast<float>(Weight(node)); }
  // Surface area of the union of both boxes times both weights; with one node missing
  // the other's cost, with none 0.
  static float MergeCost(AABBTreeNode* a, AABBTreeNode* b) {
    if (a == nullptr) return b == nullptr ? 0.0f : NodeCost(b);
    if (b == nullptr) return NodeCost(a);
    float min[3], max[3];
    Union(a->min_, a->max_, b->min_, b->max_, min, max);
    return SurfaceArea(min, max) * static_cast<float>(Weight(a) + Weight(b));
  }

  // --- structure -------------------------------------------------------------------
  // Attaches the children (either may be null); the box becomes their union.
  void SetChildren(AABBTreeNode* a, AABBTreeNode* b) {
    left_ = a;
    right_ = b;
    if (a != nullptr) a->parent_ = this;
    if (b != nullptr) b->parent_ = this;
    TakeChildrenBox();
    box_valid_ = 1;
  }

  // Box, weight and height from the children; with `upward` also every ancestor. The
  // climb stops at the first ancestor that comes out unchanged: every node above it
  // already holds the union, sum and maximum of its children.
  void Refit(bool upward) {
    for (AABBTreeNode* node = this; node != nullptr; node = upward ? node->parent_ : nullptr) {
      if (node->IsLeaf()) {
        node->FitLeaf();
        continue;
      }
      const bool was_valid = node->box_valid_ != 0;
      float old_min[3], old_max[3];
      for (int a = 0; a < 3; ++a) {
        old_min[a] = node->min_[a];
        old_max[a] = node->max_[a];
      }
      const uint32_t old_weight = node->weight_;
      const uint32_t old_height = node->height_;
      node->SetChildren(node->left_, node->right_);
      uint32_t weight = 0;
      uint32_t height = 0;
      for (AABBTreeNode* child : {node->left_, node->right_}) {
        if (child == nullptr) continue;
        weight += Weight(child);
        height = std::max(height, child->height_);
      }
      node->weight_ = weight;
      node->height_ = height;
      if (node != this && was_valid && weight == old_weight && height == old_height &&
          SameBox(node->min_, node->max_, old_min, old_max)) {
        break;
      }
    }
  }

  // Renumbers the levels of the node and its descendants from `level`, recounting
  // weights and heights on the way.
  void UpdateDepth(uint32_t level) {
    level_ = level;
    uint32_t weight = 1;
    uint32_t height = 0;
    if (items_ != nullptr) {
      for (const TreeItem* t = items_; t != nullptr; t = t->next) ++weight;
      height = level;
    }
    for (AABBTreeNode* child : {left_, right_}) {
      if (child == nullptr) continue;
      child->UpdateDepth(level + 1);
      weight += child->weight_;
      height = std::max(height, child->height_);
    }
    weight_ = weight;
    height_ = height;
  }

  // Recomputes a leaf's box from its entries. When the box changed and the leaf has a
  // parent, the ancestors are refitted and the answer is true.
  bool RefitLeaf() {
    float old_min[3], old_max[3];
    for (int a = 0; a < 3; ++a) {
      old_min[a] = min_[a];
      old_max[a] = max_[a];
    }
    FitLeaf();
    if (SameBox(min_, max_, old_min, old_max) || parent_ == nullptr) return false;
    parent_->Refit(true);
    return true;
  }

  // Enters an entry into this tree (a root).
  void Insert(TreeItem* entry) {
    entry->tree = this;
    float bmin[3], bmax[3];
    RelativeBounds(*entry, bmin, bmax);
    const float item_area = SurfaceArea(bmin, bmax);
    AABBTreeNode* node = this;
    while (node->left_ != nullptr && node->right_ != nullptr) {
      AABBTreeNode* l = node->left_;
      AABBTreeNode* r = node->right_;
      const float cost_l = InsertionCost(l, bmin, bmax) + NodeCost(r);
      const float cost_r = InsertionCost(r, bmin, bmax) + NodeCost(l);
      const float cost_s = MergeCost(l, r) + item_area;
      if (std::min(cost_l, cost_r) * 0.3f > cost_s) {
        InsertAsSibling(node, entry);
        return;
      }
      node = cost_r > cost_l ? l : r;
    }
    entry->next = nullptr;
    entry->node = node;
    TreeItem** tail = &node->items_;
    while (*tail != nullptr) tail = &(*tail)->next;
    *tail = entry;
    ++root_->item_count;
    // A split refits from the leaf up itself.
    if (node->items_->next != nullptr) {
      SplitLeaf(node);
    } else {
      node->RefitLeaf();
    }
  }

  // Takes an entry out of its tree, collapsing an emptied leaf into its parent.
  static void Remove(TreeItem* entry) {
    AABBTreeNode* root = entry->tree;
    AABBTreeNode* leaf = entry->node;
    if (root == nullptr || leaf == nullptr) return;
    --root->root_->item_count;
    for (TreeItem** link = &leaf->items_; *link != nullptr; link = &(*link)->next) {
      if (*link == entry) {
        *link = entry->next;
        break;
      }
    }
    entry->node = nullptr;
    entry->tree = nullptr;
    entry->next = nullptr;
    if (leaf->items_ != nullptr) {
      leaf->RefitLeaf();
      return;
    }
    AABBTreeNode* p = leaf->parent_;
    if (p == nullptr) {
      // An empty root keeps no stale box.
      leaf->ResetBox();
      leaf->weight_ = 0;
      leaf->height_ = 0;
      return;
    }
    AABBTreeNode* sibling = p->left_ == leaf ? p->right_ : p->left_;
    p->left_ = p->right_ = nullptr;
    p->items_ = nullptr;
    if (sibling != nullptr) {
      for (int a = 0; a < 3; ++a) {
        p->min_[a] = sibling->min_[a];
        p->max_[a] = sibling->max_[a];
      }
      p->box_valid_ = sibling->box_valid_;
      p->items_ = sibling->items_;
      if (!sibling->IsLeaf()) {
        p->SetChildren(sibling->left_, sibling->right_);
        p->UpdateDepth(p->level_);
      } else {
        for (TreeItem* t = p->items_; t != nullptr; t = t->next) t->node = p;
        p->weight_ = CountItems(p);
        p->height_ = p->items_ != nullptr ? p->level_ : 0;
      }
      sibling->left_ = sibling->right_ = nullptr;
      sibling->items_ = nullptr;
      root->FreeNode(sibling);
    } else {
      p->ResetBox();
      p->weight_ = 1;
      p->height_ = 0;
    }
    root->FreeNode(leaf);
    if (p->parent_ != nullptr) p->parent_->Refit(true);
  }

  // Queues a node for the next rebalancing pass (this is the root).
  void QueueRebalance(AABBTreeNode* node) {
    if (node == nullptr || node->queued_ != 0) return;
    node->queued_ = 1;
    root_->dirty.PushBack(Key(node));
  }

  // Tries the exchanges of a child with a grandchild (or of two grandchildren) and
  // applies the cheapest one below the current cost; queues the parent in every case.
  void Rotate(AABBTreeNode* root) {
    AABBTreeNode* l = left_;
    AABBTreeNode* r = right_;
    root->QueueRebalance(parent_);
    if (l == nullptr || r == nullptr || (l->IsLeaf() && r->IsLeaf())) return;
    float best = NodeCost(l) + NodeCost(r);
    int choice = 0;
    auto consider = [&](int option, float score) {
      if (score < best) {
        best = score;
        choice = option;
      }
    };
    // Each score is the cost of the pair of children the exchange leaves behind:
    // exchanging l with r.right leaves r.right beside (r.left, l), so its score merges
    // r.left with l. Merging l with the child it trades places with would score the other
    // exchange, and pick the one that makes the tree worse.
    if (!r->IsLeaf()) {
      consider(1, MergeCost(r->left_, l) + NodeCost(r->right_));  // l <-> r.right
      consider(2, MergeCost(l, r->right_) + NodeCost(r->left_));  // l <-> r.left
    }
    if (!l->IsLeaf()) {
      consider(3, MergeCost(r, l->right_) + NodeCost(l->left_));  // r <-> l.left
      consider(4, MergeCost(l->left_, r) + NodeCost(l->right_));  // r <-> l.right
    }
    if (!l->IsLeaf() && !r->IsLeaf()) {
      consider(5, MergeCost(r->right_, l->right_) + MergeCost(r->left_, l->left_));  // l.left <-> r.right
      consider(6, MergeCost(r->left_, l->right_) + MergeCost(l->left_, r->right_));  // l.left <-> r.left
    }
    switch (choice) {
      case 1: {
        AABBTreeNode* rr = r->right_;
        r->SetChildren(r->left_, l);
        SetChildren(rr, r);
        r->Refit(false);
        break;
      }
      case 2: {
        AABBTreeNode* rl = r->left_;
        r->SetChildren(l, r->right_);
        SetChildren(rl, r);
        r->Refit(false);
        break;
      }
      case 3: {
        AABBTreeNode* ll = l->left_;
        l->SetChildren(r, l->right_);
        SetChildren(l, ll);
        l->Refit(false);
        break;
      }
      case 4: {
        AABBTreeNode* lr = l->right_;
        l->SetChildren(l->left_, r);
        SetChildren(l, lr);
        l->Refit(false);
        break;
      }
      case 5: {
        AABBTreeNode* ll = l->left_;
        AABBTreeNode* rr = r->right_;
        l->SetChildren(rr, l->right_);
        r->SetChildren(r->left_, ll);
        l->Refit(false);
        r->Refit(false);
        break;
      }
      case 6: {
        AABBTreeNode* ll = l->left_;
        AABBTreeNode* rl = r->left_;
        l->SetChildren(rl, l->right_);
        r->SetChildren(ll, r->right_);
        l->Refit(false);
        r->Refit(false);
        break;
      }
      default:
        return;
    }
    SetChildren(left_, right_);
    if (choice <= 4) UpdateDepth(level_);
  }

  // Rotates the queued nodes level by level, deepest first, each level in ascending
  // address order, until the queue is empty. Levels of queued nodes do not change during
  // a pass (a rotation renumbers only below the rotated node, and every deeper node has
  // been rotated already), so the queue is ordered once; the nodes a level queues are
  // its parents, one level up, and join the next batch. The order keeps its block
  // between passes.
  void Rebalance() {
    if (root_->dirty.empty()) return;
    // Ordered by level, the deepest last, and within a level by descending address, so
    // the batch to rotate is always the tail, walked backwards.
    TLinerList<QueuedNode>& order = root_->order;
    order.Clear();
    auto take_queue = [&] {
      const uint32_t first = order.count();
      for (uint64_t key : root_->dirty) order.PushBack(QueuedNode{FromKey(key)->level_, key});
      root_->dirty.Clear();
      std::sort(order.data() + first, order.data() + order.count());
      return first;
    };
    take_queue();
    while (!order.empty()) {
      const uint32_t level = order[order.count() - 1].level;
      uint32_t begin = order.count();
      while (begin > 0 && order[begin - 1].level == level) --begin;
      for (uint32_t i = order.count(); i-- > begin;) {
        AABBTreeNode* node = FromKey(order[i].key);
        node->queued_ = 0;
        node->Rotate(this);
        if (!node->IsLeaf()) {
          uint32_t height = 0;
          for (AABBTreeNode* child : {node->left_, node->right_}) {
            if (child != nullptr) height = std::max(height, child->height_);
          }
          node->height_ = height;
        }
      }
      while (order.count() > begin) order.RemoveAt(order.count() - 1);
      if (root_->dirty.empty()) continue;
      // The parents just queued sit one level up, at or above every entry left, and
      // join the entries of their own level.
      const uint32_t fresh = take_queue();
      uint32_t same = fresh;
      while (same > 0 && order[same - 1].level == order[fresh].level) --same;
      std::sort(order.data() + same, order.data() + order.count());
    }
  }

  // --- queries ---------------------------------------------------------------------
  // The walks below answer false once the list cannot grow: they stop collecting and
  // the list keeps what was found.

  // Lists the entries of every leaf whose box overlaps [min, max] (relative to the
  // origin; touching boxes overlap), with distance 0.
  bool QueryBox(PickupList& list, const float* min, const float* max, const Filter* filter) {
    if (!Overlaps(min, max)) return true;
    if (IsLeaf()) return CollectPickups(list, items_, 0.0f, filter);
    if (left_ != nullptr && !left_->QueryBox(list, min, max, filter)) return false;
    return right_ == nullptr || right_->QueryBox(list, min, max, filter);
  }

  // Lists the entries of every leaf whose box lies within the radius of the point
  // (relative to the origin), each with the distance from the point to the leaf's box.
  bool QuerySweep(PickupList& list, const float* point, float radius_squared, const Filter* filter) {
    const float d2 = DistanceSquared(point);
    if (!(d2 <= radius_squared)) return true;
    if (IsLeaf()) return CollectPickups(list, items_, std::sqrt(d2), filter);
    if (left_ != nullptr && !left_->QuerySweep(list, point, radius_squared, filter)) return false;
    return right_ == nullptr || right_->QuerySweep(list, point, radius_squared, filter);
  }

  // Lists the entries of every leaf whose box, grown by `radius` on every side, the ray
  // from `start` along the unit `direction` meets within `length` (relative to the
  // origin), each with the distance along the ray at which it enters the grown box.
  bool QueryExpandedBox(PickupList& list, const float* start, const float* direction, float length, float radius,
                        const Filter* filter) {
    // The same slab test as RayIntersectsAABB, with the inverse direction taken once.
    RayWalk ray;
    for (int a = 0; a < 3; ++a) {
      ray.start[a] = start[a];
      ray.parallel[a] = std::fabs(direction[a]) < 1.1920929e-7f;
      ray.inverse[a] = ray.parallel[a] ? 0.0f : 1.0f / direction[a];
    }
    ray.length = length;
    ray.radius = radius;
    if (!(length >= 0.0f)) return true;
    return WalkRay(list, ray, filter);
  }

  // The same walk for the ray itself (boxes not grown).
  bool QueryRay(PickupList& list, const float* start, const float* direction, float length, const Filter* filter) {
    return QueryExpandedBox(list, start, direction, length, 0.0f, filter);
  }

  // False when an entry could not be listed (the list cannot grow); the rest of the
  // chain is then left out.
  static bool CollectPickups(PickupList& list, TreeItem* chain, float distance, const Filter* filter) {
    for (TreeItem* t = chain; t != nullptr; t = t->next) {
      Pickup* pickup = Traits::PickupOf(t);
      if constexpr (Traits::kSkipListedPickups) {
        bool listed = false;
        for (const PickupData& p : list) listed |= p.item == pickup;
        if (listed) continue;
      }
      if (filter != nullptr && filter->function != nullptr && !filter->function(filter->context, pickup)) continue;
      if (list.PushBack(PickupData{pickup, distance}) == nullptr) return false;
    }
    return true;
  }

  // Squared distance from a point (relative to the origin) to the node's box; 0 inside.
  float DistanceSquared(const float* point) const {
    float d2 = 0.0f;
    for (int a = 0; a < 3; ++a) {
      float d = 0.0f;
      if (point[a] < min_[a]) {
        d = min_[a] - point[a];
      } else if (point[a] > max_[a]) {
        d = point[a] - max_[a];
      }
      d2 += d * d;
    }
    return d2;
  }
  bool Overlaps(const float* min, const float* max) const {
    for (int a = 0; a < 3; ++a) {
      if (min[a] > max_[a] || min_[a] > max[a]) return false;
    }
    return true;
  }

  struct RayWalk {
    float start[3];
    float inverse[3];
    bool parallel[3];
    float length;
    float radius;
  };
  bool WalkRay(PickupList& list, const RayWalk& ray, const Filter* filter) {
    float t0 = 0.0f;
    float t1 = ray.length;
    for (int a = 0; a < 3; ++a) {
      const float min = min_[a] - ray.radius;
      const float max = max_[a] + ray.radius;
      if (!(min <= max)) return true;
      if (ray.parallel[a]) {
        if (!(ray.start[a] >= min && ray.start[a] <= max)) return true;
        continue;
      }
      float near = (min - ray.start[a]) * ray.inverse[a];
      float far = (max - ray.start[a]) * ray.inverse[a];
      if (near > far) std::swap(near, far);
      if (near > t0) t0 = near;
      if (far < t1) t1 = far;
      if (!(t0 <= t1)) return true;
    }
    if (IsLeaf()) return CollectPickups(list, items_, t0, filter);
    if (left_ != nullptr && !left_->WalkRay(list, ray, filter)) return false;
    return right_ == nullptr || right_->WalkRay(list, ray, filter);
  }

  // The entry's world box minus the origin.
  void RelativeBounds(const TreeItem& entry, float* min, float* max) const {
    Traits::Bounds(entry, min, max);
    for (int a = 0; a < 3; ++a) {
      min[a] -= root_->origin[a];
      max[a] -= root_->origin[a];
    }
  }

 private:
  // A node made by the tree itself.
  struct Owned {};
  explicit AABBTreeNode(Owned) : tree_owned_(1) {}

  // A queued node with its level, as the rebalancing pass orders them.
  struct QueuedNode {
    uint32_t level;
    uint64_t key;
    bool operator<(const QueuedNode& o) const { return level != o.level ? level < o.level : key > o.key; }
  };
  // Tree-made nodes come from blocks of the root's allocator; freed ones are chained
  // through their parent pointer for reuse.
  using NodeBlock = AABBTreeNodeBlock<Item>;

  static bool SameBox(const float* amin, const float* amax, const float* bmin, const float* bmax) {
    for (int a = 0; a < 3; ++a) {
      if (amin[a] != bmin[a] || amax[a] != bmax[a]) return false;
    }
    return true;
  }

  static uint64_t Key(const void* p) { return reinterpret_cast<uint64_t>(p); }
  static AABBTreeNode* FromKey(uint64_t key) { return reinterpret_cast<AABBTreeNode*>(key); }

  static void Union(const float* amin, const float* amax, const float* bmin, const float* bmax, float* min, float* max) {
    for (int a = 0; a < 3; ++a) {
      min[a] = std::min(amin[a], bmin[a]);
      max[a] = std::max(amax[a], bmax[a]);
    }
  }
  static float InsertionCost(AABBTreeNode* node, const float* bmin, const float* bmax) {
    float min[3], max[3];
    Union(node->min_, node->max_, bmin, bmax, min, max);
    return SurfaceArea(min, max) * static_cast<float>(Weight(node) + 1);
  }

  void ResetBox() {
    for (int a = 0; a < 3; ++a) {
      min_[a] = FLT_MAX;
      max_[a] = -FLT_MAX;
    }
    box_valid_ = 0;
  }
  void TakeChildrenBox() {
    if (left_ != nullptr && right_ != nullptr) {
      Union(left_->min_, left_->max_, right_->min_, right_->max_, min_, max_);
      return;
    }
    const AABBTreeNode* only = left_ != nullptr ? left_ : right_;
    if (only == nullptr) return;
    for (int a = 0; a < 3; ++a) {
      min_[a] = only->min_[a];
      max_[a] = only->max_[a];
    }
  }
  // The leaf's box from its entries (relative to the root's origin), its weight and height.
  void FitLeaf() {
    ResetBox();
    uint32_t count = 1;
    for (const TreeItem* t = items_; t != nullptr; t = t->next) {
      float bmin[3], bmax[3];
      t->tree->RelativeBounds(*t, bmin, bmax);
      Union(min_, max_, bmin, bmax, min_, max_);
      ++count;
    }
    box_valid_ = 1;
    weight_ = count;
    height_ = items_ != nullptr ? level_ : 0;
  }

  AABBTreeNode* NewNode() {
    if (root_->free_nodes == nullptr) {
      auto* block = static_cast<NodeBlock*>(root_->allocator->Allocate(sizeof(NodeBlock), alignof(NodeBlock)));
      block->next = root_->blocks;
      root_->blocks = block;
      auto* slots = reinterpret_cast<AABBTreeNode*>(block->storage);
      for (uint32_t i = NodeBlock::kNodes; i-- > 0;) Release(::new (static_cast<void*>(&slots[i])) AABBTreeNode(Owned{}));
    }
    AABBTreeNode* node = root_->free_nodes;
    root_->free_nodes = node->parent_;
    node->parent_ = nullptr;
    node->tree_owned_ = 1;
    ++root_->node_count;
    return node;
  }
  // Resets a slot to a fresh node and chains it as free (tree_owned_ clear).
  void Release(AABBTreeNode* slot) {
    slot->~AABBTreeNode();
    ::new (static_cast<void*>(slot)) AABBTreeNode(Owned{});
    slot->tree_owned_ = 0;
    slot->parent_ = root_->free_nodes;
    root_->free_nodes = slot;
  }
  void FreeNode(AABBTreeNode* node) {
    if (node->queued_ != 0) {
      for (uint32_t i = 0; i < root_->dirty.count(); ++i) {
        if ((root_->dirty)[i] == Key(node)) {
          root_->dirty.RemoveSwap(i);
          break;
        }
      }
    }
    if (node->tree_owned_ == 0) return;
    Release(node);
    --root_->node_count;
  }

  // Pushes an entry in at node n: n's children move under a new node and the entry's
  // new leaf becomes n's second child.
  void InsertAsSibling(AABBTreeNode* n, TreeItem* entry) {
    AABBTreeNode* moved = NewNode();
    AABBTreeNode* leaf = NewNode();
    moved->SetChildren(n->left_, n->right_);
    moved->Refit(false);
    entry->node = leaf;
    entry->next = nullptr;
    leaf->items_ = entry;
    ++root_->item_count;
    leaf->FitLeaf();
    n->SetChildren(moved, leaf);
    n->UpdateDepth(n->level_);
    n->Refit(true);
  }

  // Splits a leaf of two entries into two leaves of one. With one entry per half every
  // axis scores the same, so the entries are ordered by their box centres along x (the
  // chain order on equal centres).
  void SplitLeaf(AABBTreeNode* leaf) {
    TreeItem* first = leaf->items_;
    TreeItem* second = first->next;
    // A longer chain cannot arise (every insertion splits at two); its rest would stay
    // with the second entry.
    float amin[3], amax[3], bmin[3], bmax[3];
    RelativeBounds(*first, amin, amax);
    RelativeBounds(*second, bmin, bmax);
    if (bmin[0] + bmax[0] < amin[0] + amax[0]) {
      first->next = second->next;
      second->next = nullptr;
      std::swap(first, second);
    } else {
      first->next = nullptr;
    }
    AABBTreeNode* a = NewNode();
    AABBTreeNode* b = NewNode();
    leaf->items_ = nullptr;
    a->items_ = first;
    b->items_ = second;
    for (TreeItem* t = first; t != nullptr; t = t->next) t->node = a;
    for (TreeItem* t = second; t != nullptr; t = t->next) t->node = b;
    a->FitLeaf();
    b->FitLeaf();
    leaf->SetChildren(a, b);
    leaf->UpdateDepth(leaf->level_);
    leaf->Refit(true);
  }

  float min_[3] = {FLT_MAX, FLT_MAX, FLT_MAX};
  float max_[3] = {-FLT_MAX, -FLT_MAX, -FLT_MAX};
  AABBTreeNode* parent_ = nullptr;
  AABBTreeNode* left_ = nullptr;
  AABBTreeNode* right_ = nullptr;
  TreeItem* items_ = nullptr;
  uint32_t level_ = 0;
  uint32_t height_ = 0;
  uint32_t weight_ = 0;
  uint8_t box_valid_ = 0;
  uint8_t tree_owned_ = 0;
  uint8_t queued_ = 0;  // in the root's rebalancing queue
  // Root only: the origin, the allocator, the counts, the node pool and the rebalancing
  // queue, kept out of line so that every node stays small.
  struct RootState {
    explicit RootState(qor::memory::AllocatorBase* a) : allocator(a), dirty(a), order(a) {}
    float origin[3] = {0.0f, 0.0f, 0.0f};
    qor::memory::AllocatorBase* allocator;
    uint32_t item_count = 0;
    uint32_t node_count = 0;
    NodeBlock* blocks = nullptr;
    AABBTreeNode* free_nodes = nullptr;
    TLinerList<uint64_t> dirty;
    TLinerList<QueuedNode> order;
  };
  RootState* root_ = nullptr;
};

// A block of node slots of one tree.
template <typename Item>
struct AABBTreeNodeBlock {
  static constexpr uint32_t kNodes = 64;
  AABBTreeNodeBlock* next;
  alignas(AABBTreeNode<Item>) unsigned char storage[kNodes * sizeof(AABBTreeNode<Item>)];
};

}  // namespace zk
