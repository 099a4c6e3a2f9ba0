#pragma once
// A task's completion record: tasks waiting for it sit on its waiter list, which is
// closed (its head is the sentinel) once the task has finished.
#include <atomic>
#include <cstdint>

#include "runtime/async/atomic_list.h"

namespace qor::async {

class BaseTask;
class TaskHandle;

class TaskExitEventHandler {
 public:
  // Makes an open handler and gives `out` a counted reference to it.
  static void Create(TaskHandle* out);
  // Queues `task` to be released when the handler fires; false when it already has.
  static bool AddWaiter(TaskExitEventHandler* handler, BaseTask* task);
  // Closes the waiter list and releases every waiting task whose last prerequisite this
  // was. A second signal finds the list closed and does nothing.
  static void Signal(TaskExitEventHandler* handler);

  bool IsClosed() const { return waiters_.IsClosed(); }

  void AddRef() { refs_.fetch_add(1, std::memory_order_relaxed); }
  // AddRef for a handler no other thread can reach yet: no locked instruction.
  void AddRefWhilePrivate() { refs_.store(refs_.load(std::memory_order_relaxed) + 1, std::memory_order_relaxed); }
  // The last reference returns the handler to its pool.
  void Release();

 private:
  TaskExitEventHandler() = default;

  uint32_t type_ = 0;
  AtomicList waiters_;
  std::atomic<uint32_t> refs_{1};
};

// A counted reference to a task's exit handler.
class TaskHandle {
 public:
  TaskHandle() = default;
  ~TaskHandle() { Reset(); }
  TaskHandle(const TaskHandle& other) : handler_(other.handler_) {
    if (handler_ != nullptr) handler_->AddRef();
  }
  TaskHandle(TaskHandle&& other) noexcept : handler_(other.handler_) { other.handler_ = nullptr; }
  TaskHandle& operator=(const TaskHandle& other) {
    if (this != &other) {
      if (other.handler_ != nullptr) other.handler_->AddRef();
      Reset();
      handler_ = other.handler_;
    }
    return *this;
  }
  TaskHandle& operator=(TaskHandle&& other) noexcept {
    if (this != &other) {
      Reset();
      handler_ = other.handler_;
      other.handler_ = nullptr;
    }
    return *this;
  }

  void Reset() {
    if (handler_ != nullptr) handler_->Release();
    handler_ = nullptr;
  }
  // Shares `other`'s task without counting a reference, for scratch arrays of a task
  // graph whose nodes hold their own handles for longer than every such copy. The copy
  // must be dropped with Forget, never released.
  void BorrowFrom(const TaskHandle& other) { handler_ = other.handler_; }
  void Forget() { handler_ = nullptr; }
  bool IsValid() const { return handler_ != nullptr; }
  // True once the task has finished (an empty handle counts as finished).
  bool IsFinished() const { return handler_ == nullptr || handler_->IsClosed(); }
  TaskExitEventHandler* handler() const { return handler_; }

 private:
  friend class TaskExitEventHandler;
  explicit TaskHandle(TaskExitEventHandler* adopted) : handler_(adopted) {}

  TaskExitEventHandler* handler_ = nullptr;
};

// Prerequisites: an array of handles and its length; a null array means none.
struct TaskList {
  const TaskHandle* handles = nullptr;
  uint32_t count = 0;
};

}  // namespace qor::async
