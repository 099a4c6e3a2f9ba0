#pragma once
// A reusable wait for work that counts its own completion: the waiting thread arms it
// before it starts the work and then waits; whoever finishes the work last calls
// Complete once. A task thread runs other tasks while it waits (the work may need it);
// other threads spin briefly, then sleep on a pooled event. Allocates nothing once the
// pools are warm.
#include <atomic>
#include <cstdint>

#include "runtime/async/event_pool.h"

namespace qor::async {

class CompletionWait {
 public:
  CompletionWait() = default;
  CompletionWait(const CompletionWait&) = delete;
  CompletionWait& operator=(const CompletionWait&) = delete;

  // On the thread that will wait, before any of the work can finish.
  void Arm();
  // Returns once Complete has been called for this arming.
  void Wait();
  // After Arm: whether the waiting thread is a task thread, which runs tasks meanwhile.
  bool helps() const { return event_ == nullptr; }
  // The waiter may return, and arm the wait again, as soon as this has stored its word,
  // so nothing of the waiter's is touched afterwards but the event it sleeps on.
  void Complete();

 private:
  std::atomic<uint32_t> state_{0};
  uint32_t waiter_slot_ = 0;
  EventRecord* event_ = nullptr;  // null while a task thread waits
};

}  // namespace qor::async
