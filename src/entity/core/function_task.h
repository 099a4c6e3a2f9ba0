#pragma once
// A task node that calls a plain function with an argument; the running group's mask is
// handed along.
#include <cstdint>

#include "entity/core/task_foundation.h"

namespace core {

class FunctionTask : public TaskFoundation {
 public:
  using Function = void (*)(void* argument, uint64_t run_mask);

  FunctionTask(uint32_t key, const char* name, Function function, void* argument)
      : TaskFoundation(key, name), function(function), argument(argument) {}
  void Run(uint64_t run_mask) override {
    if (function != nullptr) function(argument, run_mask);
  }

  Function function;
  void* argument;
};

}  // namespace core
