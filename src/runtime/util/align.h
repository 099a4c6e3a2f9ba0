#pragma once
// Rounding addresses and sizes up to a power-of-two alignment.
#include <cstdint>

namespace qor::util {

// `value` rounded up to a multiple of `alignment`, which must be a power of two.
constexpr uintptr_t AlignUp(uintptr_t value, uint64_t alignment) {
  return (value + alignment - 1) & ~static_cast<uintptr_t>(alignment - 1);
}

template <typename T>
T* AlignUp(T* pointer, uint64_t alignment) {
  return reinterpret_cast<T*>(AlignUp(reinterpret_cast<uintptr_t>(pointer), alignment));
}

}  // namespace qor::util
