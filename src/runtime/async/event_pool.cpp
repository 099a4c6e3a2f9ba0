#include "runtime/async/event_pool.h"

namespace qor::async {

EventPool& EventPool::Instance() {
  // Never destroyed: pooled events may be set by a thread that outlives their waiter.
  static EventPool* pool = new EventPool();
  return *pool;
}

EventRecord* EventPool::Acquire(uint32_t kind) {
  AtomicList& list = kind == kManualReset ? manual_reset_ : auto_reset_;
  if (ListNode* node = list.Pop()) {
    auto* record = static_cast<EventRecord*>(node->payload);
    AtomicList::RetireNode(node);
    return record;
  }
  made_.fetch_add(1, std::memory_order_relaxed);
  return new EventRecord(kind == kManualReset);
}

void EventPool::Return(EventRecord* record) {
  if (record == nullptr) return;
  record->event.Reset();
  AtomicList& list = record->manual_reset ? manual_reset_ : auto_reset_;
  list.Push(AtomicList::NewNode(record));
}

}  // namespace qor::async
