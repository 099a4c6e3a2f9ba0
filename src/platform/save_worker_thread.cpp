#include "platform/save_worker_thread.h"

namespace qor::system {

bool SaveWorkerThread::Start(Entry entry, void* argument) {
  Join();
  thread_ = new host::os::Thread();
  if (thread_->Start(entry, argument, host::os::ThreadOptions{})) return true;
  delete thread_;
  thread_ = nullptr;
  return false;
}

void SaveWorkerThread::Join() {
  if (thread_ == nullptr) return;
  thread_->Join();
  delete thread_;
  thread_ = nullptr;
}

bool SaveWorkerThread::IsRunning() const { return thread_ != nullptr && thread_->IsRunning(); }

}  // namespace qor::system
