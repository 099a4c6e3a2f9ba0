#pragma once
// Array of constructed objects in storage from an engine allocator, with the element
// count kept in the word just before the first element. Storage goes back through
// qor::memory::FreeArray, so the allocator must hand out global-allocator blocks.
#include <cstddef>
#include <cstdint>
#include <new>

#include "runtime/memory/allocator.h"

namespace qor::util {

template <typename T>
class AllocatedArray {
 public:
  AllocatedArray() = default;
  // n constructed elements; a failed allocation leaves the array empty with null data.
  AllocatedArray(uint32_t n, qor::memory::AllocatorBase* allocator) { Reset(n, allocator); }
  ~AllocatedArray() { Release(); }
  AllocatedArray(const AllocatedArray&) = delete;
  AllocatedArray& operator=(const AllocatedArray&) = delete;
  AllocatedArray(AllocatedArray&& other) noexcept
      : data_(other.data_), count_(other.count_), allocator_(other.allocator_) {
    other.data_ = nullptr;
    other.count_ = 0;
  }
  AllocatedArray& operator=(AllocatedArray&& other) noexcept {
    if (this != &other) {
      Release();
      data_ = other.data_;
      count_ = other.count_;
      allocator_ = other.allocator_;
      other.data_ = nullptr;
      other.count_ = 0;
    }
    return *this;
  }

  // Destroys the current elements and makes n new ones. False when out of memory.
  bool Reset(uint32_t n, qor::memory::AllocatorBase* allocator) {
    Release();
    allocator_ = allocator;
    if (n == 0 || allocator == nullptr) return n == 0;
    const uint64_t bytes = kHeader + uint64_t{n} * sizeof(T);
    auto* block = static_cast<std::byte*>(allocator->Allocate(bytes, kAlignment > 16 ? kAlignment : 0));
    if (block == nullptr) return false;
    T* data = reinterpret_cast<T*>(block + kHeader);
    *CountWord(data) = n;
    for (uint32_t i = 0; i < n; ++i) ::new (static_cast<void*>(data + i)) T();
    data_ = data;
    count_ = n;
    return true;
  }

  // Destroys the elements in reverse order and frees the storage.
  void Release() {
    if (data_ == nullptr) return;
    for (uint32_t i = count_; i > 0; --i) data_[i - 1].~T();
    qor::memory::FreeArray(reinterpret_cast<std::byte*>(data_) - kHeader);
    data_ = nullptr;
    count_ = 0;
  }

  // The count stored in front of an array's elements.
  static uint64_t StoredCount(const T* data) { return *CountWord(const_cast<T*>(data)); }

  T* data() const { return data_; }
  uint32_t size() const { return count_; }
  bool empty() const { return count_ == 0; }
  T& operator[](uint32_t i) const { return data_[i]; }
  T* begin() const { return data_; }
  T* end() const { return data_ + count_; }
  qor::memory::AllocatorBase* allocator() const { return allocator_; }

 private:
  static constexpr size_t kAlignment = alignof(T) > 8 ? alignof(T) : 8;
  static constexpr size_t kHeader = kAlignment;
  static uint64_t* CountWord(T* data) { return reinterpret_cast<uint64_t*>(data) - 1; }

  T* data_ = nullptr;
  uint32_t count_ = 0;
  qor::memory::AllocatorBase* allocator_ = nullptr;
};

}  // namespace qor::util
