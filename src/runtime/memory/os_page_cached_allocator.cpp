#include "runtime/memory/os_page_cached_allocator.h"

#include "host/os/memory.h"
#include "runtime/memory/address_poison.h"

namespace qor::memory {

OSPageCachedAllocator::~OSPageCachedAllocator() {
  while (count_ > 0) {
    void* page = cache_[--count_];
    UnpoisonBytes(page, kCachedPageBytes);
    host::os::ReleasePages(page, kCachedPageBytes);
  }
}

void* OSPageCachedAllocator::AllocatePages(uint64_t bytes) {
  if (bytes == kCachedPageBytes && count_ > 0) {
    void* page = cache_[--count_];
    UnpoisonBytes(page, kCachedPageBytes);
    return page;
  }
  return host::os::CommitPages(bytes);
}

void OSPageCachedAllocator::FreePages(void* pointer, uint64_t bytes) {
  if (pointer == nullptr) return;
  if (bytes == kCachedPageBytes && count_ < kCacheCapacity) {
    // A cached page is no one's memory until it is handed out again.
    PoisonBytes(pointer, kCachedPageBytes);
    cache_[count_++] = pointer;
    return;
  }
  host::os::ReleasePages(pointer, bytes);
}

}  // namespace qor::memory
