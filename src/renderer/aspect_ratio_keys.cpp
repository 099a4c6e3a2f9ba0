#include "renderer/aspect_ratio_keys.h"

namespace mirra {

// Truncated from the doubles so that the keys match what integer arithmetic gives
// for exact 16:9, 16:10 and 4:3 modes.
const int32_t AspectRatioKeys[kAspectRatioCount] = {
    static_cast<int32_t>(0.5625 * 100000.0),
    static_cast<int32_t>(0.625 * 100000.0),
    static_cast<int32_t>(0.75 * 100000.0),
};

int32_t AspectRatioKeyOf(uint32_t width, uint32_t height) {
  if (width == 0) return 0;
  return static_cast<int32_t>(static_cast<uint64_t>(height) * 100000u / width);
}

int32_t FindAspectRatioIndex(uint32_t width, uint32_t height) {
  if (width == 0) return -1;
  const int32_t key = AspectRatioKeyOf(width, height);
  for (uint32_t i = 0; i < kAspectRatioCount; ++i) {
    if (AspectRatioKeys[i] == key) return static_cast<int32_t>(i);
  }
  return -1;
}

}  // namespace mirra
