#pragma once
// The task kind that sets an event; WaitAll waits for its prerequisites through it.
#include "runtime/async/event_pool.h"
#include "runtime/async/task.h"

namespace qor::async {

struct TriggerEventTask {
  static constexpr const char* kName = "TriggerEventTask";
  explicit TriggerEventTask(EventRecord* e) : event(e) {}
  void Run() { event->event.Set(); }

  EventRecord* event;
};

inline void LaunchTriggerEvent(TaskHandle* out, uint32_t slot, TaskList prerequisites, EventRecord* event) {
  Launch<TriggerEventTask>(out, slot, prerequisites, event);
}

}  // namespace qor::async
