#pragma once
// Engine threads: a plain function or a runnable with a start/run/exit protocol,
// on the system's default stack, with a name, priority and affinity (best effort).
#include <cstdint>
#include <memory>

#include "host/os/thread.h"

namespace qor::async {

class ThreadRunnable {
 public:
  virtual ~ThreadRunnable() = default;
  virtual uint32_t Run() = 0;
  // Runs on the new thread before Run; answering false ends the thread with code 0.
  virtual bool OnStart() { return true; }
  // Asks Run to return; called by Join and Close from the owner's thread.
  virtual void RequestStop() {}
  virtual void OnExit() {}
};

using ThreadFunction = void (*)(void* argument);

// Affinity mask meaning every processor.
inline constexpr uint64_t kAllProcessors = ~uint64_t{0};

class Thread {
 public:
  Thread() = default;
  ~Thread() { Join(); }
  Thread(const Thread&) = delete;
  Thread& operator=(const Thread&) = delete;

  // Starts function(argument). The stack size is not applied: threads run on the default
  // stack. Priority 1 is one step below normal, -1 one step above.
  bool Start(ThreadFunction function, void* argument, uint32_t stack_size, int32_t priority, uint64_t affinity,
             const char* name = nullptr);
  bool StartRunnable(ThreadRunnable* runnable, uint32_t stack_size, int32_t priority, uint64_t affinity,
                     const char* name = nullptr);

  // Asks the runnable to stop, waits for the thread and clears the object.
  void Join() { Close(true); }
  // As Join; without `wait` the thread is only asked to stop, and the object is cleared
  // once the thread has ended (at the latest when it is destroyed or started again).
  void Close(bool wait);
  // Waits without a time-out.
  void Wait();
  // True from Start until the thread's body has returned.
  bool IsRunning() const { return os_ != nullptr && os_->IsRunning(); }
  bool IsStarted() const { return os_ != nullptr; }
  uint32_t Id() const { return os_ ? os_->Id() : 0; }
  // The exit code of the runnable's Run (0 for functions); valid once the thread ended.
  uint32_t ExitCode() const { return exit_code_; }
  // What the creator asked for, kept even where the system refused it.
  const host::os::ThreadOptions* requested() const { return os_ ? &os_->requested() : nullptr; }

 private:
  static void Entry(void* self);
  bool Launch(int32_t priority, uint64_t affinity, const char* name);

  std::unique_ptr<host::os::Thread> os_;
  ThreadFunction function_ = nullptr;
  void* argument_ = nullptr;
  ThreadRunnable* runnable_ = nullptr;
  uint32_t exit_code_ = 0;
};

// Sleeps `ms` milliseconds; 0 yields the processor to another ready thread.
void Sleep(uint32_t ms);

// Logical processors this process may run on (its CPU set, at most the online ones),
// asked once and cached.
uint32_t GetProcessorCount();

// The calling thread's id (never 0).
uint32_t GetCurrentThreadHandle();

}  // namespace qor::async
