#include "entity/core/task_foundation.h"

#include <algorithm>

#include "runtime/async/parallel_for_task.h"
#include "runtime/memory/allocator.h"
#include "runtime/name_hash.h"

namespace core {

TaskFoundation::TaskFoundation(uint32_t key_value, const char* name)
    : key(key_value), name_hash(name == nullptr || name[0] == '\0' ? 0xFFFFFFFFu : qor::util::NameHash(name)) {}

TaskFoundation::~TaskFoundation() {
  if (parent != nullptr && state != kNotInGroup) parent->RemoveTask(this);
}

SerialGroupTask::~SerialGroupTask() {
  for (List* list : {&lists_[0], &lists_[1], &inactive_}) {
    for (TaskFoundation* task = list->head; task != nullptr;) {
      TaskFoundation* next_task = task->next;
      task->prev = task->next = nullptr;
      task->parent = nullptr;
      task->state = kNotInGroup;
      task = next_task;
    }
    *list = {};
  }
}

void SerialGroupTask::Append(List& list, TaskFoundation* task) {
  task->next = nullptr;
  task->prev = list.tail;
  if (list.tail != nullptr) {
    list.tail->next = task;
  } else {
    list.head = task;
  }
  list.tail = task;
  ++list.count;
}

void SerialGroupTask::InsertSorted(List& list, TaskFoundation* task) {
  TaskFoundation* after = list.tail;
  while (after != nullptr && after->key > task->key) after = after->prev;
  task->prev = after;
  task->next = after != nullptr ? after->next : list.head;
  if (task->next != nullptr) {
    task->next->prev = task;
  } else {
    list.tail = task;
  }
  if (after != nullptr) {
    after->next = task;
  } else {
    list.head = task;
  }
  ++list.count;
}

void SerialGroupTask::Unlink(List& list, TaskFoundation* task) {
  if (task->prev != nullptr) {
    task->prev->next = task->next;
  } else {
    list.head = task->next;
  }
  if (task->next != nullptr) {
    task->next->prev = task->prev;
  } else {
    list.tail = task->prev;
  }
  task->prev = task->next = nullptr;
  --list.count;
}

SerialGroupTask::List& SerialGroupTask::list_for(uint32_t state_value, TaskFoundation*) {
  if (state_value == kInactive) return inactive_;
  if (state_value == kAddPending) return lists_[current_ ^ 1];
  return lists_[current_];
}

void SerialGroupTask::AddTask(TaskFoundation* task, bool inactive) {
  if (task == nullptr || task->state != kNotInGroup) return;
  task->parent = this;
  if (inactive) {
    Append(inactive_, task);
    task->state = kInactive;
  } else {
    InsertSorted(lists_[current_ ^ 1], task);
    task->state = kAddPending;
  }
}

bool SerialGroupTask::RemoveTask(TaskFoundation* task) {
  if (task == nullptr || task->state == kNotInGroup || task->parent != this) return false;
  Unlink(list_for(task->state, task), task);
  task->state = kNotInGroup;
  task->parent = nullptr;
  return true;
}

void SerialGroupTask::SuspendTask(TaskFoundation* task) {
  if (task == nullptr || task->parent != this) return;
  if (task->state == kAddPending) {
    Unlink(lists_[current_ ^ 1], task);
    Append(inactive_, task);
    task->state = kInactive;
  } else if (task->state == kActive) {
    task->state = kSuspendPending;
  }
}

void SerialGroupTask::ResumeTask(TaskFoundation* task) {
  if (task == nullptr || task->parent != this) return;
  if (task->state == kSuspendPending) {
    task->state = kActive;
  } else if (task->state == kInactive) {
    Unlink(inactive_, task);
    InsertSorted(lists_[current_ ^ 1], task);
    task->state = kAddPending;
  }
}

uint32_t SerialGroupTask::DrainAndSwap(bool sorted) {
  List& current = lists_[current_];
  List& other = lists_[current_ ^ 1];
  while (TaskFoundation* task = current.head) {
    Unlink(current, task);
    if (task->state == kSuspendPending) {
      Append(inactive_, task);
      task->state = kInactive;
    } else if (sorted) {
      InsertSorted(other, task);
    } else {
      Append(other, task);
    }
  }
  current_ ^= 1;
  // Tasks that joined since the last run become active; a suspension requested for an
  // active task stays pending until the next drain.
  uint32_t count = 0;
  for (TaskFoundation* task = lists_[current_].head; task != nullptr; task = task->next) {
    if (task->state == kAddPending) task->state = kActive;
    ++count;
  }
  return count;
}

uint32_t SerialGroupTask::DrainAppendAndCopy(TaskFoundation** out) {
  List& current = lists_[current_];
  List& other = lists_[current_ ^ 1];
  uint32_t n = 0;
  for (TaskFoundation* task = other.head; task != nullptr; task = task->next) {
    task->state = kActive;
    out[n++] = task;
  }
  for (TaskFoundation* task = current.head; task != nullptr;) {
    TaskFoundation* next_task = task->next;
    if (task->state == kSuspendPending) {
      Unlink(current, task);
      Append(inactive_, task);
      task->state = kInactive;
    } else {
      out[n++] = task;
    }
    task = next_task;
  }
  // The survivors keep their order behind the additions: one splice.
  if (current.head != nullptr) {
    if (other.tail != nullptr) {
      other.tail->next = current.head;
      current.head->prev = other.tail;
    } else {
      other.head = current.head;
    }
    other.tail = current.tail;
    other.count += current.count;
  }
  current = {};
  current_ ^= 1;
  return n;
}

void SerialGroupTask::RunChild(TaskFoundation* task, uint32_t parallel_parent_hash) {
  task->parallel_marker = parallel_parent_hash != 0 ? parallel_parent_hash : parallel_marker;
  task->parallel_parent = parallel_parent_hash;
  if (task->Runnable(run_mask)) {
    task->run_mask = run_mask;
    task->Run(run_mask);
    task->run_mask = kAllClasses;
  }
  task->parallel_marker = task->parallel_parent = 0;
}

void SerialGroupTask::Run(uint64_t) {
  DrainAndSwap(true);
  for (TaskFoundation* task = lists_[current_].head; task != nullptr;) {
    TaskFoundation* next_task = task->next;  // the task may remove itself
    RunChild(task, 0);
    task = next_task;
  }
}

void ParallelGroupTask::AddTask(TaskFoundation* task, bool inactive) {
  qor::async::ScopedCriticalSection hold(lock_);
  changed_ = true;
  SerialGroupTask::AddTask(task, inactive);
}

bool ParallelGroupTask::RemoveTask(TaskFoundation* task) {
  qor::async::ScopedCriticalSection hold(lock_);
  changed_ = true;
  return SerialGroupTask::RemoveTask(task);
}

void ParallelGroupTask::SuspendTask(TaskFoundation* task) {
  qor::async::ScopedCriticalSection hold(lock_);
  changed_ = true;
  SerialGroupTask::SuspendTask(task);
}

void ParallelGroupTask::ResumeTask(TaskFoundation* task) {
  qor::async::ScopedCriticalSection hold(lock_);
  changed_ = true;
  SerialGroupTask::ResumeTask(task);
}

struct ParallelGroupTask::Pass {
  ParallelGroupTask* group;
  TaskFoundation** tasks;
  uint32_t parallel_parent;
};

void ParallelGroupTask::RunItems(void* context, uint32_t first, uint32_t end) {
  const auto* pass = static_cast<const Pass*>(context);
  ParallelGroupTask* const group = pass->group;
  TaskFoundation* const* const tasks = pass->tasks;
  const uint32_t parallel_parent = pass->parallel_parent;
  for (uint32_t i = first; i < end; ++i) group->RunChild(tasks[i], parallel_parent);
}

ParallelGroupTask::~ParallelGroupTask() {
  if (tasks_ != nullptr) qor::memory::FreeTo(nullptr, tasks_);
}

void ParallelGroupTask::Run(uint64_t) {
  uint32_t count = 0;
  {
    // The lists and states change only under the lock; the pass then works on the
    // array, so tasks may join, leave, suspend or resume siblings while it runs.
    qor::async::ScopedCriticalSection hold(lock_);
    if (changed_) {
      const uint64_t room = uint64_t{lists_[0].count} + lists_[1].count;
      if (room > task_capacity_) {
        const uint64_t capacity = std::max<uint64_t>(room, uint64_t{task_capacity_} + task_capacity_ / 2);
        auto* grown = static_cast<TaskFoundation**>(
            qor::memory::AllocateFrom(nullptr, capacity * sizeof(TaskFoundation*)));
        // Without memory the pass cannot take its tasks; they stay where they are.
        if (grown == nullptr) return;
        if (tasks_ != nullptr) qor::memory::FreeTo(nullptr, tasks_);
        tasks_ = grown;
        task_capacity_ = static_cast<uint32_t>(capacity);
      }
      task_count_ = room == 0 ? 0 : DrainAppendAndCopy(tasks_);
      changed_ = false;
    }
    count = task_count_;
  }
  if (count == 0) return;
  if (pass_hook_ != nullptr) pass_hook_(pass_context_, tasks_, count);
  // A nested group runs its items serially on this thread, under the enclosing marker.
  Pass pass{this, tasks_, parallel_marker != 0 ? 0u : name_hash};
  if (parallel_marker != 0) {
    // The array keeps the order of addition, which a parallel pass does not care about;
    // run serially, the children go by key (equal keys in that order).
    const auto by_key = [](const TaskFoundation* a, const TaskFoundation* b) { return a->key < b->key; };
    if (!std::is_sorted(tasks_, tasks_ + count, by_key)) std::stable_sort(tasks_, tasks_ + count, by_key);
    RunItems(&pass, 0, count);
  } else {
    qor::async::ParallelForRanges(&pass, &RunItems, count);
  }
  if (pass_hook_ != nullptr) pass_hook_(pass_context_, nullptr, 0);
}

TaskManagerFoundation::TaskManagerFoundation() : SerialGroupTask(0, nullptr) { name_hash = 0; }

}  // namespace core
