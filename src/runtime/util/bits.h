#pragma once
#include <cstdint>

namespace qor::util {

// The smallest power of two not below n; 0 for 0 and for n above 2^31.
constexpr uint32_t NextPowerOfTwo(uint32_t n) {
  uint32_t v = n - 1;
  v |= v >> 1;
  v |= v >> 2;
  v |= v >> 4;
  v |= v >> 8;
  v |= v >> 16;
  return v + 1;
}

// The four bytes of v in reverse order.
constexpr uint32_t SwapBytes32(uint32_t v) {
  return (v >> 24) | ((v >> 8) & 0x0000FF00u) | ((v << 8) & 0x00FF0000u) | (v << 24);
}

// Reverses the four bytes in place.
constexpr void ByteSwap32(uint32_t& v) { v = SwapBytes32(v); }

}  // namespace qor::util
