#include "runtime/io/scramble_words.h"

#include <bit>
#include <cstring>

namespace qor::util {

void ScrambleWords(void* buffer, uint64_t length, uint32_t key) {
  auto* bytes = static_cast<uint8_t*>(buffer);
  uint32_t state = key != 0 ? key : 1;
  uint64_t i = 0;
  for (; i + 4 <= length; i += 4) {
    state ^= state << 13;
    state ^= state >> 17;
    state ^= state << 5;
    if constexpr (std::endian::native == std::endian::little) {
      uint32_t word;
      std::memcpy(&word, bytes + i, 4);
      word ^= state;
      std::memcpy(bytes + i, &word, 4);
    } else {
      for (int b = 0; b < 4; ++b) bytes[i + b] ^= static_cast<uint8_t>(state >> (8 * b));
    }
  }
  for (int b = 0; i < length; ++i, ++b) bytes[i] ^= static_cast<uint8_t>(state >> (8 * b));
}

}  // namespace qor::util
