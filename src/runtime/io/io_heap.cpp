#include "runtime/io/io_heap.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#if __has_include("runtime/memory/allocator.h")
#include "runtime/memory/allocator.h"
#define QOR_IO_HAS_ALLOCATORS 1
#endif

namespace qor::io {

void* AllocateFrom(memory::AllocatorBase* allocator, uint64_t size, uint32_t alignment) {
#ifdef QOR_IO_HAS_ALLOCATORS
  if (allocator != nullptr) return allocator->Allocate(size, alignment);
#else
  (void)allocator;
#endif
  const size_t align = std::max<size_t>(alignment, alignof(std::max_align_t));
  if (size > SIZE_MAX - align) return nullptr;
  const size_t rounded = (static_cast<size_t>(size) + align - 1) / align * align;
  return std::aligned_alloc(align, rounded == 0 ? align : rounded);
}

void FreeTo(memory::AllocatorBase* allocator, void* pointer) {
  if (pointer == nullptr) return;
#ifdef QOR_IO_HAS_ALLOCATORS
  if (allocator != nullptr) {
    allocator->Free(pointer);
    return;
  }
#else
  (void)allocator;
#endif
  std::free(pointer);
}

}  // namespace qor::io
