#pragma once
// Size arithmetic shared by the allocators.
#include <cstdint>

#include "runtime/util/align.h"

namespace qor::memory {

// Requests above this are refused before any size arithmetic can wrap.
inline constexpr uint64_t kMaxRequest = uint64_t{1} << 47;

using qor::util::AlignUp;

}  // namespace qor::memory
