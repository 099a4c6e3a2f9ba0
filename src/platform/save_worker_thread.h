#pragma once
// The save worker's thread: unnamed, normal priority, any processor.
#include "host/os/thread.h"

namespace qor::system {

class SaveWorkerThread {
 public:
  using Entry = void (*)(void* argument);
  SaveWorkerThread() = default;
  ~SaveWorkerThread() { Join(); }
  SaveWorkerThread(const SaveWorkerThread&) = delete;
  SaveWorkerThread& operator=(const SaveWorkerThread&) = delete;
  bool Start(Entry entry, void* argument);
  // Waits for the thread when one was started; afterwards another may start.
  void Join();
  bool IsRunning() const;

 private:
  host::os::Thread* thread_ = nullptr;
};

}  // namespace qor::system
