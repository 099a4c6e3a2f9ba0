#pragma once
// Task<Kind>: a task whose own fields and Run come from a small kind type.
#include <utility>

#include "runtime/async/base_task.h"
#include "runtime/async/object_pool.h"

namespace qor::async {

// A Kind provides `void Run()` and `static constexpr const char* kName`.
template <class Kind>
class Task final : public BaseTask {
 public:
  template <class... Args>
  explicit Task(Args&&... args) : kind_(std::forward<Args>(args)...) {}

  const char* GetName() const override { return Kind::kName; }
  Kind& kind() { return kind_; }

 protected:
  void Run() override { kind_.Run(); }

 private:
  Kind kind_;
};

// Builds a Task<Kind> in a task-pool block and launches it.
template <class Kind, class... Args>
void Launch(TaskHandle* out, uint32_t slot, TaskList prerequisites, Args&&... args) {
  static_assert(sizeof(Task<Kind>) <= kTaskBlockSize, "a task must fit in one task block");
  static_assert(alignof(Task<Kind>) <= 64, "task blocks are 64-byte aligned");
  LaunchTask(new Task<Kind>(std::forward<Args>(args)...), out, slot, prerequisites);
}

}  // namespace qor::async
