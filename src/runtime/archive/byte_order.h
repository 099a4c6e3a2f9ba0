#pragma once
// Unaligned reads and writes of 32-bit words in file images, in either byte order.
#include <bit>
#include <cstdint>
#include <cstring>

#include "runtime/util/bits.h"

namespace qor::util {

static_assert(std::endian::native == std::endian::little, "file images are read on a little-endian host");

inline uint32_t LoadU32(const void* p) {
  uint32_t v;
  std::memcpy(&v, p, sizeof v);
  return v;
}

inline uint32_t LoadU32(const void* p, bool big_endian) {
  const uint32_t v = LoadU32(p);
  return big_endian ? SwapBytes32(v) : v;
}

inline void StoreU32(void* p, uint32_t v) { std::memcpy(p, &v, sizeof v); }

inline void SwapU32InPlace(void* p) { StoreU32(p, SwapBytes32(LoadU32(p))); }

inline uint16_t LoadU16(const void* p) {
  uint16_t v;
  std::memcpy(&v, p, sizeof v);
  return v;
}

}  // namespace qor::util
