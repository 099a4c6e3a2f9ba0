#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <memory>
#include <random>
#include <thread>
#include <vector>

#include "host/os/sync.h"
#include "host/os/thread.h"
#include "runtime/async/atomic_list.h"
#include "runtime/async/event_pool.h"
#include "runtime/async/function_task.h"
#include "runtime/async/object_pool.h"
#include "runtime/async/parallel_for_task.h"
#include "runtime/async/task_scheduler.h"

namespace {

using namespace qor::async;

// Runs (*f)() as a function task.
template <class F>
void Go(TaskHandle* out, uint32_t slot, TaskList prerequisites, F* f) {
  LaunchFunction(out, slot, prerequisites, [](uint64_t a) { (*reinterpret_cast<F*>(a))(); },
                 reinterpret_cast<uint64_t>(f));
}

void Nothing(uint64_t) {}

class TaskSchedulerTest : public ::testing::Test {
 protected:
  void SetUp() override { scheduler_ = std::make_unique<TaskScheduler>(8); }
  void TearDown() override { scheduler_.reset(); }
  void WaitFor(const TaskHandle& h) { scheduler_->WaitAll(&h, 1); }

  std::unique_ptr<TaskScheduler> scheduler_;
};

TEST_F(TaskSchedulerTest, SlotLayout) {
  EXPECT_EQ(scheduler_->slot_count(), 8u);
  EXPECT_EQ(scheduler_->worker_count(), 6u);
  EXPECT_EQ(scheduler_->CurrentSlot(), 0u);  // the constructing thread is slot 0
  EXPECT_EQ(host::os::ThreadName(host::os::CurrentThreadId()), "Game Thread");
  uint32_t in_task = 0;
  auto f = [&] { in_task = scheduler_->CurrentSlot(); };
  TaskHandle h;
  Go(&h, kAnySlot, {}, &f);
  WaitFor(h);
  EXPECT_GE(in_task, TaskScheduler::kFirstWorkerSlot);
  uint32_t outside = 0;
  std::thread([&] { outside = scheduler_->CurrentSlot(); }).join();
  EXPECT_EQ(outside, kAnySlot);

  struct Case {
    uint32_t processors, slots;
  };
  scheduler_.reset();
  for (const Case& c : {Case{1, 4}, Case{2, 4}, Case{4, 6}, Case{6, 8}, Case{32, 8}}) {
    TaskScheduler s(c.processors);
    EXPECT_EQ(s.slot_count(), c.slots) << c.processors;
  }
}

TEST_F(TaskSchedulerTest, FinishedAndEmptyPrerequisitesCountAsDone) {
  std::atomic<int> runs{0};
  auto count = [&] { runs.fetch_add(1); };
  TaskHandle first;
  Go(&first, kAnySlot, {}, &count);
  WaitFor(first);
  ASSERT_TRUE(first.IsFinished());
  // Nobody else would ever start this one: it must be scheduled during its launch.
  const TaskHandle prerequisites[] = {first, TaskHandle(), first};
  TaskHandle second;
  Go(&second, kAnySlot, TaskList{prerequisites, 3}, &count);
  WaitFor(second);
  EXPECT_EQ(runs.load(), 2);
}

TEST_F(TaskSchedulerTest, SecondSignalIsHarmless) {
  TaskHandle gate;
  TaskExitEventHandler::Create(&gate);
  std::atomic<int> runs{0};
  auto count = [&] { runs.fetch_add(1); };
  TaskHandle waiter;
  Go(&waiter, kAnySlot, TaskList{&gate, 1}, &count);
  EXPECT_FALSE(waiter.IsFinished());
  TaskExitEventHandler::Signal(gate.handler());
  TaskExitEventHandler::Signal(gate.handler());
  EXPECT_TRUE(gate.IsFinished());
  WaitFor(waiter);
  // A task launched after the handler closed runs as well, once.
  TaskHandle late;
  Go(&late, kAnySlot, TaskList{&gate, 1}, &count);
  WaitFor(late);
  EXPECT_EQ(runs.load(), 2);
}

TEST_F(TaskSchedulerTest, WaitAllOnFinishedHandlesCreatesNoTask) {
  std::vector<TaskHandle> handles(16);
  for (TaskHandle& h : handles) LaunchFunction(&h, kAnySlot, {}, &Nothing, 0);
  scheduler_->WaitAll(handles.data(), static_cast<uint32_t>(handles.size()));
  for (const TaskHandle& h : handles) EXPECT_TRUE(h.IsFinished());
  const uint64_t before = TaskPool().allocations();
  scheduler_->WaitAll(handles.data(), static_cast<uint32_t>(handles.size()));
  scheduler_->WaitAll(nullptr, 0);
  EXPECT_EQ(TaskPool().allocations(), before);
}

TEST_F(TaskSchedulerTest, ParallelLoopOverOneItemRunsOnTheCaller) {
  const uint32_t me = host::os::CurrentThreadId();
  uint32_t ran_on = 0;
  int calls = 0;
  const uint64_t before = TaskPool().allocations();
  ParallelFor(1, [&](uint32_t i) {
    ran_on = host::os::CurrentThreadId();
    calls += static_cast<int>(i) + 1;
  });
  EXPECT_EQ(calls, 1);
  EXPECT_EQ(ran_on, me);
  EXPECT_EQ(TaskPool().allocations(), before);
  ParallelFor(0, [&](uint32_t) { ++calls; });
  EXPECT_EQ(calls, 1);
}

TEST(ParallelFor, EveryItemOnceWithABoundedChainOfCopies) {
  TaskScheduler scheduler(4);  // six slots: the caller and at most four copies
  for (int round = 0; round < 50; ++round) {
    std::vector<std::atomic<int>> hits(100);
    const uint64_t before = TaskPool().allocations();
    ParallelFor(100, [&](uint32_t i) { hits[i].fetch_add(1); });
    // The wait returns only after every call: each item counted exactly once by now.
    for (auto& h : hits) ASSERT_EQ(h.load(), 1);
    EXPECT_LE(TaskPool().allocations() - before, 4u);  // at most four copies
  }
  // Counts that do not split evenly over the five participants' ranges.
  for (uint32_t count : {2u, 3u, 7u, 13u, 1001u, 65537u}) {
    std::vector<std::atomic<int>> hits(count);
    ParallelFor(count, [&](uint32_t i) { hits[i].fetch_add(1); });
    int wrong = 0;
    for (auto& h : hits) wrong += h.load() != 1;
    EXPECT_EQ(wrong, 0) << count;
  }
  std::atomic<uint64_t> sum{0};
  ParallelFor(1000000, [&](uint32_t i) { sum.fetch_add(i, std::memory_order_relaxed); });
  EXPECT_EQ(sum.load(), 999999ull * 1000000ull / 2);
}

// The range form hands out non-empty runs that together cover every item once, also
// where helpers halve ranges whose owners have not begun.
TEST(ParallelFor, RangesCoverEveryItemOnce) {
  TaskScheduler scheduler(4);
  for (uint32_t count : {1u, 2u, 7u, 128u, 1001u, 65537u}) {
    std::vector<std::atomic<int>> hits(count);
    std::atomic<int> empty_runs{0};
    auto body = [&](uint32_t first, uint32_t end) {
      if (first >= end) ++empty_runs;
      for (uint32_t i = first; i < end; ++i) hits[i].fetch_add(1);
    };
    ParallelForRanges(
        &body, [](void* context, uint32_t first, uint32_t end) { (*static_cast<decltype(body)*>(context))(first, end); },
        count);
    int wrong = 0;
    for (auto& h : hits) wrong += h.load() != 1;
    EXPECT_EQ(wrong, 0) << count;
    EXPECT_EQ(empty_runs.load(), 0) << count;
  }
}

TEST_F(TaskSchedulerTest, AnySlotPostsFromAWorkerNeverWakeThatWorker) {
  for (int round = 0; round < 20; ++round) {
    uint32_t slot = 0;
    uint32_t own_tokens = 1;
    auto spawner = [&] {
      slot = scheduler_->CurrentSlot();
      const uint32_t before = scheduler_->WakeTokensPosted(slot);
      for (int i = 0; i < 300; ++i) LaunchFunction(nullptr, kAnySlot, {}, &Nothing, 0);
      own_tokens = scheduler_->WakeTokensPosted(slot) - before;
    };
    TaskHandle h;
    Go(&h, kAnySlot, {}, &spawner);
    WaitFor(h);
    ASSERT_GE(slot, TaskScheduler::kFirstWorkerSlot);
    EXPECT_EQ(own_tokens, 0u);
  }
}

TEST_F(TaskSchedulerTest, OneTaskWakesExactlyOneParkedWorker) {
  const uint32_t workers = scheduler_->worker_count();
  auto parked_workers = [&] {
    uint32_t n = 0;
    for (uint32_t s = TaskScheduler::kFirstWorkerSlot; s < scheduler_->slot_count(); ++s) {
      n += scheduler_->IsSlotParked(s) ? 1 : 0;
    }
    return n;
  };
  auto tokens = [&] {
    uint32_t n = 0;
    for (uint32_t s = 0; s < scheduler_->slot_count(); ++s) n += scheduler_->WakeTokensPosted(s);
    return n;
  };
  auto sleeping_workers = [&] {
    uint32_t n = 0;
    for (uint32_t s = TaskScheduler::kFirstWorkerSlot; s < scheduler_->slot_count(); ++s) {
      n += scheduler_->IsSlotSleeping(s) ? 1 : 0;
    }
    return n;
  };
  for (int round = 0; round < 10; ++round) {
    while (sleeping_workers() != workers) std::this_thread::yield();
    const uint32_t before = tokens();
    host::os::Event started(true, false);
    host::os::Event release(true, false);
    auto blocker = [&] {
      started.Set();
      release.Wait();
    };
    TaskHandle h;
    Go(&h, kAnySlot, {}, &blocker);
    started.Wait();
    EXPECT_EQ(tokens() - before, 1u);
    EXPECT_EQ(parked_workers(), workers - 1);  // the others slept on
    release.Set();
    WaitFor(h);
  }
}

TEST_F(TaskSchedulerTest, RandomGraphRunsEveryTaskAfterItsPrerequisites) {
  constexpr int kTasks = 10000;
  struct Node {
    std::vector<int> prerequisites;
    std::atomic<bool> done{false};
  };
  std::mt19937 rng(1234);
  for (int round = 0; round < 4; ++round) {
    std::vector<Node> nodes(kTasks);
    std::vector<TaskHandle> handles(kTasks);
    std::atomic<int> violations{0};
    struct Ctx {
      Node* node;
      Node* all;
      std::atomic<int>* violations;
    };
    std::vector<Ctx> ctx(kTasks);
    for (int i = 0; i < kTasks; ++i) {
      const int n = i == 0 ? 0 : static_cast<int>(rng() % 5);
      for (int k = 0; k < n; ++k) nodes[i].prerequisites.push_back(static_cast<int>(rng() % i));
      ctx[i] = Ctx{&nodes[i], nodes.data(), &violations};
    }
    for (int i = 0; i < kTasks; ++i) {
      std::vector<TaskHandle> pre;
      for (int j : nodes[i].prerequisites) pre.push_back(handles[j]);
      LaunchFunction(&handles[i], kAnySlot, TaskList{pre.data(), static_cast<uint32_t>(pre.size())},
                     [](uint64_t a) {
                       auto* c = reinterpret_cast<Ctx*>(a);
                       for (int j : c->node->prerequisites) {
                         if (!c->all[j].done.load(std::memory_order_acquire)) c->violations->fetch_add(1);
                       }
                       c->node->done.store(true, std::memory_order_release);
                     },
                     reinterpret_cast<uint64_t>(&ctx[i]));
    }
    scheduler_->WaitAll(handles.data(), kTasks);
    EXPECT_EQ(violations.load(), 0);
    int finished = 0;
    for (const Node& n : nodes) finished += n.done.load();
    EXPECT_EQ(finished, kTasks);
  }
}

// Shared tasks stay where any idle worker can take them: a task blocked on an event
// that a later shared task sets must not hold that task back. Safety time-outs only
// turn a fault into a failure instead of a hang.
TEST(SharedTasks, BlockedTaskDoesNotHoldBackTheTaskThatReleasesIt) {
  constexpr uint32_t kSafety = 10000;
  for (uint32_t processors : {2u, 6u}) {  // 4 and 8 slots
    SCOPED_TRACE(processors);
    TaskScheduler scheduler(processors);
    // Fewer blocked tasks than workers, so one worker is always free for the rest.
    const uint32_t blocked = scheduler.worker_count() - 1;
    struct Pair {
      host::os::Event released{true, false};
      std::atomic<bool> timed_out{false};
    };
    std::vector<Pair> pairs(blocked);
    std::vector<TaskHandle> handles;
    auto launch_all = [&] {
      for (Pair& p : pairs) {
        handles.emplace_back();
        LaunchFunction(&handles.back(), kAnySlot, {},
                       [](uint64_t a) {
                         auto* p = reinterpret_cast<Pair*>(a);
                         if (p->released.Wait(kSafety) != host::os::WaitResult::kSignaled) p->timed_out.store(true);
                       },
                       reinterpret_cast<uint64_t>(&p));
      }
      for (int i = 0; i < 100; ++i) LaunchFunction(nullptr, kAnySlot, {}, &Nothing, 0);
      for (Pair& p : pairs) {
        handles.emplace_back();
        LaunchFunction(&handles.back(), kAnySlot, {},
                       [](uint64_t a) { reinterpret_cast<Pair*>(a)->released.Set(); },
                       reinterpret_cast<uint64_t>(&p));
      }
    };
    for (int round = 0; round < 20; ++round) {
      handles.clear();
      handles.reserve(2 * blocked);
      for (Pair& p : pairs) p.released.Reset();
      if (round % 2 == 0) {
        launch_all();  // from the main thread
      } else {
        TaskHandle spawner;  // from a worker, whose own queue then holds them
        Go(&spawner, kAnySlot, {}, &launch_all);
        scheduler.WaitAll(&spawner, 1);
      }
      scheduler.WaitAll(handles.data(), static_cast<uint32_t>(handles.size()));
      for (Pair& p : pairs) ASSERT_FALSE(p.timed_out.load()) << "round " << round;
    }
  }
}

// A task that waits for tasks addressed to its own slot runs them while it waits.
TEST_F(TaskSchedulerTest, WaitOnAWorkerForItsOwnSlotsTasksCompletes) {
  constexpr int kTasks = 50;
  std::atomic<int> ran_here{0};
  uint32_t slot = 0;
  auto outer = [&] {
    slot = scheduler_->CurrentSlot();
    auto count_here = [&] {
      if (scheduler_->CurrentSlot() == slot) ran_here.fetch_add(1);
    };
    std::vector<TaskHandle> own(kTasks);
    for (TaskHandle& h : own) Go(&h, slot, {}, &count_here);
    scheduler_->WaitAll(own.data(), kTasks);
    // Nested: a shared task that itself waits for tasks of its own slot.
    auto inner = [&] {
      const uint32_t mine = scheduler_->CurrentSlot();
      auto check = [&] {
        if (scheduler_->CurrentSlot() == mine) ran_here.fetch_add(1);
      };
      TaskHandle h;
      Go(&h, mine, {}, &check);
      scheduler_->WaitAll(&h, 1);
    };
    std::vector<TaskHandle> nested(kTasks);
    for (TaskHandle& h : nested) Go(&h, kAnySlot, {}, &inner);
    scheduler_->WaitAll(nested.data(), kTasks);
  };
  // The safety wait keeps a fault from hanging the test before it can fail.
  host::os::Event done(true, false);
  auto watched = [&] {
    outer();
    done.Set();
  };
  TaskHandle h;
  Go(&h, 3, {}, &watched);
  ASSERT_EQ(done.Wait(10000), host::os::WaitResult::kSignaled);
  WaitFor(h);
  EXPECT_EQ(slot, 3u);
  EXPECT_EQ(ran_here.load(), 2 * kTasks);
}

// A slot's own ring holds 1024 tasks; what does not fit must still run, in order.
TEST_F(TaskSchedulerTest, FullRingSpillsWithoutLosingOrReordering) {
  constexpr int kTasks = 3000;
  struct Record {
    std::vector<int> order;
    std::vector<uint32_t> threads;
  };
  struct Item {
    Record* record;
    int index;
  };
  auto run_item = [](uint64_t a) {
    auto* item = reinterpret_cast<Item*>(a);
    item->record->order.push_back(item->index);
    item->record->threads.push_back(host::os::CurrentThreadId());
  };
  auto check = [&](const Record& r, uint32_t thread) {
    ASSERT_EQ(r.order.size(), static_cast<size_t>(kTasks));
    for (int i = 0; i < kTasks; ++i) ASSERT_EQ(r.order[i], i);
    for (uint32_t t : r.threads) ASSERT_EQ(t, thread);
  };

  // A worker posting to its own slot.
  {
    Record record;
    std::vector<Item> items(kTasks);
    std::vector<TaskHandle> handles(kTasks);
    uint32_t worker_thread = 0;
    auto spawner = [&] {
      const uint32_t slot = scheduler_->CurrentSlot();
      worker_thread = host::os::CurrentThreadId();
      for (int i = 0; i < kTasks; ++i) {
        items[i] = Item{&record, i};
        LaunchFunction(&handles[i], slot, {}, run_item, reinterpret_cast<uint64_t>(&items[i]));
      }
    };
    TaskHandle h;
    Go(&h, kAnySlot, {}, &spawner);
    WaitFor(h);
    scheduler_->WaitAll(handles.data(), kTasks);
    check(record, worker_thread);
  }

  // Another thread filling a busy slot's inbox beyond the ring's size.
  {
    host::os::Event release(true, false);
    uint32_t worker_thread = 0;
    auto gate = [&] {
      worker_thread = host::os::CurrentThreadId();
      release.Wait();
    };
    TaskHandle gate_handle;
    Go(&gate_handle, 2, {}, &gate);
    Record record;
    std::vector<Item> items(kTasks);
    std::vector<TaskHandle> handles(kTasks);
    for (int i = 0; i < kTasks; ++i) {
      items[i] = Item{&record, i};
      LaunchFunction(&handles[i], 2, {}, run_item, reinterpret_cast<uint64_t>(&items[i]));
    }
    release.Set();
    scheduler_->WaitAll(handles.data(), kTasks);
    WaitFor(gate_handle);
    check(record, worker_thread);
  }
}

TEST_F(TaskSchedulerTest, TaskForSlotZeroIsRejected) {
#ifdef NDEBUG
  std::atomic<uint32_t> slot{0};
  auto f = [&] { slot.store(scheduler_->CurrentSlot()); };
  TaskHandle h;
  Go(&h, 0, {}, &f);
  WaitFor(h);
  EXPECT_GE(slot.load(), TaskScheduler::kFirstWorkerSlot);  // handed to a worker instead
  EXPECT_EQ(scheduler_->misrouted_tasks(), 1u);
#else
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_DEATH(LaunchFunction(nullptr, 0, {}, &Nothing, 0), "no task loop");
  EXPECT_DEATH(LaunchFunction(nullptr, 9, {}, &Nothing, 0), "no task loop");
#endif
}

TEST_F(TaskSchedulerTest, AttachedThreadRunsItsSlotUntilStopped) {
  std::atomic<uint32_t> render_thread{0};
  host::os::Event attached(true, false);
  std::thread render([&] {
    scheduler_->AttachCurrentThread(1);
    render_thread.store(host::os::CurrentThreadId());
    attached.Set();
    scheduler_->RunSlot(1);
  });
  attached.Wait();
  constexpr int kTasks = 200;
  std::vector<uint32_t> ran_on(kTasks, 0);
  std::vector<uint32_t> slot_seen(kTasks, 0);
  struct Item {
    TaskSchedulerTest* test;
    uint32_t* thread;
    uint32_t* slot;
  };
  std::vector<Item> items(kTasks);
  for (int i = 0; i < kTasks; ++i) {
    items[i] = Item{this, &ran_on[i], &slot_seen[i]};
    LaunchFunction(nullptr, 1, {},
                   [](uint64_t a) {
                     auto* it = reinterpret_cast<Item*>(a);
                     *it->thread = host::os::CurrentThreadId();
                     *it->slot = TaskScheduler::Get()->CurrentSlot();
                   },
                   reinterpret_cast<uint64_t>(&items[i]));
  }
  // The quit task runs after everything queued before it.
  LaunchFunction(nullptr, 1, {}, [](uint64_t) { TaskScheduler::Get()->StopSlot(1); }, 0);
  render.join();
  for (int i = 0; i < kTasks; ++i) {
    ASSERT_EQ(ran_on[i], render_thread.load());
    ASSERT_EQ(slot_seen[i], 1u);
  }
}

TEST(TaskSchedulerLifetime, NoHeapGrowthOnceWarm) {
  TaskScheduler scheduler(8);
  auto round = [&](int tasks) {
    std::vector<TaskHandle> handles(tasks);
    for (int i = 0; i < tasks; ++i) {
      LaunchFunction(&handles[i], kAnySlot, i > 0 ? TaskList{&handles[i - 1], 1} : TaskList{}, &Nothing, 0);
    }
    scheduler.WaitAll(handles.data(), static_cast<uint32_t>(tasks));
    std::atomic<uint32_t> n{0};
    ParallelFor(static_cast<uint32_t>(tasks), [&](uint32_t) { n.fetch_add(1, std::memory_order_relaxed); });
    EXPECT_EQ(n.load(), static_cast<uint32_t>(tasks));
  };
  for (int i = 0; i < 3; ++i) round(4000);
  const uint32_t tasks = TaskPool().blocks_made();
  const uint32_t handlers = ExitHandlerPool().blocks_made();
  const uint32_t nodes = NodesEverMade();
  const uint32_t events = EventPool::Instance().events_made();
  // Free nodes and blocks sit in per-thread caches of bounded size, so the pools may
  // still grow by a few batches as work moves between threads; anything that leaks per
  // task would grow by thousands over these rounds.
  // List nodes also wait in the lists of tasks not yet run, and on a machine busier than
  // its threads a preempted worker leaves more of them queued: their bound is one node in
  // eight tasks of these rounds, far below what a leak of one per task would make.
  constexpr int kRounds = 20, kRoundTasks = 1000;
  for (int i = 0; i < kRounds; ++i) round(kRoundTasks);
  const uint32_t slack = TaskScheduler::kMaxSlots + 1;
  EXPECT_LE(TaskPool().blocks_made() - tasks, slack * 64);
  EXPECT_LE(ExitHandlerPool().blocks_made() - handlers, slack * 64);
  EXPECT_LE(NodesEverMade() - nodes, std::max(slack * 128, uint32_t{kRounds * kRoundTasks / 8}));
  EXPECT_EQ(EventPool::Instance().events_made(), events);
}

TEST(TaskSchedulerLifetime, QueuedLoopCopiesLetGoOfTheirJobAtShutDown) {
  const int32_t before = ParallelForJobsInUse();
  {
    TaskScheduler scheduler(8);
    host::os::Event release(true, false);
    std::atomic<uint32_t> started{0};
    auto gate = [&] {
      started.fetch_add(1);
      release.Wait();
    };
    // Every worker is held, so the loop's copies can only wait in the queue.
    for (uint32_t s = TaskScheduler::kFirstWorkerSlot; s < scheduler.slot_count(); ++s) Go(nullptr, s, {}, &gate);
    while (started.load() != scheduler.worker_count()) std::this_thread::yield();
    std::atomic<uint32_t> n{0};
    ParallelFor(1000, [&](uint32_t) { n.fetch_add(1); });
    EXPECT_EQ(n.load(), 1000u);  // the caller ran every item itself
    EXPECT_EQ(ParallelForJobsInUse(), before + 1);  // a queued copy still holds the job
    for (uint32_t s = 0; s < scheduler.slot_count(); ++s) scheduler.StopSlot(s);
    release.Set();
  }
  EXPECT_EQ(ParallelForJobsInUse(), before);
}

TEST(TaskSchedulerLifetime, RepeatedStartAndStopUnderLoad) {
  for (int cycle = 0; cycle < 40; ++cycle) {
    TaskScheduler scheduler(static_cast<uint32_t>(cycle % 7) + 1);
    std::atomic<uint32_t> n{0};
    ParallelFor(2000, [&](uint32_t) { n.fetch_add(1, std::memory_order_relaxed); });
    std::vector<TaskHandle> handles(64);
    for (size_t i = 0; i < handles.size(); ++i) {
      LaunchFunction(&handles[i], kAnySlot, i >= 2 ? TaskList{&handles[i - 2], 2} : TaskList{}, &Nothing, 0);
    }
    scheduler.WaitAll(handles.data(), static_cast<uint32_t>(handles.size()));
    // Work still in flight at shut-down must not crash or leak.
    for (int i = 0; i < 100; ++i) LaunchFunction(nullptr, kAnySlot, {}, &Nothing, 0);
    ASSERT_EQ(n.load(), 2000u);
  }
}

}  // namespace

namespace {

TEST(TaskWithoutScheduler, RunsWhenReadyOnTheCallingThread) {
  ASSERT_EQ(qor::async::TaskScheduler::Get(), nullptr);
  std::vector<int> order;
  auto first = [&] { order.push_back(1); };
  auto second = [&] { order.push_back(2); };
  qor::async::TaskHandle gate;
  qor::async::TaskExitEventHandler::Create(&gate);
  qor::async::TaskHandle a, b;
  Go(&b, qor::async::kAnySlot, qor::async::TaskList{&gate, 1}, &second);
  Go(&a, qor::async::kAnySlot, {}, &first);
  EXPECT_TRUE(a.IsFinished());
  EXPECT_FALSE(b.IsFinished());
  qor::async::TaskExitEventHandler::Signal(gate.handler());
  EXPECT_TRUE(b.IsFinished());
  EXPECT_EQ(order, (std::vector<int>{1, 2}));
  int calls = 0;
  qor::async::ParallelFor(5, [&](uint32_t) { ++calls; });
  EXPECT_EQ(calls, 5);
}

}  // namespace
