#include "scene/display/rendering_thread.h"

#include <gtest/gtest.h>

#include <atomic>
#include <vector>

#include "engine/core/engine_proxy.h"
#include "host/os/clock.h"
#include "host/os/testing.h"
#include "host/os/thread.h"
#include "runtime/async/function_task.h"
#include "runtime/async/task_scheduler.h"

namespace qor::gfxt {
namespace {

class RenderingThreadTest : public ::testing::Test {
 protected:
  void SetUp() override {
    scheduler_ = new async::TaskScheduler(async::GetProcessorCount());
    RenderingThread::Start();
    ASSERT_TRUE(RenderingThread::IsRunning());
  }
  void TearDown() override {
    StopRenderingThread();
    EXPECT_FALSE(RenderingThread::IsRunning());
    delete scheduler_;
  }
  async::TaskScheduler* scheduler_ = nullptr;
};

std::atomic<uint32_t> g_ran_on{0};
std::atomic<uint32_t> g_count{0};
std::atomic<bool> g_gate{false};

TEST_F(RenderingThreadTest, TasksForSlotOneRunThere) {
  EXPECT_NE(RenderingThread::ThreadId(), 0u);
  EXPECT_NE(RenderingThread::ThreadId(), host::os::CurrentThreadId());
  async::TaskHandle handle;
  async::LaunchFunction(&handle, RenderingThread::kSlot, async::TaskList{},
                        [](uint64_t) { g_ran_on.store(host::os::CurrentThreadId()); }, 0);
  PostTaskAndWait(&handle, 33);
  EXPECT_FALSE(handle.IsValid());  // released and cleared
  EXPECT_EQ(g_ran_on.load(), RenderingThread::ThreadId());
  EXPECT_EQ(scheduler_->SlotThreadId(RenderingThread::kSlot), RenderingThread::ThreadId());
}

TEST_F(RenderingThreadTest, WaitOnAFinishedTaskReturnsWithoutPumping) {
  async::TaskHandle handle;
  async::LaunchFunction(&handle, RenderingThread::kSlot, async::TaskList{}, [](uint64_t) {}, 0);
  scheduler_->WaitAll(&handle, 1);
  int pumps = 0;
  // The real clock: a wait that did not notice the finished task would time out after
  // its first step and pump.
  PostTaskAndWait(&handle, 33, [](void* c) { ++*static_cast<int*>(c); }, &pumps);
  EXPECT_EQ(pumps, 0);
  EXPECT_FALSE(handle.IsValid());
}

struct PumpRecord {
  std::vector<int64_t> at_ms;
  int open_after = 4;
};

// The awaited task keeps slot 1 busy and moves the manual clock until the waiter has
// pumped often enough; the waiter must pump once per full wait step.
void CheckPumping(uint32_t timeout_ms, uint32_t expected_step_ms) {
  host::os::testing::ScopedManualClock clock(0);
  g_gate.store(false);
  PumpRecord record;
  async::TaskHandle busy;
  async::LaunchFunction(&busy, RenderingThread::kSlot, async::TaskList{},
                        [](uint64_t) {
                          while (!g_gate.load()) {
                            host::os::testing::AdvanceClockMs(1);
                            host::os::Yield();
                          }
                        },
                        0);
  PostTaskAndWait(
      &busy, timeout_ms,
      [](void* c) {
        auto* r = static_cast<PumpRecord*>(c);
        r->at_ms.push_back(host::os::PerfCounter() / (host::os::PerfFrequency() / 1000));
        if (static_cast<int>(r->at_ms.size()) >= r->open_after) g_gate.store(true);
      },
      &record);
  ASSERT_GE(record.at_ms.size(), 4u);
  for (size_t i = 1; i < record.at_ms.size(); ++i)
    EXPECT_GE(record.at_ms[i] - record.at_ms[i - 1], static_cast<int64_t>(expected_step_ms)) << i;
}

TEST_F(RenderingThreadTest, WaitPumpsMessagesEveryStep) {
  CheckPumping(33, 33);
  CheckPumping(100, 33);  // steps never exceed 33 ms
  CheckPumping(10, 10);   // a shorter time-out shortens each step
  CheckPumping(0, 0);     // no time-out: a loop of message dispatches
}

TEST_F(RenderingThreadTest, StopsOnlyAfterItsQueuedTasks) {
  g_gate.store(false);
  g_count.store(0);
  async::LaunchFunction(nullptr, RenderingThread::kSlot, async::TaskList{},
                        [](uint64_t) {
                          while (!g_gate.load()) host::os::Yield();
                        },
                        0);
  for (int i = 0; i < 100; ++i)
    async::LaunchFunction(nullptr, RenderingThread::kSlot, async::TaskList{}, [](uint64_t) { g_count.fetch_add(1); }, 0);
  g_gate.store(true);
  StopRenderingThread();
  EXPECT_EQ(g_count.load(), 100u);
  EXPECT_FALSE(RenderingThread::IsRunning());
  RenderingThread::Start();  // for TearDown
}

// A full engine frame with the real rendering thread: Render and Present run there,
// the update on the main thread, and Present after Render.
class ThreadedEngine : public zk::EngineProxy {
 public:
  using EngineProxy::EngineProxy;
  void StartSystems(uint32_t) override {}
  void StopSystems() override {}
  void OnAfterTickPhase(uint32_t) override { update_thread = host::os::CurrentThreadId(); }
  void Render() override {
    render_thread.store(host::os::CurrentThreadId());
    order.fetch_add(1);
  }
  void Present() override {
    present_thread.store(host::os::CurrentThreadId());
    present_after_render.store(order.load() == presents.load() + 1);
    presents.fetch_add(1);
  }
  std::atomic<uint32_t> render_thread{0}, present_thread{0};
  std::atomic<uint32_t> order{0}, presents{0};
  std::atomic<bool> present_after_render{false};
  uint32_t update_thread = 0;
};

TEST(RenderingThreadEngine, FrameRendersAndPresentsOnTheRenderingThread) {
  RenderingThreadEngineHooks::RegisterWithEngine();
  zk::EngineScheme scheme(nullptr);
  ThreadedEngine engine(&scheme);
  engine.set_frame_pacing_off(true);
  engine.InitTasks();
  engine.InitViews();
  engine.StartRuntime();
  ASSERT_TRUE(RenderingThread::IsRunning());
  for (int i = 0; i < 20; ++i) {
    engine.ExecuteFrame();
    EXPECT_TRUE(engine.present_after_render.load());
  }
  EXPECT_EQ(engine.presents.load(), 20u);
  EXPECT_EQ(engine.render_thread.load(), RenderingThread::ThreadId());
  EXPECT_EQ(engine.present_thread.load(), RenderingThread::ThreadId());
  EXPECT_EQ(engine.update_thread, host::os::CurrentThreadId());
  engine.StopRuntime();
  EXPECT_FALSE(RenderingThread::IsRunning());
  engine.ShutdownViews();
  engine.ShutdownTasks();
  zk::EngineProxy::RegisterRenderingThread(nullptr);
}

}  // namespace
}  // namespace qor::gfxt
