#pragma once
// Page source of the global allocator: system pages, with up to 64 pages of exactly
// 64 KiB kept for reuse so that bin pages rarely cost a system call.
#include <cstdint>

namespace qor::memory {

class OSPageCachedAllocator {
 public:
  static constexpr uint64_t kCachedPageBytes = 65536;
  static constexpr uint32_t kCacheCapacity = 64;

  OSPageCachedAllocator() = default;
  ~OSPageCachedAllocator();
  OSPageCachedAllocator(const OSPageCachedAllocator&) = delete;
  OSPageCachedAllocator& operator=(const OSPageCachedAllocator&) = delete;

  // Committed, zeroed or reused read-write memory aligned to the allocation granularity;
  // null when the system refuses. Not thread-safe: the owner serialises the calls.
  void* AllocatePages(uint64_t bytes);
  // Takes back what AllocatePages gave, with the same byte count.
  void FreePages(void* pointer, uint64_t bytes);

  uint32_t CachedPageCount() const { return count_; }

 private:
  void* cache_[kCacheCapacity] = {};
  uint32_t count_ = 0;
};

}  // namespace qor::memory
