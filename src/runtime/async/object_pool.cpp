#include "runtime/async/object_pool.h"

#include <cstdlib>
#include <new>

#include "runtime/async/task_exit_event_handler.h"

namespace qor::async {
namespace {

ObjectPool* g_task_pool = nullptr;
ObjectPool* g_exit_handler_pool = nullptr;
ObjectPool* g_cached_pools[detail::kCachedPools] = {};

// Free blocks move between a thread's cache and the shared list in batches of this many.
constexpr uint32_t kBatch = 32;

constexpr uint32_t RoundUp64(uint32_t n) { return (n + 63u) & ~63u; }

// A free block's first word links the next free block; the head of a batch on the shared
// list keeps the batch's length in its second word.
void*& NextBlock(void* block) { return static_cast<void**>(block)[0]; }
uint32_t& BatchCount(void* block) { return *reinterpret_cast<uint32_t*>(static_cast<void**>(block) + 1); }

}  // namespace

ObjectPool::ObjectPool(uint32_t block_size, int32_t cache_index)
    : block_size_(block_size < 16 ? 16 : block_size),
      cache_index_(cache_index >= 0 && cache_index < static_cast<int32_t>(detail::kCachedPools) ? cache_index : -1) {
  if (cache_index_ >= 0) g_cached_pools[cache_index_] = this;
}

int32_t ObjectPool::handed_out() const {
  if (cache_index_ < 0) return handed_out_.load(std::memory_order_relaxed);
  return static_cast<int32_t>(blocks_made()) - on_free_list();
}

void* ObjectPool::NewBlock() {
  void* block = std::aligned_alloc(64, RoundUp64(block_size_));
  if (block == nullptr) throw std::bad_alloc();
  made_.fetch_add(1, std::memory_order_relaxed);
  return block;
}

void ObjectPool::PushBatch(void* chain, uint32_t count) {
  BatchCount(chain) = count;
  on_free_list_.fetch_add(static_cast<int32_t>(count), std::memory_order_relaxed);
  free_.Push(AtomicList::NewNode(chain));
}

void* ObjectPool::Allocate() {
  allocations_.fetch_add(1, std::memory_order_relaxed);
  if (cache_index_ >= 0) {
    detail::BlockCache& cache = detail::LocalCache().blocks[cache_index_];
    if (cache.head == nullptr) {
      if (ListNode* node = free_.Pop()) {
        cache.head = node->payload;
        cache.count = BatchCount(cache.head);
        AtomicList::RetireNode(node);
        on_free_list_.fetch_sub(static_cast<int32_t>(cache.count), std::memory_order_relaxed);
      }
    }
    if (void* block = cache.head) {
      cache.head = NextBlock(block);
      --cache.count;
      // Blocks usually come back from other threads' caches: start fetching the next.
      if (cache.head != nullptr) __builtin_prefetch(cache.head, 1);
      return block;
    }
    return NewBlock();
  }
  handed_out_.fetch_add(1, std::memory_order_relaxed);
  if (ListNode* node = free_.Pop()) {
    on_free_list_.fetch_sub(1, std::memory_order_relaxed);
    void* block = node->payload;
    AtomicList::RetireNode(node);
    return block;
  }
  try {
    return NewBlock();
  } catch (...) {
    handed_out_.fetch_sub(1, std::memory_order_relaxed);
    throw;
  }
}

void ObjectPool::Free(void* block) {
  if (block == nullptr) return;
  if (cache_index_ >= 0) {
    detail::BlockCache& cache = detail::LocalCache().blocks[cache_index_];
    NextBlock(block) = cache.head;
    cache.head = block;
    if (++cache.count < 2 * kBatch) return;
    // Keep one batch, hand the other to the shared list.
    void* last = cache.head;
    for (uint32_t i = 1; i < kBatch; ++i) last = NextBlock(last);
    void* rest = NextBlock(last);
    NextBlock(last) = nullptr;
    cache.count = kBatch;
    PushBatch(rest, kBatch);
    return;
  }
  handed_out_.fetch_sub(1, std::memory_order_relaxed);
  on_free_list_.fetch_add(1, std::memory_order_relaxed);
  free_.Push(AtomicList::NewNode(block));
}

namespace detail {

ThreadCache& LocalCache() {
  thread_local ThreadCache cache;
  return cache;
}

ThreadCache::~ThreadCache() {
  for (uint32_t i = 0; i < kCachedPools; ++i) {
    if (blocks[i].head != nullptr && g_cached_pools[i] != nullptr) {
      g_cached_pools[i]->PushBatch(blocks[i].head, blocks[i].count);
    }
    blocks[i] = BlockCache{};
  }
  nodes.Flush();
}

}  // namespace detail

ObjectPool& TaskPool() {
  InitializeTaskSystem();
  return *g_task_pool;
}

ObjectPool& ExitHandlerPool() {
  InitializeTaskSystem();
  return *g_exit_handler_pool;
}

namespace detail {
void InitializePools() {
  g_task_pool = new ObjectPool(kTaskBlockSize, 0);
  g_exit_handler_pool = new ObjectPool(sizeof(TaskExitEventHandler), 1);
}
}  // namespace detail

}  // namespace qor::async
