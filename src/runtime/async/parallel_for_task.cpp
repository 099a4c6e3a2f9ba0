#include "runtime/async/parallel_for_task.h"

#include <algorithm>
#include <new>

#include "runtime/async/object_pool.h"
#include "runtime/async/task_scheduler.h"

namespace qor::async {

static_assert(sizeof(ParallelForJob) <= kTaskBlockSize);

ParallelForJob* ParallelForJob::Create(void* context, ParallelForFunction function, uint32_t count,
                                       EventRecord* event, uint32_t refs) {
  auto* job = new (TaskPool().Allocate()) ParallelForJob();
  job->context = context;
  job->function = function;
  job->count = count;
  job->event = event;
  job->refs.store(refs, std::memory_order_relaxed);
  return job;
}

void ParallelForJob::Release() {
  if (refs.fetch_sub(1, std::memory_order_acq_rel) != 1) return;
  this->~ParallelForJob();
  TaskPool().Free(this);
}

uint32_t ParallelForJob::ItemsLeft() const {
  const uint64_t taken = next.load(std::memory_order_relaxed);
  return taken >= count ? 0 : static_cast<uint32_t>(count - taken);
}

void ParallelForJob::Work() {
  uint32_t done = 0;
  for (;;) {
    const uint64_t first = next.fetch_add(grain, std::memory_order_relaxed);
    if (first >= count) break;
    const uint64_t end = std::min<uint64_t>(first + grain, count);
    for (uint64_t i = first; i < end; ++i) {
      const uint32_t index = static_cast<uint32_t>(i);
      function(context, &index);
    }
    done += static_cast<uint32_t>(end - first);
  }
  // Counted once per participant: the one that brings the count to the total sets the
  // event, after every call of every participant has returned.
  if (done != 0 && finished.fetch_add(done, std::memory_order_acq_rel) + done == count) event->event.Set();
}

void ParallelForTask::Run() {
  const uint32_t k = std::min(copies, job->ItemsLeft());
  if (k > 0) LaunchParallelFor(nullptr, kAnySlot, {}, job, k - 1);
  job->Work();
  job->Release();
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
  ParallelForJob* job = ParallelForJob::Create(context, function, count, event, 1);
  // Large loops of small items take runs of indices per increment, so the shared counter
  // is not the bottleneck; each participant still gets about sixteen runs to balance.
  job->grain = std::clamp<uint32_t>(count / (participants * 16), 1, 256);
  const uint32_t helpers = std::min(participants - 1, job->ItemsLeft());
  if (helpers > 0) LaunchParallelFor(nullptr, kAnySlot, {}, job, helpers - 1);
  job->Work();
  job->Release();
  event->event.Wait(host::os::kInfinite);
  events.Return(event);
}

}  // namespace qor::async
