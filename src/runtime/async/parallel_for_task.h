#pragma once
// Parallel loops: the caller and up to (slot count - 2) task copies take item indices
// from a shared job; copies are started one at a time from inside the copies.
#include <atomic>
#include <cstdint>

#include "runtime/async/event_pool.h"
#include "runtime/async/task.h"

namespace qor::async {

using ParallelForFunction = void (*)(void* context, const uint32_t* index);

// Shared by the caller and every copy; the last reference returns it to the job pool.
// The items are split into one range per participant. A participant starts on the range
// of its thread's slot and then helps with the others, so a loop run every frame tends
// to give each thread the same items (and their cache lines) each time. Items are taken
// a quarter of what a range has left at a time: few shared counter updates for many
// small items, and single items at the end, where they balance the finish.
struct ParallelForJob {
  static constexpr uint32_t kMaxRanges = 8;

  struct alignas(64) Range {
    std::atomic<uint64_t> next{0};
    uint64_t end = 0;
  };
  static constexpr uint32_t kTakeDivisor = 4;

  void* context = nullptr;
  ParallelForFunction function = nullptr;
  uint32_t count = 0;
  uint32_t range_count = 1;
  EventRecord* event = nullptr;  // set by the participant that finishes the last item
  // Written by every participant: apart from the fields above, which they only read.
  alignas(64) std::atomic<uint32_t> finished{0};
  std::atomic<uint32_t> refs{0};
  Range ranges[kMaxRanges];

  static ParallelForJob* Create(void* context, ParallelForFunction function, uint32_t count, uint32_t participants,
                                EventRecord* event, uint32_t refs);
  void Release();
  // Takes and runs items until none is left, starting with range `home`.
  void Work(uint32_t home);
  // Items not yet taken, counted up to `enough`: min(left, enough).
  uint32_t ItemsLeft(uint32_t enough) const;
};

struct ParallelForTask {
  static constexpr const char* kName = "ParallelForTask";
  ParallelForTask(ParallelForJob* j, uint32_t c) : job(j), copies(c) {}
  // A copy destroyed without running (at shut-down) still lets go of the job.
  ~ParallelForTask() {
    if (job != nullptr) job->Release();
  }
  ParallelForTask(const ParallelForTask&) = delete;
  ParallelForTask& operator=(const ParallelForTask&) = delete;
  void Run();

  ParallelForJob* job;  // holds one reference
  uint32_t copies;      // copies still to launch after this one
};

// Jobs not yet returned to their pool (for tests and statistics).
int32_t ParallelForJobsInUse();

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
