#pragma once
// A task thread's queue of shared tasks: its owner pushes and pops at the bottom (the
// newest first, while its data is still in cache), every other task thread steals
// from the top (the oldest first). The owner writes only the bottom and competes with
// thieves only for the last task. The storage doubles when full; outgrown arrays are
// kept until the deque is destroyed, because a thief may still read one.
#include <atomic>
#include <cstdint>
#include <vector>

namespace qor::async {

class BaseTask;

class TaskDeque {
 public:
  static constexpr uint32_t kInitialCapacity = 1024;

  TaskDeque();
  ~TaskDeque();
  TaskDeque(const TaskDeque&) = delete;
  TaskDeque& operator=(const TaskDeque&) = delete;

  // Owner only.
  void Push(BaseTask* task);
  // Owner only: the newest task, or null when empty.
  BaseTask* Pop();

  enum class StealResult { kTaken, kEmpty, kLost };
  // Any thread: takes the oldest task into `out`; kLost when another taker won the race
  // for it (the deque may still hold more).
  StealResult TrySteal(BaseTask** out);
  // Any thread: a task with a retry while other takers win races; null when empty.
  BaseTask* Steal();
  // Any thread, and only on a deque whose owner never pops: takes up to `max` of the
  // oldest tasks into `out` (oldest first) and answers how many, 0 when empty. Taking
  // a run is safe there because tasks leave only through the top, which a single
  // compare-and-swap moves past the whole run.
  uint32_t StealRun(BaseTask** out, uint32_t max, uint32_t share);

  // Any thread; a hint, exact only while nobody else uses the deque.
  bool IsEmpty() const;

 private:
  struct Array {
    explicit Array(int64_t capacity);
    int64_t mask;
    std::atomic<BaseTask*>* cells;
    BaseTask* Get(int64_t i) const { return cells[i & mask].load(std::memory_order_relaxed); }
    void Put(int64_t i, BaseTask* task) { cells[i & mask].store(task, std::memory_order_relaxed); }
  };

  Array* Grow(Array* full, int64_t top, int64_t bottom);

  alignas(64) std::atomic<int64_t> top_{0};
  alignas(64) std::atomic<int64_t> bottom_{0};
  int64_t top_seen_ = 0;  // owner only: a top read earlier, never ahead of the real one
  std::atomic<Array*> array_;
  std::vector<Array*> arrays_;  // owner only; every array ever used, freed at the end
};

}  // namespace qor::async
