#pragma once
// Table of ids for objects: a power-of-two array of {id, pointer} and a running id
// counter that skips 0. An id lives in the one slot id & (size - 1), so a look-up reads a
// single slot and an id whose slot holds another id (or none) is stale.
#include <cstdint>
#include <cstring>

#include "runtime/util/default_allocator.h"

namespace qor::util {

template <typename T, typename A = memory::AllocatorBase>
class HandleTable {
 public:
  struct Entry {
    uint32_t id;
    T* pointer;
  };

  HandleTable() = default;
  HandleTable(const HandleTable&) = delete;
  HandleTable& operator=(const HandleTable&) = delete;
  ~HandleTable() { Release(); }

  // Size = the smallest power of two not below max(capacity, 2); every entry zeroed;
  // next id 1. False when the entries cannot be allocated (the table then has no slots
  // and every insertion answers 0).
  bool Init(uint32_t capacity, A* allocator = DefaultAllocatorFor<A>()) {
    Release();
    allocator_ = allocator;
    uint64_t size = 2;
    while (size < capacity) size <<= 1;
    if (size > (uint64_t{1} << 31) || allocator == nullptr) return false;
    entries_ = AllocateArray<Entry>(allocator, size);
    if (entries_ == nullptr) return false;
    std::memset(static_cast<void*>(entries_), 0, sizeof(Entry) * size);
    size_ = static_cast<uint32_t>(size);
    next_id_ = 1;
    return true;
  }

  // Stores the object under a new id: from the counter, the first id whose slot is free,
  // trying at most size ids. 0 when the table is full (or was never set up).
  uint32_t Insert(T* object) {
    for (uint32_t tries = 0; tries < size_; ++tries) {
      const uint32_t id = next_id_;
      next_id_ = Advance(next_id_);
      Entry& e = entries_[id & (size_ - 1)];
      if (e.id == 0) {
        e.id = id;
        e.pointer = object;
        return id;
      }
    }
    return 0;
  }

  // The object of id, or null for 0 and for stale ids.
  T* Find(uint32_t id) const {
    if (id == 0 || size_ == 0) return nullptr;
    const Entry& e = entries_[id & (size_ - 1)];
    return e.id == id ? e.pointer : nullptr;
  }

  // Frees id's slot; false when the id is 0 or stale.
  bool Remove(uint32_t id) {
    if (id == 0 || size_ == 0) return false;
    Entry& e = entries_[id & (size_ - 1)];
    if (e.id != id) return false;
    e.id = 0;
    e.pointer = nullptr;
    return true;
  }

  uint32_t size() const { return size_; }
  uint32_t next_id() const { return next_id_; }
  // Continues ids from id, as when a table's counter is restored; 0 and 0xFFFFFFFF,
  // which are never ids, continue from 1.
  void set_next_id(uint32_t id) { next_id_ = (id == 0 || id == 0xFFFFFFFFu) ? 1 : id; }

  void Release() {
    if (entries_ != nullptr) allocator_->Free(entries_);
    entries_ = nullptr;
    size_ = 0;
    next_id_ = 1;
  }

 private:
  // 0 is never an id, and neither is 0xFFFFFFFF: the counter wraps to 1 from 0xFFFFFFFE.
  static uint32_t Advance(uint32_t id) { return id >= 0xFFFFFFFEu ? 1 : id + 1; }

  Entry* entries_ = nullptr;
  uint32_t size_ = 0;
  uint32_t next_id_ = 1;
  A* allocator_ = nullptr;
};

}  // namespace qor::util
