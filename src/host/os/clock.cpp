#include "host/os/clock.h"

#include <sched.h>
#include <time.h>

#include <atomic>
#include <cerrno>
#include <cstdint>

#include "host/os/clock_state.h"

namespace host::os {
namespace detail {
std::atomic<bool> g_manual_clock{false};
std::atomic<int64_t> g_manual_ticks{0};
}  // namespace detail

namespace {

std::atomic<int32_t> g_timer_balance{0};

int64_t RealCounter() {
  timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<int64_t>(ts.tv_sec) * 1000000000LL + ts.tv_nsec;
}

CalendarTime FromTm(const tm& t, int32_t ms) {
  return CalendarTime{t.tm_year + 1900, t.tm_mon + 1, t.tm_mday, t.tm_hour, t.tm_min, t.tm_sec, ms, t.tm_wday};
}

// The C library counts years from 1900 and months from 0; fields whose shifted value
// overflows an int cannot be converted.
bool FitsTm(const CalendarTime& c) {
  return static_cast<int64_t>(c.year) - 1900 >= INT32_MIN && static_cast<int64_t>(c.month) - 1 >= INT32_MIN;
}

tm ToTm(const CalendarTime& c) {
  tm t{};
  t.tm_year = c.year - 1900;
  t.tm_mon = c.month - 1;
  t.tm_mday = c.day;
  t.tm_hour = c.hour;
  t.tm_min = c.minute;
  t.tm_sec = c.second;
  t.tm_isdst = 0;
  return t;
}

}  // namespace

int64_t PerfCounter() {
  if (detail::g_manual_clock.load(std::memory_order_acquire)) {
    return detail::g_manual_ticks.load(std::memory_order_acquire);
  }
  return RealCounter();
}

int64_t PerfFrequency() { return 1000000000LL; }

void Sleep(uint32_t ms) {
  if (detail::g_manual_clock.load(std::memory_order_acquire)) {
    detail::g_manual_ticks.fetch_add(static_cast<int64_t>(ms) * 1000000LL, std::memory_order_acq_rel);
    sched_yield();
    return;
  }
  if (ms == 0) {
    sched_yield();
    return;
  }
  timespec ts{static_cast<time_t>(ms / 1000), static_cast<long>(ms % 1000) * 1000000L};
  while (clock_nanosleep(CLOCK_MONOTONIC, 0, &ts, &ts) == EINTR) {
  }
}

void Yield() { sched_yield(); }

void BeginTimerPeriod(uint32_t) { g_timer_balance.fetch_add(1, std::memory_order_relaxed); }
void EndTimerPeriod(uint32_t) { g_timer_balance.fetch_sub(1, std::memory_order_relaxed); }
int32_t TimerPeriodBalance() { return g_timer_balance.load(std::memory_order_relaxed); }

CalendarTime LocalNow() {
  timespec ts;
  clock_gettime(CLOCK_REALTIME, &ts);
  tm t{};
  localtime_r(&ts.tv_sec, &t);
  return FromTm(t, static_cast<int32_t>(ts.tv_nsec / 1000000));
}

CalendarTime UtcNow() {
  timespec ts;
  clock_gettime(CLOCK_REALTIME, &ts);
  tm t{};
  gmtime_r(&ts.tv_sec, &t);
  return FromTm(t, static_cast<int32_t>(ts.tv_nsec / 1000000));
}

int64_t ToEpochLocal(const CalendarTime& c) {
  if (!FitsTm(c)) return -1;
  tm t = ToTm(c);
  // mktime with tm_isdst = 0 reads the fields as standard local time.
  return static_cast<int64_t>(mktime(&t));
}

int64_t ToEpochUtc(const CalendarTime& c) {
  if (!FitsTm(c)) return -1;
  tm t = ToTm(c);
  return static_cast<int64_t>(timegm(&t));
}

bool FromEpochLocal(int64_t seconds, CalendarTime* out) {
  const time_t s = static_cast<time_t>(seconds);
  tm t{};
  if (localtime_r(&s, &t) == nullptr) return false;
  *out = FromTm(t, 0);
  return true;
}

bool FromEpochUtc(int64_t seconds, CalendarTime* out) {
  const time_t s = static_cast<time_t>(seconds);
  tm t{};
  if (gmtime_r(&s, &t) == nullptr) return false;
  *out = FromTm(t, 0);
  return true;
}

}  // namespace host::os
