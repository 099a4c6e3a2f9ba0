#pragma once
// A zeroed array of trivially copyable elements taken from one engine allocator and
// given back to it: the tables a font owns.
#include <cstdint>
#include <cstring>
#include <type_traits>

#include "runtime/memory/allocator.h"

namespace qor::gfxt {

template <typename T>
class FontBlock {
  static_assert(std::is_trivially_copyable_v<T>);

 public:
  FontBlock() = default;
  ~FontBlock() { Release(); }
  FontBlock(const FontBlock&) = delete;
  FontBlock& operator=(const FontBlock&) = delete;

  // n zeroed elements; false (and empty) when out of memory or the size overflows.
  bool Reset(uint64_t n, memory::AllocatorBase* allocator) {
    Release();
    if (n == 0) return true;
    if (allocator == nullptr || n > (uint64_t{1} << 40) / sizeof(T)) return false;
    data_ = static_cast<T*>(allocator->Allocate(n * sizeof(T), alignof(T) > 8 ? alignof(T) : 0));
    if (data_ == nullptr) return false;
    std::memset(static_cast<void*>(data_), 0, n * sizeof(T));
    size_ = n;
    allocator_ = allocator;
    return true;
  }
  void Release() {
    if (data_ != nullptr) allocator_->Free(data_);
    data_ = nullptr;
    size_ = 0;
  }

  T* data() const { return data_; }
  uint64_t size() const { return size_; }
  T& operator[](uint64_t i) const { return data_[i]; }

 private:
  T* data_ = nullptr;
  uint64_t size_ = 0;
  memory::AllocatorBase* allocator_ = nullptr;
};

}  // namespace qor::gfxt
