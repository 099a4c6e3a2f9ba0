#pragma once
// Where archive, packed-data and message-table code takes and returns memory.
// A null allocator means the engine's global allocator.
#include <cstdint>

#include "runtime/memory/allocator.h"

namespace qor::util {

// Default alignment of loaded data buffers.
inline constexpr uint32_t kDataAlignment = 8;

void* AllocateData(memory::AllocatorBase* allocator, uint64_t size, uint32_t alignment = kDataAlignment);
// Returns memory from AllocateData with the same allocator; null is ignored.
void FreeData(memory::AllocatorBase* allocator, void* pointer);

}  // namespace qor::util
