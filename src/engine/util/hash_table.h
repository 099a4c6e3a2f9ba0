#pragma once
// Open-addressing table of {u64 key, u64 value} with prime capacities and linear
// probing. Probe i of a key is the low 32 bits of key + i modulo the capacity; look-ups
// probe at most the longest probe length recorded by insertions.
#include <cstdint>

#include "runtime/memory/allocator.h"

namespace zk {

class HashTable {
 public:
  static constexpr uint32_t kEmpty = 0;
  static constexpr uint32_t kUsed = 1;
  static constexpr uint32_t kDeleted = 2;
  static constexpr uint32_t kNoSlot = 0xFFFFFFFFu;
  static constexpr uint32_t kPrimeCount = 50;
  // The exponents of the first 50 known Mersenne primes, all prime themselves.
  static constexpr uint32_t kPrimes[kPrimeCount] = {
      2,        3,        5,        7,        13,       17,       19,       31,       61,       89,
      107,      127,      521,      607,      1279,     2203,     2281,     3217,     4253,     4423,
      9689,     9941,     11213,    19937,    21701,    23209,    44497,    86243,    110503,   132049,
      216091,   756839,   859433,   1257787,  1398269,  2976221,  3021377,  6972593,  13466917, 20996011,
      24036583, 25964951, 30402457, 32582657, 37156667, 42643801, 43112609, 57885161, 74207281, 77232917};

  struct Entry {
    uint64_t key;
    uint64_t value;
  };

  // `exact_size` reserves exactly what is asked instead of half as much again.
  explicit HashTable(qor::memory::AllocatorBase* allocator, bool exact_size = false)
      : allocator_(allocator), exact_size_(exact_size) {}
  ~HashTable();
  HashTable(const HashTable&) = delete;
  HashTable& operator=(const HashTable&) = delete;

  // Makes room for n entries: the capacity becomes the first prime above n (exact) or
  // n + 1 + n / 2, and every entry is re-inserted. False, with the table unchanged,
  // when no prime is large enough or the allocator has no memory.
  bool Reserve(uint32_t n);
  // The key's slot, or kNoSlot when it is absent or the table is empty.
  uint32_t FindSlot(uint64_t key) const;
  // Reserves room for one more entry and stores it; false when the key is present.
  bool Insert(uint64_t key, uint64_t value);
  // Marks the key's slot deleted; false when absent.
  bool Remove(uint64_t key);
  // The value stored under `key`, or null.
  uint64_t* Find(uint64_t key);
  // Empties the table, keeping its capacity.
  void Clear();

  uint32_t count() const { return count_; }
  uint32_t capacity() const { return capacity_; }
  uint32_t longest_probe() const { return longest_probe_; }
  uint32_t state(uint32_t slot) const { return states_[slot]; }
  const Entry& entry(uint32_t slot) const { return entries_[slot]; }

 private:
  friend uint32_t FindHashSlot(HashTable* table, const uint64_t* key);

  qor::memory::AllocatorBase* allocator_;
  uint32_t* states_ = nullptr;
  Entry* entries_ = nullptr;
  bool exact_size_;
  uint32_t count_ = 0;
  uint32_t longest_probe_ = 0;
  uint32_t capacity_ = 0;
};

// The slot at which to store `key`: its own slot when present, else the empty slot that
// ends its probe path, else the first deleted slot on the path. Past the longest probe
// length it takes the first slot not in use and lengthens the probe length to reach it.
// kNoSlot when the table has no capacity or no free slot.
uint32_t FindHashSlot(HashTable* table, const uint64_t* key);

}  // namespace zk
