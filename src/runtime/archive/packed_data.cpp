#include "runtime/archive/packed_data.h"

#include <zlib.h>

#include <algorithm>
#include <cstring>

#include "runtime/archive/byte_order.h"
#include "runtime/io/load_file.h"

namespace qor::util {
namespace {

constexpr int kZlibWindowBits = 15;
constexpr int kGzipWindowBits = 15 + 16;
// Deflate expands at most 1032-fold, so a larger declared size is a corrupt header;
// refusing it spares allocating up to 4 GiB for a stream that cannot fill it.
constexpr uint64_t kMaxInflateRatio = 1032;

struct PackedStream {
  const uint8_t* data = nullptr;
  uint64_t size = 0;
  int window_bits = 0;
  uint32_t unpacked_size = 0;
};

bool IsGzip(const uint8_t* p, uint64_t size) { return size >= 2 && p[0] == 0x1F && p[1] == 0x8B; }

bool IsPackedBlock(const uint8_t* p, uint64_t size) { return size >= 4 && LoadU32(p) == kPackedBlockMagic; }

// Locates the compressed stream of a packed image and its declared size. The "qCMP"
// header is normalised on a copy, so the image itself stays untouched.
bool ParsePacked(const void* image, uint64_t size, PackedStream* out) {
  if (image == nullptr) return false;
  const auto* p = static_cast<const uint8_t*>(image);
  if (IsGzip(p, size)) {
    if (size < kGzipMinimumSize) return false;
    *out = {p, size, kGzipWindowBits, LoadU32(p + size - 4)};
    return out->unpacked_size <= size * kMaxInflateRatio;
  }
  if (IsPackedBlock(p, size)) {
    if (size < kPackedBlockHeaderSize) return false;
    uint8_t header[kPackedBlockHeaderSize];
    std::memcpy(header, p, sizeof header);
    const bool big = header[kPackedBlockOrderValidOffset] != 0 && (header[kPackedBlockFlagsOffset] & 1u) != 0;
    const uint64_t packed = LoadU32(header + kPackedBlockPackedSizeOffset, big);
    if (packed > size - kPackedBlockHeaderSize) return false;
    *out = {p + kPackedBlockHeaderSize, packed, kZlibWindowBits,
            LoadU32(header + kPackedBlockUnpackedSizeOffset, big)};
    return out->unpacked_size <= packed * kMaxInflateRatio;
  }
  return false;
}

// Inflates a whole stream into at most `capacity` bytes. Succeeds only when the
// stream ends; running out of input or output, a preset dictionary or corrupt data fail.
bool Inflate(const PackedStream& stream, uint8_t* out, uint64_t capacity, uint64_t* written) {
  constexpr uint64_t kChunk = 1u << 30;  // zlib counts in 32-bit units
  z_stream zs{};
  if (inflateInit2(&zs, stream.window_bits) != Z_OK) return false;
  uint8_t spare = 0;  // zlib wants an output pointer even when there is no room
  const uint8_t* in_next = stream.data;
  uint64_t in_left = stream.size;
  uint8_t* out_next = out != nullptr ? out : &spare;
  uint64_t out_left = out != nullptr ? capacity : 0;
  zs.next_out = out_next;
  bool ok = false;
  for (;;) {
    if (zs.avail_in == 0 && in_left != 0) {
      const uint64_t n = std::min(in_left, kChunk);
      zs.next_in = const_cast<Bytef*>(in_next);
      zs.avail_in = static_cast<uInt>(n);
      in_next += n;
      in_left -= n;
    }
    if (zs.avail_out == 0 && out_left != 0) {
      const uint64_t n = std::min(out_left, kChunk);
      zs.next_out = out_next;
      zs.avail_out = static_cast<uInt>(n);
      out_next += n;
      out_left -= n;
    }
    const int ret = inflate(&zs, Z_NO_FLUSH);
    if (ret == Z_STREAM_END) {
      ok = true;
      break;
    }
    if (ret == Z_OK) continue;
    const bool more = (zs.avail_in == 0 && in_left != 0) || (zs.avail_out == 0 && out_left != 0);
    if (ret == Z_BUF_ERROR && more) continue;
    break;  // Z_NEED_DICT, Z_DATA_ERROR, Z_MEM_ERROR, or stuck for lack of input or room
  }
  *written = zs.total_out;
  inflateEnd(&zs);
  return ok;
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
