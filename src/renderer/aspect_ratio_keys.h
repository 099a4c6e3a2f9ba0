#pragma once
// The supported display aspect ratios as integer keys: height * 100000 / width,
// indexed 0 (16:9), 1 (16:10), 2 (4:3).
#include <cstdint>

namespace mirra {

inline constexpr uint32_t kAspectRatioCount = 3;

// The process-wide table, filled before main runs.
extern const int32_t AspectRatioKeys[kAspectRatioCount];

// The key of a (width, height) pair; 0 for a width of 0.
int32_t AspectRatioKeyOf(uint32_t width, uint32_t height);
// The index whose key equals the pair's key, -1 when none does (or the width is 0).
int32_t FindAspectRatioIndex(uint32_t width, uint32_t height);

}  // namespace mirra
