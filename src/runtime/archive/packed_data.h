#pragma once
// Packed data: gzip streams and "qCMP" blocks (a 20-byte header and a zlib stream).
#include <cstddef>
#include <cstdint>

#include "runtime/memory/allocator.h"

namespace qor::util {

inline constexpr uint32_t kPackedBlockMagic = 0x504D4371u;  // "qCMP" read as a little-endian word
inline constexpr uint64_t kPackedBlockHeaderSize = 20;
// Smallest gzip stream: 10-byte header and 8-byte trailer.
inline constexpr uint64_t kGzipMinimumSize = 18;

// "qCMP" header fields.
inline constexpr uint64_t kPackedBlockFlagsOffset = 9;         // bit 0: header words are big-endian
inline constexpr uint64_t kPackedBlockOrderValidOffset = 10;   // non-zero: bit 0 of the flags counts
inline constexpr uint64_t kPackedBlockPackedSizeOffset = 12;
inline constexpr uint64_t kPackedBlockUnpackedSizeOffset = 16;

// The "qCMP" header as stored; readers go through the offsets above.
struct PackedBlockHeader {
  uint8_t magic[4];
  uint32_t word;  // not interpreted; byte-swapped with the header
  uint8_t unused8;
  uint8_t flags;
  uint8_t order_valid;
  uint8_t unused11;
  uint32_t packed_size;
  uint32_t unpacked_size;
};
static_assert(sizeof(PackedBlockHeader) == kPackedBlockHeaderSize);
static_assert(offsetof(PackedBlockHeader, flags) == kPackedBlockFlagsOffset &&
              offsetof(PackedBlockHeader, order_valid) == kPackedBlockOrderValidOffset &&
              offsetof(PackedBlockHeader, packed_size) == kPackedBlockPackedSizeOffset &&
              offsetof(PackedBlockHeader, unpacked_size) == kPackedBlockUnpackedSizeOffset);

// True for a gzip stream or a "qCMP" block that is at least as long as its fixed header.
bool IsPackedImage(const void* image, uint64_t size);

// The unpacked size a packed image declares: the gzip trailer's length or the "qCMP"
// header's unpacked size. 0 for anything else, for a "qCMP" block whose packed
// stream would run past `packed_size` bytes, and for a declared size beyond what
// deflate can expand the stream to (1032 times its length).
uint32_t GetUnpackedSize(const void* image, uint64_t packed_size);

// Unpacks into a new buffer of GetUnpackedSize bytes, with the alignment of loaded
// files, from `allocator` (the global allocator when null).
// Null when the image is not packed, is malformed, or does not unpack to exactly its
// declared size; the buffer is freed then.
void* DecompressData(const void* image, uint64_t packed_size, memory::AllocatorBase* allocator);

// Unpacks into `buffer` of `capacity` bytes. Fails when the declared size exceeds the
// capacity or the stream does not end with exactly the declared size.
bool DecompressInto(const void* image, uint64_t packed_size, void* buffer, uint64_t capacity,
                    uint64_t* unpacked_size = nullptr);

}  // namespace qor::util
