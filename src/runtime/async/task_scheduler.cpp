#include "runtime/async/task_scheduler.h"

#include <algorithm>
#include <cassert>
#include <cstdio>

#include "host/os/clock.h"
#include "host/os/thread.h"
#include "runtime/async/base_task.h"
#include "runtime/async/event_pool.h"
#include "runtime/async/memory_barrier.h"
#include "runtime/async/prefetch.h"
#include "runtime/async/spin_wait.h"
#include "runtime/async/trigger_event_task.h"

namespace qor::async {
namespace {

struct Binding {
  uint64_t generation = 0;
  TaskThreadRunnable* runnable = nullptr;
};
thread_local Binding t_binding;

std::atomic<uint64_t> g_generation{0};


uint32_t SlotCountFor(uint32_t processors) {
  return std::min(std::max(processors, 2u) + 2u, TaskScheduler::kMaxSlots);
}

}  // namespace

std::atomic<TaskScheduler*> TaskScheduler::instance_{nullptr};

TaskScheduler::TaskScheduler(uint32_t processor_count)
    : slot_count_(SlotCountFor(processor_count)), generation_(g_generation.fetch_add(1) + 1) {
  InitializeTaskSystem();
  PrepareHeavyBarrier();
  for (uint32_t s = 0; s < slot_count_; ++s) slots_[s].runnable = std::make_unique<TaskThreadRunnable>(this, s);
  TaskScheduler* expected = nullptr;
  const bool first = instance_.compare_exchange_strong(expected, this);
  assert(first && "only one task scheduler may exist at a time");
  (void)first;
  AttachCurrentThread(0);
  host::os::NameCurrentThread(kMainThreadName);
  for (uint32_t s = kFirstWorkerSlot; s < slot_count_; ++s) {
    char name[32];
    std::snprintf(name, sizeof(name), "Task Thread %u", s);
    slots_[s].thread.StartRunnable(slots_[s].runnable.get(), 0, 0, kAllProcessors, name);
  }
  // The scheduler is up once every worker has begun: a thread still starting would do
  // its start-up work (its name record, its affinity) inside the caller's first frames.
  for (uint32_t s = kFirstWorkerSlot; s < slot_count_; ++s) {
    while (slots_[s].thread.IsStarted() && slots_[s].thread.IsRunning() && slots_[s].thread.Id() == 0) {
      host::os::Yield();
    }
  }
}

TaskScheduler::~TaskScheduler() {
  for (uint32_t s = 0; s < slot_count_; ++s) slots_[s].runnable->RequestStop();
  for (uint32_t s = kFirstWorkerSlot; s < slot_count_; ++s) slots_[s].thread.Join();
  DropQueued();
  if (t_binding.generation == generation_) t_binding = Binding{};
  TaskScheduler* expected = this;
  instance_.compare_exchange_strong(expected, nullptr);
}

void TaskScheduler::DropQueued() {
  // Tasks still queued at shut-down are destroyed without running.
  auto drop_chain = [](ListNode* chain) {
    ListNode* const closed = AtomicList::Sentinel();
    while (chain != nullptr && chain != closed) {
      ListNode* next = chain->next.load(std::memory_order_acquire);
      if (chain->payload != kWakeToken) delete static_cast<BaseTask*>(chain->payload);
      AtomicList::RetireNode(chain);
      chain = next;
    }
  };
  for (uint32_t s = 0; s < slot_count_; ++s) {
    TaskThreadRunnable& r = *slots_[s].runnable;
    for (BaseTask*& task : r.ring_) {
      delete task;
      task = nullptr;
    }
    drop_chain(r.overflow_);
    r.overflow_ = nullptr;
    drop_chain(r.inbox_.ExchangeHead(nullptr));
    while (BaseTask* task = r.shared_.Pop()) delete task;
  }
  drop_chain(shared_in_.ExchangeHead(nullptr));
  drop_chain(shared_ordered_.TakeAll());
  idle_.Clear();
}

void TaskScheduler::Bind(TaskThreadRunnable* runnable) {
  t_binding = Binding{generation_, runnable};
  slots_[runnable->slot()].thread_id.store(host::os::CurrentThreadId(), std::memory_order_release);
}

TaskThreadRunnable* TaskScheduler::CurrentRunnable() const {
  return t_binding.generation == generation_ ? t_binding.runnable : nullptr;
}

uint32_t TaskScheduler::CurrentSlot() const {
  TaskThreadRunnable* r = CurrentRunnable();
  return r == nullptr ? kAnySlot : r->slot();
}

void TaskScheduler::AttachCurrentThread(uint32_t slot) {
  if (slot >= slot_count_) return;
  slots_[slot].runnable->OnStart();
  slots_[slot].attached.store(true, std::memory_order_release);
}

void TaskScheduler::RunSlot(uint32_t slot) {
  if (slot == 0 || slot >= slot_count_) return;
  slots_[slot].runnable->Run();
}

void TaskScheduler::StopSlot(uint32_t slot) {
  if (slot < slot_count_) slots_[slot].runnable->RequestStop();
}

uint32_t TaskScheduler::SlotThreadId(uint32_t slot) const {
  return slot < slot_count_ ? slots_[slot].thread_id.load(std::memory_order_acquire) : 0;
}

bool TaskScheduler::IsSlotParked(uint32_t slot) const {
  return slot < slot_count_ && slots_[slot].runnable->IsParked();
}

uint32_t TaskScheduler::WakeTokensPosted(uint32_t slot) const {
  return slot < slot_count_ ? slots_[slot].runnable->wake_tokens() : 0;
}

void TaskScheduler::Schedule(BaseTask* task, uint32_t slot) {
  if (slot == kAnySlot) {
    ScheduleShared(task);
    return;
  }
  if (slot == 0 || slot >= slot_count_) {
    assert(false && "task addressed to a slot that runs no task loop");
    misrouted_.fetch_add(1, std::memory_order_relaxed);
    ScheduleShared(task);
    return;
  }
  TaskThreadRunnable* target = slots_[slot].runnable.get();
  if (CurrentRunnable() == target && target->PushToRing(task)) return;
  PostToSlot(slot, task);
}

void TaskScheduler::PostToSlot(uint32_t slot, void* payload) {
  TaskThreadRunnable& r = *slots_[slot].runnable;
  if (payload == kWakeToken) r.wake_tokens_.fetch_add(1, std::memory_order_relaxed);
  ListNode* node = AtomicList::NewNode(payload);
  for (;;) {
    if (r.inbox_.PushUnlessClosed(node)) return;
    if (r.inbox_.CompareExchangeHead(AtomicList::Sentinel(), node)) {
      // This post woke the slot: it no longer counts as parked (see Park).
      parked_.fetch_sub(1, std::memory_order_relaxed);
      r.wake_.Set();
      return;
    }
  }
}

void TaskScheduler::ScheduleShared(BaseTask* task) {
  TaskThreadRunnable* self = CurrentRunnable();
  // A task thread (and the main thread) keeps what it schedules in its own deque;
  // other threads use the shared list.
  if (self != nullptr) {
    self->shared_.Push(task);
  } else {
    shared_in_.Push(AtomicList::NewNode(task));
  }
  WakeForShared(self, 1);
}

void TaskScheduler::ScheduleBatch(BaseTask* const* tasks, uint32_t count) {
  if (count == 0) return;
  TaskThreadRunnable* self = CurrentRunnable();
  if (self != nullptr) {
    for (uint32_t i = 0; i < count; ++i) self->shared_.Push(tasks[i]);
  } else {
    for (uint32_t i = 0; i < count; ++i) shared_in_.Push(AtomicList::NewNode(tasks[i]));
  }
  WakeForShared(self, count);
}

void TaskScheduler::WakeForShared(TaskThreadRunnable* self, uint32_t count) {
  // A parking thread counts itself, makes every thread pass a full barrier and then
  // looks for work once more; with the barrier between the push and this load, either
  // the count is seen here or the task there.
  if (!AnyParked()) return;
  const uint32_t caller = self == nullptr ? kAnySlot : self->slot();
  const uint32_t target = ChooseWakeTarget(caller);
  // Only a parked thread needs the wake token. A counted thread that has not parked
  // its inbox yet looks for work again before it sleeps; one that has is found by the
  // scan, even when the idle list pointed elsewhere (a thread running a long task
  // would not come back for this one soon).
  if (target != caller && slots_[target].runnable->IsParked()) {
    PostToSlot(target, kWakeToken);
  } else {
    WakeParked(1, caller);
  }
  if (count > 1) WakeParked(count - 1, caller);
}

bool TaskScheduler::HasSharedTasks() const {
  if (!shared_ordered_.IsEmpty() || shared_in_.HeadSeqCst() != nullptr) return true;
  for (uint32_t s = 0; s < slot_count_; ++s) {
    if (!slots_[s].runnable->shared_.IsEmpty()) return true;
  }
  return false;
}

uint32_t TaskScheduler::ChooseWakeTarget(uint32_t caller) {
  while (ListNode* node = idle_.Pop()) {
    auto* r = static_cast<TaskThreadRunnable*>(node->payload);
    AtomicList::RetireNode(node);
    r->on_idle_list_.store(false, std::memory_order_release);
    if (r->slot() != caller && r->IsParked()) return r->slot();
  }
  if (caller != 1 && slots_[1].attached.load(std::memory_order_acquire) && slots_[1].runnable->IsParked()) return 1;
  // The idle list is only a hint: prefer any parked worker, starting at the next in turn.
  const uint32_t workers = worker_count();
  const uint32_t start = round_robin_.fetch_add(1, std::memory_order_relaxed) + 1;
  uint32_t fallback = caller;
  for (uint32_t i = 0; i < workers; ++i) {
    const uint32_t s = (start + i) % workers + kFirstWorkerSlot;
    if (s == caller) continue;
    if (slots_[s].runnable->IsParked()) return s;
    if (fallback == caller) fallback = s;
  }
  return fallback;
}

void TaskScheduler::WakeParked(uint32_t count, uint32_t caller) {
  for (uint32_t s = 1; s < slot_count_ && count > 0; ++s) {
    if (s == caller || (s == 1 && !slots_[1].attached.load(std::memory_order_acquire))) continue;
    if (slots_[s].runnable->IsParked()) {
      PostToSlot(s, kWakeToken);
      --count;
    }
  }
}

void TaskScheduler::PushIdle(TaskThreadRunnable* runnable) {
  // One entry per worker at most; the list is only a hint of whom to wake.
  if (!runnable->on_idle_list_.exchange(true, std::memory_order_acq_rel)) idle_.Push(AtomicList::NewNode(runnable));
}

BaseTask* TaskScheduler::TakeSharedTask(TaskThreadRunnable* self) {
  if (BaseTask* task = self->shared_.Pop()) return task;
  if (BaseTask* task = TakeListed(self)) return task;
  for (uint32_t i = 1; i < slot_count_; ++i) {
    const uint32_t victim = (self->slot() + i) % slot_count_;
    if (victim == 0) {
      if (BaseTask* task = StealRunFromMain(self)) return task;
    } else if (BaseTask* task = slots_[victim].runnable->shared_.Steal()) {
      return task;
    }
  }
  return nullptr;
}

BaseTask* TaskScheduler::StealRunFromMain(TaskThreadRunnable* self) {
  // The main thread never takes its own tasks, so a thief may take a run of them; the
  // rest of the run goes to the thief's deque, where others can still steal it.
  BaseTask* run[kMaxStolenRun];
  const uint32_t n = slots_[0].runnable->shared_.StealRun(run, kMaxStolenRun, 2);  // about half
  if (n == 0) return nullptr;
  // The tasks were written on the main thread: fetch all their lines now rather than
  // one miss per task as each runs.
  for (uint32_t i = 0; i < n; ++i) PrefetchForWrite(run[i]);
  for (uint32_t i = n - 1; i > 0; --i) self->shared_.Push(run[i]);
  if (n > 1 && AnyParked()) WakeParked(1, self->slot());
  return run[0];
}

BaseTask* TaskScheduler::TakeListed(TaskThreadRunnable* self) {
  const uint32_t takers = slot_count_ - 1;
  // The first task of a taken run is returned; the others go into the taker's own
  // deque, where it takes them without touching the shared list and idle threads can
  // still steal them.
  auto take = [this, self](ListNode* chain) {
    auto* first = static_cast<BaseTask*>(chain->payload);
    ListNode* node = chain->next.load(std::memory_order_relaxed);
    AtomicList::RetireNode(chain);
    uint32_t moved = 0;
    while (node != nullptr) {
      ListNode* next = node->next.load(std::memory_order_relaxed);
      self->shared_.Push(static_cast<BaseTask*>(node->payload));
      AtomicList::RetireNode(node);
      node = next;
      ++moved;
    }
    if (moved != 0 && AnyParked()) WakeParked(moved, self->slot());
    return first;
  };
  auto run_length = [takers](uint32_t count) {
    const uint32_t run = count / takers;
    return run < 1 ? 1 : (run > OrderedTaskStack::kMaxTake ? OrderedTaskStack::kMaxTake : run);
  };
  for (;;) {
    if (ListNode* chain = shared_ordered_.Pop(takers)) return take(chain);
    if (shared_in_.IsEmpty()) {
      if (shared_ordered_.IsEmpty()) return nullptr;
      continue;
    }
    // Whoever exchanges the incoming list owns its chain: reverse it privately so the
    // oldest comes first, keep a run of the oldest and queue the rest.
    ListNode* node = shared_in_.ExchangeHead(nullptr);
    if (node == nullptr) continue;
    ListNode* mine = nullptr;
    uint32_t count = 0;
    while (node != nullptr) {
      ListNode* next = node->next.load(std::memory_order_acquire);
      node->next.store(mine, std::memory_order_relaxed);
      mine = node;
      node = next;
      ++count;
    }
    const uint32_t run = run_length(count);
    ListNode* last = mine;
    for (uint32_t i = 1; i < run; ++i) last = last->next.load(std::memory_order_relaxed);
    ListNode* rest = last->next.load(std::memory_order_relaxed);
    last->next.store(nullptr, std::memory_order_relaxed);
    const uint32_t queued = count - run;
    if (rest != nullptr) {
      // Another thread may have queued an older chain meanwhile: take it back and put it
      // in front, so the ordered list stays oldest first, until the install succeeds.
      for (;;) {
        uint32_t length = 0;
        for (ListNode* n = rest; n != nullptr; n = n->next.load(std::memory_order_relaxed)) ++length;
        for (ListNode* n = rest; n != nullptr; n = n->next.load(std::memory_order_relaxed)) {
          n->rank.store(--length, std::memory_order_relaxed);
        }
        if (shared_ordered_.InstallIfEmpty(rest)) break;
        ListNode* older = shared_ordered_.TakeAll();
        if (older == nullptr) continue;
        ListNode* older_tail = older;
        while (ListNode* n = older_tail->next.load(std::memory_order_relaxed)) older_tail = n;
        older_tail->next.store(rest, std::memory_order_relaxed);
        rest = older;
      }
      // Threads woken for these tasks may have found the incoming list already taken
      // and parked again: wake parked ones for what now waits in the ordered list.
      WakeParked(queued, self->slot());
    }
    return take(mine);
  }
}

bool TaskScheduler::RunOtherTasks() {
  TaskThreadRunnable* self = CurrentRunnable();
  if (self == nullptr || !self->takes_shared_tasks()) return false;
  self->Step(true);
  return true;
}

void TaskScheduler::WaitAll(const TaskHandle* handles, uint32_t count) {
  if (handles == nullptr || count == 0) return;
  bool all_finished = true;
  for (uint32_t i = 0; i < count && all_finished; ++i) all_finished = handles[i].IsFinished();
  if (all_finished) return;
  std::atomic<uint32_t> state{kWaitSpinning};
  TaskThreadRunnable* self = CurrentRunnable();
  if (self != nullptr && self->takes_shared_tasks()) {
    // The trigger is addressed to this slot, so this thread runs it when the handles
    // have finished; until then it works like its own slot loop.
    LaunchTriggerEvent(nullptr, self->slot(), TaskList{handles, count}, nullptr, &state);
    while (state.load(std::memory_order_acquire) != kWaitDone) self->Step(true);
    return;
  }
  EventPool& events = EventPool::Instance();
  EventRecord* event = events.Acquire(EventPool::kAutoReset);
  LaunchTriggerEvent(nullptr, kAnySlot, TaskList{handles, count}, event, &state);
  const bool done = SpinUntil([&state] { return state.load(std::memory_order_acquire) == kWaitDone; });
  if (!done && state.exchange(kWaitSleeping, std::memory_order_acq_rel) != kWaitDone) {
    event->event.Wait(host::os::kInfinite);
  }
  events.Return(event);
}

}  // namespace qor::async
