#include "runtime/async/base_task.h"

#include <cassert>

#include "runtime/async/object_pool.h"
#include "runtime/async/task_scheduler.h"

namespace qor::async {

void* BaseTask::operator new(size_t size) {
  assert(size <= kTaskBlockSize);
  (void)size;
  return TaskPool().Allocate();
}

void BaseTask::operator delete(void* block) { TaskPool().Free(block); }

BaseTask::~BaseTask() {
  if (exit_handler_ != nullptr) exit_handler_->Release();
}

void BaseTask::Execute() {
  Run();
  if (exit_handler_ != nullptr) TaskExitEventHandler::Signal(exit_handler_);
  delete this;
}

namespace {

// Without a scheduler (tools, tests of single-threaded code) a ready task runs at once
// on the thread that made it ready.
void Dispatch(BaseTask* task, uint32_t slot) {
  if (TaskScheduler* scheduler = TaskScheduler::Get()) {
    scheduler->Schedule(task, slot);
  } else {
    task->Execute();
  }
}

}  // namespace

void BaseTask::PrerequisiteDone() {
  if (pending_.fetch_sub(1, std::memory_order_acq_rel) == 1) Dispatch(this, target_slot_);
}

void LaunchTask(BaseTask* task, TaskHandle* out, uint32_t slot, TaskList prerequisites) {
  const uint32_t count = prerequisites.handles == nullptr ? 0 : prerequisites.count;
  task->target_slot_ = slot;
  if (out != nullptr) {
    TaskExitEventHandler::Create(out);
    task->exit_handler_ = out->handler();
    task->exit_handler_->AddRefWhilePrivate();  // the task is not launched yet
  }
  if (count == 0) {
    // Nothing else can see the task yet: it is ready without touching its count.
    Dispatch(task, slot);
    return;
  }
  task->pending_.store(count + 1, std::memory_order_relaxed);
  uint32_t done = 1;  // the launch's own hold
  for (uint32_t i = 0; i < count; ++i) {
    TaskExitEventHandler* h = prerequisites.handles[i].handler();
    if (h == nullptr || !TaskExitEventHandler::AddWaiter(h, task)) ++done;
  }
  if (task->pending_.fetch_sub(done, std::memory_order_acq_rel) == done) Dispatch(task, slot);
}

}  // namespace qor::async
