#include "runtime/time/time_stamp.h"

#include "host/os/clock.h"

namespace qor::util {
namespace {
// Set during static initialisation, before the program's entry function runs.
const double g_period = 1.0 / static_cast<double>(host::os::PerfFrequency());
}  // namespace

int64_t TimeStamp::Now() { return host::os::PerfCounter(); }

double TimeStamp::Period() { return g_period; }

int64_t TimeStamp::ToSeconds(int64_t ticks) { return static_cast<int64_t>(static_cast<double>(ticks) * g_period); }

int64_t TimeStamp::ToMilliseconds(int64_t ticks) {
  return static_cast<int64_t>(static_cast<double>(ticks) * g_period * 1000.0);
}

int64_t TimeStamp::ToMicroseconds(int64_t ticks) {
  return static_cast<int64_t>(static_cast<double>(ticks) * g_period * 1000000.0);
}

}  // namespace qor::util
