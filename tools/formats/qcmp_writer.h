#pragma once
// "qCMP" packed blocks: a 20-byte header {magic, word, flags, packed size, unpacked
// size} followed by a zlib stream.
#include <cstdint>
#include <span>
#include <vector>

#include <zlib.h>

namespace formats {

struct QcmpOptions {
  bool big_endian = false;  // header words big-endian, with the flag and its enabling byte set
  int level = Z_DEFAULT_COMPRESSION;
};

std::vector<uint8_t> WriteQcmp(std::span<const uint8_t> data, const QcmpOptions& options = {});

}  // namespace formats
