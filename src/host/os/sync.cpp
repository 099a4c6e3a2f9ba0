#include "host/os/sync.h"

#include <linux/futex.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <chrono>

#include "host/os/clock.h"
#include "host/os/clock_state.h"
#include "host/os/thread.h"

namespace host::os {
namespace {

void FutexWait(std::atomic<uint32_t>* word, uint32_t expected) {
  syscall(SYS_futex, reinterpret_cast<uint32_t*>(word), FUTEX_WAIT_PRIVATE, expected, nullptr, nullptr, 0);
}

void FutexWakeOne(std::atomic<uint32_t>* word) {
  syscall(SYS_futex, reinterpret_cast<uint32_t*>(word), FUTEX_WAKE_PRIVATE, 1, nullptr, nullptr, 0);
}

inline void CpuPause() {
#if defined(__x86_64__) || defined(__i386__)
  __builtin_ia32_pause();
#endif
}

}  // namespace

bool CriticalSection::TryAcquireWord(bool look_first) {
  // A spinning waiter reads first, so that its tries stay in its own cache until the word
  // is free; a first try goes straight to the exchange (one atomic instruction, and no
  // shared copy of the line to upgrade).
  if (look_first && word_.load(std::memory_order_relaxed) != 0) return false;
  uint32_t expected = 0;
  return word_.compare_exchange_strong(expected, 1, std::memory_order_acquire, std::memory_order_relaxed);
}

bool CriticalSection::TryEnterWith(bool look_first) {
  const uint32_t self = CurrentThreadId();
  if (owner_.load(std::memory_order_relaxed) == self) {
    ++depth_;
    return true;
  }
  if (!TryAcquireWord(look_first)) return false;
  owner_.store(self, std::memory_order_relaxed);
  depth_ = 1;
  return true;
}

bool CriticalSection::TryEnter() { return TryEnterWith(false); }

void CriticalSection::Enter() {
  if (TryEnterWith(false)) return;
  for (uint32_t i = 0; i < spin_count_; ++i) {
    CpuPause();
    if (TryEnterWith(true)) return;
  }
  // Contended: mark the word as having waiters and sleep on it.
  uint32_t c = word_.exchange(2, std::memory_order_acquire);
  while (c != 0) {
    FutexWait(&word_, 2);
    c = word_.exchange(2, std::memory_order_acquire);
  }
  owner_.store(CurrentThreadId(), std::memory_order_relaxed);
  depth_ = 1;
}

void CriticalSection::Leave() {
  if (--depth_ != 0) return;
  owner_.store(0, std::memory_order_relaxed);
  if (word_.exchange(0, std::memory_order_release) == 2) FutexWakeOne(&word_);
}

bool CriticalSection::IsHeldByCurrentThread() const {
  return owner_.load(std::memory_order_relaxed) == CurrentThreadId();
}

void Event::Set() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    set_ = true;
  }
  if (manual_) {
    cv_.notify_all();
  } else {
    cv_.notify_one();
  }
}

void Event::Reset() {
  std::lock_guard<std::mutex> lock(mutex_);
  set_ = false;
}

bool Event::IsSet() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return set_;
}

WaitResult Event::Wait(uint32_t ms) {
  std::unique_lock<std::mutex> lock(mutex_);
  auto consume = [this] {
    if (!manual_) set_ = false;
    return WaitResult::kSignaled;
  };
  if (set_) return consume();
  if (ms == kInfinite) {
    cv_.wait(lock, [this] { return set_; });
    return consume();
  }
  if (detail::g_manual_clock.load(std::memory_order_acquire)) {
    // The time-out runs on the manual clock: poll it while waiting for the event.
    const int64_t deadline = PerfCounter() + static_cast<int64_t>(ms) * (PerfFrequency() / 1000);
    while (!set_) {
      if (PerfCounter() >= deadline) return WaitResult::kTimeout;
      cv_.wait_for(lock, std::chrono::milliseconds(1));
    }
    return consume();
  }
  if (!cv_.wait_for(lock, std::chrono::milliseconds(ms), [this] { return set_; })) return WaitResult::kTimeout;
  return consume();
}

}  // namespace host::os
