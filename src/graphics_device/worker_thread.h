#pragma once
// The thread object of the graphics layer's own threads: a named operating-system thread
// started with the engine's thread arguments. The stack size is not applied (every
// engine thread runs on the system's default stack).
#include <cstdint>
#include <memory>

#include "host/os/thread.h"

namespace qor::gfx {

class WorkerThread {
 public:
  // priority: -1 is one step above normal, as the engine's thread arguments count.
  bool Start(void (*entry)(void*), void* argument, const char* name, uint32_t stack_size,
             int32_t priority, uint64_t affinity) {
    (void)stack_size;
    host::os::ThreadOptions options;
    options.name = name;
    options.priority_delta = -priority;
    options.affinity = affinity;
    thread_ = std::make_unique<host::os::Thread>();
    return thread_->Start(entry, argument, options);
  }
  // Waits for the thread to end; afterwards it may be started again.
  void Join() {
    if (thread_) thread_->Join();
    thread_.reset();
  }
  bool IsStarted() const { return thread_ && thread_->IsStarted(); }

 private:
  std::unique_ptr<host::os::Thread> thread_;
};

}  // namespace qor::gfx
