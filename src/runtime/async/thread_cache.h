#pragma once
// Per-thread caches of free list nodes and pool blocks. They move to and from the shared
// pools in batches, so a thread that keeps allocating and freeing touches no shared word.
#include <atomic>
#include <cstdint>

namespace qor::async {
struct ListNode;
}

namespace qor::async::detail {

struct NodeCache {
  ListNode* head = nullptr;  // linked through `next`
  uint32_t count = 0;

  ListNode* Take();
  void Put(ListNode* node);
  void Flush();
};

struct BlockCache {
  void* head = nullptr;  // linked through each block's first word
  uint32_t count = 0;
  // Allocate calls of this thread; written by this thread only, so without a locked
  // instruction, and read by the pool's statistics.
  std::atomic<uint64_t> allocations{0};
};

// The task pool and the exit-handler pool have caches.
inline constexpr uint32_t kCachedPools = 2;

struct ThreadCache {
  BlockCache blocks[kCachedPools];
  NodeCache nodes;
  ThreadCache* next = nullptr;  // the list of live caches, for statistics
  ThreadCache* previous = nullptr;
  ThreadCache();
  // Blocks first: handing a batch of blocks back takes a node.
  ~ThreadCache();
};

ThreadCache& LocalCache();

}  // namespace qor::async::detail
