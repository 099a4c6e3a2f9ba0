#pragma once
// Recycled operating-system events for waits and parallel loops, handed out reset.
#include <cstdint>

#include "host/os/sync.h"
#include "runtime/async/atomic_list.h"

namespace qor::async {

struct EventRecord {
  explicit EventRecord(bool manual) : event(manual, false), manual_reset(manual ? 1 : 0) {}
  host::os::Event event;
  uint8_t manual_reset;
};

class EventPool {
 public:
  enum Kind : uint32_t { kAutoReset = 0, kManualReset = 1 };

  // The process-wide pool.
  static EventPool& Instance();

  // A non-signalled event of the kind: a returned one when there is one.
  EventRecord* Acquire(uint32_t kind);
  // Resets the event and keeps it for the next Acquire of its kind.
  void Return(EventRecord* record);

  // Events made so far; stops growing once the pool is warm.
  uint32_t events_made() const { return made_.load(std::memory_order_relaxed); }

 private:
  EventPool() = default;

  AtomicList auto_reset_;
  AtomicList manual_reset_;
  std::atomic<uint32_t> made_{0};
};

}  // namespace qor::async
