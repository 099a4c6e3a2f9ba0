#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <string>

#include "host/os/clock.h"
#include "host/os/testing.h"
#include "runtime/io/asset_path.h"
#include "runtime/time/date_time.h"
#include "runtime/time/time_stamp.h"

namespace {

using qor::util::DateTime;
using qor::util::DateTimeDifference;
using qor::util::TimeStamp;

DateTime Utc(int y, int mo, int d, int h, int mi, int s, int ms) {
  DateTime t;
  t.local = false;
  t.Set(y, mo, d, h, mi, s, ms);
  return t;
}

TEST(DateTime, SetNormalisesFieldsAndCarriesMilliseconds) {
  struct Case {
    int y, mo, d, h, mi, s, ms;
    int ey, emo, ed, eh, emi, es, ems, edow;
  };
  const Case cases[] = {
      {2020, 2, 30, 0, 0, 0, 0, /**/ 2020, 3, 1, 0, 0, 0, 0, 0},        // day rolls into March
      {2021, 2, 29, 12, 0, 0, 0, /**/ 2021, 3, 1, 12, 0, 0, 0, 1},      // no leap day in 2021
      {2020, 1, 1, 0, 0, 0, 2500, /**/ 2020, 1, 1, 0, 0, 2, 500, 3},    // two seconds carried
      {2020, 1, 1, 0, 0, 0, -1, /**/ 2019, 12, 31, 23, 59, 59, 999, 2}, // a borrow crosses the year
      {2019, 13, 1, 0, 0, 0, 0, /**/ 2020, 1, 1, 0, 0, 0, 0, 3},        // month 13
      {2020, 3, 1, 24, 60, 60, 1000, /**/ 2020, 3, 2, 1, 1, 1, 0, 1},   // every field overflows
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.y << "-" << c.mo << "-" << c.d << " ms " << c.ms);
    const DateTime t = Utc(c.y, c.mo, c.d, c.h, c.mi, c.s, c.ms);
    EXPECT_EQ(t.year, c.ey);
    EXPECT_EQ(t.month, c.emo);
    EXPECT_EQ(t.day, c.ed);
    EXPECT_EQ(t.hour, c.eh);
    EXPECT_EQ(t.minute, c.emi);
    EXPECT_EQ(t.second, c.es);
    EXPECT_EQ(t.millisecond, c.ems);
    EXPECT_EQ(t.day_of_week, c.edow);
  }
}

TEST(DateTime, EpochRoundTripsAndNegativeTimeClears) {
  DateTime t = Utc(2001, 9, 9, 1, 46, 40, 123);
  EXPECT_EQ(t.ToTime(), 1000000000);

  t.FromTime(0);
  EXPECT_EQ(t.year, 1970);
  EXPECT_EQ(t.month, 1);
  EXPECT_EQ(t.day, 1);
  EXPECT_EQ(t.day_of_week, 4);  // a Thursday
  EXPECT_EQ(t.millisecond, 0);

  t.FromTime(-1);
  EXPECT_EQ(t.year, 0);
  EXPECT_EQ(t.month, 0);
  EXPECT_EQ(t.day, 0);
  EXPECT_EQ(t.hour, 0);
  EXPECT_EQ(t.minute, 0);
  EXPECT_EQ(t.second, 0);
  EXPECT_EQ(t.day_of_week, 0);

  // A local value survives its own round trip whatever the machine's zone.
  DateTime local;
  local.local = true;
  local.Set(2015, 6, 15, 10, 30, 0, 0);
  const int64_t seconds = local.ToTime();
  ASSERT_GE(seconds, 0);
  DateTime back;
  back.local = true;
  back.FromTime(seconds);
  EXPECT_EQ(back.hour, 10);
  EXPECT_EQ(back.day, 15);
}

// Fields stored as they are (no normalisation) and converted once.
TEST(DateTime, ToTimeAnswersMinusOneBeforeTheEpochAndForUnconvertibleFields) {
  struct Case {
    const char* what;
    int32_t y, mo, d, h, mi, s;
    int64_t utc;
  };
  const Case cases[] = {
      {"the epoch", 1970, 1, 1, 0, 0, 0, 0},
      {"an ordinary time", 2001, 9, 9, 1, 46, 40, 1000000000},
      {"out-of-range fields roll over", 2001, 9, 9, 1, 46, 41 + 59, 1000000060},
      {"all zero", 0, 0, 0, 0, 0, 0, -1},
      {"one second before the epoch", 1969, 12, 31, 23, 59, 59, -1},
      {"month 0 rolls back into 1969", 1970, 0, 1, 0, 0, 0, -1},
      {"long before the epoch", 1900, 6, 1, 0, 0, 0, -1},
      {"a year that overflows the C library's field", INT32_MIN, 1, 1, 0, 0, 0, -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    DateTime t;
    t.year = c.y;
    t.month = c.mo;
    t.day = c.d;
    t.hour = c.h;
    t.minute = c.mi;
    t.second = c.s;
    t.local = false;
    EXPECT_EQ(t.ToTime(), c.utc);
    if (c.utc < 0 && c.y < 1969) {
      t.local = true;  // far enough before the epoch to be before it in every zone
      EXPECT_EQ(t.ToTime(), -1);
    }
  }
}

TEST(DateTime, AddKeepsMillisecondsAndRenormalises) {
  DateTime t = Utc(2020, 12, 31, 23, 59, 30, 250);
  t.AddSeconds(45);
  EXPECT_EQ(t.year, 2021);
  EXPECT_EQ(t.second, 15);
  EXPECT_EQ(t.millisecond, 250);
  t.AddMinutes(-1);
  EXPECT_EQ(t.year, 2020);
  EXPECT_EQ(t.minute, 59);
  t.SetMilliseconds(-250);  // borrows one second
  EXPECT_EQ(t.second, 14);
  EXPECT_EQ(t.millisecond, 750);
}

TEST(DateTime, DifferenceSigns) {
  struct Case {
    int a_s, a_ms, b_s, b_ms;
    int32_t seconds, milliseconds;
  };
  const Case cases[] = {
      {10, 0, 10, 0, 0, 0},        // equal times
      {12, 200, 10, 700, 1, 500},  // positive with a borrow
      {12, 700, 10, 200, 2, 500},
      {10, 200, 12, 700, -2, -500},
      {10, 700, 12, 200, -1, -500},  // negative with a carry
      {10, 0, 10, 500, -1, 500},     // a borrow from zero seconds
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.a_s << "." << c.a_ms << " - " << c.b_s << "." << c.b_ms);
    const DateTime a = Utc(2020, 5, 5, 0, 0, c.a_s, c.a_ms);
    const DateTime b = Utc(2020, 5, 5, 0, 0, c.b_s, c.b_ms);
    const DateTimeDifference d = DateTime::Difference(a, b);
    EXPECT_EQ(d.seconds, c.seconds);
    EXPECT_EQ(d.milliseconds, c.milliseconds);
  }
  // Across days the seconds carry the whole span.
  const DateTimeDifference day = DateTime::Difference(Utc(2020, 3, 1, 0, 0, 0, 0), Utc(2020, 2, 29, 0, 0, 0, 0));
  EXPECT_EQ(day.seconds, 86400);
}

TEST(TimeStamp, ConversionsTruncateTowardZero) {
  const int64_t f = host::os::PerfFrequency();
  struct Case {
    int64_t ticks, seconds, milliseconds, microseconds;
  };
  const Case cases[] = {
      {f * 3 / 2, 1, 1500, 1500000},
      {-f * 3 / 2, -1, -1500, -1500000},
      {-f / 1000 * 3 / 2, 0, -1, -1500},  // -1.5 ms
      {-f / 1000000 / 2, 0, 0, 0},        // -0.5 us
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.ticks);
    EXPECT_EQ(TimeStamp::ToSeconds(c.ticks), c.seconds);
    EXPECT_EQ(TimeStamp::ToMilliseconds(c.ticks), c.milliseconds);
    EXPECT_EQ(TimeStamp::ToMicroseconds(c.ticks), c.microseconds);
  }
}

TEST(TimeStamp, DurationsFollowTheManualClock) {
  host::os::testing::ScopedManualClock clock(1000);
  int64_t start = 0;
  TimeStamp::Now(&start);
  host::os::testing::AdvanceClockMs(40);
  EXPECT_EQ(TimeStamp::ToMicroseconds(TimeStamp::Now() - start), 40000);
  EXPECT_EQ(TimeStamp::ToMilliseconds(start - TimeStamp::Now()), -40);
}

}  // namespace

namespace {

// Points the asset root at a fresh folder and the process's time zone at `zone` for the
// scope of a test.
class FileTimeFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/veldrake_filetime_XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    dir_ = pattern;
    saved_root_[0] = '\0';
    qor::io::GetAssetRoot(saved_root_, sizeof(saved_root_));
    ASSERT_TRUE(qor::io::SetAssetRoot(dir_.c_str()));
    const char* tz = std::getenv("TZ");
    had_tz_ = tz != nullptr;
    if (had_tz_) saved_tz_ = tz;
  }
  void TearDown() override {
    std::remove((dir_ + "/save.dat").c_str());
    rmdir(dir_.c_str());
    qor::io::SetAssetRoot(saved_root_);
    if (had_tz_) {
      setenv("TZ", saved_tz_.c_str(), 1);
    } else {
      unsetenv("TZ");
    }
    tzset();
  }
  static void UseZone(const char* zone) {
    setenv("TZ", zone, 1);
    tzset();
  }

  std::string dir_;
  char saved_root_[qor::io::kMaxPath];
  bool had_tz_ = false;
  std::string saved_tz_;
};

TEST_F(FileTimeFixture, LocalWallClockCountedAsUtc) {
  const std::string file = dir_ + "/save.dat";
  std::FILE* f = std::fopen(file.c_str(), "wb");
  ASSERT_NE(f, nullptr);
  std::fclose(f);
  const timespec times[2] = {{1000000500, 0}, {1000000000, 0}};  // access, write
  ASSERT_EQ(utimensat(AT_FDCWD, file.c_str(), times, 0), 0);

  UseZone("UTC0");
  EXPECT_EQ(qor::util::GetFileDateTime("save.dat", 2), 1000000000);
  EXPECT_EQ(qor::util::GetFileDateTime("save.dat", 7), 1000000000);  // any other value: last write
  EXPECT_EQ(qor::util::GetFileDateTime("save.dat", 1), 1000000500);
  EXPECT_GT(qor::util::GetFileDateTime("save.dat", 0), 0);
  UseZone("JST-9");
  EXPECT_EQ(qor::util::GetFileDateTime("save.dat", 2), 1000000000 + 9 * 3600);

  EXPECT_EQ(qor::util::GetFileDateTime("missing.dat", 2), -1);
  EXPECT_EQ(qor::util::GetFileDateTime("../save.dat", 2), -1);  // outside the root
  EXPECT_EQ(qor::util::GetFileDateTime(nullptr, 2), -1);
}

}  // namespace
