#include "runtime/async/completion_wait.h"

#include "runtime/async/atomic_list.h"
#include "runtime/async/spin_wait.h"
#include "runtime/async/task_scheduler.h"
#include "runtime/async/trigger_event_task.h"

namespace qor::async {

void CompletionWait::Arm() {
  TaskScheduler* scheduler = TaskScheduler::Get();
  waiter_slot_ = scheduler == nullptr ? kAnySlot : scheduler->CurrentSlot();
  // Every slot but the main thread's takes shared tasks and can help.
  const bool helps = waiter_slot_ != kAnySlot && waiter_slot_ != 0;
  event_ = helps ? nullptr : EventPool::Instance().Acquire(EventPool::kAutoReset);
  state_.store(kWaitSpinning, std::memory_order_relaxed);
}

void CompletionWait::Wait() {
  if (event_ == nullptr) {
    TaskScheduler* scheduler = TaskScheduler::Get();
    while (state_.load(std::memory_order_acquire) != kWaitDone) scheduler->RunOtherTasks();
    return;
  }
  const bool done = SpinUntil([this] { return state_.load(std::memory_order_acquire) == kWaitDone; });
  if (!done && state_.exchange(kWaitSleeping, std::memory_order_acq_rel) != kWaitDone) {
    event_->event.Wait(host::os::kInfinite);
  }
  EventPool::Instance().Return(event_);
  event_ = nullptr;
}

void CompletionWait::Complete() {
  const uint32_t slot = waiter_slot_;
  EventRecord* const event = event_;
  const uint32_t previous = state_.exchange(kWaitDone, std::memory_order_acq_rel);
  if (event != nullptr) {
    if (previous == kWaitSleeping) event->event.Set();
    return;
  }
  // A waiting task thread may have parked meanwhile: a wake token brings it back to
  // look at the word (it skips the token). It never parks while it runs this itself.
  TaskScheduler* scheduler = TaskScheduler::Get();
  if (scheduler != nullptr && scheduler->CurrentSlot() != slot) scheduler->PostToSlot(slot, kWakeToken);
}

}  // namespace qor::async
