#pragma once
// Seconds to whole milliseconds for fades and start times: saturated to the i32 range,
// NaN as 0, so that huge, infinite and NaN times have a defined result.
#include <cstdint>

namespace app::system {

inline int32_t SecondsToMs(float seconds) {
  const double ms = static_cast<double>(seconds) * 1000.0;
  if (!(ms == ms)) return 0;
  if (ms >= 2147483647.0) return INT32_MAX;
  if (ms <= -2147483648.0) return INT32_MIN;
  return static_cast<int32_t>(ms);
}

}  // namespace app::system
