#include "game_data/inventory_list.h"

#include <algorithm>

namespace app::system {

void SortInventoryEntries(InventoryListEntry* entries, uint32_t count, uint32_t order) {
  InventoryListEntry* end = entries + count;
  switch (order) {
    case 0:
      std::sort(entries, end, [](const InventoryListEntry& a, const InventoryListEntry& b) {
        return a.item_id < b.item_id;
      });
      break;
    case 1:
      std::sort(entries, end, [](const InventoryListEntry& a, const InventoryListEntry& b) {
        return a.variant != b.variant ? a.variant > b.variant : a.item_id < b.item_id;
      });
      break;
    case 2:
      std::sort(entries, end, [](const InventoryListEntry& a, const InventoryListEntry& b) {
        return a.group != b.group ? a.group < b.group : a.item_id < b.item_id;
      });
      break;
    default:
      break;
  }
}

uint32_t InventoryList::Build(const InventoryEntry* entries, uint32_t count, uint32_t mask, ItemLookup lookup,
                              const void* context) {
  if (mask == mask_) return size();
  mask_ = mask;
  order_ = 0;
  entries_.clear();
  for (uint32_t i = 0; i < count; ++i) {
    const InventoryEntry& held = entries[i];
    if (held.count == 0) continue;
    const ItemParam item = lookup(context, held.item_id);
    if ((item.category() & mask) == 0) continue;
    entries_.push_back({held.item_id, held.count, item.variant(), item.group(), static_cast<uint16_t>(i)});
  }
  SortInventoryEntries(entries_.data(), size(), 0);
  return size();
}

void InventoryList::Sort(uint32_t order) {
  if (order == order_) return;
  order_ = order;
  SortInventoryEntries(entries_.data(), size(), order);
}

}  // namespace app::system
