#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>

#include "host/os/clock.h"
#include "host/os/memory.h"
#include "host/os/sysinfo.h"
#include "host/os/testing.h"
#include "host/os/tls.h"

#include <thread>

namespace host::os {
namespace {

TEST(Pages, CommittedBlocksAreAlignedZeroedAndCounted) {
  const uint64_t before = CommittedPageBytes();
  void* a = CommitPages(1);
  void* b = CommitPages(3 * kAllocationGranularity + 5);
  ASSERT_NE(a, nullptr);
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(reinterpret_cast<uintptr_t>(a) % kAllocationGranularity, 0u);
  EXPECT_EQ(reinterpret_cast<uintptr_t>(b) % kAllocationGranularity, 0u);
  EXPECT_EQ(CommittedPageBytes() - before, 5 * kAllocationGranularity);
  const auto* bytes = static_cast<const unsigned char*>(b);
  for (uint64_t i = 0; i < 4 * kAllocationGranularity; i += 4093) EXPECT_EQ(bytes[i], 0);
  std::memset(b, 0xAB, 4 * kAllocationGranularity);  // the whole rounded size is usable
  ReleasePages(a, 1);
  ReleasePages(b, 3 * kAllocationGranularity + 5);
  EXPECT_EQ(CommittedPageBytes(), before);
  EXPECT_EQ(CommitPages(0), nullptr);
  EXPECT_EQ(CommitPages(~uint64_t{0}), nullptr);
}

TEST(SystemInfo, ReportsGranularityAndProcessors) {
  const SystemInfo info = GetSystemInfo();
  EXPECT_EQ(info.allocation_granularity, 65536u);
  EXPECT_GE(info.logical_processors, 1u);
  EXPECT_GT(info.total_physical_bytes, 0u);
}

TEST(Clock, ManualClockMovesOnlyWhenTold) {
  testing::ScopedManualClock clock(1000);
  EXPECT_EQ(PerfCounter(), 1000);
  Sleep(3);
  EXPECT_EQ(PerfCounter(), 1000 + 3 * PerfFrequency() / 1000);
  testing::AdvanceClockTicks(7);
  EXPECT_EQ(PerfCounter(), 1007 + 3 * PerfFrequency() / 1000);
}

TEST(Clock, CalendarRoundTripAndNormalisation) {
  const CalendarTime feb30{2020, 2, 30, 12, 0, 0, 0, 0};
  CalendarTime back{};
  ASSERT_TRUE(FromEpochUtc(ToEpochUtc(feb30), &back));
  EXPECT_EQ(back.month, 3);
  EXPECT_EQ(back.day, 1);
  EXPECT_EQ(back.weekday, 0);  // 1 March 2020 was a Sunday
  EXPECT_EQ(ToEpochUtc(CalendarTime{1970, 1, 1, 0, 0, 0, 0, 0}), 0);
}

TEST(Tls, SlotsArePerThread) {
  const TlsSlot slot = AllocTls();
  ASSERT_NE(slot, kInvalidTlsSlot);
  int here = 1;
  EXPECT_TRUE(SetTls(slot, &here));
  void* seen_elsewhere = &here;
  std::thread([&] { seen_elsewhere = GetTls(slot); }).join();
  EXPECT_EQ(seen_elsewhere, nullptr);
  EXPECT_EQ(GetTls(slot), &here);
  FreeTls(slot);
}

}  // namespace
}  // namespace host::os
