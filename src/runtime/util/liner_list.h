#pragma once
// Growable array of plain values from an allocator. It grows to the larger of count + 1
// and 1.5 x capacity, starting at 8.
#include <cstdint>
#include <cstring>
#include <type_traits>
#include <utility>

#include "runtime/util/default_allocator.h"

namespace zk {

template <typename T, typename A = qor::memory::AllocatorBase>
class TLinerList {
  static_assert(std::is_trivially_copyable_v<T>, "entries are moved bitwise");

 public:
  static constexpr uint32_t kFirstCapacity = 8;

  explicit TLinerList(A* allocator = qor::util::DefaultAllocatorFor<A>()) : allocator_(allocator) {}
  TLinerList(const TLinerList&) = delete;
  TLinerList& operator=(const TLinerList&) = delete;
  ~TLinerList() { Release(); }

  uint32_t count() const { return count_; }
  uint32_t capacity() const { return capacity_; }
  bool empty() const { return count_ == 0; }
  T* data() { return data_; }
  const T* data() const { return data_; }
  T& operator[](uint32_t i) { return data_[i]; }
  const T& operator[](uint32_t i) const { return data_[i]; }
  T* begin() { return data_; }
  T* end() { return data_ + count_; }
  const T* begin() const { return data_; }
  const T* end() const { return data_ + count_; }

  // Capacity of at least n: a new block, the entries copied, the old block freed. It never
  // shrinks. False, with the list unchanged, when the block cannot be allocated.
  bool Reserve(uint32_t n) {
    if (n <= capacity_) return true;
    T* block = qor::util::AllocateArray<T>(allocator_, n);
    if (block == nullptr) return false;
    if (count_ != 0) std::memcpy(static_cast<void*>(block), data_, sizeof(T) * count_);
    if (data_ != nullptr) allocator_->Free(data_);
    data_ = block;
    capacity_ = n;
    return true;
  }

  // Appends; null when the list cannot grow.
  T* PushBack(const T& value) {
    if (count_ == capacity_ && !Grow()) return nullptr;
    data_[count_] = value;
    return &data_[count_++];
  }

  // Inserts value at index (shifting the rest up); null when the list cannot grow.
  T* InsertAt(uint32_t index, const T& value) {
    if (index > count_) return nullptr;
    if (count_ == capacity_ && !Grow()) return nullptr;
    std::memmove(static_cast<void*>(data_ + index + 1), data_ + index, sizeof(T) * (count_ - index));
    data_[index] = value;
    ++count_;
    return &data_[index];
  }

  // For a list kept ascending: the slot of value, inserted where it belongs unless it is
  // already present. Null when the list cannot grow.
  T* InsertSorted(const T& value) {
    uint32_t low = 0;
    uint32_t high = count_;
    while (low < high) {
      const uint32_t mid = low + (high - low) / 2;
      if (data_[mid] < value) {
        low = mid + 1;
      } else {
        high = mid;
      }
    }
    if (low < count_ && !(value < data_[low])) return &data_[low];
    return InsertAt(low, value);
  }

  // Removes entry index keeping the order of the rest.
  void RemoveAt(uint32_t index) {
    if (index >= count_) return;
    std::memmove(static_cast<void*>(data_ + index), data_ + index + 1, sizeof(T) * (count_ - index - 1));
    --count_;
  }
  // Removes entry index by moving the last entry into its place.
  void RemoveSwap(uint32_t index) {
    if (index >= count_) return;
    data_[index] = data_[count_ - 1];
    --count_;
  }

  void Clear() { count_ = 0; }

  void Release() {
    if (data_ != nullptr) allocator_->Free(data_);
    data_ = nullptr;
    count_ = capacity_ = 0;
  }

 private:
  bool Grow() {
    uint64_t wanted = capacity_ == 0 ? kFirstCapacity : uint64_t{capacity_} + capacity_ / 2;
    if (wanted < uint64_t{count_} + 1) wanted = uint64_t{count_} + 1;
    if (wanted > UINT32_MAX) return false;
    return Reserve(static_cast<uint32_t>(wanted));
  }

  A* allocator_;
  T* data_ = nullptr;
  uint32_t count_ = 0;
  uint32_t capacity_ = 0;
};

}  // namespace zk

namespace qor::util {

// Allocator-backed array of pointer-sized entries; Reserve gives capacity >= n and never
// shrinks.
template <typename A = memory::AllocatorBase>
using PointerArray = zk::TLinerList<void*, A>;

}  // namespace qor::util
