#include "runtime/async/memory_barrier.h"

#include <linux/membarrier.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <mutex>

namespace qor::async {

namespace detail {
std::atomic<bool> g_heavy_barrier_ready{false};
}  // namespace detail

namespace {
std::once_flag g_prepare_once;

long Membarrier(int command) { return syscall(__NR_membarrier, command, 0, 0); }
}  // namespace

void PrepareHeavyBarrier() {
  std::call_once(g_prepare_once, [] {
    const long supported = Membarrier(MEMBARRIER_CMD_QUERY);
    if (supported < 0 || (supported & MEMBARRIER_CMD_PRIVATE_EXPEDITED) == 0) return;
    if (Membarrier(MEMBARRIER_CMD_REGISTER_PRIVATE_EXPEDITED) != 0) return;
    detail::g_heavy_barrier_ready.store(true, std::memory_order_seq_cst);
  });
}

void HeavyBarrier() {
  std::atomic_thread_fence(std::memory_order_seq_cst);
  if (detail::g_heavy_barrier_ready.load(std::memory_order_relaxed)) Membarrier(MEMBARRIER_CMD_PRIVATE_EXPEDITED);
}

}  // namespace qor::async
