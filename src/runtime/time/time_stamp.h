#pragma once
// High-resolution time stamps in performance-counter ticks.
#include <cstdint>

namespace qor::util {

class TimeStamp {
 public:
  // The current counter value.
  static int64_t Now();
  static void Now(int64_t* out) { *out = Now(); }

  // Seconds per tick, computed once.
  static double Period();

  // Conversions of a tick count (usually a difference of two Now values), computed in
  // double precision and truncated toward zero.
  static int64_t ToSeconds(int64_t ticks);
  static int64_t ToMilliseconds(int64_t ticks);
  static int64_t ToMicroseconds(int64_t ticks);
};

}  // namespace qor::util
