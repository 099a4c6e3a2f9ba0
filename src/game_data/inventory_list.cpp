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
  SortById();
  return size();
}

void InventoryList::SortById() {
  // Least-significant-byte radix sort: one pass counts all four id bytes, then one
  // stable scatter per byte that is not the same in every entry.
  const size_t n = entries_.size();
  uint32_t starts[4][256] = {};
  for (const InventoryListEntry& e : entries_) {
    ++starts[0][e.item_id & 0xFF];
    ++starts[1][(e.item_id >> 8) & 0xFF];
    ++starts[2][(e.item_id >> 16) & 0xFF];
    ++starts[3][e.item_id >> 24];
  }
  scratch_.resize(n);
  for (uint32_t pass = 0; pass < 4; ++pass) {
    uint32_t* start = starts[pass];
    const uint32_t shift = pass * 8;
    if (n == 0 || start[(entries_[0].item_id >> shift) & 0xFF] == n) continue;  // nothing moves
    uint32_t sum = 0;
    for (uint32_t k = 0; k < 256; ++k) {
      const uint32_t c = start[k];
      start[k] = sum;
      sum += c;
    }
    for (const InventoryListEntry& e : entries_) scratch_[start[(e.item_id >> shift) & 0xFF]++] = e;
    entries_.swap(scratch_);
  }
}

void InventoryList::Sort(uint32_t order) {
  if (order == order_) return;
  const bool by_id = order_ == 0;
  order_ = order;
  if (order == 0) {
    SortById();
    return;
  }
  if (!by_id || (order != 1 && order != 2)) {
    SortInventoryEntries(entries_.data(), size(), order);
    return;
  }
  // From id order, a stable counting sort on the one-byte key gives (key, id) order
  // in linear time.
  uint32_t starts[257] = {};
  for (const InventoryListEntry& e : entries_) ++starts[(order == 1 ? 255 - e.variant : e.group) + 1];
  for (uint32_t k = 1; k < 257; ++k) starts[k] += starts[k - 1];
  scratch_.resize(entries_.size());
  for (const InventoryListEntry& e : entries_) scratch_[starts[order == 1 ? 255 - e.variant : e.group]++] = e;
  entries_.swap(scratch_);
}

}  // namespace app::system
