#pragma once
// Slot searches shared by the engine's open-addressing tables. A table is a state word per
// slot (HashSlotState) beside an entry array whose entries have a `key` member, a capacity
// and the longest probe length any insertion needed; look-ups never probe further.
#include <cstdint>

namespace qor::util {

enum HashSlotState : uint32_t { kSlotEmpty = 0, kSlotUsed = 1, kSlotDeleted = 2 };

inline constexpr uint32_t kNoHashSlot = 0xFFFFFFFFu;

// Power-of-two capacity, u32 keys: the slot holding key, or kNoHashSlot. Probes
// (key + i) & (capacity - 1) for i below the longest probe; an empty slot ends the search.
template <typename Entry>
uint32_t FindHashSlot32(const uint32_t* states, const Entry* entries, uint32_t capacity, uint32_t longest_probe,
                        uint32_t key) {
  if (capacity == 0) return kNoHashSlot;
  const uint32_t mask = capacity - 1;
  for (uint32_t i = 0; i < longest_probe && i < capacity; ++i) {
    const uint32_t slot = (key + i) & mask;
    if (states[slot] == kSlotEmpty) return kNoHashSlot;
    if (states[slot] == kSlotUsed && entries[slot].key == key) return slot;
  }
  return kNoHashSlot;
}

// Any capacity, u64 keys: the slot at which to store key, probing (key + i) mod capacity
// within the longest probe. The key's own slot is preferred, else the first deleted slot
// met, else the empty slot that ended the probe. When the probe finds none of them, probing
// goes on to the first slot not in use and the longest probe grows to cover it.
// kNoHashSlot only for a table without slots or with every slot in use.
template <typename Entry>
uint32_t FindHashSlot(const uint32_t* states, const Entry* entries, uint32_t capacity, uint32_t& longest_probe,
                      uint64_t key) {
  if (capacity == 0) return kNoHashSlot;
  const uint32_t start = static_cast<uint32_t>(key % capacity);
  uint32_t deleted = kNoHashSlot;
  uint32_t i = 0;
  for (; i < longest_probe && i < capacity; ++i) {
    uint32_t slot = start + i;
    if (slot >= capacity) slot -= capacity;
    if (states[slot] == kSlotEmpty) return deleted != kNoHashSlot ? deleted : slot;
    if (states[slot] == kSlotUsed) {
      if (entries[slot].key == key) return slot;
    } else if (deleted == kNoHashSlot) {
      deleted = slot;
    }
  }
  if (deleted != kNoHashSlot) return deleted;
  for (; i < capacity; ++i) {
    uint32_t slot = start + i;
    if (slot >= capacity) slot -= capacity;
    if (states[slot] != kSlotUsed) {
      longest_probe = i + 1;
      return slot;
    }
  }
  return kNoHashSlot;
}

}  // namespace qor::util
