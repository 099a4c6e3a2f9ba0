#include "engine/tick/ticker_record.h"

#include "runtime/async/task.h"
#include "runtime/async/task_scheduler.h"

namespace zk::_private_ {

namespace {

// Records ahead of the one being launched or destroyed whose task lines are fetched
// meanwhile: the workers write those lines when tasks finish, and waiting for each miss
// in turn would make the launching thread the slowest part of the phase.
constexpr uint32_t kLookAhead = 4;

void PrefetchPrerequisiteTasks(const Ticker* r) {
  for (uint32_t i = 0; i < r->filled; ++i) {
    if (auto* h = r->prerequisites[i]->task.handler()) qor::async::PrefetchForWrite(h);
  }
}

// One task per record, run on any worker.
struct TickerTask {
  static constexpr const char* kName = "TickerTask";
  explicit TickerTask(Ticker* r) : record(r) {}
  void Run() { record->Run(); }
  Ticker* record;
};
}  // namespace

void DestroyTickerRecords(Ticker* first) {
  Ticker* ahead = first;
  for (uint32_t i = 0; i < kLookAhead && ahead != nullptr; ++i) ahead = ahead->next;
  for (Ticker* r = first; r != nullptr;) {
    if (ahead != nullptr) {
      if (auto* h = ahead->task.handler()) qor::async::PrefetchForWrite(h);
      ahead->PrefetchTickerRecordField();
      ahead = ahead->next;
    }
    Ticker* next = r->next;
    r->~Ticker();
    r = next;
  }
}

void RunTickerRecords(Ticker* first, uint32_t roots, const TickArgument& argument,
                      qor::memory::ScratchScope& scratch) {
  qor::async::TaskScheduler* scheduler = qor::async::TaskScheduler::Get();
  if (scheduler == nullptr) {
    // No task threads: the list is in dependency order, so running it front to back
    // honours every edge.
    for (Ticker* r = first; r != nullptr; r = r->next) {
      r->argument = argument;
      r->Run();
    }
    return;
  }
  auto* root_handles = scratch.AllocateArray<qor::async::TaskHandle>(roots);
  if (root_handles == nullptr) throw std::bad_alloc();
  uint32_t filled = 0;
  for (uint32_t i = 0; i < roots; ++i) new (&root_handles[i]) qor::async::TaskHandle();
  Ticker* ahead = first;
  for (uint32_t i = 0; i < kLookAhead && ahead != nullptr; ++i) ahead = ahead->next;
  for (Ticker* r = first; r != nullptr; r = r->next) {
    if (ahead != nullptr) {
      PrefetchPrerequisiteTasks(ahead);
      ahead = ahead->next;
    }
    r->argument = argument;
    // Every record keeps its own handle until the phase is over, so the arrays borrow.
    for (uint32_t i = 0; i < r->filled; ++i) r->prerequisite_tasks[i].BorrowFrom(r->prerequisites[i]->task);
    qor::async::Launch<TickerTask>(&r->task, qor::async::kAnySlot,
                                   qor::async::TaskList{r->prerequisite_tasks, r->filled}, r);
    if (r->dependent_count == 0 && filled < roots) root_handles[filled++].BorrowFrom(r->task);
  }
  scheduler->WaitAll(root_handles, filled);
  for (uint32_t i = 0; i < roots; ++i) root_handles[i].Forget();
}

}  // namespace zk::_private_
