#include "runtime/async/task_thread_runnable.h"

#include "host/os/clock.h"

#include "runtime/async/base_task.h"
#include "runtime/async/memory_barrier.h"
#include "runtime/async/spin_wait.h"
#include "runtime/async/task_scheduler.h"

namespace qor::async {

TaskThreadRunnable::TaskThreadRunnable(TaskScheduler* scheduler, uint32_t slot)
    : scheduler_(scheduler), slot_(slot), takes_shared_(slot != 0) {}

bool TaskThreadRunnable::OnStart() {
  scheduler_->Bind(this);
  return true;
}

uint32_t TaskThreadRunnable::Run() {
  while (!stop_.load(std::memory_order_acquire)) RunLoop();
  return 0;
}

void TaskThreadRunnable::RequestStop() {
  if (!stop_.exchange(true, std::memory_order_seq_cst)) wake_.Set();
}

bool TaskThreadRunnable::PushToRing(BaseTask* task) {
  if (ring_[write_] != nullptr) return false;  // full: the caller posts to the inbox instead
  ring_[write_] = task;
  write_ = (write_ + 1) % kRingSize;
  return true;
}

bool TaskThreadRunnable::TakeInbox() {
  ListNode* chain = overflow_;
  overflow_ = nullptr;
  if (chain == nullptr) {
    ListNode* head = inbox_.Head();
    if (head == nullptr || head == AtomicList::Sentinel()) return false;
    // The inbox holds the newest first; reverse it so the oldest entry runs first.
    ListNode* node = inbox_.ExchangeHead(nullptr);
    while (node != nullptr) {
      ListNode* next = node->next.load(std::memory_order_acquire);
      node->next.store(chain, std::memory_order_relaxed);
      chain = node;
      node = next;
    }
  }
  bool moved = false;
  while (chain != nullptr) {
    void* payload = chain->payload;
    if (payload != kWakeToken && !PushToRing(static_cast<BaseTask*>(payload))) {
      overflow_ = chain;  // the ring is full: the rest waits, in order, for the next pass
      break;
    }
    ListNode* next = chain->next.load(std::memory_order_relaxed);
    AtomicList::RetireNode(chain);
    chain = next;
    moved = true;
  }
  return moved;
}

void TaskThreadRunnable::Park() {
  ListNode* const parked = AtomicList::Sentinel();
  wake_.Reset();
  // Shared work is announced with a wake token only while some thread is counted as
  // parking, so work queued before the count was seen must be found below: the heavy
  // barrier pairs with the light one after every push (see
  // TaskScheduler::ScheduleShared), so either the poster sees the count or the look
  // below sees the task. The barrier comes first so that the inbox reads as parked
  // only briefly before this thread really sleeps.
  scheduler_->parked_.fetch_add(1, std::memory_order_seq_cst);
  HeavyBarrier();
  if (!inbox_.CompareExchangeHead(nullptr, parked)) {  // something arrived meanwhile
    scheduler_->parked_.fetch_sub(1, std::memory_order_relaxed);
    return;
  }
  // From here whoever takes the inbox out of the parked state (a poster waking this
  // thread, or this thread itself) takes it off the count, so posters stop looking for
  // sleepers as soon as every one has been woken, not once each has run again.
  auto unpark = [this, parked] {
    if (inbox_.CompareExchangeHead(parked, nullptr)) scheduler_->parked_.fetch_sub(1, std::memory_order_relaxed);
  };
  if (takes_shared_ && scheduler_->HasSharedTasks()) {
    unpark();
    return;
  }
  if (slot_ >= TaskScheduler::kFirstWorkerSlot) scheduler_->PushIdle(this);
  // A stop requested before the reset above would otherwise be lost.
  if (!stop_.load(std::memory_order_seq_cst)) {
    sleeping_.store(true, std::memory_order_relaxed);
    wake_.Wait(host::os::kInfinite);
    sleeping_.store(false, std::memory_order_relaxed);
  }
  unpark();
}

void TaskThreadRunnable::Step(bool helping) {
  bool ran = false;
  while (BaseTask* task = ring_[read_]) {
    ring_[read_] = nullptr;
    read_ = (read_ + 1) % kRingSize;
    task->Execute();
    ran = true;
  }
  // Back to the caller after any work: a waiting caller checks whether it may stop.
  if (ran || TakeInbox()) return;
  // A slot asked to stop still runs what was addressed to it, but leaves shared work.
  const bool stopping = stop_.load(std::memory_order_acquire);
  if (takes_shared_ && (!stopping || helping)) {
    if (BaseTask* task = scheduler_->TakeSharedTask(this)) {
      task->Execute();
      return;
    }
  }
  if (stopping) return;
  if (SpinForWork()) return;
  Park();
}

bool TaskThreadRunnable::SpinForWork() {
  // Work often follows work within microseconds; waiting briefly awake saves the sleep
  // and the wake-up call of a park.
  // Looks are spaced out more and more: every look pulls in cache lines that posters
  // write, and slows them down. After the first few the wait yields its processor
  // between looks, so that on a busy machine the thread that is to post the work (or
  // finish what is being waited for) is not kept off it by this wait.
  const auto look = [this] {
    return !inbox_.IsEmpty() || stop_.load(std::memory_order_relaxed) ||
           (takes_shared_ && scheduler_->HasSharedTasks());
  };
  uint32_t pauses = 1;
  for (uint32_t i = 0; i < kSpinsBeforeYield; i += pauses) {
    if (look()) return true;
    for (uint32_t p = 0; p < pauses; ++p) CpuPause();
    if (pauses < kMaxPausesPerLook) pauses *= 2;
  }
  for (uint32_t i = 0; i < kYieldsBeforePark; ++i) {
    if (look()) return true;
    host::os::Yield();
  }
  return look();
}

}  // namespace qor::async
