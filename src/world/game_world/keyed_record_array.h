#pragma once
// A growable array of records kept sorted by a 32-bit key (the record's first member,
// `id`), from an allocator. Look-ups halve; inserts keep the order. Records are plain
// values moved bitwise.
#include <cstdint>
#include <cstring>
#include <type_traits>

#include "runtime/memory/allocator.h"

namespace app::system {

template <typename Record>
class KeyedRecordArray {
  static_assert(std::is_trivially_copyable_v<Record>, "records are moved bitwise");

 public:
  KeyedRecordArray(qor::memory::AllocatorBase* allocator, uint32_t initial_capacity)
      : allocator_(allocator), initial_capacity_(initial_capacity == 0 ? 1 : initial_capacity) {}
  ~KeyedRecordArray() { Release(); }
  KeyedRecordArray(const KeyedRecordArray&) = delete;
  KeyedRecordArray& operator=(const KeyedRecordArray&) = delete;

  uint32_t count() const { return count_; }
  Record& operator[](uint32_t i) { return data_[i]; }
  const Record& operator[](uint32_t i) const { return data_[i]; }

  // The index where `key` is or would be inserted.
  uint32_t LowerBound(uint32_t key) const {
    uint32_t low = 0, high = count_;
    while (low < high) {
      const uint32_t mid = low + (high - low) / 2;
      if (data_[mid].id < key) low = mid + 1; else high = mid;
    }
    return low;
  }
  Record* Find(uint32_t key) {
    const uint32_t i = LowerBound(key);
    return i < count_ && data_[i].id == key ? &data_[i] : nullptr;
  }
  // Inserts `record` at `index` (which must keep the order); null when the array cannot grow.
  Record* InsertAt(uint32_t index, const Record& record) {
    if (index > count_) return nullptr;
    if (count_ == capacity_ && !Grow()) return nullptr;
    std::memmove(static_cast<void*>(data_ + index + 1), data_ + index, sizeof(Record) * (count_ - index));
    data_[index] = record;
    ++count_;
    return &data_[index];
  }
  // The record of `key`, inserted as `fresh` (with its id set to the key) when absent.
  Record* FindOrInsert(uint32_t key, const Record& fresh) {
    const uint32_t i = LowerBound(key);
    if (i < count_ && data_[i].id == key) return &data_[i];
    Record record = fresh;
    record.id = key;
    return InsertAt(i, record);
  }
  void Clear() { count_ = 0; }
  void Release() {
    if (data_ != nullptr) allocator_->Free(data_);
    data_ = nullptr;
    count_ = capacity_ = 0;
  }

 private:
  bool Grow() {
    const uint64_t wanted = capacity_ == 0 ? initial_capacity_ : uint64_t{capacity_} + capacity_ / 2 + 1;
    if (wanted > 0xFFFFFFFFu / sizeof(Record)) return false;
    auto* block = static_cast<Record*>(allocator_->Allocate(wanted * sizeof(Record), alignof(Record)));
    if (block == nullptr) return false;
    if (count_ != 0) std::memcpy(static_cast<void*>(block), data_, sizeof(Record) * count_);
    if (data_ != nullptr) allocator_->Free(data_);
    data_ = block;
    capacity_ = static_cast<uint32_t>(wanted);
    return true;
  }

  qor::memory::AllocatorBase* allocator_;
  uint32_t initial_capacity_;
  Record* data_ = nullptr;
  uint32_t count_ = 0;
  uint32_t capacity_ = 0;
};

}  // namespace app::system
