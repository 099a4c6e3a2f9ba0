#pragma once
// The entity framework's task tree. Leaves are tasks; a serial group runs its children
// one after another in ascending key order, a parallel group runs them at the same time
// on the scheduler's workers. Groups keep two child lists (current and other) plus an
// inactive list, and swap them at the start of each run, so membership changes made
// during a pass take effect at the group's next run.
#include <cstdint>

#include "runtime/async/critical_section.h"

namespace core {

class SerialGroupTask;

class TaskFoundation {
 public:
  // Membership states.
  static constexpr uint32_t kNotInGroup = 0;
  static constexpr uint32_t kActive = 1;
  static constexpr uint32_t kSuspendPending = 2;
  static constexpr uint32_t kInactive = 3;
  static constexpr uint32_t kAddPending = 4;
  static constexpr uint64_t kAllClasses = ~uint64_t{0};

  // The name hash is NameHash(name), 0xFFFFFFFF for a null or empty name.
  TaskFoundation(uint32_t key, const char* name);
  // A task still in a group leaves it, so the group keeps no link to freed memory.
  virtual ~TaskFoundation();
  TaskFoundation(const TaskFoundation&) = delete;
  TaskFoundation& operator=(const TaskFoundation&) = delete;

  virtual void Run(uint64_t run_mask) = 0;
  virtual bool IsGroup() const { return false; }

  // True when every bit of the requirement mask is in `mask`.
  bool Runnable(uint64_t mask) const { return (mask & requirement_mask) == requirement_mask; }

  TaskFoundation* prev = nullptr;
  TaskFoundation* next = nullptr;
  uint32_t key;
  SerialGroupTask* parent = nullptr;
  uint64_t run_mask = kAllClasses;
  uint64_t requirement_mask = 0;
  uint32_t name_hash;
  uint32_t state = kNotInGroup;
  uint32_t parallel_marker = 0;
  uint32_t parallel_parent = 0;
};

class SerialGroupTask : public TaskFoundation {
 public:
  struct List {
    TaskFoundation* head = nullptr;
    TaskFoundation* tail = nullptr;
    uint32_t count = 0;
  };

  using TaskFoundation::TaskFoundation;
  // Children still listed are dropped from the group (state 0, no parent).
  ~SerialGroupTask() override;

  void Run(uint64_t run_mask) override;
  bool IsGroup() const override { return true; }
  // Only a task in no group joins: inactive, or add-pending until the next run.
  virtual void AddTask(TaskFoundation* task, bool inactive);
  // False when the task is in no group.
  virtual bool RemoveTask(TaskFoundation* task);
  virtual void SuspendTask(TaskFoundation* task);
  virtual void ResumeTask(TaskFoundation* task);

  const List& current_list() const { return lists_[current_]; }
  const List& other_list() const { return lists_[current_ ^ 1]; }
  const List& inactive_list() const { return inactive_; }

 protected:
  static void Append(List& list, TaskFoundation* task);
  // After every task whose key is less than or equal to its own.
  static void InsertSorted(List& list, TaskFoundation* task);
  static void Unlink(List& list, TaskFoundation* task);
  // Runs one child with this group's mask and markers.
  void RunChild(TaskFoundation* task, uint32_t parallel_parent);
  // Moves suspend-pending tasks of the current list to the inactive list and the rest
  // into the other list (sorted or appended), then swaps; answers the new current
  // list's task count.
  uint32_t DrainAndSwap(bool sorted);
  // The parallel form: suspend-pending tasks go to the inactive list, the others follow
  // the tasks added since the last run; the new current list is copied into `out`
  // (room for other_list().count + current_list().count pointers). Answers the count.
  uint32_t DrainAppendAndCopy(TaskFoundation** out);
  List& list_for(uint32_t state, TaskFoundation* task);

  List lists_[2];
  List inactive_;
  uint8_t current_ = 0;
};

class ParallelGroupTask : public SerialGroupTask {
 public:
  using SerialGroupTask::SerialGroupTask;
  ~ParallelGroupTask() override;

  // Inside another parallel group's pass the children run serially on the calling
  // thread in ascending key order, as a serial group runs them: parallelism is never
  // nested.
  void Run(uint64_t run_mask) override;
  void AddTask(TaskFoundation* task, bool inactive) override;
  bool RemoveTask(TaskFoundation* task) override;
  void SuspendTask(TaskFoundation* task) override;
  void ResumeTask(TaskFoundation* task) override;

  // Called on the running thread before each pass's children start, with the pass's
  // tasks, and after they all returned, with none; set while the group is not running.
  using PassHook = void (*)(void* context, TaskFoundation* const* tasks, uint32_t count);
  void SetPassHook(PassHook hook, void* context) {
    pass_hook_ = hook;
    pass_context_ = context;
  }
  void* pass_context() const { return pass_context_; }

 private:
  struct Pass;
  // The children [first, end) of a parallel pass.
  static void RunItems(void* context, uint32_t first, uint32_t end);

  qor::async::CriticalSection lock_{4000};
  // The current list as an array, rebuilt by the first pass after a membership change:
  // an unchanged group neither walks nor relinks its tasks.
  TaskFoundation** tasks_ = nullptr;
  uint32_t task_count_ = 0;
  uint32_t task_capacity_ = 0;
  bool changed_ = true;
  PassHook pass_hook_ = nullptr;
  void* pass_context_ = nullptr;
};

// The root: a serial group with key 0 and name hash 0 whose children are the component
// managers' parallel groups. Changed only during set-up and tear-down.
class TaskManagerFoundation : public SerialGroupTask {
 public:
  TaskManagerFoundation();
  virtual void Execute(uint64_t argument) { Run(argument); }
};

}  // namespace core
