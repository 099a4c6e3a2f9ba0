#include "runtime/archive/packed_data.h"

#include <libdeflate.h>

#include <cstring>

#include "runtime/archive/byte_order.h"
#include "runtime/io/load_file.h"

namespace qor::util {
namespace {

// Deflate expands at most 1032-fold, so a larger declared size is a corrupt header;
// refusing it spares allocating up to 4 GiB for a stream that cannot fill it.
constexpr uint64_t kMaxInflateRatio = 1032;

struct PackedStream {
  const uint8_t* data = nullptr;
  uint64_t size = 0;
  bool gzip = false;  // gzip wrapper; otherwise the zlib wrapper of a "qCMP" block
  uint32_t unpacked_size = 0;
};

bool IsGzip(const uint8_t* p, uint64_t size) { return size >= 2 && p[0] == 0x1F && p[1] == 0x8B; }

bool IsPackedBlock(const uint8_t* p, uint64_t size) { return size >= 4 && LoadU32(p) == kPackedBlockMagic; }

// A gzip header's optional CRC-16 (flag FHCRC) is the low half of the CRC-32 of the
// header bytes before it. The inflater skips it unchecked, so it is checked here: a
// header with a wrong one is damaged, as is one whose fields run past the image.
bool GzipHeaderCheckHolds(const uint8_t* p, uint64_t size) {
  constexpr uint8_t kHeaderCrc = 0x02, kExtra = 0x04, kName = 0x08, kComment = 0x10;
  const uint8_t flags = p[3];
  if ((flags & kHeaderCrc) == 0) return true;
  uint64_t at = 10;
  if ((flags & kExtra) != 0) at += 2 + uint64_t{p[10]} + (uint64_t{p[11]} << 8);
  for (const uint8_t field : {kName, kComment}) {
    if ((flags & field) == 0) continue;
    const void* end = at < size ? std::memchr(p + at, 0, size - at) : nullptr;
    if (end == nullptr) return false;
    at = static_cast<uint64_t>(static_cast<const uint8_t*>(end) - p) + 1;
  }
  if (at > size || size - at < 2) return false;
  const uint32_t crc = libdeflate_crc32(0, p, static_cast<size_t>(at));
  return (crc & 0xFFFFu) == (uint32_t{p[at]} | uint32_t{p[at + 1]} << 8);
}

// Locates the compressed stream of a packed image and its declared size. The "qCMP"
// header is normalised on a copy, so the image itself stays untouched.
bool ParsePacked(const void* image, uint64_t size, PackedStream* out) {
  if (image == nullptr) return false;
  const auto* p = static_cast<const uint8_t*>(image);
  if (IsGzip(p, size)) {
    if (size < kGzipMinimumSize || !GzipHeaderCheckHolds(p, size)) return false;
    *out = {p, size, true, LoadU32(p + size - 4)};
    return out->unpacked_size <= size * kMaxInflateRatio;
  }
  if (IsPackedBlock(p, size)) {
    if (size < kPackedBlockHeaderSize) return false;
    uint8_t header[kPackedBlockHeaderSize];
    std::memcpy(header, p, sizeof header);
    const bool big = header[kPackedBlockOrderValidOffset] != 0 && (header[kPackedBlockFlagsOffset] & 1u) != 0;
    const uint64_t packed = LoadU32(header + kPackedBlockPackedSizeOffset, big);
    if (packed > size - kPackedBlockHeaderSize) return false;
    *out = {p + kPackedBlockHeaderSize, packed, false,
            LoadU32(header + kPackedBlockUnpackedSizeOffset, big)};
    return out->unpacked_size <= packed * kMaxInflateRatio;
  }
  return false;
}

// The calling thread's decompressor. It keeps no state between calls, and making one
// costs an allocation of tens of kilobytes, so each thread keeps its own.
libdeflate_decompressor* ThreadDecompressor() {
  struct Holder {
    libdeflate_decompressor* decompressor = libdeflate_alloc_decompressor();
    ~Holder() { libdeflate_free_decompressor(decompressor); }
  };
  thread_local Holder holder;
  return holder.decompressor;
}

// Inflates a whole stream into at most `capacity` bytes in one call. Succeeds only when
// the stream ends within the room and its check value matches; running out of input
// or room, a preset dictionary or corrupt data fail. Bytes after the stream's end are
// not read, as with one gzip member or one zlib stream.
bool Inflate(const PackedStream& stream, uint8_t* out, uint64_t capacity, uint64_t* written) {
  *written = 0;
  libdeflate_decompressor* decompressor = ThreadDecompressor();
  if (decompressor == nullptr) return false;
  uint8_t spare = 0;  // an output pointer even when there is no room
  void* dst = out != nullptr ? static_cast<void*>(out) : &spare;
  const size_t room = out != nullptr ? static_cast<size_t>(capacity) : 0;
  size_t actual = 0;
  const libdeflate_result result =
      stream.gzip ? libdeflate_gzip_decompress(decompressor, stream.data, stream.size, dst, room, &actual)
                  : libdeflate_zlib_decompress(decompressor, stream.data, stream.size, dst, room, &actual);
  if (result != LIBDEFLATE_SUCCESS) return false;
  *written = actual;
  return true;
}

}  // namespace

bool IsPackedImage(const void* image, uint64_t size) {
  if (image == nullptr) return false;
  const auto* p = static_cast<const uint8_t*>(image);
  return (IsGzip(p, size) && size >= kGzipMinimumSize) || (IsPackedBlock(p, size) && size >= kPackedBlockHeaderSize);
}

uint32_t GetUnpackedSize(const void* image, uint64_t packed_size) {
  PackedStream stream;
  return ParsePacked(image, packed_size, &stream) ? stream.unpacked_size : 0;
}

void* DecompressData(const void* image, uint64_t packed_size, memory::AllocatorBase* allocator) {
  PackedStream stream;
  if (!ParsePacked(image, packed_size, &stream)) return nullptr;
  void* buffer = qor::memory::AllocateFrom(allocator, stream.unpacked_size, io::GetDataAlignment());
  if (buffer == nullptr) return nullptr;
  uint64_t written = 0;
  if (!Inflate(stream, static_cast<uint8_t*>(buffer), stream.unpacked_size, &written) ||
      written != stream.unpacked_size) {
    qor::memory::FreeTo(allocator, buffer);
    return nullptr;
  }
  return buffer;
}

bool DecompressInto(const void* image, uint64_t packed_size, void* buffer, uint64_t capacity,
                    uint64_t* unpacked_size) {
  if (unpacked_size != nullptr) *unpacked_size = 0;
  PackedStream stream;
  if (!ParsePacked(image, packed_size, &stream)) return false;
  if (stream.unpacked_size > capacity || (buffer == nullptr && stream.unpacked_size != 0)) return false;
  uint64_t written = 0;
  if (!Inflate(stream, static_cast<uint8_t*>(buffer), stream.unpacked_size, &written) ||
      written != stream.unpacked_size) {
    return false;
  }
  if (unpacked_size != nullptr) *unpacked_size = written;
  return true;
}

}  // namespace qor::util
