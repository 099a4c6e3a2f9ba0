#pragma once
// Where archive, packed-data and message-table code takes and returns memory.
// A null allocator means the engine's global allocator.
#include <cstdint>

#include "runtime/memory/allocator.h"

namespace qor::util {

// Alignment 0 is the allocator's default.
void* AllocateData(memory::AllocatorBase* allocator, uint64_t size, uint32_t alignment = 0);
// Returns memory from AllocateData with the same allocator; null is ignored.
void FreeData(memory::AllocatorBase* allocator, void* pointer);

}  // namespace qor::util
