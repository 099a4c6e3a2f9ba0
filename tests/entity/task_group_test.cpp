#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "entity/core/task_foundation.h"
#include "runtime/async/task_scheduler.h"

namespace core {
namespace {

struct RunLog {
  std::mutex mutex;
  std::vector<std::string> names;
  void Add(const std::string& name) {
    std::lock_guard<std::mutex> lock(mutex);
    names.push_back(name);
  }
};

class LogTask : public TaskFoundation {
 public:
  LogTask(uint32_t key, std::string label, RunLog* log) : TaskFoundation(key, label.c_str()), label_(label), log_(log) {}
  void Run(uint64_t) override {
    log_->Add(label_);
    if (on_run) on_run();
  }
  std::function<void()> on_run;

 private:
  std::string label_;
  RunLog* log_;
};

// Runs a group: the group as a child of a root, as the task manager runs it.
void RunGroup(SerialGroupTask& group, uint64_t mask = TaskFoundation::kAllClasses) {
  TaskManagerFoundation root;
  root.run_mask = mask;
  root.AddTask(&group, false);
  root.Execute(0);
  root.RemoveTask(&group);
}

TEST(TaskGroup, MembershipCases) {
  struct Case {
    const char* name;
    std::function<void(SerialGroupTask&, std::vector<LogTask*>&, RunLog&)> act;
    std::vector<std::string> first_pass;
    std::vector<std::string> second_pass;
  };
  const std::vector<Case> cases = {
      {"keys ascending whatever the add order",
       [](SerialGroupTask& g, std::vector<LogTask*>& t, RunLog&) {
         for (LogTask* task : t) g.AddTask(task, false);
       },
       {"c81", "a82", "b83"}, {"c81", "a82", "b83"}},
      {"suspend of an add-pending task goes straight to inactive",
       [](SerialGroupTask& g, std::vector<LogTask*>& t, RunLog&) {
         for (LogTask* task : t) g.AddTask(task, false);
         g.SuspendTask(t[0]);
         EXPECT_EQ(t[0]->state, TaskFoundation::kInactive);
       },
       {"c81", "b83"}, {"c81", "b83"}},
      {"resume of a suspend-pending task keeps it active",
       [](SerialGroupTask& g, std::vector<LogTask*>& t, RunLog&) {
         for (LogTask* task : t) g.AddTask(task, false);
         RunGroup(g);
         g.SuspendTask(t[1]);
         EXPECT_EQ(t[1]->state, TaskFoundation::kSuspendPending);
         g.ResumeTask(t[1]);
         EXPECT_EQ(t[1]->state, TaskFoundation::kActive);
       },
       {"c81", "a82", "b83"}, {"c81", "a82", "b83"}},
      {"a task suspended during a pass runs in it and leaves after",
       [](SerialGroupTask& g, std::vector<LogTask*>& t, RunLog&) {
         for (LogTask* task : t) g.AddTask(task, false);
         RunGroup(g);
         t[2]->on_run = [&g, &t] { g.SuspendTask(t[1]); };
       },
       {"c81", "a82", "b83"}, {"c81", "a82"}},
      {"a task added during a pass runs from the next one",
       [](SerialGroupTask& g, std::vector<LogTask*>& t, RunLog&) {
         g.AddTask(t[2], false);
         t[2]->on_run = [&g, &t] {
           if (t[1]->state == TaskFoundation::kNotInGroup) g.AddTask(t[1], false);
         };
       },
       {"c81"}, {"c81", "b83"}},
      {"inactive tasks wait for a resume",
       [](SerialGroupTask& g, std::vector<LogTask*>& t, RunLog&) {
         g.AddTask(t[0], true);
         g.AddTask(t[2], false);
         EXPECT_EQ(t[0]->state, TaskFoundation::kInactive);
         t[2]->on_run = [&g, &t] { g.ResumeTask(t[0]); };
       },
       {"c81"}, {"c81", "a82"}},
  };
  for (const bool parallel : {false, true}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.name) + (parallel ? " (parallel)" : " (serial)"));
      RunLog log;
      LogTask a(0x82000000u, "a82", &log), b(0x83000000u, "b83", &log), cc(0x81000000u, "c81", &log);
      std::vector<LogTask*> named = {&a, &b, &cc};  // t[0] = a82, t[1] = b83, t[2] = c81
      SerialGroupTask serial(0x10, "serial");
      ParallelGroupTask par(0x10, "parallel");
      SerialGroupTask& group = parallel ? static_cast<SerialGroupTask&>(par) : serial;
      c.act(group, named, log);
      log.names.clear();
      RunGroup(group);
      std::vector<std::string> first = log.names;
      log.names.clear();
      for (LogTask* t : named) t->on_run = nullptr;
      RunGroup(group);
      std::vector<std::string> second = log.names;
      if (parallel) {
        // Parallel groups run in list order of addition, not sorted; compare as sets.
        std::sort(first.begin(), first.end());
        std::sort(second.begin(), second.end());
        std::vector<std::string> want1 = c.first_pass, want2 = c.second_pass;
        std::sort(want1.begin(), want1.end());
        std::sort(want2.begin(), want2.end());
        EXPECT_EQ(first, want1);
        EXPECT_EQ(second, want2);
      } else {
        EXPECT_EQ(first, c.first_pass);
        EXPECT_EQ(second, c.second_pass);
      }
      for (LogTask* t : named) group.RemoveTask(t);
    }
  }
}

TEST(TaskGroup, EqualKeysKeepAddOrderAndFreeRemoveFails) {
  RunLog log;
  LogTask x(5, "x", &log), y(5, "y", &log), z(1, "z", &log), free_task(1, "free", &log);
  SerialGroupTask group(0, "g");
  group.AddTask(&x, false);
  group.AddTask(&y, false);
  group.AddTask(&z, false);
  RunGroup(group);
  EXPECT_EQ(log.names, (std::vector<std::string>{"z", "x", "y"}));
  EXPECT_FALSE(group.RemoveTask(&free_task));
  EXPECT_EQ(free_task.state, TaskFoundation::kNotInGroup);
  EXPECT_TRUE(group.RemoveTask(&y));
  EXPECT_EQ(y.state, TaskFoundation::kNotInGroup);
  EXPECT_EQ(y.parent, nullptr);
}

TEST(TaskGroup, ATaskDestroyedInAGroupLeavesIt) {
  // In each membership state (add-pending, active, suspend-pending, inactive), for both
  // kinds of group: the group's later runs and its own destruction touch only live tasks.
  for (const bool parallel : {false, true}) {
    for (uint32_t want : {TaskFoundation::kAddPending, TaskFoundation::kActive, TaskFoundation::kSuspendPending,
                          TaskFoundation::kInactive}) {
      SCOPED_TRACE(std::to_string(want) + (parallel ? " (parallel)" : " (serial)"));
      RunLog log;
      SerialGroupTask serial(0x10, "serial");
      ParallelGroupTask par(0x10, "parallel");
      SerialGroupTask& group = parallel ? static_cast<SerialGroupTask&>(par) : serial;
      LogTask before(1, "before", &log), after(3, "after", &log);
      group.AddTask(&before, false);
      group.AddTask(&after, false);
      {
        auto doomed = std::make_unique<LogTask>(2, "doomed", &log);
        group.AddTask(doomed.get(), want == TaskFoundation::kInactive);
        if (want == TaskFoundation::kActive || want == TaskFoundation::kSuspendPending) RunGroup(group);
        if (want == TaskFoundation::kSuspendPending) group.SuspendTask(doomed.get());
        ASSERT_EQ(doomed->state, want);
      }
      const SerialGroupTask::List lists[3] = {group.current_list(), group.other_list(), group.inactive_list()};
      EXPECT_EQ(lists[0].count + lists[1].count + lists[2].count, 2u);
      log.names.clear();
      RunGroup(group);
      RunGroup(group);
      std::sort(log.names.begin(), log.names.end());
      EXPECT_EQ(log.names, (std::vector<std::string>{"after", "after", "before", "before"}));
      group.RemoveTask(&before);
      group.RemoveTask(&after);
    }
  }
}

TEST(TaskGroup, NestedParallelGroupRunsItsChildrenInTheSerialOrder) {
  // The same membership changes (one task, a pass, three more) in a serial group and in a
  // parallel group run inside another parallel group's pass: both run by key.
  class Runner : public TaskFoundation {
   public:
    explicit Runner(ParallelGroupTask* g) : TaskFoundation(0, "runner"), g_(g) {}
    void Run(uint64_t mask) override {
      g_->parallel_marker = parallel_marker;
      g_->Run(mask);
    }
    ParallelGroupTask* g_;
  };
  std::vector<std::string> orders[2];
  for (const bool nested : {false, true}) {
    RunLog log;
    LogTask c(3, "c", &log), a(1, "a", &log), b1(2, "b1", &log), b2(2, "b2", &log);
    SerialGroupTask serial(0, "serial");
    ParallelGroupTask inner(0, "inner"), outer(0, "outer");
    Runner runner(&inner);
    outer.AddTask(&runner, false);
    SerialGroupTask& group = nested ? static_cast<SerialGroupTask&>(inner) : serial;
    const auto pass = [&] { nested ? RunGroup(outer) : RunGroup(serial); };
    group.AddTask(&b1, false);
    pass();
    for (LogTask* t : {&c, &a, &b2}) group.AddTask(t, false);
    for (int p = 0; p < 2; ++p) {
      log.names.clear();
      pass();
      orders[nested] = log.names;
      EXPECT_EQ(log.names.front(), "a");
      EXPECT_EQ(log.names.back(), "c");
    }
    for (LogTask* t : {&a, &b1, &b2, &c}) group.RemoveTask(t);
    outer.RemoveTask(&runner);
  }
  EXPECT_EQ(orders[1], orders[0]);
}

TEST(TaskGroup, RequirementMaskSkipsWithoutStateChange) {
  RunLog log;
  LogTask paused(0, "paused", &log), always(0, "always", &log);
  paused.requirement_mask = 0x400;
  ParallelGroupTask group(0, "g");
  group.AddTask(&paused, false);
  group.AddTask(&always, false);
  RunGroup(group, ~uint64_t{0x400});
  EXPECT_EQ(log.names, (std::vector<std::string>{"always"}));
  EXPECT_EQ(paused.state, TaskFoundation::kActive);
  log.names.clear();
  RunGroup(group);
  EXPECT_EQ(log.names.size(), 2u);
}

class Nested : public TaskFoundation {
 public:
  Nested(ParallelGroupTask* inner) : TaskFoundation(0, "nested"), inner_(inner) {}
  void Run(uint64_t mask) override {
    inner_->parallel_marker = parallel_marker;
    inner_->run_mask = mask;
    inner_->Run(mask);
  }
  ParallelGroupTask* inner_;
};

// A counting task that records which threads ran items.
class ThreadTask : public TaskFoundation {
 public:
  ThreadTask(std::mutex* m, std::set<std::thread::id>* ids, std::atomic<int>* arrived, int wait_for)
      : TaskFoundation(0, "thread"), mutex_(m), ids_(ids), arrived_(arrived), wait_for_(wait_for) {}
  void Run(uint64_t) override {
    {
      std::lock_guard<std::mutex> lock(*mutex_);
      ids_->insert(std::this_thread::get_id());
    }
    // Hold the item until `wait_for` items are running at once, bounded by a clock. With
    // every participant needed, the workers cannot finish the pass before the caller joins.
    arrived_->fetch_add(1);
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (arrived_->load() < wait_for_ && std::chrono::steady_clock::now() < until) std::this_thread::yield();
  }
  uint32_t seen_marker = 0;

 private:
  std::mutex* mutex_;
  std::set<std::thread::id>* ids_;
  std::atomic<int>* arrived_;
  int wait_for_;
};

TEST(TaskGroup, ParallelUsesCallerAndAtMostSlotsMinusOneThreads) {
  qor::async::TaskScheduler scheduler(1);  // the smallest scheduler: 4 slots
  const uint32_t slots = scheduler.slot_count();
  std::mutex mutex;
  std::set<std::thread::id> ids;
  std::atomic<int> arrived{0};
  std::vector<std::unique_ptr<ThreadTask>> tasks;
  ParallelGroupTask group(0, "g");
  for (int i = 0; i < 10; ++i) {
    tasks.push_back(std::make_unique<ThreadTask>(&mutex, &ids, &arrived, static_cast<int>(slots - 1)));
    group.AddTask(tasks.back().get(), false);
  }
  RunGroup(group);
  EXPECT_TRUE(ids.count(std::this_thread::get_id()));
  EXPECT_EQ(ids.size(), slots - 1);

  // One task runs on the caller alone.
  ids.clear();
  ParallelGroupTask single(0, "single");
  ThreadTask only(&mutex, &ids, &arrived, 0);
  single.AddTask(&only, false);
  RunGroup(single);
  EXPECT_EQ(ids, (std::set<std::thread::id>{std::this_thread::get_id()}));
  single.RemoveTask(&only);
  for (auto& t : tasks) group.RemoveTask(t.get());
}

TEST(TaskGroup, NestedParallelGroupRunsSeriallyOnItsThread) {
  qor::async::TaskScheduler scheduler(4);
  std::mutex mutex;
  std::set<std::thread::id> ids;
  std::atomic<int> arrived{0};
  ParallelGroupTask inner(0, "inner");
  std::vector<std::unique_ptr<ThreadTask>> tasks;
  for (int i = 0; i < 6; ++i) {
    // Waiting for 2 at once would time out if the nested group ran serially: it must.
    tasks.push_back(std::make_unique<ThreadTask>(&mutex, &ids, &arrived, 0));
    inner.AddTask(tasks.back().get(), false);
  }
  ParallelGroupTask outer(0, "outer");
  Nested nested(&inner);
  outer.AddTask(&nested, false);
  RunGroup(outer);
  EXPECT_EQ(ids.size(), 1u);
  EXPECT_EQ(arrived.load(), 6);
  for (auto& t : tasks) inner.RemoveTask(t.get());
  outer.RemoveTask(&nested);
}

}  // namespace
}  // namespace core
