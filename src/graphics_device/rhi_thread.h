#pragma once
// The "RHI Thread": performs submitted command lists on the immediate context, batch by
// batch, in submission order. Submitters push onto a lock-free queue; the thread takes
// the whole queue at once, and while it has nothing to do it closes the queue with the
// task system's sentinel and sleeps on its wake event, which only a submitter that
// finds the queue closed (or RequestStop) sets.
#include <atomic>
#include <cstdint>

#include "graphics_device/context_pool.h"
#include "host/os/sync.h"
#include "runtime/async/atomic_list.h"
#include "runtime/async/event_pool.h"
#include "runtime/async/thread.h"

namespace qor::gfx {

class RHIThread : public qor::async::ThreadRunnable {
 public:
  RHIThread();
  ~RHIThread() override;

  uint32_t Run() override;
  bool OnStart() override { return true; }
  void RequestStop() override;
  void OnExit() override {}

  // Batches performed so far.
  uint64_t batches_performed() const { return performed_.load(std::memory_order_acquire); }
  // Times the thread went to sleep on an empty queue.
  uint64_t sleeps() const { return sleeps_.load(std::memory_order_acquire); }

  qor::async::AtomicList queue;  // batch nodes, newest first; the sentinel while asleep
  host::os::Event wake{true, false};
  std::atomic<uint8_t> running{1};

 private:
  // Performs the chain taken off the queue, oldest batch first, and retires its nodes.
  void Perform(qor::async::ListNode* chain);

  std::atomic<uint64_t> performed_{0};
  std::atomic<uint64_t> sleeps_{0};
};

// Appends a record that sets `event` (may be null) to the list, then queues the list.
// Any thread.
void SubmitCommandBatch(RHIThread* thread, ContextPool::PoolItem* list, qor::async::EventRecord* event);

}  // namespace qor::gfx
