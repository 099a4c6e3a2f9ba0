#pragma once
// Whole-file loading through the kit.
#include <cstdint>

namespace qor::memory {
class AllocatorBase;
}

namespace qor::io {

// Alignment of loaded file buffers.
uint32_t GetDataAlignment();

// Opens in mode 0, allocates the file's size from `allocator` (the global allocator
// when null) and reads it whole. Null, with `size` untouched, when the file cannot
// be opened or read in full. Free the buffer with FreeLoadedFile.
void* LoadFile(const char* path, uint64_t* size, memory::AllocatorBase* allocator = nullptr);
void* LoadFileById(uint32_t id, uint64_t* size, memory::AllocatorBase* allocator = nullptr);
void FreeLoadedFile(void* buffer, memory::AllocatorBase* allocator = nullptr);

}  // namespace qor::io
