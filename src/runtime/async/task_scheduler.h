#pragma once
// The process's task scheduler: slot 0 is the main thread, slot 1 the rendering thread
// (which attaches itself), slots 2 and up are worker threads started here.
#include <atomic>
#include <cstdint>
#include <memory>

#include "host/os/sync.h"
#include "runtime/async/atomic_list.h"
#include "runtime/async/memory_barrier.h"
#include "runtime/async/ordered_task_stack.h"
#include "runtime/async/task_exit_event_handler.h"
#include "runtime/async/task_thread_runnable.h"
#include "runtime/async/thread.h"

namespace qor::async {

class BaseTask;

class TaskScheduler {
 public:
  static constexpr uint32_t kMaxSlots = 8;
  static constexpr uint32_t kFirstWorkerSlot = 2;
  // The name the constructing (main) thread, bound to slot 0, is given.
  static constexpr const char* kMainThreadName = "Game Thread";

  // Slot count min(max(processors, 2) + 2, 8). Binds the calling thread to slot 0.
  explicit TaskScheduler(uint32_t processor_count);
  ~TaskScheduler();
  TaskScheduler(const TaskScheduler&) = delete;
  TaskScheduler& operator=(const TaskScheduler&) = delete;

  // The scheduler of the process, null when none exists.
  static TaskScheduler* Get() { return instance_.load(std::memory_order_acquire); }

  // Queues a task whose prerequisites have finished. Slot kAnySlot lets any worker (or
  // the rendering thread) take it. Slot 0 never runs a loop, so a task addressed to it
  // (or to a slot that does not exist) is a caller error: debug builds assert, release
  // builds hand it to any worker.
  void Schedule(BaseTask* task, uint32_t slot);
  // Queues ready tasks for any task thread, as Schedule with kAnySlot does one by one,
  // but looks for parked threads once for the whole batch and wakes up to one per task.
  void ScheduleBatch(BaseTask* const* tasks, uint32_t count);
  // Pushes a payload (a task or the wake token) into a slot's inbox, waking it when parked.
  void PostToSlot(uint32_t slot, void* payload);

  // The caller's slot, kAnySlot (255) when the caller is no task thread.
  uint32_t CurrentSlot() const;
  // Binds the calling thread to `slot` (the rendering thread attaches to 1).
  void AttachCurrentThread(uint32_t slot);
  // Runs the slot's loop on the calling thread until StopSlot.
  void RunSlot(uint32_t slot);
  void StopSlot(uint32_t slot);

  // Returns when every handle's task has finished; makes no task when they all have.
  // A task thread runs other tasks meanwhile (its own, its inbox's and shared ones), so
  // a task may wait for tasks that only its own thread can run. The main thread and
  // threads outside the task system take no task: they spin briefly, then sleep.
  void WaitAll(const TaskHandle* handles, uint32_t count);
  // For waits that count their own completion (CompletionWait): on a thread that takes
  // shared tasks, one pass of its loop (which may park it until its inbox receives
  // something) and true; false on every other thread.
  bool RunOtherTasks();

  uint32_t slot_count() const { return slot_count_; }
  uint32_t worker_count() const { return slot_count_ - kFirstWorkerSlot; }
  // The thread id of a slot's thread (0 when it has none yet).
  uint32_t SlotThreadId(uint32_t slot) const;
  bool IsSlotParked(uint32_t slot) const;
  bool IsSlotSleeping(uint32_t slot) const { return slot < slot_count_ && slots_[slot].runnable->IsSleeping(); }
  uint32_t WakeTokensPosted(uint32_t slot) const;
  // Tasks routed to any worker because they were addressed to a slot that runs no loop.
  uint32_t misrouted_tasks() const { return misrouted_.load(std::memory_order_relaxed); }

 private:
  friend class TaskThreadRunnable;

  struct Slot {
    Thread thread;
    std::unique_ptr<TaskThreadRunnable> runnable;
    std::atomic<bool> attached{false};
    std::atomic<uint32_t> thread_id{0};
  };

  TaskThreadRunnable* CurrentRunnable() const;
  void Bind(TaskThreadRunnable* runnable);
  void ScheduleShared(BaseTask* task);
  // After shared work was pushed by `self` (null outside the task system): wakes parked
  // threads for up to `count` tasks.
  void WakeForShared(TaskThreadRunnable* self, uint32_t count);
  uint32_t ChooseWakeTarget(uint32_t caller);
  // A shared task for `self`: its own newest, else the oldest of the shared list, else
  // one stolen from another slot's deque. A run taken from the shared list goes to the
  // taker's own deque, where other threads can still steal it.
  BaseTask* TakeSharedTask(TaskThreadRunnable* self);
  BaseTask* TakeListed(TaskThreadRunnable* self);
  static constexpr uint32_t kMaxStolenRun = 32;
  BaseTask* StealRunFromMain(TaskThreadRunnable* self);
  bool HasSharedTasks() const;
  // After a push of shared work: whether some thread may be parking.
  bool AnyParked() const {
    LightBarrier();
    // Acquire: a counted thread's parked inbox is then visible to the wake choice.
    return parked_.load(std::memory_order_acquire) != 0;
  }
  void PushIdle(TaskThreadRunnable* runnable);
  // Posts a wake token to up to `count` parked threads other than `caller`.
  void WakeParked(uint32_t count, uint32_t caller);
  void DropQueued();

  static std::atomic<TaskScheduler*> instance_;

  const uint32_t slot_count_;
  const uint64_t generation_;
  Slot slots_[kMaxSlots];
  // Each on its own cache line: they are written by different threads.
  alignas(64) AtomicList idle_;
  alignas(64) std::atomic<uint32_t> round_robin_{0};
  alignas(64) AtomicList shared_in_;       // newest first
  alignas(64) OrderedTaskStack shared_ordered_;  // oldest first
  // Threads that announced they are about to sleep and have not been woken yet.
  alignas(64) std::atomic<uint32_t> parked_{0};
  std::atomic<uint32_t> misrouted_{0};
};

}  // namespace qor::async
