#include "runtime/util/global_heap.h"

#include <cstddef>
#include <cstdlib>

namespace qor::util {

void* GlobalHeap::Allocate(uint64_t size, uint32_t alignment) {
  if (size > SIZE_MAX) return nullptr;
  size_t align = alignment < 16 ? 16 : alignment;
  if ((align & (align - 1)) != 0) return nullptr;  // not a power of two
  void* p = nullptr;
  if (posix_memalign(&p, align, static_cast<size_t>(size == 0 ? 1 : size)) != 0) return nullptr;
  return p;
}

void GlobalHeap::Free(void* pointer) { std::free(pointer); }

GlobalHeap* GlobalHeap::Instance() {
  static GlobalHeap heap;
  return &heap;
}

}  // namespace qor::util
