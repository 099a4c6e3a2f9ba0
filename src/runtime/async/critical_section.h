#pragma once
// The engine's lock: re-entrant on its owning thread, spins before it blocks, and is
// tried once before it is waited for.
#include <cstdint>

#include "host/os/sync.h"

namespace qor::async {

class CriticalSection {
 public:
  explicit CriticalSection(uint32_t spin_count = 4000) : section_(spin_count) {}
  CriticalSection(const CriticalSection&) = delete;
  CriticalSection& operator=(const CriticalSection&) = delete;

  bool TryEnter() { return section_.TryEnter(); }
  void Enter() {
    if (!section_.TryEnter()) section_.Enter();
  }
  void Leave() { section_.Leave(); }
  bool IsHeldByCurrentThread() const { return section_.IsHeldByCurrentThread(); }

 private:
  host::os::CriticalSection section_;
};

// Holds a critical section for a scope.
class ScopedCriticalSection {
 public:
  explicit ScopedCriticalSection(CriticalSection& section) : section_(section) { section_.Enter(); }
  ~ScopedCriticalSection() { section_.Leave(); }
  ScopedCriticalSection(const ScopedCriticalSection&) = delete;
  ScopedCriticalSection& operator=(const ScopedCriticalSection&) = delete;

 private:
  CriticalSection& section_;
};

}  // namespace qor::async
