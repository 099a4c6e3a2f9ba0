#include "engine/util/critical_section_lock.h"

#include "host/os/thread.h"

namespace zk {

void CriticalSectionLock::Acquire(CriticalSectionLock* lock, Guard* guard) {
  guard->lock = lock;
  guard->taken = false;
  const uint32_t self = host::os::CurrentThreadId();
  if (lock->owner_.load(std::memory_order_relaxed) == self) return;
  lock->section_.Enter();
  lock->owner_.store(self, std::memory_order_relaxed);
  guard->taken = true;
}

bool CriticalSectionLock::TryAcquire(CriticalSectionLock* lock, Guard* guard) {
  guard->lock = lock;
  guard->taken = false;
  const uint32_t self = host::os::CurrentThreadId();
  if (lock->owner_.load(std::memory_order_relaxed) == self) return true;
  if (!lock->section_.TryEnter()) return false;
  lock->owner_.store(self, std::memory_order_relaxed);
  guard->taken = true;
  return true;
}

void CriticalSectionLock::Release(Guard* guard) {
  CriticalSectionLock* lock = guard->lock;
  if (lock == nullptr || !guard->taken) return;
  if (lock->owner_.load(std::memory_order_relaxed) != host::os::CurrentThreadId()) return;
  guard->taken = false;
  lock->owner_.store(kNoOwner, std::memory_order_relaxed);
  lock->section_.Leave();
}

bool CriticalSectionLock::IsOwnedByCurrentThread() const {
  return owner_.load(std::memory_order_relaxed) == host::os::CurrentThreadId();
}

}  // namespace zk
