#pragma once
// Counter policy of shared pointers: the count changes atomically, so copies may be made
// and dropped on different threads.
#include <atomic>
#include <cstdint>

namespace qor::async {

struct ThreadSafeCounter {
  static void Increment(uint32_t* count) {
    std::atomic_ref<uint32_t>(*count).fetch_add(1, std::memory_order_relaxed);
  }
  // Answers the new value. Acquire-release, so the thread that sees 0 also sees every
  // write the other owners made before they let go.
  static uint32_t Decrement(uint32_t* count) {
    return std::atomic_ref<uint32_t>(*count).fetch_sub(1, std::memory_order_acq_rel) - 1;
  }
  static uint32_t Load(const uint32_t* count) {
    return std::atomic_ref<uint32_t>(*const_cast<uint32_t*>(count)).load(std::memory_order_acquire);
  }
};

}  // namespace qor::async
