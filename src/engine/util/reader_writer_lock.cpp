#include "engine/util/reader_writer_lock.h"

#include "host/os/clock.h"
#include "host/os/thread.h"

namespace zk {

bool ReaderWriterLock::TryLockRead() {
  uint32_t s = state_.load(std::memory_order_relaxed);
  for (;;) {
    // A write hold admits its own thread's readers only. Only this thread stores its
    // own id in owner_, so the comparison cannot pass for another thread's hold.
    if ((s & kWriteBit) != 0 && owner_.load(std::memory_order_relaxed) != host::os::CurrentThreadId()) return false;
    if (state_.compare_exchange_weak(s, s + 1, std::memory_order_acquire, std::memory_order_relaxed)) return true;
  }
}

void ReaderWriterLock::LockReadSlow() {
  while (!TryLockRead()) host::os::Yield();
}

void ReaderWriterLock::LockWrite() {
  while (!TryLockWrite()) host::os::Yield();
}

bool ReaderWriterLock::TryLockWrite() {
  const uint32_t self = host::os::CurrentThreadId();
  if (owner_.load(std::memory_order_relaxed) == self) {
    write_depth_.store(write_depth_.load(std::memory_order_relaxed) + 1, std::memory_order_release);
    return true;
  }
  uint32_t expected = 0;
  if (!state_.compare_exchange_strong(expected, kWriteBit, std::memory_order_acquire, std::memory_order_relaxed))
    return false;
  owner_.store(self, std::memory_order_relaxed);
  write_depth_.store(1, std::memory_order_release);
  return true;
}

void ReaderWriterLock::UnlockWrite() {
  const int32_t depth = write_depth_.load(std::memory_order_relaxed) - 1;
  write_depth_.store(depth, std::memory_order_release);
  if (depth != 0) return;
  owner_.store(kNoOwner, std::memory_order_relaxed);
  // Read holds the owner still keeps stay counted.
  state_.fetch_and(kReaderMask, std::memory_order_release);
}

bool ReaderWriterLock::IsWriteOwnedByCurrentThread() const {
  return owner_.load(std::memory_order_relaxed) == host::os::CurrentThreadId();
}

}  // namespace zk
