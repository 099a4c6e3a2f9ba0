#pragma once
// Deflate streams for packed files: raw zlib streams and gzip files.
#include <cstdint>
#include <span>
#include <vector>

#include <zlib.h>

namespace formats {

// Compresses `data` with deflate; window_bits 15 gives a zlib stream, 15 + 16 a gzip stream.
std::vector<uint8_t> Deflate(std::span<const uint8_t> data, int window_bits, int level = Z_DEFAULT_COMPRESSION);

// A gzip file of `data`; its last four bytes hold the unpacked size.
std::vector<uint8_t> WriteGzip(std::span<const uint8_t> data, int level = Z_DEFAULT_COMPRESSION);

}  // namespace formats
