#pragma once
// Brief busy waits: a result that is microseconds away is cheaper to spin for than to
// sleep for, since a sleep costs a wake-up call on the other side and a reschedule here.
#include <cstdint>

namespace qor::async {

inline void CpuPause() {
#if defined(__x86_64__) || defined(__i386__)
  __builtin_ia32_pause();
#elif defined(__aarch64__)
  asm volatile("yield");
#endif
}

// Pauses a waiter spends before it sleeps (some tens of microseconds).
inline constexpr uint32_t kWaitSpins = 2048;

// Spins until `done()` holds or the budget is spent; answers whether it holds.
template <class Done>
bool SpinUntil(Done done, uint32_t spins = kWaitSpins) {
  for (uint32_t i = 0; i < spins; ++i) {
    if (done()) return true;
    CpuPause();
  }
  return done();
}

}  // namespace qor::async
