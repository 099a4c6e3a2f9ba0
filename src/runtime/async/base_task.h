#pragma once
// The common part of every task kind: blocks come from the task pool, a task starts
// once its pending count (prerequisites + 1 during launch) reaches zero, and after its
// Run it signals its exit handler and returns its block.
#include <atomic>
#include <cstddef>
#include <cstdint>

#include "runtime/async/task_exit_event_handler.h"

namespace qor::async {

// Target slot meaning any task thread.
inline constexpr uint32_t kAnySlot = 255;

class BaseTask {
 public:
  BaseTask() = default;
  BaseTask(const BaseTask&) = delete;
  BaseTask& operator=(const BaseTask&) = delete;

  // Task blocks come from the task pool; a kind larger than a block does not compile
  // through Launch.
  static void* operator new(size_t size);
  static void operator delete(void* block);

  virtual const char* GetName() const = 0;

  // Runs the task, signals its exit handler and destroys it. Called by the scheduler.
  void Execute();
  // One prerequisite has finished; the last one schedules the task.
  void PrerequisiteDone();

  uint32_t target_slot() const { return target_slot_; }

 protected:
  virtual ~BaseTask();
  virtual void Run() = 0;

 private:
  friend void LaunchTask(BaseTask* task, TaskHandle* out, uint32_t slot, TaskList prerequisites);
  friend class TaskScheduler;

  std::atomic<uint32_t> pending_{0};
  uint32_t reserved_ = 0;
  uint32_t target_slot_ = kAnySlot;
  TaskExitEventHandler* exit_handler_ = nullptr;  // owns one reference when set
};

// The launch protocol shared by every kind: gives `out` (when not null) a handle to the
// task's exit handler, registers the task with each prerequisite and schedules it on
// `slot` once all of them have finished (at once when they already have).
void LaunchTask(BaseTask* task, TaskHandle* out, uint32_t slot, TaskList prerequisites);

}  // namespace qor::async
