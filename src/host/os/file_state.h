#pragma once
// Internal: the fault the test seam makes the next file replacements meet.
#include <atomic>

namespace host::os::detail {
// A testing::ReplaceFault value.
extern std::atomic<int> g_replace_fault;
}  // namespace host::os::detail
