#pragma once
// Parallel loops: the caller and up to (slot count - 2) task copies take item indices
// from a shared job; copies are started one at a time from inside the copies.
#include <atomic>
#include <cstdint>

#include "runtime/async/event_pool.h"
#include "runtime/async/task.h"

namespace qor::async {

using ParallelForFunction = void (*)(void* context, const uint32_t* index);
// Our own form: one call for each run of indices [first, end) a participant takes.
using ParallelForRangeFunction = void (*)(void* context, uint32_t first, uint32_t end);

// Shared by the caller and every copy; the last reference returns it to the job pool.
// The items are split into one range per participant. A participant starts on the range
// of its thread's slot and then helps with the others, so a loop run every frame tends
// to give each thread the same items (and their cache lines) each time. Items are taken
// a quarter of what a range has left at a time: few shared updates for many small items,
// and single items at the end, where they balance the finish. A range's own participant
// takes from its front and helpers from its back, so the owner keeps going through the
// items it had last time while the others take the ones it would reach last. Helpers
// halve a long range whose owner has not begun, so a late copy's share of many (and so
// usually small) items goes in a few pieces.
struct ParallelForJob {
  static constexpr uint32_t kMaxRanges = 8;

  // The items [next, end) not yet taken, as one word: next in the low half, end in the
  // high half, so that the front and the back are taken with one compare-and-swap.
  struct alignas(64) Range {
    std::atomic<uint64_t> bounds{0};
  };
  static constexpr uint32_t kTakeDivisor = 4;
  // Items a range must have left for helpers to halve it.
  static constexpr uint32_t kHalvedRange = 128;

  void* context = nullptr;
  ParallelForFunction function = nullptr;
  ParallelForRangeFunction range_function = nullptr;  // used in place of `function` when set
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

// As ParallelFor, with the same participants and copies, but each run of indices a
// participant takes goes to one call: a loop whose items are small spares a call per item.
void ParallelForRanges(void* context, ParallelForRangeFunction function, uint32_t count);

// The same for any callable taking a uint32_t index.
template <class F>
void ParallelFor(uint32_t count, F&& body) {
  using Body = std::remove_reference_t<F>;
  ParallelFor(
      const_cast<void*>(static_cast<const void*>(&body)),
      [](void* context, const uint32_t* index) { (*static_cast<Body*>(context))(*index); }, count);
}

}  // namespace qor::async
