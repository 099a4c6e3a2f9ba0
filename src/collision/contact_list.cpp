#include "collision/contact_list.h"

#include <cstdlib>
#include <cstring>
#include <new>

namespace zk {

CollisionContactList::CollisionContactList(qor::memory::AllocatorBase* allocator) : allocator_(allocator) {
  entries_ =
      static_cast<CollisionContactEntry*>(allocator_->Allocate(kInitialCapacity * sizeof(CollisionContactEntry), 0));
  if (entries_ == nullptr) throw std::bad_alloc();
  capacity_ = kInitialCapacity;
}

CollisionContactList::~CollisionContactList() {
  if (entries_ != nullptr) allocator_->Free(entries_);
}

uint64_t CollisionContactList::LowerBound(uint32_t key) const {
  uint64_t low = 0;
  uint64_t high = count_;
  while (low < high) {
    const uint64_t mid = low + (high - low) / 2;
    if (entries_[mid].key < key) {
      low = mid + 1;
    } else {
      high = mid;
    }
  }
  return low;
}

bool CollisionContactList::Contains(uint32_t key) const {
  const uint64_t i = LowerBound(key);
  return i < count_ && entries_[i].key == key;
}

bool CollisionContactList::InsertUnique(const CollisionContactEntry& entry) {
  const uint64_t i = LowerBound(entry.key);
  if (i < count_ && entries_[i].key == entry.key) return false;
  InsertContactEntry(*this, i, entry);
  return true;
}

void InsertContactEntry(CollisionContactList& list, uint64_t index, const CollisionContactEntry& entry) {
  if (index > list.count_) index = list.count_;
  if (list.count_ == list.capacity_) {
    const uint64_t capacity = list.capacity_ + 1 + list.capacity_ / 2;
    auto* block =
        static_cast<CollisionContactEntry*>(list.allocator_->Allocate(capacity * sizeof(CollisionContactEntry), 0));
    // A contact list never rejects an entry; running out of memory here is fatal.
    if (block == nullptr) throw std::bad_alloc();
    if (list.count_ != 0) std::memcpy(block, list.entries_, list.count_ * sizeof(CollisionContactEntry));
    if (list.entries_ != nullptr) list.allocator_->Free(list.entries_);
    list.entries_ = block;
    list.capacity_ = capacity;
  }
  std::memmove(list.entries_ + index + 1, list.entries_ + index, (list.count_ - index) * sizeof(CollisionContactEntry));
  list.entries_[index] = entry;
  ++list.count_;
}

bool ResizeArray24(Array24& array, uint64_t capacity) {
  constexpr uint64_t kRecord = 24;
  if (capacity > UINT64_MAX / kRecord || array.allocator == nullptr) return false;
  void* block = nullptr;
  if (capacity != 0) {
    block = array.allocator->Allocate(capacity * kRecord, 0);
    if (block == nullptr) return false;
  }
  const uint64_t kept = array.count < capacity ? array.count : capacity;
  if (kept != 0) std::memcpy(block, array.data, kept * kRecord);
  if (array.data != nullptr) array.allocator->Free(array.data);
  array.data = block;
  array.count = kept;
  array.capacity = capacity;
  return true;
}

}  // namespace zk
