#pragma once
// Run-length streams: bytes are copied as they are, except that two equal bytes b b
// followed by a count byte c stand for c + 1 copies of b.
#include <cstdint>

#include "runtime/memory/allocator.h"

namespace qor::io {

// Decodes `source` into `destination`, whose capacity is *size bytes; with a null
// destination a buffer of *size bytes is taken from `allocator`. Returns the
// destination and sets *size to the bytes written. Returns null with *size = 0 when the
// output would exceed the capacity or the stream ends right after a pair of equal bytes;
// a buffer taken here is freed then.
uint8_t* DecodeRunLength(const uint8_t* source, uint64_t source_size, uint8_t* destination, uint64_t* size,
                         memory::AllocatorBase* allocator);

}  // namespace qor::io
