#include <gtest/gtest.h>

#include <cstdint>
#include <thread>
#include <vector>

#include "runtime/util/thread_random.h"

namespace qor::util {
namespace {

// Known answers worked out by hand from the multiplier table.
TEST(ThreadRandom, KnownSequences) {
  ThreadRandom& r = ThreadRandom::Get();
  r.Seed(0);
  // From state 0 the first value is the low half of the second table entry.
  EXPECT_EQ(r.NextU32(), 0x5e3092abu);
  EXPECT_EQ(r.NextU32(), 0x9e7f911eu);
  EXPECT_EQ(r.NextU32(), 0x055aa2a3u);
  EXPECT_EQ(r.NextU32(), 0x3c6178dbu);
  r.Seed(0);
  uint32_t v = 0;
  for (int n = 0; n < 100; ++n) v = r.NextU32();  // past every counter's wrap
  EXPECT_EQ(v, 0x5eddea33u);

  r.Seed(12345);
  EXPECT_EQ(r.NextU32(), 0x0eedb482u);
  EXPECT_EQ(r.NextU32(), 0x3978ad6cu);
  r.Seed(12345);
  EXPECT_FLOAT_EQ(r.NextFloat(), 0.05831456184387207f);  // same step, as a float
  EXPECT_EQ(r.NextU32(), 0x3978ad6cu);
}

TEST(ThreadRandom, FloatsStayInUnitInterval) {
  ThreadRandom& r = ThreadRandom::Get();
  r.Seed(7);
  float lo = 1, hi = 0;
  for (int n = 0; n < 100000; ++n) {
    const float f = r.NextFloat();
    ASSERT_GE(f, 0.0f);
    ASSERT_LT(f, 1.0f);
    lo = std::min(lo, f);
    hi = std::max(hi, f);
  }
  EXPECT_LT(lo, 0.01f);
  EXPECT_GT(hi, 0.99f);
}

TEST(ThreadRandom, EachThreadHasItsOwnFreshGenerator) {
  ThreadRandom& mine = ThreadRandom::Get();
  mine.Seed(99);
  mine.NextU32();
  std::vector<uint32_t> firsts(4);
  std::vector<const ThreadRandom*> addresses(4);
  std::vector<std::thread> threads;
  for (size_t t = 0; t < firsts.size(); ++t) {
    threads.emplace_back([&, t] {
      ThreadRandom& r = ThreadRandom::Get();
      addresses[t] = &r;
      firsts[t] = r.NextU32();
      EXPECT_EQ(&ThreadRandom::Get(), &r);
    });
  }
  for (auto& th : threads) th.join();
  for (size_t t = 0; t < firsts.size(); ++t) {
    EXPECT_EQ(firsts[t], 0x5e3092abu);  // unseeded threads start from state 0
    EXPECT_NE(addresses[t], &mine);
  }
  // This thread's generator was not disturbed.
  EXPECT_EQ(&ThreadRandom::Get(), &mine);
}

}  // namespace
}  // namespace qor::util
