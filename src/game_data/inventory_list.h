#pragma once
// The inventory list: the items of one category mask with their sort keys, in one of
// three orders (0 item id; 1 variant byte descending, then id; 2 group byte ascending,
// then id). Built only when the mask changes; re-sorted only when the order changes.
#include <cstdint>
#include <vector>

#include "game_data/item_records.h"
#include "game_data/param_records.h"
#include "game_data/user_data_sections.h"

namespace app::system {

// The item record of an id; the list reads the category and the two sort bytes.
using ItemLookup = ItemParam (*)(const void* context, uint32_t item_id);

class InventoryList {
 public:
  static constexpr uint32_t kNoMask = 0xFFFFFFFFu;

  // Rebuilds the list from `count` inventory entries when `mask` differs from the last
  // mask built (or Invalidate was called); the result is in order 0. Returns the length.
  uint32_t Build(const InventoryEntry* entries, uint32_t count, uint32_t mask, ItemLookup lookup,
                 const void* context);
  // Re-sorts by order 0-2 when it differs from the current one; another value is only
  // recorded as the order.
  void Sort(uint32_t order);
  // The next Build rebuilds whatever its mask.
  void Invalidate() { mask_ = kNoMask; }

  uint32_t size() const { return static_cast<uint32_t>(entries_.size()); }
  // Entry i, null when i is not below the length.
  const InventoryListEntry* At(uint32_t i) const { return i < entries_.size() ? &entries_[i] : nullptr; }
  uint32_t mask() const { return mask_; }
  uint32_t order() const { return order_; }

 private:
  void SortById();

  std::vector<InventoryListEntry> entries_;
  std::vector<InventoryListEntry> scratch_;
  uint32_t mask_ = kNoMask;
  uint32_t order_ = 0;
};

// Sorts entries by order 0-2; ids are unique in a list, so the result is fully defined.
void SortInventoryEntries(InventoryListEntry* entries, uint32_t count, uint32_t order);

}  // namespace app::system
