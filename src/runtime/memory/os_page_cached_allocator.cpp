#include "runtime/memory/os_page_cached_allocator.h"

#include "host/os/memory.h"

namespace qor::memory {

OSPageCachedAllocator::~OSPageCachedAllocator() {
  while (count_ > 0) host::os::ReleasePages(cache_[--count_], kCachedPageBytes);
}

void* OSPageCachedAllocator::AllocatePages(uint64_t bytes) {
  if (bytes == kCachedPageBytes && count_ > 0) return cache_[--count_];
  return host::os::CommitPages(bytes);
}

void OSPageCachedAllocator::FreePages(void* pointer, uint64_t bytes) {
  if (pointer == nullptr) return;
  if (bytes == kCachedPageBytes && count_ < kCacheCapacity) {
    cache_[count_++] = pointer;
    return;
  }
  host::os::ReleasePages(pointer, bytes);
}

}  // namespace qor::memory
