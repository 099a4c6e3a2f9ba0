#pragma once
// Size arithmetic shared by the allocators.
#include <cstdint>

namespace qor::memory {

// Requests above this are refused before any size arithmetic can wrap.
inline constexpr uint64_t kMaxRequest = uint64_t{1} << 47;

// `value` rounded up to a multiple of `alignment`, a power of two.
inline uintptr_t AlignUp(uintptr_t value, uint64_t alignment) {
  return (value + alignment - 1) & ~static_cast<uintptr_t>(alignment - 1);
}

}  // namespace qor::memory
