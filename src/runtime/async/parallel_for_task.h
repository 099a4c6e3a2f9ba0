#pragma once
// Parallel loops: the caller and up to (slot count - 2) task copies take item indices
// from a shared job; copies are started one at a time from inside the copies.
#include <atomic>
#include <cstdint>

#include "runtime/async/event_pool.h"
#include "runtime/async/task.h"

namespace qor::async {

using ParallelForFunction = void (*)(void* context, const uint32_t* index);

// Shared by the caller and every copy; the last reference returns it to the task pool.
struct ParallelForJob {
  void* context = nullptr;
  ParallelForFunction function = nullptr;
  uint32_t count = 0;
  uint32_t grain = 1;  // indices taken per increment of `next`
  std::atomic<uint64_t> next{0};
  std::atomic<uint32_t> finished{0};
  EventRecord* event = nullptr;  // set by the copy that finishes the last item
  std::atomic<uint32_t> refs{0};

  static ParallelForJob* Create(void* context, ParallelForFunction function, uint32_t count, EventRecord* event,
                                uint32_t refs);
  void Release();
  // Takes and runs items until none is left.
  void Work();
  uint32_t ItemsLeft() const;
};

struct ParallelForTask {
  static constexpr const char* kName = "ParallelForTask";
  ParallelForTask(ParallelForJob* j, uint32_t c) : job(j), copies(c) {}
  void Run();

  ParallelForJob* job;  // holds one reference
  uint32_t copies;      // copies still to launch after this one
};

// Launches one copy holding a new reference to `job`.
void LaunchParallelFor(TaskHandle* out, uint32_t slot, TaskList prerequisites, ParallelForJob* job, uint32_t copies);

// Calls function(context, &i) for every i below count and returns when all calls have
// returned. The caller takes part; with one item (or no scheduler) it runs them all.
void ParallelFor(void* context, ParallelForFunction function, uint32_t count);

// The same for any callable taking a uint32_t index.
template <class F>
void ParallelFor(uint32_t count, F&& body) {
  using Body = std::remove_reference_t<F>;
  ParallelFor(
      const_cast<void*>(static_cast<const void*>(&body)),
      [](void* context, const uint32_t* index) { (*static_cast<Body*>(context))(*index); }, count);
}

}  // namespace qor::async
