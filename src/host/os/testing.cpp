#include "host/os/testing.h"

#include "host/os/clock_state.h"
#include "host/os/file_state.h"

namespace host::os::testing {

void SetManualClock(bool on) { detail::g_manual_clock.store(on, std::memory_order_release); }
void SetClockTicks(int64_t ticks) { detail::g_manual_ticks.store(ticks, std::memory_order_release); }
void AdvanceClockMs(int64_t ms) { AdvanceClockTicks(ms * 1000000LL); }
void AdvanceClockTicks(int64_t ticks) { detail::g_manual_ticks.fetch_add(ticks, std::memory_order_acq_rel); }

void SetReplaceFault(ReplaceFault fault) {
  detail::g_replace_fault.store(static_cast<int>(fault), std::memory_order_release);
}

}  // namespace host::os::testing
