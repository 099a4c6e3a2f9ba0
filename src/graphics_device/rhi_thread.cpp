#include "graphics_device/rhi_thread.h"

#include <vector>

namespace qor::gfx {
namespace {

using qor::async::AtomicList;
using qor::async::ListNode;

struct SetEventRecord {
  CommandRecord base;
  qor::async::EventRecord* event;
};

void SetEvent(CommandRecord* r) {
  if (auto* event = reinterpret_cast<SetEventRecord*>(r)->event) event->event.Set();
}

}  // namespace

RHIThread::RHIThread() { qor::async::InitializeTaskSystem(); }

RHIThread::~RHIThread() {
  // A stopped thread leaves the queue closed; give back whatever node is still on it.
  ListNode* chain = queue.ExchangeHead(nullptr);
  if (chain != nullptr && chain != AtomicList::Sentinel()) Perform(chain);
}

void RHIThread::RequestStop() {
  running.store(0, std::memory_order_release);
  wake.Set();
}

void RHIThread::Perform(ListNode* chain) {
  // The chain holds the newest batch first; at most two frame batches are in flight,
  // so a pass rarely holds more than a few.
  ContextPool::PoolItem* small[8];
  std::vector<ContextPool::PoolItem*> large;
  uint32_t count = 0;
  for (ListNode* n = chain; n != nullptr && n != AtomicList::Sentinel();) {
    ListNode* next = n->next.load(std::memory_order_acquire);
    auto* list = static_cast<ContextPool::PoolItem*>(n->payload);
    if (count < 8) {
      small[count] = list;
    } else {
      if (large.empty()) large.assign(small, small + 8);
      large.push_back(list);
    }
    ++count;
    AtomicList::RetireNode(n);
    n = next;
  }
  ContextPool::PoolItem* const* lists = large.empty() ? small : large.data();
  for (uint32_t i = count; i-- > 0;) {
    if (lists[i] != nullptr) ReplayCommandList(lists[i]);
    performed_.fetch_add(1, std::memory_order_acq_rel);
  }
}

uint32_t RHIThread::Run() {
  while (running.load(std::memory_order_acquire) != 0) {
    ListNode* chain = queue.ExchangeHead(nullptr);
    if (chain == nullptr) {
      wake.Reset();
      while (queue.Head() == nullptr) {
        if (queue.CompareExchangeHead(nullptr, AtomicList::Sentinel())) {
          // A stop that came before the reset above had its wake-up cleared by it; its
          // flag is visible here, so the thread does not sleep through it.
          if (running.load(std::memory_order_acquire) == 0) break;
          sleeps_.fetch_add(1, std::memory_order_acq_rel);
          wake.Wait();
          break;
        }
      }
      continue;
    }
    if (chain == AtomicList::Sentinel()) continue;  // cannot happen: only this thread closes
    Perform(chain);
  }
  // Batches submitted before the stop are still performed, so nobody waits for ever on
  // their events.
  ListNode* rest = queue.ExchangeHead(AtomicList::Sentinel());
  if (rest != nullptr && rest != AtomicList::Sentinel()) Perform(rest);
  return 0;
}

void SubmitCommandBatch(RHIThread* thread, ContextPool::PoolItem* list, qor::async::EventRecord* event) {
  auto* record = reinterpret_cast<SetEventRecord*>(list->Append(sizeof(SetEventRecord)));
  record->base.execute = &SetEvent;
  record->event = event;
  ListNode* node = AtomicList::NewNode(list);
  for (;;) {
    if (thread->queue.PushUnlessClosed(node)) return;
    // The thread sleeps: reopen the queue with this node and wake it.
    if (thread->queue.CompareExchangeHead(AtomicList::Sentinel(), node)) {
      thread->wake.Set();
      return;
    }
  }
}

}  // namespace qor::gfx
