#include "runtime/archive/data_memory.h"

#include "runtime/memory/allocator.h"

namespace qor::util {

void* AllocateData(memory::AllocatorBase* allocator, uint64_t size, uint32_t alignment) {
  if (allocator == nullptr) allocator = memory::GlobalAllocator();
  return allocator->Allocate(size == 0 ? 1 : size, alignment);
}

void FreeData(memory::AllocatorBase* allocator, void* pointer) {
  if (pointer == nullptr) return;
  if (allocator == nullptr) allocator = memory::GlobalAllocator();
  allocator->Free(pointer);
}

}  // namespace qor::util
