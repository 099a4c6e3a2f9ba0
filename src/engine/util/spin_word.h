#pragma once
// A 32-bit compare-and-swap spin word (0 free, 1 held) for short critical regions
// that never call out.
#include <atomic>
#include <cstdint>

#include "host/os/clock.h"

namespace zk {

class SpinWord {
 public:
  void Lock() {
    for (uint32_t tries = 0;; ++tries) {
      uint32_t expected = 0;
      if (word_.compare_exchange_weak(expected, 1, std::memory_order_acquire, std::memory_order_relaxed)) return;
      if (tries >= 64) host::os::Yield();
    }
  }
  void Unlock() { word_.store(0, std::memory_order_release); }

 private:
  std::atomic<uint32_t> word_{0};
};

class SpinGuard {
 public:
  explicit SpinGuard(SpinWord& word) : word_(word) { word_.Lock(); }
  ~SpinGuard() { word_.Unlock(); }
  SpinGuard(const SpinGuard&) = delete;
  SpinGuard& operator=(const SpinGuard&) = delete;

 private:
  SpinWord& word_;
};

}  // namespace zk
