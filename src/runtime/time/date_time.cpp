#include "runtime/time/date_time.h"

#include <ctime>

#include "host/os/clock.h"
#include "host/os/file.h"
#include "runtime/io/asset_path.h"

namespace qor::util {
namespace {

host::os::CalendarTime ToCalendar(const DateTime& d) {
  return host::os::CalendarTime{d.year, d.month, d.day, d.hour, d.minute, d.second, d.millisecond, d.day_of_week};
}

}  // namespace

void DateTime::Assign(const host::os::CalendarTime& c) {
  year = c.year;
  month = c.month;
  day = c.day;
  hour = c.hour;
  minute = c.minute;
  second = c.second;
  millisecond = c.millisecond;
  day_of_week = c.weekday;
}

DateTime::DateTime(bool is_local) : local(is_local) { Assign(is_local ? host::os::LocalNow() : host::os::UtcNow()); }

int64_t DateTime::ToTime() const {
  const host::os::CalendarTime c = ToCalendar(*this);
  const int64_t seconds = local ? host::os::ToEpochLocal(c) : host::os::ToEpochUtc(c);
  // Times before the epoch (an all-zero date among them) cannot be represented and
  // answer -1, as fields that cannot be converted do.
  return seconds < 0 ? -1 : seconds;
}

void DateTime::FromTime(int64_t seconds) {
  host::os::CalendarTime c{};
  const bool ok = seconds >= 0 && (local ? host::os::FromEpochLocal(seconds, &c) : host::os::FromEpochUtc(seconds, &c));
  if (!ok) c = host::os::CalendarTime{};
  c.millisecond = 0;
  Assign(c);
}

void DateTime::Renormalise() {
  const int32_t ms = millisecond;
  FromTime(ToTime());
  millisecond = ms;
}

void DateTime::Set(int32_t y, int32_t mo, int32_t d, int32_t h, int32_t mi, int32_t s, int32_t ms) {
  year = y;
  month = mo;
  day = d;
  hour = h;
  minute = mi;
  second = s;
  millisecond = 0;
  FromTime(ToTime());
  SetMilliseconds(ms);
}

void DateTime::SetMilliseconds(int32_t ms) {
  int32_t carry = ms / 1000;
  ms %= 1000;
  if (ms < 0) {
    ms += 1000;
    --carry;
  }
  millisecond = ms;
  if (carry != 0) AddSeconds(carry);
}

void DateTime::AddMinutes(int32_t minutes) {
  minute += minutes;
  Renormalise();
}

void DateTime::AddSeconds(int32_t seconds) {
  second += seconds;
  Renormalise();
}

DateTimeDifference DateTime::Difference(const DateTime& a, const DateTime& b) {
  int64_t seconds = a.ToTime() - b.ToTime();
  int64_t ms = static_cast<int64_t>(a.millisecond) - b.millisecond;
  seconds += ms / 1000;
  ms %= 1000;
  if (seconds >= 0 && ms < 0) {
    ms += 1000;
    --seconds;
  } else if (seconds < 0 && ms > 0) {
    ms -= 1000;
    ++seconds;
  }
  return DateTimeDifference{static_cast<int32_t>(seconds), static_cast<int32_t>(ms)};
}

uint64_t GetTimeSeed() {
  return static_cast<uint64_t>(std::time(nullptr)) + static_cast<uint64_t>(host::os::LocalNow().millisecond);
}

int64_t GetFileDateTime(const char* path, uint32_t which) {
  char resolved[qor::io::kMaxPath];
  if (path == nullptr || !qor::io::ResolveAssetPath(resolved, sizeof(resolved), path)) return -1;
  host::os::FileTimes times{};
  if (!host::os::GetFileTimes(resolved, &times)) return -1;
  const int64_t seconds = which == 0 ? times.creation : which == 1 ? times.access : times.write;
  host::os::CalendarTime local{};
  if (!host::os::FromEpochLocal(seconds, &local)) return -1;
  // Like ToTime, a wall-clock time before the epoch has no value.
  const int64_t wall_clock = host::os::ToEpochUtc(local);
  return wall_clock < 0 ? -1 : wall_clock;
}

void GetLocalDateTime(LocalDateTimeFields* out) {
  const host::os::CalendarTime c = host::os::LocalNow();
  *out = LocalDateTimeFields{c.year, c.month, c.day, c.hour, c.minute, c.second, c.millisecond, c.weekday};
}

}  // namespace qor::util
