#pragma once
// Per-shape contact lists: entries kept in ascending partner-id order, keys unique.
#include <cstdint>

#include "runtime/memory/allocator.h"

namespace zk {

struct CollisionContactEntry {
  uint32_t key;  // the partner's id
  uint32_t partner_id;
  uint32_t own_leaf_id;
  uint32_t partner_leaf_id;
  uint64_t own_mask_hit;
  uint64_t partner_mask_hit;
};
static_assert(sizeof(CollisionContactEntry) == 32);

class CollisionContactList {
 public:
  static constexpr uint64_t kInitialCapacity = 64;

  // Takes the block of 64 entries at once.
  explicit CollisionContactList(qor::memory::AllocatorBase* allocator);
  ~CollisionContactList();
  CollisionContactList(const CollisionContactList&) = delete;
  CollisionContactList& operator=(const CollisionContactList&) = delete;

  uint64_t count() const { return count_; }
  uint64_t capacity() const { return capacity_; }
  const CollisionContactEntry& operator[](uint64_t i) const { return entries_[i]; }
  void Clear() { count_ = 0; }

  // Index of the first entry whose key is not below `key` (count when none).
  uint64_t LowerBound(uint32_t key) const;
  bool Contains(uint32_t key) const;
  // Inserts at the entry's place unless its key is present; false when it was present.
  bool InsertUnique(const CollisionContactEntry& entry);

 private:
  friend void InsertContactEntry(CollisionContactList& list, uint64_t index, const CollisionContactEntry& entry);

  qor::memory::AllocatorBase* allocator_;
  CollisionContactEntry* entries_ = nullptr;
  uint64_t count_ = 0;
  uint64_t capacity_ = 0;
  uint8_t flag_ = 0;
};

// Inserts at `index` (later entries move up by one); a full list first grows to
// capacity + 1 + capacity / 2, keeping its entries.
void InsertContactEntry(CollisionContactList& list, uint64_t index, const CollisionContactEntry& entry);

// An array of 24-byte records {data, count, capacity}; the checker's pair lists.
struct Array24 {
  qor::memory::AllocatorBase* allocator = nullptr;
  void* data = nullptr;
  uint64_t count = 0;
  uint64_t capacity = 0;
};
// Reallocates to `capacity` records keeping min(count, capacity) of them. False, with
// the array unchanged, when the block cannot be had or the byte size would overflow.
bool ResizeArray24(Array24& array, uint64_t capacity);

}  // namespace zk
