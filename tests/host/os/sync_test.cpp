#include "host/os/sync.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "host/os/clock.h"
#include "host/os/testing.h"
#include "host/os/thread.h"

namespace host::os {
namespace {

TEST(CriticalSection, ReentersOnOwnerAndExcludesOthers) {
  CriticalSection cs(100);
  cs.Enter();
  EXPECT_TRUE(cs.TryEnter());  // re-entry on the owner
  EXPECT_TRUE(cs.IsHeldByCurrentThread());
  bool other_got_it = true;
  std::thread([&] { other_got_it = cs.TryEnter(); }).join();
  EXPECT_FALSE(other_got_it);
  cs.Leave();
  std::thread([&] { other_got_it = cs.TryEnter(); }).join();
  EXPECT_FALSE(other_got_it) << "still held once";
  cs.Leave();
  std::thread([&] {
    other_got_it = cs.TryEnter();
    if (other_got_it) cs.Leave();
  }).join();
  EXPECT_TRUE(other_got_it);
}

TEST(CriticalSection, CountsStayExactUnderContention) {
  CriticalSection cs(40);
  int64_t counter = 0;
  std::vector<std::thread> threads;
  for (int t = 0; t < 8; ++t) {
    threads.emplace_back([&] {
      for (int i = 0; i < 20000; ++i) {
        cs.Enter();
        cs.Enter();
        ++counter;
        cs.Leave();
        cs.Leave();
      }
    });
  }
  for (auto& t : threads) t.join();
  EXPECT_EQ(counter, 8 * 20000);
}

TEST(Event, ManualAndAutoResetTable) {
  struct Case {
    bool manual;
    bool initially_set;
    WaitResult first;
    bool set_after_first;
  };
  const Case cases[] = {
      {true, true, WaitResult::kSignaled, true},
      {false, true, WaitResult::kSignaled, false},
      {true, false, WaitResult::kTimeout, false},
      {false, false, WaitResult::kTimeout, false},
  };
  for (const auto& c : cases) {
    Event e(c.manual, c.initially_set);
    EXPECT_EQ(e.Wait(0), c.first);
    EXPECT_EQ(e.IsSet(), c.set_after_first);
  }
}

TEST(Event, AutoResetWakesOneWaiterPerSet) {
  Event e(false, false);
  std::atomic<int> woken{0};
  std::thread a([&] { e.Wait(); ++woken; });
  std::thread b([&] { e.Wait(); ++woken; });
  e.Set();
  while (woken.load() < 1) Yield();
  Sleep(20);
  EXPECT_EQ(woken.load(), 1);
  e.Set();
  a.join();
  b.join();
  EXPECT_EQ(woken.load(), 2);
  EXPECT_FALSE(e.IsSet());
}

TEST(Event, TimedWaitRunsOnTheManualClock) {
  testing::ScopedManualClock clock;
  Event e(true, false);
  std::atomic<bool> done{false};
  int64_t waited = 0;
  std::thread waiter([&] {
    const int64_t start = PerfCounter();
    EXPECT_EQ(e.Wait(5000), WaitResult::kTimeout);
    waited = PerfCounter() - start;
    done = true;
  });
  // Real time passes without moving the manual clock; only advancing it ends the wait.
  while (!done.load()) {
    testing::AdvanceClockMs(100);
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  waiter.join();
  EXPECT_GE(waited, 5000 * PerfFrequency() / 1000);
}

TEST(Thread, RunsNamedAndReportsRunning) {
  struct Ctx {
    Event go{true, false};
    std::atomic<uint32_t> id{0};
    std::string name;
  } ctx;
  Thread t;
  ThreadOptions options;
  options.name = "Resource Release Thread";
  options.priority_delta = -1;
  options.affinity = 1;
  ASSERT_TRUE(t.Start(
      [](void* p) {
        auto* c = static_cast<Ctx*>(p);
        c->id = CurrentThreadId();
        c->name = ThreadName(CurrentThreadId());
        c->go.Wait();
      },
      &ctx, options));
  EXPECT_TRUE(t.IsRunning());
  EXPECT_EQ(t.Wait(10), WaitResult::kTimeout);
  ctx.go.Set();
  EXPECT_EQ(t.Wait(), WaitResult::kSignaled);
  EXPECT_FALSE(t.IsRunning());
  t.Join();
  EXPECT_EQ(ctx.name, "Resource Release Thread");
  EXPECT_NE(ctx.id.load(), CurrentThreadId());
  EXPECT_EQ(t.requested().priority_delta, -1);
}

}  // namespace
}  // namespace host::os
