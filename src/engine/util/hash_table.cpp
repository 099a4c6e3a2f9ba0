#include "engine/util/hash_table.h"

#include "runtime/util/hash_slot.h"

namespace zk {

HashTable::~HashTable() {
  if (states_ != nullptr) allocator_->Free(states_);
  if (entries_ != nullptr) allocator_->Free(entries_);
}

bool HashTable::Reserve(uint32_t n) {
  const uint64_t wanted = exact_size_ ? uint64_t{n} : uint64_t{n} + 1 + n / 2;
  if (wanted <= capacity_) return true;
  uint32_t capacity = 0;
  for (uint32_t prime : kPrimes) {
    if (prime > wanted) {
      capacity = prime;
      break;
    }
  }
  // Past the last prime the table keeps what it has rather than drop its entries.
  if (capacity == 0) return false;
  auto* states = static_cast<uint32_t*>(allocator_->Allocate(uint64_t{capacity} * sizeof(uint32_t), 0));
  auto* entries = static_cast<Entry*>(allocator_->Allocate(uint64_t{capacity} * sizeof(Entry), 0));
  if (states == nullptr || entries == nullptr) {
    if (states != nullptr) allocator_->Free(states);
    if (entries != nullptr) allocator_->Free(entries);
    return false;
  }
  for (uint32_t i = 0; i < capacity; ++i) states[i] = kEmpty;

  uint32_t* old_states = states_;
  Entry* old_entries = entries_;
  const uint32_t old_capacity = capacity_;
  states_ = states;
  entries_ = entries;
  capacity_ = capacity;
  count_ = 0;
  longest_probe_ = 0;
  for (uint32_t i = 0; i < old_capacity; ++i) {
    if (old_states[i] != kUsed) continue;
    const uint32_t slot = FindHashSlot(this, &old_entries[i].key);
    states_[slot] = kUsed;
    entries_[slot] = old_entries[i];
    ++count_;
  }
  if (old_states != nullptr) allocator_->Free(old_states);
  if (old_entries != nullptr) allocator_->Free(old_entries);
  return true;
}

uint32_t FindHashSlot(HashTable* table, const uint64_t* key) {
  return qor::util::FindHashSlot(table->states_, table->entries_, table->capacity_, table->longest_probe_, *key);
}

uint32_t HashTable::FindSlot(uint64_t key) const {
  if (capacity_ == 0) return kNoSlot;
  for (uint32_t i = 0; i < longest_probe_; ++i) {
    const uint32_t slot = qor::util::HashProbeSlot(key, i, capacity_);
    if (states_[slot] == kEmpty) return kNoSlot;
    if (states_[slot] == kUsed && entries_[slot].key == key) return slot;
  }
  return kNoSlot;
}

bool HashTable::Insert(uint64_t key, uint64_t value) {
  if (!Reserve(count_ + 1)) {
    if (count_ >= capacity_) return false;
  }
  const uint32_t slot = FindHashSlot(this, &key);
  if (slot == kNoSlot || states_[slot] == kUsed) return false;
  states_[slot] = kUsed;
  entries_[slot] = Entry{key, value};
  ++count_;
  return true;
}

bool HashTable::Remove(uint64_t key) {
  const uint32_t slot = FindSlot(key);
  if (slot == kNoSlot) return false;
  states_[slot] = kDeleted;
  --count_;
  return true;
}

void HashTable::Clear() {
  for (uint32_t i = 0; i < capacity_; ++i) states_[i] = kEmpty;
  count_ = 0;
  longest_probe_ = 0;
}

uint64_t* HashTable::Find(uint64_t key) {
  const uint32_t slot = FindSlot(key);
  return slot == kNoSlot ? nullptr : &entries_[slot].value;
}

}  // namespace zk
