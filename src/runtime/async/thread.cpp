#include "runtime/async/thread.h"

#include <sched.h>

#include "host/os/clock.h"
#include "host/os/sysinfo.h"

namespace qor::async {

bool Thread::Start(ThreadFunction function, void* argument, uint32_t /*stack_size*/, int32_t priority,
                   uint64_t affinity, const char* name) {
  if (function == nullptr) return false;
  Close(true);
  function_ = function;
  argument_ = argument;
  runnable_ = nullptr;
  return Launch(priority, affinity, name);
}

bool Thread::StartRunnable(ThreadRunnable* runnable, uint32_t /*stack_size*/, int32_t priority, uint64_t affinity,
                           const char* name) {
  if (runnable == nullptr) return false;
  Close(true);
  function_ = nullptr;
  argument_ = nullptr;
  runnable_ = runnable;
  return Launch(priority, affinity, name);
}

bool Thread::Launch(int32_t priority, uint64_t affinity, const char* name) {
  host::os::ThreadOptions options;
  if (name != nullptr) options.name = name;
  options.priority_delta = -priority;
  options.affinity = affinity == kAllProcessors ? 0 : affinity;
  exit_code_ = 0;
  os_ = std::make_unique<host::os::Thread>();
  if (!os_->Start(&Thread::Entry, this, options)) {
    os_.reset();
    return false;
  }
  return true;
}

void Thread::Entry(void* p) {
  auto* self = static_cast<Thread*>(p);
  if (self->runnable_ == nullptr) {
    self->function_(self->argument_);
    return;
  }
  if (!self->runnable_->OnStart()) return;
  self->exit_code_ = self->runnable_->Run();
  self->runnable_->OnExit();
}

void Thread::Close(bool wait) {
  if (os_ == nullptr) return;
  if (runnable_ != nullptr) runnable_->RequestStop();
  // The system thread refers to this object until it ends, so it is always joined before
  // the object lets go of it; without `wait` that happens only once it has ended.
  if (!wait && os_->IsRunning()) return;
  os_->Join();
  os_.reset();
}

void Thread::Wait() {
  if (os_ != nullptr) os_->Wait(host::os::kInfinite);
}

void Sleep(uint32_t ms) { host::os::Sleep(ms); }

uint32_t GetProcessorCount() {
  static const uint32_t count = [] {
    uint32_t n = host::os::GetSystemInfo().logical_processors;
    // The processors this process may run on: more threads than those only take turns
    // on them (a spinning one then holds up the thread it waits for).
    cpu_set_t allowed;
    if (sched_getaffinity(0, sizeof(allowed), &allowed) == 0) {
      const auto usable = static_cast<uint32_t>(CPU_COUNT(&allowed));
      if (usable != 0 && usable < n) n = usable;
    }
    return n == 0 ? 1u : n;
  }();
  return count;
}

uint32_t GetCurrentThreadHandle() { return host::os::CurrentThreadId(); }

}  // namespace qor::async
