#include "runtime/io/io_heap.h"

#include "runtime/memory/allocator.h"

namespace qor::io {

namespace {

memory::AllocatorBase* Pick(memory::AllocatorBase* allocator) {
  return allocator != nullptr ? allocator : memory::GlobalAllocator();
}

}  // namespace

void* AllocateFrom(memory::AllocatorBase* allocator, uint64_t size, uint32_t alignment) {
  return Pick(allocator)->Allocate(size, alignment);
}

void FreeTo(memory::AllocatorBase* allocator, void* pointer) {
  if (pointer != nullptr) Pick(allocator)->Free(pointer);
}

}  // namespace qor::io
