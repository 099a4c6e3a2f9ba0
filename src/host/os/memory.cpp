#include "host/os/memory.h"

#include <sys/mman.h>

#include <atomic>
#include <cstdint>

namespace host::os {
namespace {

std::atomic<uint64_t> g_committed{0};

uint64_t RoundUp(uint64_t bytes) {
  return (bytes + kAllocationGranularity - 1) & ~(kAllocationGranularity - 1);
}

}  // namespace

void* CommitPages(uint64_t bytes) {
  if (bytes == 0) return nullptr;
  const uint64_t size = RoundUp(bytes);
  if (size < bytes) return nullptr;  // wrapped around
  // Map one granule more than needed and trim both ends to an aligned block.
  const uint64_t span = size + kAllocationGranularity;
  void* raw = mmap(nullptr, span, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
  if (raw == MAP_FAILED) return nullptr;
  const auto start = reinterpret_cast<uintptr_t>(raw);
  const uintptr_t aligned = (start + kAllocationGranularity - 1) & ~(uintptr_t{kAllocationGranularity} - 1);
  const uintptr_t head = aligned - start;
  const uintptr_t tail = span - head - size;
  if (head != 0) munmap(raw, head);
  if (tail != 0) munmap(reinterpret_cast<void*>(aligned + size), tail);
  g_committed.fetch_add(size, std::memory_order_relaxed);
  return reinterpret_cast<void*>(aligned);
}

void ReleasePages(void* base, uint64_t bytes) {
  if (base == nullptr || bytes == 0) return;
  const uint64_t size = RoundUp(bytes);
  munmap(base, size);
  g_committed.fetch_sub(size, std::memory_order_relaxed);
}

uint64_t CommittedPageBytes() { return g_committed.load(std::memory_order_relaxed); }

}  // namespace host::os
