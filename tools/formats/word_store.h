#pragma once
// Little- or big-endian stores into a byte vector.
#include <cstddef>
#include <cstdint>
#include <vector>

namespace formats {

inline void PutU32(std::vector<uint8_t>& out, size_t at, uint32_t v, bool big_endian = false) {
  for (int i = 0; i < 4; ++i) {
    const int shift = big_endian ? 24 - 8 * i : 8 * i;
    out.at(at + static_cast<size_t>(i)) = static_cast<uint8_t>(v >> shift);
  }
}

inline void AppendU32(std::vector<uint8_t>& out, uint32_t v, bool big_endian = false) {
  out.resize(out.size() + 4);
  PutU32(out, out.size() - 4, v, big_endian);
}

}  // namespace formats
