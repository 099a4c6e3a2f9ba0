#include "runtime/async/parallel_for_task.h"

#include <algorithm>
#include <new>

#include "runtime/async/object_pool.h"
#include "runtime/async/spin_wait.h"
#include "runtime/async/task_scheduler.h"

namespace qor::async {

namespace {

ObjectPool& JobPool() {
  // Jobs are made once per loop, so they do without per-thread caches.
  static ObjectPool* pool = new ObjectPool(sizeof(ParallelForJob));
  return *pool;
}

// The range a thread starts on: the main thread 0, the workers 1 and up; the rendering
// thread and threads outside the task system share the main thread's.
uint32_t HomeRange() {
  TaskScheduler* scheduler = TaskScheduler::Get();
  const uint32_t slot = scheduler == nullptr ? 0 : scheduler->CurrentSlot();
  return slot == kAnySlot || slot < TaskScheduler::kFirstWorkerSlot ? 0 : slot - 1;
}

}  // namespace

int32_t ParallelForJobsInUse() { return JobPool().handed_out(); }

ParallelForJob* ParallelForJob::Create(void* context, ParallelForFunction function, uint32_t count,
                                       uint32_t participants, EventRecord* event, uint32_t refs) {
  auto* job = new (JobPool().Allocate()) ParallelForJob();
  job->context = context;
  job->function = function;
  job->count = count;
  job->event = event;
  job->refs.store(refs, std::memory_order_relaxed);
  const uint32_t ranges = std::clamp<uint32_t>(participants, 1, kMaxRanges);
  job->range_count = ranges;
  for (uint32_t r = 0; r < ranges; ++r) {
    job->ranges[r].next.store(uint64_t{count} * r / ranges, std::memory_order_relaxed);
    job->ranges[r].end = uint64_t{count} * (r + 1) / ranges;
  }
  return job;
}

void ParallelForJob::Release() {
  if (refs.fetch_sub(1, std::memory_order_acq_rel) != 1) return;
  this->~ParallelForJob();
  JobPool().Free(this);
}

uint32_t ParallelForJob::ItemsLeft(uint32_t enough) const {
  // Every range's line is being written by its takers: read no more of them than needed.
  uint64_t left = 0;
  for (uint32_t r = 0; r < range_count && left < enough; ++r) {
    const uint64_t taken = ranges[r].next.load(std::memory_order_relaxed);
    if (taken < ranges[r].end) left += ranges[r].end - taken;
  }
  return static_cast<uint32_t>(std::min<uint64_t>(left, enough));
}

void ParallelForJob::Work(uint32_t home) {
  // Locals: the calls could change the job as far as the compiler knows, and reading the
  // job's line again for every item would compete with the other participants' writes.
  void* const argument = context;
  const ParallelForFunction call = function;
  uint32_t done = 0;
  for (uint32_t k = 0; k < range_count; ++k) {
    Range& range = ranges[(home + k) % range_count];
    uint64_t first = range.next.load(std::memory_order_relaxed);
    while (first < range.end) {
      const uint64_t left = range.end - first;
      const uint64_t end = first + (left > kTakeDivisor ? left / kTakeDivisor : 1);
      if (!range.next.compare_exchange_weak(first, end, std::memory_order_relaxed)) continue;
      for (uint64_t i = first; i < end; ++i) {
        const uint32_t index = static_cast<uint32_t>(i);
        call(argument, &index);
      }
      done += static_cast<uint32_t>(end - first);
      first = end;
    }
  }
  // Counted once per participant: the one that brings the count to the total sets the
  // event, after every call of every participant has returned.
  if (done != 0 && finished.fetch_add(done, std::memory_order_acq_rel) + done == count) event->event.Set();
}

void ParallelForTask::Run() {
  const uint32_t k = job->ItemsLeft(copies);
  if (k > 0) LaunchParallelFor(nullptr, kAnySlot, {}, job, k - 1);
  job->Work(HomeRange());
  job->Release();
  job = nullptr;
}

void LaunchParallelFor(TaskHandle* out, uint32_t slot, TaskList prerequisites, ParallelForJob* job, uint32_t copies) {
  job->refs.fetch_add(1, std::memory_order_relaxed);
  Launch<ParallelForTask>(out, slot, prerequisites, job, copies);
}

void ParallelFor(void* context, ParallelForFunction function, uint32_t count) {
  TaskScheduler* scheduler = TaskScheduler::Get();
  const uint32_t participants = scheduler == nullptr ? 1 : std::min(scheduler->slot_count() - 1, count);
  if (participants <= 1) {
    for (uint32_t i = 0; i < count; ++i) function(context, &i);
    return;
  }
  EventPool& events = EventPool::Instance();
  EventRecord* event = events.Acquire(EventPool::kAutoReset);
  ParallelForJob* job = ParallelForJob::Create(context, function, count, participants, event, 1);
  const uint32_t helpers = job->ItemsLeft(participants - 1);
  if (helpers > 0) LaunchParallelFor(nullptr, kAnySlot, {}, job, helpers - 1);
  job->Work(HomeRange());
  // The others usually finish within microseconds: spin for that before sleeping.
  SpinUntil([job, count] { return job->finished.load(std::memory_order_acquire) == count; });
  job->Release();
  event->event.Wait(host::os::kInfinite);
  events.Return(event);
}

}  // namespace qor::async
