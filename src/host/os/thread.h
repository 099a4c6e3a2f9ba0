#pragma once
// Operating-system threads with names, affinity and priority.
#include <pthread.h>

#include <atomic>
#include <cstdint>
#include <string>

#include "host/os/sync.h"

namespace host::os {

struct ThreadOptions {
  std::string name;          // full name; Linux shows only its first 15 characters
  int32_t priority_delta = 0;  // positive raises, negative lowers (best effort)
  uint64_t affinity = 0;     // processor mask; 0 leaves the default
};

using ThreadEntry = void (*)(void* argument);

class Thread {
 public:
  Thread() = default;
  ~Thread();
  Thread(const Thread&) = delete;
  Thread& operator=(const Thread&) = delete;

  // Starts entry(argument) on a new thread with the system's default stack.
  bool Start(ThreadEntry entry, void* argument, const ThreadOptions& options = {});
  // Waits for the thread to end; does nothing when it never started.
  void Join();
  // Waits up to `ms` milliseconds for the thread to end.
  WaitResult Wait(uint32_t ms = kInfinite);
  // True from a successful Start until the entry function has returned.
  bool IsRunning() const { return running_.load(std::memory_order_acquire); }
  bool IsStarted() const { return started_; }
  uint32_t Id() const { return id_.load(std::memory_order_acquire); }

  // What the creator asked for, kept even where the system refused it.
  const ThreadOptions& requested() const { return options_; }

 private:
  static void* Trampoline(void* self);

  pthread_t handle_{};
  bool started_ = false;
  std::atomic<bool> running_{false};
  std::atomic<uint32_t> id_{0};
  Event exited_{true, false};
  ThreadEntry entry_ = nullptr;
  void* argument_ = nullptr;
  ThreadOptions options_;
};

namespace thread_id {
// The calling thread's kernel id once asked for; 0 before. Inline so that the locks that
// ask on every entry read it without a call.
inline thread_local uint32_t current = 0;
uint32_t Fetch();
}  // namespace thread_id

// The kernel id of the calling thread (never 0).
inline uint32_t CurrentThreadId() {
  const uint32_t id = thread_id::current;
  return id != 0 ? id : thread_id::Fetch();
}

// The full name a thread of this process was started with, or "" when unknown.
std::string ThreadName(uint32_t thread_id);

// Names the calling thread (a thread this layer did not start, such as the main one).
void NameCurrentThread(const std::string& name);

}  // namespace host::os
