#pragma once
// Internal: the manual clock shared by the clock, events and the test seam.
#include <atomic>
#include <cstdint>

namespace host::os::detail {
extern std::atomic<bool> g_manual_clock;
extern std::atomic<int64_t> g_manual_ticks;
}  // namespace host::os::detail
