#include "runtime/archive/data_memory.h"

#include <cstdlib>

namespace qor::util {

// Until the engine allocators are linked in, every request goes to the C heap;
// the allocator argument is kept so callers already name the allocator they mean.
void* AllocateData(memory::AllocatorBase* /*allocator*/, uint64_t size, uint32_t alignment) {
  if (alignment < sizeof(void*)) alignment = sizeof(void*);
  if (size == 0) size = 1;
  if (size > UINT64_MAX - alignment) return nullptr;
  const uint64_t rounded = (size + alignment - 1) / alignment * alignment;
  return std::aligned_alloc(alignment, rounded);
}

void FreeData(memory::AllocatorBase* /*allocator*/, void* pointer) { std::free(pointer); }

}  // namespace qor::util
