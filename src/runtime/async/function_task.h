#pragma once
// The task kind that calls one function with one argument.
#include <cstdint>

#include "runtime/async/task.h"

namespace qor::async {

using TaskFunction = void (*)(uint64_t argument);

struct FunctionTask {
  static constexpr const char* kName = "FunctionTask";
  FunctionTask(TaskFunction f, uint64_t a) : function(f), argument(a) {}
  void Run() { function(argument); }

  TaskFunction function;
  uint64_t argument;
};

// Runs function(argument) on `slot` (kAnySlot for any task thread) once the
// prerequisites have finished; `out` may be null when nobody waits for it.
inline void LaunchFunction(TaskHandle* out, uint32_t slot, TaskList prerequisites, TaskFunction function,
                           uint64_t argument) {
  Launch<FunctionTask>(out, slot, prerequisites, function, argument);
}

}  // namespace qor::async
