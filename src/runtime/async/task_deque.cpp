#include "runtime/async/task_deque.h"

namespace qor::async {

TaskDeque::Array::Array(int64_t capacity)
    : mask(capacity - 1), cells(new std::atomic<BaseTask*>[static_cast<size_t>(capacity)]) {
  for (int64_t i = 0; i < capacity; ++i) cells[i].store(nullptr, std::memory_order_relaxed);
}

TaskDeque::TaskDeque() {
  arrays_.reserve(16);
  arrays_.push_back(new Array(kInitialCapacity));
  array_.store(arrays_.back(), std::memory_order_relaxed);
}

TaskDeque::~TaskDeque() {
  for (Array* a : arrays_) {
    delete[] a->cells;
    delete a;
  }
}

TaskDeque::Array* TaskDeque::Grow(Array* full, int64_t top, int64_t bottom) {
  auto* grown = new Array((full->mask + 1) * 2);
  for (int64_t i = top; i < bottom; ++i) grown->Put(i, full->Get(i));
  arrays_.push_back(grown);
  // Release: a thief that sees the new array sees the copied cells.
  array_.store(grown, std::memory_order_release);
  return grown;
}

void TaskDeque::Push(BaseTask* task) {
  const int64_t bottom = bottom_.load(std::memory_order_relaxed);
  Array* array = array_.load(std::memory_order_relaxed);
  // Thieves keep writing the top; it is read again only when the deque looks full.
  if (bottom - top_seen_ > array->mask) {
    top_seen_ = top_.load(std::memory_order_acquire);
    if (bottom - top_seen_ > array->mask) array = Grow(array, top_seen_, bottom);
  }
  array->Put(bottom, task);
  // Publishes the cell to thieves. The scheduler orders this before its look for
  // sleeping threads (see TaskScheduler::ScheduleShared).
  bottom_.store(bottom + 1, std::memory_order_release);
}

BaseTask* TaskDeque::Pop() {
  const int64_t bottom = bottom_.load(std::memory_order_relaxed) - 1;
  Array* array = array_.load(std::memory_order_relaxed);
  // Claim the bottom cell first, then look whether a thief reached it.
  bottom_.store(bottom, std::memory_order_seq_cst);
  int64_t top = top_.load(std::memory_order_seq_cst);
  if (top > bottom) {
    bottom_.store(bottom + 1, std::memory_order_relaxed);
    return nullptr;
  }
  BaseTask* task = array->Get(bottom);
  if (top == bottom) {
    // The last task: thieves may want it too; one compare-and-swap decides.
    if (!top_.compare_exchange_strong(top, top + 1, std::memory_order_seq_cst, std::memory_order_relaxed)) {
      task = nullptr;
    }
    bottom_.store(bottom + 1, std::memory_order_relaxed);
  }
  return task;
}

TaskDeque::StealResult TaskDeque::TrySteal(BaseTask** out) {
  int64_t top = top_.load(std::memory_order_seq_cst);
  const int64_t bottom = bottom_.load(std::memory_order_seq_cst);
  if (top >= bottom) return StealResult::kEmpty;
  Array* array = array_.load(std::memory_order_acquire);
  BaseTask* task = array->Get(top);
  if (!top_.compare_exchange_strong(top, top + 1, std::memory_order_seq_cst, std::memory_order_relaxed)) {
    return StealResult::kLost;
  }
  *out = task;
  return StealResult::kTaken;
}

BaseTask* TaskDeque::Steal() {
  for (;;) {
    BaseTask* task = nullptr;
    switch (TrySteal(&task)) {
      case StealResult::kTaken:
        return task;
      case StealResult::kEmpty:
        return nullptr;
      case StealResult::kLost:
        break;
    }
  }
}

uint32_t TaskDeque::StealRun(BaseTask** out, uint32_t max, uint32_t share) {
  for (;;) {
    int64_t top = top_.load(std::memory_order_seq_cst);
    const int64_t bottom = bottom_.load(std::memory_order_seq_cst);
    if (top >= bottom) return 0;
    // About 1 / `share` of what is there, so several thieves split a long deque.
    int64_t take = (bottom - top) / (share == 0 ? 1 : share);
    take = take < 1 ? 1 : (take > max ? max : take);
    Array* array = array_.load(std::memory_order_acquire);
    for (int64_t i = 0; i < take; ++i) out[i] = array->Get(top + i);
    if (top_.compare_exchange_strong(top, top + take, std::memory_order_seq_cst, std::memory_order_relaxed)) {
      return static_cast<uint32_t>(take);
    }
  }
}

bool TaskDeque::IsEmpty() const {
  const int64_t top = top_.load(std::memory_order_seq_cst);
  return bottom_.load(std::memory_order_seq_cst) <= top;
}

}  // namespace qor::async
