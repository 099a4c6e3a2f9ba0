#pragma once
// Where the file layer takes its memory: the allocator a caller hands in, or the
// global allocator when it hands in none.
#include <cstdint>

namespace qor::memory {
class AllocatorBase;
}

namespace qor::io {

void* AllocateFrom(memory::AllocatorBase* allocator, uint64_t size, uint32_t alignment);
void FreeTo(memory::AllocatorBase* allocator, void* pointer);

}  // namespace qor::io
