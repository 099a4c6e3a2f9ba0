#pragma once
// Allocator test helpers: a page source that counts what is outstanding, to see pages go
// back, and a fill pattern to check that blocks keep their contents.
#include <cstdint>

#include "host/os/memory.h"
#include "runtime/memory/binning_allocator.h"

namespace qor::memory {

// The allocator serialises its page-source calls, so plain counters suffice.
struct CountingPages {
  int64_t live_bytes = 0;
  uint32_t calls = 0;
  void* AllocatePages(uint64_t bytes) {
    ++calls;
    void* p = host::os::CommitPages(bytes);
    if (p != nullptr) live_bytes += static_cast<int64_t>(bytes);
    return p;
  }
  void FreePages(void* p, uint64_t bytes) {
    live_bytes -= static_cast<int64_t>(bytes);
    host::os::ReleasePages(p, bytes);
  }
};
using CountingBinning = BinningAllocator<CountingPages>;

inline void Fill(void* p, uint64_t n, uint8_t seed) {
  auto* b = static_cast<uint8_t*>(p);
  for (uint64_t i = 0; i < n; ++i) b[i] = static_cast<uint8_t>(seed + i * 7);
}

inline bool Holds(const void* p, uint64_t n, uint8_t seed) {
  const auto* b = static_cast<const uint8_t*>(p);
  for (uint64_t i = 0; i < n; ++i) {
    if (b[i] != static_cast<uint8_t>(seed + i * 7)) return false;
  }
  return true;
}

}  // namespace qor::memory
