#pragma once
// Virtual memory: committed, zeroed pages on the 64 KiB allocation granularity.
#include <cstdint>

namespace host::os {

inline constexpr uint64_t kAllocationGranularity = 65536;

// Reserves and commits `bytes` (rounded up to the granularity) of zeroed memory whose
// address is a multiple of the granularity. Returns null when the system has no memory.
void* CommitPages(uint64_t bytes);

// Returns a block from CommitPages to the system; `bytes` is the size it was asked with.
void ReleasePages(void* base, uint64_t bytes);

// Bytes currently committed through CommitPages, for tests and statistics.
uint64_t CommittedPageBytes();

}  // namespace host::os
