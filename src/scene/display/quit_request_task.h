#pragma once
// The task that ends a slot's loop. Addressed to the slot it stops, it runs after the
// work already queued there.
#include <cstdint>

#include "runtime/async/task.h"

namespace qor::async {

struct QuitRequestTask {
  static constexpr const char* kName = "QuitRequestTask";
  explicit QuitRequestTask(uint32_t slot) : slot_to_stop(slot) {}
  void Run();
  uint32_t slot_to_stop;
};

void LaunchQuitRequest(TaskHandle* out, uint32_t target_slot, TaskList prerequisites, uint32_t slot_to_stop);

}  // namespace qor::async
