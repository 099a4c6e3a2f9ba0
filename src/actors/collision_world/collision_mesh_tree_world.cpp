#include "actors/collision_world/collision_mesh_tree_world.h"

#include <cfloat>

#include "runtime/memory/linear_allocator.h"

namespace app::actor {
namespace {

constexpr float kOrigin[3] = {0.0f, 0.0f, 0.0f};

// Each thread's pick-up storage for tree walks. It keeps its first chunk, so a warm
// thread walks without touching the heap; walks nest like scopes.
struct WalkScratch {
  WalkScratch() { linear.Grow(4096); }
  qor::memory::LinearAllocator linear;
};
thread_local WalkScratch t_walk;

class WalkFrame {
 public:
  WalkFrame() : chunk_(t_walk.linear.current_chunk()), cursor_(t_walk.linear.cursor()) {}
  ~WalkFrame() {
    if (t_walk.linear.current_chunk() != chunk_) t_walk.linear.Rewind(chunk_);
    t_walk.linear.set_cursor(cursor_);
  }
  WalkFrame(const WalkFrame&) = delete;
  WalkFrame& operator=(const WalkFrame&) = delete;
  qor::memory::LinearAllocator* allocator() const { return &t_walk.linear; }

 private:
  qor::memory::LinearAllocator::Chunk* chunk_;
  std::byte* cursor_;
};

using PickupAllocator = zk::AABBTreePickupContainerAllocator<CollisionMeshTree::PickupData>;

uint64_t KeyOf(const CollisionMeshItem* item) { return reinterpret_cast<uint64_t>(item); }

bool SameBox(const float* amin, const float* amax, const float* bmin, const float* bmax) {
  for (int a = 0; a < 3; ++a) {
    if (amin[a] != bmin[a] || amax[a] != bmax[a]) return false;
  }
  return true;
}

struct MeshVisit {
  void (*visit)(void*, zk::CollisionShapeMesh*);
  void* context;
};

void ForwardMesh(void* context, CollisionMeshItem* item) {
  auto& forward = *static_cast<MeshVisit*>(context);
  forward.visit(forward.context, item->mesh);
}

}  // namespace

CollisionMeshTreeWorld::CollisionMeshTreeWorld(qor::memory::AllocatorBase* allocator)
    : allocator_(allocator), tree_(kOrigin, allocator), items_(allocator) {}

CollisionMeshTreeWorld::~CollisionMeshTreeWorld() {
  VisitItems(
      [](void*, CollisionMeshItem* item) {
        item->entry.tree = nullptr;
        item->entry.node = nullptr;
        item->entry.next = nullptr;
      },
      nullptr);
}

bool CollisionMeshTreeWorld::Insert(CollisionMeshItem* item) {
  if (item == nullptr || item->mesh == nullptr) return false;
  zk::ReaderWriterLock::WriteScope write(lock());
  if (item->entry.tree != nullptr || item->entry.node != nullptr) return false;
  item->entry.item = item;
  if (!items_.Insert(KeyOf(item), KeyOf(item))) return false;
  tree_.Insert(&item->entry);
  return true;
}

void CollisionMeshTreeWorld::Remove(CollisionMeshItem* item) {
  // An item that is not held (never inserted, removed already, or held by another world)
  // has no leaf here to unlink.
  if (item == nullptr || !items_.Remove(KeyOf(item))) return;
  if (item->entry.tree != &tree_) return;
  CollisionMeshTree::Remove(&item->entry);
}

void CollisionMeshTreeWorld::Refit(CollisionMeshItem* item) {
  if (item == nullptr || item->entry.tree != &tree_ || item->entry.node == nullptr) return;
  item->entry.node->RefitLeaf();
}

bool CollisionMeshTreeWorld::Holds(const CollisionMeshItem* item) const {
  return items_.FindSlot(KeyOf(item)) != zk::HashTable::kNoSlot;
}

bool CollisionMeshTreeWorld::GetBounds(float min[3], float max[3]) const {
  if (items_.count() == 0) return false;
  for (int a = 0; a < 3; ++a) {
    min[a] = tree_.box_min()[a];
    max[a] = tree_.box_max()[a];
  }
  return true;
}

namespace {

const char* CheckNode(const CollisionMeshTree& root, const CollisionMeshTree* node, const CollisionMeshTree* parent,
                      uint32_t level, const zk::HashTable& items, uint32_t* seen) {
  if (node->parent() != parent) return "a node's parent link does not name its parent";
  if (node->level() != level) return "a node's level is not its depth";
  if (node->IsLeaf()) {
    uint32_t count = 0;
    float min[3] = {FLT_MAX, FLT_MAX, FLT_MAX};
    float max[3] = {-FLT_MAX, -FLT_MAX, -FLT_MAX};
    for (const auto* t = node->items(); t != nullptr; t = t->next) {
      if (t->node != node || t->tree != &root) return "an item's leaf or tree link is wrong";
      if (items.FindSlot(reinterpret_cast<uint64_t>(t->item)) == zk::HashTable::kNoSlot) {
        return "a tree item is missing from the item map";
      }
      float bmin[3], bmax[3];
      zk::AABBTreeTraits<CollisionMeshItem>::Bounds(*t, bmin, bmax);
      for (int a = 0; a < 3; ++a) {
        min[a] = std::min(min[a], bmin[a]);
        max[a] = std::max(max[a], bmax[a]);
      }
      if (++count > 1) return "a leaf holds more than one item";
    }
    if (count == 0 && parent != nullptr) return "an empty leaf below the root";
    if (count != 0 && !SameBox(min, max, node->box_min(), node->box_max())) return "a leaf's box is not its item's";
    *seen += count;
    return nullptr;
  }
  if (node->items() != nullptr) return "an inner node holds items";
  if (node->left() == nullptr || node->right() == nullptr) return "an inner node with one child";
  float min[3], max[3];
  for (int a = 0; a < 3; ++a) {
    min[a] = std::min(node->left()->box_min()[a], node->right()->box_min()[a]);
    max[a] = std::max(node->left()->box_max()[a], node->right()->box_max()[a]);
  }
  if (!SameBox(min, max, node->box_min(), node->box_max())) return "an inner box is not its children's union";
  if (const char* fault = CheckNode(root, node->left(), node, level + 1, items, seen)) return fault;
  return CheckNode(root, node->right(), node, level + 1, items, seen);
}

}  // namespace

const char* CollisionMeshTreeWorld::FindTreeFault() const {
  uint32_t seen = 0;
  if (const char* fault = CheckNode(tree_, &tree_, nullptr, 0, items_, &seen)) return fault;
  if (seen != items_.count()) return "the item map holds items that are in no leaf";
  if (tree_.item_count() != items_.count()) return "the tree's item count disagrees with the item map";
  return nullptr;
}

void CollisionMeshTreeWorld::VisitItems(ItemVisitor visit, void* context) const {
  for (uint32_t slot = 0; slot < items_.capacity(); ++slot) {
    if (items_.state(slot) == zk::HashTable::kUsed) {
      visit(context, reinterpret_cast<CollisionMeshItem*>(items_.entry(slot).value));
    }
  }
}

void CollisionMeshTreeWorld::VisitItemsInBox(const float min[3], const float max[3], ItemVisitor visit,
                                             void* context) const {
  if (items_.count() == 0) return;
  WalkFrame frame;
  PickupAllocator pickups(frame.allocator());
  CollisionMeshTree::PickupList list(&pickups);
  tree_.QueryBox(list, min, max, nullptr);
  for (const auto& pickup : list) visit(context, pickup.item);
}

void CollisionMeshTreeWorld::VisitItemsAlongRay(const float start[3], const float direction[3], float length,
                                                float radius, ItemVisitor visit, void* context) const {
  if (items_.count() == 0) return;
  WalkFrame frame;
  PickupAllocator pickups(frame.allocator());
  CollisionMeshTree::PickupList list(&pickups);
  if (radius > 0.0f) {
    tree_.QueryExpandedBox(list, start, direction, length, radius, nullptr);
  } else {
    tree_.QueryRay(list, start, direction, length, nullptr);
  }
  for (const auto& pickup : list) visit(context, pickup.item);
}

void CollisionMeshTreeWorld::VisitMeshesInBox(const float min[3], const float max[3], MeshVisitor visit,
                                              void* context) {
  MeshVisit forward{visit, context};
  VisitItemsInBox(min, max, &ForwardMesh, &forward);
}

void CollisionMeshTreeWorld::VisitMeshesAlongRay(const float start[3], const float direction[3], float length,
                                                 float radius, MeshVisitor visit, void* context) {
  MeshVisit forward{visit, context};
  VisitItemsAlongRay(start, direction, length, radius, &ForwardMesh, &forward);
}

}  // namespace app::actor
