#pragma once
// A barrier pair for a fast side and a rare side that must see each other's writes
// (a thread publishing work against a thread about to sleep). The rare side makes
// every running thread of the process execute a full barrier, so the fast side only
// needs to keep the compiler from reordering. Where the system cannot do that, the
// fast side falls back to a full barrier itself.
#include <atomic>

namespace qor::async {

namespace detail {
// Set once the process is registered for process-wide barriers.
extern std::atomic<bool> g_heavy_barrier_ready;
}  // namespace detail

// Registers the process for HeavyBarrier; safe to call more than once.
void PrepareHeavyBarrier();

// The fast side: between a store and a later load of words the rare side also uses.
inline void LightBarrier() {
  if (detail::g_heavy_barrier_ready.load(std::memory_order_relaxed)) {
    std::atomic_signal_fence(std::memory_order_seq_cst);
  } else {
    std::atomic_thread_fence(std::memory_order_seq_cst);
  }
}

// The rare side: a full barrier on every thread of the process that is running now.
void HeavyBarrier();

}  // namespace qor::async
