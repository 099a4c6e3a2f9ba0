#include "runtime/async/task_exit_event_handler.h"

#include <new>

#include "runtime/async/base_task.h"
#include "runtime/async/object_pool.h"
#include "runtime/async/task_scheduler.h"

namespace qor::async {

void TaskExitEventHandler::Create(TaskHandle* out) {
  void* block = ExitHandlerPool().Allocate();
  *out = TaskHandle(new (block) TaskExitEventHandler());
}

bool TaskExitEventHandler::AddWaiter(TaskExitEventHandler* handler, BaseTask* task) {
  // A finished prerequisite (common when a graph starts running while it is launched)
  // needs no node.
  if (handler->waiters_.IsClosed()) return false;
  ListNode* node = AtomicList::NewNode(task);
  if (handler->waiters_.PushUnlessClosed(node)) return true;
  AtomicList::RetireNode(node);
  return false;
}

void TaskExitEventHandler::Signal(TaskExitEventHandler* handler) {
  ListNode* const closed = AtomicList::Sentinel();
  ListNode* chain = handler->waiters_.ExchangeHead(closed);
  while (chain != nullptr && chain != closed) {
    ListNode* next = chain->next.load(std::memory_order_acquire);
    auto* task = static_cast<BaseTask*>(chain->payload);
    AtomicList::RetireNode(chain);
    task->PrerequisiteDone();
    chain = next;
  }
}

void TaskExitEventHandler::Release() {
  if (refs_.fetch_sub(1, std::memory_order_acq_rel) != 1) return;
  // Waiters of a handler that never fired are dropped with it.
  waiters_.Clear();
  this->~TaskExitEventHandler();
  ExitHandlerPool().Free(this);
}

}  // namespace qor::async
