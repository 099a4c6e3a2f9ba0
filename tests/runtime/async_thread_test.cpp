#include <gtest/gtest.h>
#include <sched.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <string>

#include "host/os/clock.h"
#include "host/os/sync.h"
#include "host/os/testing.h"
#include "runtime/async/thread.h"

namespace {

using qor::async::Thread;
using qor::async::ThreadRunnable;

struct RecordingRunnable : ThreadRunnable {
  explicit RecordingRunnable(bool start_ok) : start_ok(start_ok) {}
  bool OnStart() override {
    log += "start;";
    return start_ok;
  }
  uint32_t Run() override {
    log += "run;";
    while (!stop.load()) release.Wait();
    return 7;
  }
  void RequestStop() override {
    stop.store(true);
    release.Set();
  }
  void OnExit() override { log += "exit;"; }

  bool start_ok;
  std::string log;  // written by the thread, read after it was joined
  std::atomic<bool> stop{false};
  host::os::Event release{true, false};
};

TEST(Thread, RunnableProtocol) {
  struct Case {
    bool start_ok;
    const char* log;
    uint32_t code;
  };
  for (const Case& c : {Case{true, "start;run;exit;", 7}, Case{false, "start;", 0}}) {
    RecordingRunnable runnable(c.start_ok);
    Thread thread;
    ASSERT_TRUE(thread.StartRunnable(&runnable, 1 << 20, 1, qor::async::kAllProcessors, "Asset Manager Thread"));
    EXPECT_TRUE(thread.IsStarted());
    thread.Join();  // asks the runnable to stop, then waits
    EXPECT_FALSE(thread.IsStarted());
    EXPECT_FALSE(thread.IsRunning());
    EXPECT_EQ(runnable.log, c.log);
    EXPECT_EQ(thread.ExitCode(), c.code);
  }
}

TEST(Thread, FunctionThreadRecordsRequestAndEnds) {
  struct Ctx {
    host::os::Event go{true, false};
    std::atomic<uint32_t> id{0};
  } ctx;
  Thread thread;
  ASSERT_TRUE(thread.Start(
      [](void* p) {
        auto* c = static_cast<Ctx*>(p);
        c->id = qor::async::GetCurrentThreadHandle();
        c->go.Wait();
      },
      &ctx, 0, -1, 1, "RHI Thread"));
  EXPECT_TRUE(thread.IsRunning());
  ASSERT_NE(thread.requested(), nullptr);
  EXPECT_EQ(thread.requested()->priority_delta, 1);  // -1 asks for one step above normal
  EXPECT_EQ(thread.requested()->affinity, 1u);
  EXPECT_EQ(thread.requested()->name, "RHI Thread");
  thread.Close(false);  // still running: only asked to stop
  EXPECT_TRUE(thread.IsStarted());
  ctx.go.Set();
  thread.Wait();
  EXPECT_FALSE(thread.IsRunning());
  thread.Close(false);  // ended: now cleared
  EXPECT_FALSE(thread.IsStarted());
  EXPECT_NE(ctx.id.load(), qor::async::GetCurrentThreadHandle());
}

// The count is the number of online processors the process may run on, asked once;
// Sleep (0) only yields, while a real sleep takes its time (seen on the manual clock).
TEST(Thread, ProcessorCountAndYield) {
  const long online = sysconf(_SC_NPROCESSORS_ONLN);
  cpu_set_t allowed;
  ASSERT_EQ(sched_getaffinity(0, sizeof(allowed), &allowed), 0);
  const auto usable = static_cast<uint32_t>(CPU_COUNT(&allowed));
  const uint32_t n = qor::async::GetProcessorCount();
  EXPECT_EQ(n, std::min(usable, online > 0 ? static_cast<uint32_t>(online) : 1u));
  EXPECT_EQ(qor::async::GetProcessorCount(), n);

  host::os::testing::ScopedManualClock clock(5000);
  qor::async::Sleep(0);
  EXPECT_EQ(host::os::PerfCounter(), 5000);
  qor::async::Sleep(7);
  EXPECT_EQ(host::os::PerfCounter(), 5000 + 7 * host::os::PerfFrequency() / 1000);
}

}  // namespace
