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

// Probe i of a u64 key in a table of `capacity` slots: the low 32 bits of key + i, modulo
// the capacity. Insertions and look-ups walk the same path.
inline uint32_t HashProbeSlot(uint64_t key, uint64_t i, uint32_t capacity) {
  return static_cast<uint32_t>(key + i) % capacity;
}

// Any capacity, u64 keys: the slot at which to store key, probing HashProbeSlot within
// the longest probe. The key's own slot or an empty slot ends the probe and is the answer
// (an empty one also when a deleted slot came before it); the first deleted slot met is
// the answer when the probe ends without either. Otherwise probing goes on to the first
// slot not in use and the longest probe grows to cover it. Where the low 32 bits wrap the
// path shifts, so the search goes on for two capacities, which reach every slot.
// kNoHashSlot only for a table without slots or with every slot in use.
template <typename Entry>
uint32_t FindHashSlot(const uint32_t* states, const Entry* entries, uint32_t capacity, uint32_t& longest_probe,
                      uint64_t key) {
  if (capacity == 0) return kNoHashSlot;
  uint32_t deleted = kNoHashSlot;
  uint64_t i = 0;
  for (; i < longest_probe; ++i) {
    const uint32_t slot = HashProbeSlot(key, i, capacity);
    if (states[slot] == kSlotEmpty) return slot;
    if (states[slot] == kSlotUsed) {
      if (entries[slot].key == key) return slot;
    } else if (deleted == kNoHashSlot) {
      deleted = slot;
    }
  }
  if (deleted != kNoHashSlot) return deleted;
  for (; i < 2 * uint64_t{capacity}; ++i) {
    const uint32_t slot = HashProbeSlot(key, i, capacity);
    if (states[slot] != kSlotUsed) {
      longest_probe = static_cast<uint32_t>(i + 1);
      return slot;
    }
  }
  return kNoHashSlot;
}

}  // namespace qor::util
