#pragma once
// The task kind that sets an event; WaitAll waits for its prerequisites through it.
#include <atomic>
#include <cstdint>

#include "runtime/async/event_pool.h"
#include "runtime/async/task.h"

namespace qor::async {

// A waiter that spins before it sleeps shares this word with its trigger task, so the
// event is set only when the waiter really sleeps on it.
enum WaitState : uint32_t { kWaitSpinning = 0, kWaitSleeping = 1, kWaitDone = 2 };

struct TriggerEventTask {
  static constexpr const char* kName = "TriggerEventTask";
  explicit TriggerEventTask(EventRecord* e, std::atomic<uint32_t>* s = nullptr) : event(e), state(s) {}
  void Run() {
    if (state == nullptr) {
      event->event.Set();
      return;
    }
    // The waiter may return (and its state word go) as soon as it reads kWaitDone.
    EventRecord* const e = event;
    if (state->exchange(kWaitDone, std::memory_order_acq_rel) == kWaitSleeping) e->event.Set();
  }

  EventRecord* event;
  std::atomic<uint32_t>* state;  // null: always set the event
};

inline void LaunchTriggerEvent(TaskHandle* out, uint32_t slot, TaskList prerequisites, EventRecord* event,
                               std::atomic<uint32_t>* state = nullptr) {
  Launch<TriggerEventTask>(out, slot, prerequisites, event, state);
}

}  // namespace qor::async
