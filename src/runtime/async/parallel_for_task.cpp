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
    const uint64_t first = uint64_t{count} * r / ranges;
    const uint64_t end = uint64_t{count} * (r + 1) / ranges;
    job->ranges[r].bounds.store(end << 32 | first, std::memory_order_relaxed);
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
    const uint64_t bounds = ranges[r].bounds.load(std::memory_order_relaxed);
    const uint64_t first = bounds & 0xFFFFFFFFu, end = bounds >> 32;
    if (first < end) left += end - first;
  }
  return static_cast<uint32_t>(std::min<uint64_t>(left, enough));
}

void ParallelForJob::Work(uint32_t home) {
  // Locals: the calls could change the job as far as the compiler knows, and reading the
  // job's line again for every item would compete with the other participants' writes.
  void* const argument = context;
  const ParallelForFunction call = function;
  const ParallelForRangeFunction call_range = range_function;
  const auto run = [argument, call, call_range](uint32_t first, uint32_t end) {
    if (call_range != nullptr) {
      call_range(argument, first, end);
      return;
    }
    for (uint32_t i = first; i < end; ++i) call(argument, &i);
  };
  uint32_t done = 0;
  for (uint32_t k = 0; k < range_count; ++k) {
    const bool own = k == 0;
    const uint32_t r = (home + k) % range_count;
    const auto start = static_cast<uint32_t>(uint64_t{count} * r / range_count);
    std::atomic<uint64_t>& bounds = ranges[r].bounds;
    uint64_t seen = bounds.load(std::memory_order_relaxed);
    for (;;) {
      const auto first = static_cast<uint32_t>(seen);
      const auto end = static_cast<uint32_t>(seen >> 32);
      if (first >= end) break;
      const uint32_t left = end - first;
      // A long range whose owner has not begun (a copy still on its way) is halved.
      const bool halve = !own && first == start && left >= kHalvedRange;
      const uint32_t take = halve ? (left + 1) / 2 : left > kTakeDivisor ? left / kTakeDivisor : 1;
      const uint32_t from = own ? first : end - take;
      const uint32_t to = own ? first + take : end;
      const uint64_t rest = own ? (uint64_t{end} << 32 | to) : (uint64_t{from} << 32 | first);
      if (!bounds.compare_exchange_weak(seen, rest, std::memory_order_relaxed)) continue;
      run(from, to);
      done += to - from;
      seen = bounds.load(std::memory_order_relaxed);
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

namespace {

// The caller's side of both loop forms: exactly one of the functions is set.
void RunParallelLoop(void* context, ParallelForFunction function, ParallelForRangeFunction range_function,
                     uint32_t count) {
  TaskScheduler* scheduler = TaskScheduler::Get();
  const uint32_t participants = scheduler == nullptr ? 1 : std::min(scheduler->slot_count() - 1, count);
  if (participants <= 1) {
    if (range_function != nullptr) {
      if (count != 0) range_function(context, 0, count);
    } else {
      for (uint32_t i = 0; i < count; ++i) function(context, &i);
    }
    return;
  }
  EventPool& events = EventPool::Instance();
  EventRecord* event = events.Acquire(EventPool::kAutoReset);
  ParallelForJob* job = ParallelForJob::Create(context, function, count, participants, event, 1);
  job->range_function = range_function;
  const uint32_t helpers = job->ItemsLeft(participants - 1);
  if (helpers > 0) LaunchParallelFor(nullptr, kAnySlot, {}, job, helpers - 1);
  job->Work(HomeRange());
  // The others usually finish within microseconds: spin for that before sleeping.
  SpinUntil([job, count] { return job->finished.load(std::memory_order_acquire) == count; });
  job->Release();
  event->event.Wait(host::os::kInfinite);
  events.Return(event);
}

}  // namespace

void ParallelFor(void* context, ParallelForFunction function, uint32_t count) {
  RunParallelLoop(context, function, nullptr, count);
}

void ParallelForRanges(void* context, ParallelForRangeFunction function, uint32_t count) {
  RunParallelLoop(context, nullptr, function, count);
}

}  // namespace qor::async
