#pragma once
// Open-addressing table keyed by a u32: a state word per slot (empty, used, deleted), linear
// probing over a power-of-two capacity, and the longest probe length any insertion needed,
// which bounds every look-up. Values are plain data moved bitwise when the table grows.
#include <cstdint>
#include <cstring>
#include <type_traits>
#include <utility>

#include "runtime/util/default_allocator.h"
#include "runtime/util/hash_slot.h"

namespace qor::util {

template <typename V, typename A = memory::AllocatorBase>
class HashTable {
  static_assert(std::is_trivially_copyable_v<V>, "values are moved bitwise");

 public:
  struct Entry {
    uint32_t key;
    V value;
  };

  // fixed_size: reserving adds no headroom (see Reserve).
  explicit HashTable(A* allocator = DefaultAllocatorFor<A>(), bool fixed_size = false)
      : allocator_(allocator), fixed_size_(fixed_size ? 1 : 0) {}
  HashTable(const HashTable&) = delete;
  HashTable& operator=(const HashTable&) = delete;
  ~HashTable() { Release(); }

  uint32_t count() const { return count_; }
  uint32_t capacity() const { return capacity_; }
  uint32_t longest_probe() const { return longest_probe_; }
  uint32_t state(uint32_t slot) const { return states_[slot]; }
  const Entry& entry(uint32_t slot) const { return entries_[slot]; }

  // Makes room for n entries: the target is n, plus n / 2 + 1 unless the table is fixed
  // size; nothing happens when it is not above the capacity (for a fixed-size table, also
  // when n is below the capacity). Otherwise the capacity becomes the smallest power of two
  // not below the target and every entry is re-inserted. False, with the table unchanged,
  // when the new arrays cannot be allocated or the capacity would pass 2^31.
  bool Reserve(uint32_t n) {
    const uint64_t target = fixed_size_ ? uint64_t{n} : uint64_t{n} + n / 2 + 1;
    if (target <= capacity_ || (fixed_size_ && n < capacity_)) return true;
    if (target > (uint64_t{1} << 31)) return false;
    uint32_t capacity = 1;
    while (capacity < target) capacity <<= 1;

    auto* states = AllocateArray<uint32_t>(allocator_, capacity);
    auto* entries = AllocateArray<Entry>(allocator_, capacity);
    if (states == nullptr || entries == nullptr) {
      if (states != nullptr) allocator_->Free(states);
      if (entries != nullptr) allocator_->Free(entries);
      return false;
    }
    std::memset(states, 0, sizeof(uint32_t) * capacity);

    uint32_t* old_states = std::exchange(states_, states);
    Entry* old_entries = std::exchange(entries_, entries);
    const uint32_t old_capacity = std::exchange(capacity_, capacity);
    count_ = 0;
    longest_probe_ = 0;
    for (uint32_t s = 0; s < old_capacity; ++s) {
      if (old_states[s] != kSlotUsed) continue;
      const uint32_t slot = FindSlotForInsert(old_entries[s].key);
      states_[slot] = kSlotUsed;
      std::memcpy(static_cast<void*>(&entries_[slot]), &old_entries[s], sizeof(Entry));
      ++count_;
    }
    if (old_states != nullptr) allocator_->Free(old_states);
    if (old_entries != nullptr) allocator_->Free(old_entries);
    return true;
  }

  // The slot holding key, or kNoHashSlot.
  uint32_t FindSlot(uint32_t key) const {
    return FindHashSlot32(states_, entries_, capacity_, longest_probe_, key);
  }

  V* Find(uint32_t key) {
    const uint32_t slot = FindSlot(key);
    return slot == kNoHashSlot ? nullptr : &entries_[slot].value;
  }
  const V* Find(uint32_t key) const { return const_cast<HashTable*>(this)->Find(key); }

  // For a key not in the table, the slot where it goes: the first empty slot within the
  // longest probe, else the first deleted slot met there; otherwise probing goes on to the
  // first slot not in use and the longest probe grows to cover it. kNoHashSlot when no slot
  // is free.
  uint32_t FindSlotForInsert(uint32_t key) {
    if (capacity_ == 0) return kNoHashSlot;
    const uint32_t mask = capacity_ - 1;
    uint32_t deleted = kNoHashSlot;
    uint32_t i = 0;
    for (; i < longest_probe_ && i < capacity_; ++i) {
      const uint32_t slot = (key + i) & mask;
      if (states_[slot] == kSlotEmpty) return slot;
      if (states_[slot] == kSlotDeleted && deleted == kNoHashSlot) deleted = slot;
    }
    if (deleted != kNoHashSlot) return deleted;
    for (; i < capacity_; ++i) {
      const uint32_t slot = (key + i) & mask;
      if (states_[slot] != kSlotUsed) {
        longest_probe_ = i + 1;
        return slot;
      }
    }
    return kNoHashSlot;
  }

  // Stores value under key, replacing an existing value. Grows for one more entry first.
  // Null when the table cannot grow.
  V* Insert(uint32_t key, const V& value) {
    if (V* existing = Find(key)) {
      *existing = value;
      return existing;
    }
    if (!Reserve(count_ + 1)) return nullptr;
    const uint32_t slot = FindSlotForInsert(key);
    if (slot == kNoHashSlot) return nullptr;
    states_[slot] = kSlotUsed;
    entries_[slot].key = key;
    entries_[slot].value = value;
    ++count_;
    return &entries_[slot].value;
  }

  // Marks the key's slot deleted, so later probes pass over it. False when absent.
  bool Remove(uint32_t key) {
    const uint32_t slot = FindSlot(key);
    if (slot == kNoHashSlot) return false;
    states_[slot] = kSlotDeleted;
    --count_;
    return true;
  }

  // Calls f(key, value&) for every entry in slot order.
  template <typename F>
  void ForEach(F&& f) {
    for (uint32_t s = 0; s < capacity_; ++s) {
      if (states_[s] == kSlotUsed) f(entries_[s].key, entries_[s].value);
    }
  }

  void Release() {
    if (states_ != nullptr) allocator_->Free(states_);
    if (entries_ != nullptr) allocator_->Free(entries_);
    states_ = nullptr;
    entries_ = nullptr;
    count_ = longest_probe_ = capacity_ = 0;
  }

 private:
  A* allocator_;
  uint32_t* states_ = nullptr;
  Entry* entries_ = nullptr;
  uint8_t fixed_size_;
  uint32_t count_ = 0;
  uint32_t longest_probe_ = 0;
  uint32_t capacity_ = 0;
};

// The same table under the name its reserve rule is known by.
template <typename V, typename A = memory::AllocatorBase>
using OpenHashTable = HashTable<V, A>;

}  // namespace qor::util
