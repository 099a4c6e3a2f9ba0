#pragma once
// Fixed-size block pools over a lock-free free list; blocks are recycled, never freed.
#include <atomic>
#include <cstdint>

#include "runtime/async/atomic_list.h"
#include "runtime/async/thread_cache.h"

namespace qor::async {

class ObjectPool {
 public:
  // A pool with a cache index (below detail::kCachedPools) keeps per-thread caches of
  // free blocks; it must live as long as the threads that use it.
  explicit ObjectPool(uint32_t block_size, int32_t cache_index = -1);
  ObjectPool(const ObjectPool&) = delete;
  ObjectPool& operator=(const ObjectPool&) = delete;

  // A block of block_size() bytes, 64-byte aligned: a freed one when there is one.
  void* Allocate();
  void Free(void* block);

  uint32_t block_size() const { return block_size_; }
  // Blocks not on the shared free list (with per-thread caches this includes cached blocks).
  int32_t handed_out() const;
  // Blocks on the shared free list.
  int32_t on_free_list() const { return on_free_list_.load(std::memory_order_relaxed); }
  // Blocks taken from the heap so far; stops growing once the pool is warm.
  uint32_t blocks_made() const { return made_.load(std::memory_order_relaxed); }
  // Allocate calls so far (of every thread).
  uint64_t allocations() const;

 private:
  friend struct detail::ThreadCache;

  void* NewBlock();
  // Moves a chain of `count` free blocks to the shared free list.
  void PushBatch(void* chain, uint32_t count);
  // How many blocks a batch's head lists.
  uint32_t ListCapacity() const;

  const uint32_t block_size_;
  const int32_t cache_index_;
  alignas(64) AtomicList free_;
  std::atomic<int32_t> handed_out_{0};
  std::atomic<int32_t> on_free_list_{0};
  std::atomic<uint32_t> made_{0};
  alignas(64) std::atomic<uint64_t> allocations_{0};  // pools without per-thread caches
};

// 256-byte blocks for tasks (every task kind fits in one) and parallel-loop jobs.
inline constexpr uint32_t kTaskBlockSize = 256;
ObjectPool& TaskPool();
// Blocks of one task exit handler.
ObjectPool& ExitHandlerPool();

namespace detail {
void InitializePools();
}  // namespace detail

}  // namespace qor::async
