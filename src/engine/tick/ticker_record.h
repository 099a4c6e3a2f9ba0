#pragma once
// Per-phase record of one ticker: built in the ticking thread's scratch memory,
// linked into its tray's record list after its prerequisites' records.
#include <cstdint>

#include <new>

#include "engine/tick/tick_proxy.h"
#include "runtime/async/prefetch.h"
#include "runtime/async/task_exit_event_handler.h"
#include "runtime/memory/thread_scratch_allocator.h"

namespace zk::_private_ {

struct Ticker {
  Ticker(TickProxy* t, uint32_t n, Ticker** prerequisite_storage, qor::async::TaskHandle* task_storage)
      : ticker(t), prerequisite_tasks(task_storage), prerequisites(prerequisite_storage), prerequisite_count(n) {
    for (uint32_t i = 0; i < n; ++i) new (&prerequisite_tasks[i]) qor::async::TaskHandle();
  }

  // Makes a record and its prerequisite array in the scope's memory.
  static Ticker* Create(qor::memory::ScratchScope& scratch, TickProxy* ticker, uint32_t prerequisite_count) {
    void* memory = scratch.Allocate(sizeof(Ticker), alignof(Ticker));
    Ticker** prerequisites = nullptr;
    qor::async::TaskHandle* tasks = nullptr;
    if (prerequisite_count != 0) {
      prerequisites = scratch.AllocateArray<Ticker*>(prerequisite_count);
      tasks = scratch.AllocateArray<qor::async::TaskHandle>(prerequisite_count);
    }
    if (memory == nullptr || (prerequisite_count != 0 && (prerequisites == nullptr || tasks == nullptr)))
      throw std::bad_alloc();
    return new (memory) Ticker(ticker, prerequisite_count, prerequisites, tasks);
  }
  // Drops the task handles and clears the ticker's record; the memory belongs to the
  // scratch scope. The prerequisites' handles are borrowed from their records.
  ~Ticker() {
    for (uint32_t i = 0; i < prerequisite_count; ++i) prerequisite_tasks[i].Forget();
    ticker->record_ = nullptr;
  }

  // Starts fetching the ticker's frame-record field, which the destructor writes.
  void PrefetchTickerRecordField() const { qor::async::PrefetchForWrite(&ticker->record_); }

  // Runs the ticker unless its group is masked out, it is detached or held.
  void Run() const {
    if ((argument.run_mask & ticker->group_mask()) == ticker->group_mask() && !ticker->detached() &&
        ticker->hold() == 0) {
      ticker->Tick(argument);
    }
  }

  Ticker* next = nullptr;
  Ticker* previous = nullptr;
  TickProxy* ticker;
  TickArgument argument{};
  qor::async::TaskHandle task;
  qor::async::TaskHandle* prerequisite_tasks;  // borrowed from the prerequisites' records
  Ticker** prerequisites;
  uint32_t filled = 0;
  uint32_t prerequisite_count;
  uint32_t dependent_count = 0;
};

// Runs every record of the list as a task that waits for its prerequisites' tasks, and
// returns when all have finished (in list order on this thread when there is no task
// scheduler). `roots` is an upper bound of the records nothing depends on.
void RunTickerRecords(Ticker* first, uint32_t roots, const TickArgument& argument,
                      qor::memory::ScratchScope& scratch);
// Destroys every record of the list in order.
void DestroyTickerRecords(Ticker* first);

}  // namespace zk::_private_
