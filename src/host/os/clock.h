#pragma once
// Monotonic performance counter, sleeping and calendar time.
// Tests can replace the counter with a manual clock (see testing.h).
#include <cstdint>

namespace host::os {

// Counter ticks since an arbitrary origin; PerfFrequency() ticks make one second.
int64_t PerfCounter();
int64_t PerfFrequency();

// Sleeps at least `ms` milliseconds; 0 yields the processor. Under the manual clock
// a sleep advances the clock by `ms` and yields instead of blocking.
void Sleep(uint32_t ms);
void Yield();

// Timer resolution requests; Linux sleeps are already fine-grained, so these only
// keep a balance that tests can read.
void BeginTimerPeriod(uint32_t ms);
void EndTimerPeriod(uint32_t ms);
int32_t TimerPeriodBalance();

struct CalendarTime {
  int32_t year;
  int32_t month;   // 1-12
  int32_t day;     // 1-31
  int32_t hour;
  int32_t minute;
  int32_t second;
  int32_t millisecond;
  int32_t weekday;  // 0 Sunday
};

CalendarTime LocalNow();
CalendarTime UtcNow();

// Seconds since 1970-01-01 UTC for a calendar time read as local time (daylight
// saving not applied) or as UTC. Out-of-range fields are normalised (31 April is 1 May);
// -1 when the fields cannot be converted.
int64_t ToEpochLocal(const CalendarTime& t);
int64_t ToEpochUtc(const CalendarTime& t);

// The calendar time of an epoch second; false when the value cannot be represented.
bool FromEpochLocal(int64_t seconds, CalendarTime* out);
bool FromEpochUtc(int64_t seconds, CalendarTime* out);

}  // namespace host::os
