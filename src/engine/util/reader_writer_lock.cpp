#include "engine/util/reader_writer_lock.h"

#include "host/os/clock.h"
#include "host/os/thread.h"

namespace zk {

void ReaderWriterLock::Wait() {
  section_.Leave();
  host::os::Yield();
  section_.Enter();
}

void ReaderWriterLock::LockRead() {
  const uint32_t self = host::os::CurrentThreadId();
  section_.Enter();
  if (owner_ != self) {
    while (write_depth_ > 0) Wait();
  }
  ++readers_;
  section_.Leave();
}

bool ReaderWriterLock::TryLockRead() {
  const uint32_t self = host::os::CurrentThreadId();
  section_.Enter();
  const bool ok = owner_ == self || write_depth_ == 0;
  if (ok) ++readers_;
  section_.Leave();
  return ok;
}

void ReaderWriterLock::UnlockRead() {
  section_.Enter();
  --readers_;
  section_.Leave();
}

void ReaderWriterLock::LockWrite() {
  const uint32_t self = host::os::CurrentThreadId();
  section_.Enter();
  if (owner_ != self) {
    while (readers_ > 0 || write_depth_ > 0) Wait();
    owner_ = self;
  }
  ++write_depth_;
  section_.Leave();
}

bool ReaderWriterLock::TryLockWrite() {
  const uint32_t self = host::os::CurrentThreadId();
  section_.Enter();
  bool ok = true;
  if (owner_ != self) {
    ok = readers_ == 0 && write_depth_ == 0;
    if (ok) owner_ = self;
  }
  if (ok) ++write_depth_;
  section_.Leave();
  return ok;
}

void ReaderWriterLock::UnlockWrite() {
  section_.Enter();
  if (write_depth_ == 1) owner_ = kNoOwner;
  --write_depth_;
  section_.Leave();
}

int32_t ReaderWriterLock::readers() {
  section_.Enter();
  const int32_t n = readers_;
  section_.Leave();
  return n;
}

int32_t ReaderWriterLock::write_depth() {
  section_.Enter();
  const int32_t n = write_depth_;
  section_.Leave();
  return n;
}

bool ReaderWriterLock::IsWriteOwnedByCurrentThread() {
  section_.Enter();
  const bool owned = owner_ == host::os::CurrentThreadId();
  section_.Leave();
  return owned;
}

}  // namespace zk
