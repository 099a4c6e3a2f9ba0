#pragma once
// Lock of the shared engine lists, re-entrant per thread: a thread that already owns
// it passes straight through, and only the outermost guard releases it. The owner is
// the thread, not its task slot: every thread outside the task system shares slot 255,
// so the asset thread and the other service threads would pass through each other's
// hold of the registry and the lists.
#include <atomic>
#include <cstdint>

#include "runtime/async/critical_section.h"

namespace zk {

class CriticalSectionLock {
 public:
  static constexpr uint32_t kNoOwner = 0xFFFFFFFFu;

  struct Guard {
    CriticalSectionLock* lock = nullptr;
    bool taken = false;
  };

  // Holds the lock for a scope.
  class Scoped {
   public:
    explicit Scoped(CriticalSectionLock& lock) { Acquire(&lock, &guard_); }
    ~Scoped() { Release(&guard_); }
    Scoped(const Scoped&) = delete;
    Scoped& operator=(const Scoped&) = delete;

   private:
    Guard guard_;
  };

  CriticalSectionLock() = default;
  CriticalSectionLock(const CriticalSectionLock&) = delete;
  CriticalSectionLock& operator=(const CriticalSectionLock&) = delete;

  // Takes the lock unless the calling thread owns it already; the guard records which.
  static void Acquire(CriticalSectionLock* lock, Guard* guard);
  // As Acquire, but answers false at once instead of waiting for another owner.
  static bool TryAcquire(CriticalSectionLock* lock, Guard* guard);
  // Releases the lock when this guard took it.
  static void Release(Guard* guard);

  // True when the calling thread owns the lock.
  bool IsOwnedByCurrentThread() const;

 private:
  qor::async::CriticalSection section_{4000};
  // The owning thread's id; compared by other threads without the section held.
  std::atomic<uint32_t> owner_{kNoOwner};
};

}  // namespace zk
