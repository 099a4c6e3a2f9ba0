#pragma once
// The allocator the containers use when the caller names none: the process's global heap.
// Containers take any allocator type with the members below (the engine allocators have
// the same two), so tests can hand them a counting or failing allocator.
#include <cstdint>
#include <type_traits>

namespace qor::util {

class GlobalHeap {
 public:
  // Alignment 0 means the default (16 bytes). Null when out of memory.
  void* Allocate(uint64_t size, uint32_t alignment);
  // Null is ignored.
  void Free(void* pointer);

  static GlobalHeap* Instance();
};

// The allocator a container of allocator type A uses when none is given.
template <typename A>
A* DefaultAllocatorFor() {
  if constexpr (std::is_same_v<A, GlobalHeap>) {
    return GlobalHeap::Instance();
  } else {
    return nullptr;
  }
}

// Typed helpers over any allocator with Allocate(size, alignment) and Free(pointer).
// Byte counts are formed in 64 bits; a count whose byte size would overflow fails.
template <typename T, typename A>
T* AllocateArray(A* allocator, uint64_t count) {
  if (allocator == nullptr || count > UINT64_MAX / sizeof(T)) return nullptr;
  return static_cast<T*>(allocator->Allocate(count * sizeof(T), alignof(T)));
}

}  // namespace qor::util
