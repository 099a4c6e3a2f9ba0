#pragma once
// The allocator a container uses when the caller names none, and typed array allocation.
// Containers take any allocator type with Allocate(size, alignment) and Free(pointer), as
// qor::memory::AllocatorBase has, so tests can hand them a counting or failing allocator.
#include <cstdint>
#include <type_traits>

#include "runtime/memory/allocator.h"

namespace qor::util {

// The global allocator for engine allocators; other allocator types have no default.
template <typename A>
A* DefaultAllocatorFor() {
  if constexpr (std::is_same_v<A, memory::AllocatorBase>) {
    return memory::GlobalAllocator();
  } else {
    return nullptr;
  }
}

// Alignment to ask an allocator for: 0 (its 16-byte default) unless T needs more.
template <typename T>
constexpr uint32_t AllocationAlignment() {
  return alignof(T) > 16 ? static_cast<uint32_t>(alignof(T)) : 0;
}

// Storage for count T. The byte count is formed in 64 bits; a count whose byte size
// would overflow fails.
template <typename T, typename A>
T* AllocateArray(A* allocator, uint64_t count) {
  if (allocator == nullptr || count > UINT64_MAX / sizeof(T)) return nullptr;
  return static_cast<T*>(allocator->Allocate(count * sizeof(T), AllocationAlignment<T>()));
}

}  // namespace qor::util
