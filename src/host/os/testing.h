#pragma once
// Test seam of host::os: a manual performance counter and faults of file
// replacement. Link host_os_testing (the fault kinds below need no link).
#include <cstdint>

namespace host::os::testing {

// While on, PerfCounter() returns a value that only these calls and Sleep() change,
// and timed waits measure their time-outs against it.
void SetManualClock(bool on);
void SetClockTicks(int64_t ticks);
void AdvanceClockMs(int64_t ms);
void AdvanceClockTicks(int64_t ticks);

// Turns the manual clock on for the lifetime of a scope.
class ScopedManualClock {
 public:
  explicit ScopedManualClock(int64_t start_ticks = 0) {
    SetClockTicks(start_ticks);
    SetManualClock(true);
  }
  ~ScopedManualClock() { SetManualClock(false); }
  ScopedManualClock(const ScopedManualClock&) = delete;
  ScopedManualClock& operator=(const ScopedManualClock&) = delete;
};

// Makes every following ReplaceFile fail at one step: the rename (nothing is
// replaced) or the folder sync after it (the file is replaced, not made durable).
enum class ReplaceFault { kNone, kRename, kFolderSync };
void SetReplaceFault(ReplaceFault fault);

}  // namespace host::os::testing
