#pragma once
// The allocator-backed arrays of the scene graph: {allocator, count, capacity, data}.
// They grow to max(required, capacity + capacity / 2), or 8 from empty, copying the old
// contents, and never shrink. Elements are plain records (copied bytewise).
#include <cstdint>
#include <cstring>
#include <type_traits>

#include "runtime/memory/allocator.h"

namespace qor::gfxt {

template <class T>
class SceneArray {
  static_assert(std::is_trivially_copyable_v<T>);

 public:
  SceneArray() = default;
  ~SceneArray() { ReleaseStorage(); }
  SceneArray(const SceneArray&) = delete;
  SceneArray& operator=(const SceneArray&) = delete;

  // Exactly n slots when n exceeds the capacity.
  bool Reserve(uint32_t n) { return n <= capacity_ || Reallocate(n); }
  // Room for `required` elements with the usual growth.
  bool Grow(uint32_t required) {
    if (required <= capacity_) return true;
    uint32_t grown = capacity_ == 0 ? 8u : capacity_ + capacity_ / 2;
    return Reallocate(grown > required ? grown : required);
  }
  // Grows when needed, then count = n. False (count unchanged) when out of memory.
  bool Resize(uint32_t n) {
    if (!Grow(n)) return false;
    count_ = n;
    return true;
  }
  bool PushBack(const T& value) {
    if (!Grow(count_ + 1)) return false;
    data_[count_++] = value;
    return true;
  }
  // Frees the storage; the array is empty again on the default allocator.
  void ReleaseStorage() {
    if (data_ != nullptr) allocator_->Free(data_);
    data_ = nullptr;
    count_ = capacity_ = 0;
    allocator_ = memory::DefaultAllocator();
  }

  void set_count(uint32_t n) { count_ = n; }
  uint32_t count() const { return count_; }
  uint32_t capacity() const { return capacity_; }
  bool empty() const { return count_ == 0; }
  T* data() const { return data_; }
  T& operator[](uint32_t i) const { return data_[i]; }
  T* begin() const { return data_; }
  T* end() const { return data_ + count_; }

 private:
  bool Reallocate(uint32_t n) {
    if (allocator_ == nullptr) allocator_ = memory::DefaultAllocator();
    auto* fresh = static_cast<T*>(allocator_->Allocate(uint64_t{n} * sizeof(T), alignof(T) > 16 ? alignof(T) : 0));
    if (fresh == nullptr) return false;
    if (count_ != 0) std::memcpy(static_cast<void*>(fresh), data_, uint64_t{count_} * sizeof(T));
    if (data_ != nullptr) allocator_->Free(data_);
    data_ = fresh;
    capacity_ = n;
    return true;
  }

  memory::AllocatorBase* allocator_ = memory::DefaultAllocator();
  uint32_t count_ = 0;
  uint32_t capacity_ = 0;
  T* data_ = nullptr;
};

}  // namespace qor::gfxt
