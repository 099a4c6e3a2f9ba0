#pragma once
// Tiny helpers used by static initialisers and timing code.
#include <cstdint>

namespace qor::util {

// Stores null in an 8-byte handle and answers the same pointer.
template <typename T>
T** NullHandle(T** handle) {
  *handle = nullptr;
  return handle;
}

// out = a - b in performance-counter ticks, wrapping like unsigned 64-bit arithmetic;
// answers out.
inline int64_t* TimeStampDifference(const int64_t* a, int64_t* out, const int64_t* b) {
  *out = static_cast<int64_t>(static_cast<uint64_t>(*a) - static_cast<uint64_t>(*b));
  return out;
}

}  // namespace qor::util
