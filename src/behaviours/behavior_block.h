#pragma once
// Little-endian argument blocks of conditions and events, read with their size: a field
// past the end of the block reads as absent, so a block shorter than its layout is
// refused by the handler instead of being read past.
#include <cstdint>
#include <cstring>

namespace app::actor {

struct BehaviorBlock {
  const uint8_t* data = nullptr;
  uint32_t size = 0;

  BehaviorBlock() = default;
  BehaviorBlock(const void* bytes, uint32_t n) : data(static_cast<const uint8_t*>(bytes)), size(bytes ? n : 0) {}

  // Whether the first n bytes are there.
  bool Holds(uint32_t n) const { return data != nullptr && n <= size; }
  uint8_t U8(uint32_t at) const { return data[at]; }
  uint32_t U32(uint32_t at) const {
    return uint32_t{data[at]} | (uint32_t{data[at + 1]} << 8) | (uint32_t{data[at + 2]} << 16) |
           (uint32_t{data[at + 3]} << 24);
  }
  float F32(uint32_t at) const {
    const uint32_t bits = U32(at);
    float f;
    std::memcpy(&f, &bits, 4);
    return f;
  }
};

}  // namespace app::actor
