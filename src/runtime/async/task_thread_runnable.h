#pragma once
// The loop of one task slot: its own ring, its inbox, and (except on slot 0) shared
// tasks: its own deque first, then the scheduler's shared list, then other slots'
// deques. Parks on its wake event when there is nothing to run.
#include <atomic>
#include <cstdint>

#include "host/os/sync.h"
#include "runtime/async/atomic_list.h"
#include "runtime/async/task_deque.h"
#include "runtime/async/thread.h"

namespace qor::async {

class BaseTask;
class TaskScheduler;

class TaskThreadRunnable final : public ThreadRunnable {
 public:
  static constexpr uint32_t kRingSize = 1024;
  // Pauses spent looking for work before the wait starts yielding, and yields before it
  // parks.
  static constexpr uint32_t kSpinsBeforeYield = 512;
  static constexpr uint32_t kYieldsBeforePark = 64;
  static constexpr uint32_t kMaxPausesPerLook = 8;

  TaskThreadRunnable(TaskScheduler* scheduler, uint32_t slot);

  uint32_t Run() override;
  bool OnStart() override;
  void RequestStop() override;

  uint32_t slot() const { return slot_; }
  bool takes_shared_tasks() const { return takes_shared_; }
  bool IsParked() const { return inbox_.HeadSeqCst() == AtomicList::Sentinel(); }
  // Parked and past its last look for work (a probe for tests).
  bool IsSleeping() const { return sleeping_.load(std::memory_order_relaxed) && IsParked(); }
  // Wake tokens posted to this slot so far.
  uint32_t wake_tokens() const { return wake_tokens_.load(std::memory_order_relaxed); }
  bool stop_requested() const { return stop_.load(std::memory_order_acquire); }

 private:
  friend class TaskScheduler;

  // One pass: runs what is there, parks when nothing is.
  void RunLoop() { Step(false); }
  // One pass of the loop. A pass made by a wait inside a task (`helping`) still takes
  // shared work after a stop request: the tasks it waits for may be among it.
  void Step(bool helping);
  // Puts a task into the ring; false when the ring is full. Own thread only.
  bool PushToRing(BaseTask* task);
  // Moves waiting inbox entries (oldest first) into the empty ring; false when none.
  bool TakeInbox();
  void Park();
  // Waits briefly for work without parking; true when some may have arrived.
  bool SpinForWork();

  TaskScheduler* const scheduler_;
  const uint32_t slot_;
  uint32_t read_ = 0;   // own thread only
  uint32_t write_ = 0;  // own thread only
  BaseTask* ring_[kRingSize] = {};
  ListNode* overflow_ = nullptr;  // inbox entries that did not fit the ring, oldest first
  TaskDeque shared_;  // shared tasks this thread scheduled; others steal from it
  alignas(64) AtomicList inbox_;
  host::os::Event wake_{true, false};
  std::atomic<bool> stop_{false};
  std::atomic<bool> on_idle_list_{false};
  std::atomic<bool> sleeping_{false};
  alignas(64) std::atomic<uint32_t> wake_tokens_{0};
  const bool takes_shared_;
};

}  // namespace qor::async
