#pragma once
// Things placed in the streamed world: the interface their owners implement and the
// record the field keeps for each, with one chunk node per chunk and one tree node per
// chunk tree the item's box overlaps.
#include <cstdint>

#include "engine/field/aabb_tree.h"
#include "engine/util/doubly_linked_list.h"
#include "runtime/memory/allocator.h"

namespace zk {

class Field;
class FieldChunk;
class FieldItem;
class FieldItemTreeNode;

template <>
struct AABBTreeTraits<FieldItem> {
  using Pickup = FieldItemTreeNode;
  // An item has one tree node per chunk tree; each is reported.
  static constexpr bool kSkipListedPickups = false;
  static void Bounds(const AABBTreeItem<FieldItem>& entry, float* min, float* max);
  static Pickup* PickupOf(AABBTreeItem<FieldItem>* entry);
};

// An item's entry in one chunk tree, in the item's used or free list.
class FieldItemTreeNode : public AABBTreeItem<FieldItem> {
 public:
  // Counted weight of a tree node: its items + 1 (1 without items) plus its children's.
  static uint32_t CountItems(const AABBTreeNode<FieldItem>* node) { return AABBTreeNode<FieldItem>::CountItems(node); }

  util::OwnedLink<FieldItemTreeNode> item_link{this};
};

// World box of an item; the owner sets `changed` when the box moved.
struct FieldItemLocation {
  float min[3];
  float max[3];
  uint8_t changed;
};

class IFieldItem {
 public:
  IFieldItem() = default;
  IFieldItem(const IFieldItem&) = delete;
  IFieldItem& operator=(const IFieldItem&) = delete;

  virtual uint32_t GetOwnerId() = 0;
  // True when the location can change; placement is then tested again on every change.
  virtual bool IsMovable() = 0;
  // True keeps the item out of the chunk trees (it is placed and announced, never found).
  virtual bool IsExcludedFromTree(Field* field, uint32_t list_kind) = 0;
  virtual FieldItemLocation* GetLocation() = 0;
  // False keeps the item pending.
  virtual bool IsPlaceable() = 0;
  // -1 out of range; 0-4 in range, 4 nearest. Called with the field's write lock held,
  // so an implementation must not call back into the field.
  virtual void SetRangeLevel(int8_t level) = 0;
  // Called with true whenever the item is placed into chunks.
  virtual void SetChunkActive(bool active) = 0;
  virtual ~IFieldItem() = default;

  // The field's record, set while the item is added.
  FieldItem* field_item() const { return field_item_; }

 private:
  friend class FieldItem;
  FieldItem* field_item_ = nullptr;
};

class FieldItem : public util::DoublyLinkedList::Node {
 public:
  static constexpr uint32_t kNoCell = 0xFFFFFFFFu;
  // flags
  static constexpr uint8_t kOutOfRange = 1;
  static constexpr uint8_t kLevelToAnnounce = 2;
  static constexpr uint8_t kInChangedList = 4;

  using Tree = AABBTreeNode<FieldItem>;

  // Links the item to one chunk: in the item's used or free list and in the chunk's
  // intake or resident list.
  class ChunkNode : public util::DoublyLinkedList::Node {
   public:
    FieldItem* item = nullptr;
    util::OwnedLink<ChunkNode> chunk_link{this};
    FieldChunk* chunk = nullptr;
  };
  using TreeNode = FieldItemTreeNode;

  FieldItem(IFieldItem* item, uint32_t zone_id);
  ~FieldItem() override;

  // Drops a reference; the last one clears the owner's back pointer and deletes the
  // record through `allocator`.
  virtual void Release(qor::memory::AllocatorBase* allocator);

  // The item whose zone link this is.
  static FieldItem* FromZoneLink(util::DoublyLinkedList::Node* link) {
    return static_cast<util::OwnedLink<FieldItem>*>(link)->owner();
  }

  IFieldItem* item() const { return item_; }
  int8_t level() const { return level_; }
  int8_t new_level() const { return new_level_; }
  uint8_t flags() const { return flags_; }
  uint32_t zone_id() const { return zone_id_; }
  const uint32_t* cells() const { return cells_; }
  bool has_cells() const { return cells_[0] != kNoCell; }
  const util::DoublyLinkedList& chunk_nodes() const { return chunk_used_; }
  const util::DoublyLinkedList& tree_nodes() const { return tree_used_; }
  uint32_t node_capacity() const { return node_capacity_; }

  // The item's tree node in `tree`, or null.
  TreeNode* TreeNodeIn(const Tree* tree) const;
  // Whether a chunk other than `except` at level 4 holds the item.
  bool HeldByLevel4ChunkOtherThan(const FieldChunk* except) const;

 private:
  friend class Field;
  friend class FieldZone;
  friend class FieldChunk;

  // Node arrays for `count` chunks, kept when large enough. Every node must be free.
  bool ReserveNodes(uint32_t count, qor::memory::AllocatorBase* allocator);
  // Takes the item out of every chunk list and chunk tree.
  void ReleaseNodes();
  void FreeNodeArrays();
  // Unlinks one chunk node (and the tree node of that chunk's tree) back to the free lists.
  void ReleaseChunkNode(ChunkNode* node);

  uint32_t cells_[6] = {kNoCell, kNoCell, kNoCell, kNoCell, kNoCell, kNoCell};
  IFieldItem* item_;
  util::OwnedLink<FieldItem> zone_link_{this};
  util::DoublyLinkedList chunk_used_;
  util::DoublyLinkedList chunk_free_;
  ChunkNode* chunk_array_ = nullptr;
  util::DoublyLinkedList tree_used_;
  util::DoublyLinkedList tree_free_;
  TreeNode* tree_array_ = nullptr;
  uint32_t node_capacity_ = 0;
  qor::memory::AllocatorBase* node_allocator_ = nullptr;
  uint32_t zone_id_;
  uint8_t references_ = 1;
  int8_t level_ = -1;
  int8_t new_level_ = -1;
  uint8_t flags_ = 0;
  // Set when the location moved since the item's cells were last updated.
  bool moved_ = false;
};


inline void AABBTreeTraits<FieldItem>::Bounds(const AABBTreeItem<FieldItem>& entry, float* min, float* max) {
  const FieldItemLocation* location = entry.item->item()->GetLocation();
  for (int a = 0; a < 3; ++a) {
    min[a] = location->min[a];
    max[a] = location->max[a];
  }
}

inline FieldItemTreeNode* AABBTreeTraits<FieldItem>::PickupOf(AABBTreeItem<FieldItem>* entry) {
  return static_cast<FieldItemTreeNode*>(entry);
}

}  // namespace zk
