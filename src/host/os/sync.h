#pragma once
// Kernel synchronisation objects: a re-entrant critical section and events.
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>

namespace host::os {

inline constexpr uint32_t kInfinite = 0xFFFFFFFFu;

enum class WaitResult { kSignaled, kTimeout };

// Re-entrant lock: the owning thread may enter again and must leave as often.
// Enter tries `spin_count` times, pausing between tries, before it blocks.
class CriticalSection {
 public:
  explicit CriticalSection(uint32_t spin_count = 4000) : spin_count_(spin_count) {}
  CriticalSection(const CriticalSection&) = delete;
  CriticalSection& operator=(const CriticalSection&) = delete;

  bool TryEnter();
  void Enter();
  void Leave();

  // True when the calling thread holds the section.
  bool IsHeldByCurrentThread() const;
  uint32_t spin_count() const { return spin_count_; }

 private:
  bool TryAcquireWord(bool look_first);
  bool TryEnterWith(bool look_first);

  // 0 free, 1 held, 2 held with waiters.
  std::atomic<uint32_t> word_{0};
  std::atomic<uint32_t> owner_{0};
  uint32_t depth_ = 0;  // touched only by the owner
  uint32_t spin_count_;
};

// Manual-reset events stay set until Reset; auto-reset events release one waiter
// and clear themselves.
class Event {
 public:
  Event(bool manual_reset, bool initially_set) : manual_(manual_reset), set_(initially_set) {}
  Event(const Event&) = delete;
  Event& operator=(const Event&) = delete;

  void Set();
  void Reset();
  WaitResult Wait(uint32_t ms = kInfinite);
  // Reads the state without consuming it.
  bool IsSet() const;
  bool manual_reset() const { return manual_; }

 private:
  const bool manual_;
  mutable std::mutex mutex_;
  std::condition_variable cv_;
  bool set_;
};

}  // namespace host::os
