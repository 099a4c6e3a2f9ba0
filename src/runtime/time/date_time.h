#pragma once
// Calendar time with milliseconds, in local wall-clock time or UTC.
#include <cstdint>

namespace host::os {
struct CalendarTime;
}

namespace qor::util {

struct DateTimeDifference {
  int32_t seconds = 0;
  int32_t milliseconds = 0;
};

class DateTime {
 public:
  // All fields zero.
  DateTime() = default;
  // The current time of the local (true) or UTC (false) clock.
  explicit DateTime(bool local);

  // Stores the fields and normalises them through seconds since the epoch, so
  // out-of-range fields roll over and the day of week is filled; whole seconds are
  // carried out of the milliseconds.
  void Set(int32_t year, int32_t month, int32_t day, int32_t hour, int32_t minute, int32_t second,
           int32_t millisecond);
  // Stores the milliseconds and carries whole seconds (negative values borrow).
  void SetMilliseconds(int32_t millisecond);

  // Seconds since 1970-01-01 00:00 UTC (local fields read with daylight saving not in
  // effect); -1 for fields that cannot be converted and for times before 1970, the
  // all-zero date included.
  int64_t ToTime() const;
  // Fields from seconds since the epoch, milliseconds 0; a negative value clears every field.
  void FromTime(int64_t seconds);

  void AddMinutes(int32_t minutes);
  void AddSeconds(int32_t seconds);

  // a - b, with the milliseconds in 0-999 when the seconds are >= 0 and in -999-0 when
  // they are negative.
  static DateTimeDifference Difference(const DateTime& a, const DateTime& b);

  int32_t year = 0;
  int32_t month = 0;
  int32_t day = 0;
  int32_t hour = 0;
  int32_t minute = 0;
  int32_t second = 0;
  int32_t millisecond = 0;
  int32_t day_of_week = 0;  // 0 Sunday
  bool local = false;

 private:
  void Assign(const host::os::CalendarTime& c);
  void Renormalise();
};

// Seconds since the epoch plus the local clock's milliseconds.
uint64_t GetTimeSeed();

// A file's time as local wall-clock seconds counted as if they were UTC: `which` 0 is
// the creation time (the last write time where the file system keeps none), 1 the
// last access, anything else the last write. The path is a data path, resolved against
// the asset root; a path that is refused or a file that cannot be read gives -1.
int64_t GetFileDateTime(const char* path, uint32_t which);

struct LocalDateTimeFields {
  int32_t year, month, day, hour, minute, second, millisecond, day_of_week;
};
void GetLocalDateTime(LocalDateTimeFields* out);

}  // namespace qor::util
