#include "runtime/async/task_thread_runnable.h"

#include "runtime/async/base_task.h"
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
  if (!inbox_.CompareExchangeHead(nullptr, parked)) return;  // something arrived meanwhile
  // Shared work is announced with a wake token only to parked threads, so work queued
  // between the last look and the park above must be seen now. Both sides use
  // sequentially consistent operations: either the poster sees this slot parked, or
  // this load sees the posted task.
  if (takes_shared_ && scheduler_->HasSharedTasks()) {
    inbox_.CompareExchangeHead(parked, nullptr);
    return;
  }
  if (slot_ >= TaskScheduler::kFirstWorkerSlot) scheduler_->PushIdle(this);
  // A stop requested before the reset above would otherwise be lost.
  if (!stop_.load(std::memory_order_seq_cst)) wake_.Wait(host::os::kInfinite);
  inbox_.CompareExchangeHead(parked, nullptr);  // a post may already have replaced it
}

void TaskThreadRunnable::RunLoop() {
  while (BaseTask* task = ring_[read_]) {
    ring_[read_] = nullptr;
    read_ = (read_ + 1) % kRingSize;
    task->Execute();
  }
  if (TakeInbox()) return;
  // A slot asked to stop still runs what was addressed to it, but leaves shared work.
  if (takes_shared_ && !stop_.load(std::memory_order_acquire)) {
    if (BaseTask* task = scheduler_->TakeSharedTask(this)) {
      task->Execute();
      return;
    }
  }
  if (stop_.load(std::memory_order_acquire)) return;
  if (SpinForWork()) return;
  Park();
}

bool TaskThreadRunnable::SpinForWork() {
  // Work often follows work within microseconds; waiting briefly awake saves the sleep
  // and the wake-up call of a park.
  // Looks are spaced out: every look pulls in cache lines that posters write.
  for (uint32_t i = 0; i < kSpinsBeforePark; i += kPausesPerLook) {
    if (!inbox_.IsEmpty() || stop_.load(std::memory_order_relaxed)) return true;
    if (takes_shared_ && scheduler_->HasSharedTasks()) return true;
#if defined(__x86_64__) || defined(__i386__)
    for (uint32_t p = 0; p < kPausesPerLook; ++p) __builtin_ia32_pause();
#endif
  }
  return false;
}

}  // namespace qor::async
