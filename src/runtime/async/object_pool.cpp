#include "runtime/async/object_pool.h"

#include <algorithm>
#include <mutex>
#include <new>

#include "runtime/async/task_exit_event_handler.h"
#include "runtime/async/prefetch.h"
#include "runtime/memory/allocator.h"

namespace qor::async {
namespace {

std::atomic<ObjectPool*> g_task_pool{nullptr};
std::atomic<ObjectPool*> g_exit_handler_pool{nullptr};
ObjectPool* g_cached_pools[detail::kCachedPools] = {};

// Live thread caches, and the allocation counts of caches whose threads have ended.
std::mutex& CachesMutex() {
  static auto* mutex = new std::mutex();
  return *mutex;
}
detail::ThreadCache* g_caches = nullptr;           // guarded by CachesMutex
uint64_t g_ended_allocations[detail::kCachedPools] = {};  // guarded by CachesMutex

// Free blocks move between a thread's cache and the shared list in batches of this many.
constexpr uint32_t kBatch = 32;

constexpr uint32_t RoundUp64(uint32_t n) { return (n + 63u) & ~63u; }

// A free block's first word links the next free block; the head of a batch on the shared
// list keeps the batch's length in its second word.
void*& NextBlock(void* block) { return static_cast<void**>(block)[0]; }
uint32_t& BatchCount(void* block) { return *reinterpret_cast<uint32_t*>(static_cast<void**>(block) + 1); }
// From its third word on, the head of a batch lists the batch's next blocks (as many as
// fit), so that the thread taking the batch can fetch them all at once: they were last
// written on the thread that freed them, and fetching them one by one, each found
// through the one before, would wait for every line in turn.
constexpr uint32_t kFirstListedWord = 2;
void** ListedBlocks(void* block) { return static_cast<void**>(block) + kFirstListedWord; }

}  // namespace

ObjectPool::ObjectPool(uint32_t block_size, int32_t cache_index)
    : block_size_(block_size < 16 ? 16 : block_size),
      cache_index_(cache_index >= 0 && cache_index < static_cast<int32_t>(detail::kCachedPools) ? cache_index : -1) {
  if (cache_index_ >= 0) g_cached_pools[cache_index_] = this;
}

uint64_t ObjectPool::allocations() const {
  if (cache_index_ < 0) return allocations_.load(std::memory_order_relaxed);
  std::lock_guard<std::mutex> lock(CachesMutex());
  uint64_t total = g_ended_allocations[cache_index_];
  for (detail::ThreadCache* c = g_caches; c != nullptr; c = c->next) {
    total += c->blocks[cache_index_].allocations.load(std::memory_order_relaxed);
  }
  return total;
}

int32_t ObjectPool::handed_out() const {
  if (cache_index_ < 0) return handed_out_.load(std::memory_order_relaxed);
  return static_cast<int32_t>(blocks_made()) - on_free_list();
}

// Blocks come from the global allocator and are never given back: a pool only grows
// until it is warm.
void* ObjectPool::NewBlock() {
  void* block = qor::memory::AllocateFrom(qor::memory::GlobalAllocator(), RoundUp64(block_size_), 64);
  if (block == nullptr) throw std::bad_alloc();
  made_.fetch_add(1, std::memory_order_relaxed);
  return block;
}

uint32_t ObjectPool::ListCapacity() const { return RoundUp64(block_size_) / sizeof(void*) - kFirstListedWord; }

void ObjectPool::PushBatch(void* chain, uint32_t count) {
  BatchCount(chain) = count;
  void** listed = ListedBlocks(chain);
  const uint32_t capacity = ListCapacity();
  uint32_t n = 0;
  for (void* block = NextBlock(chain); block != nullptr && n < capacity; block = NextBlock(block)) listed[n++] = block;
  on_free_list_.fetch_add(static_cast<int32_t>(count), std::memory_order_relaxed);
  free_.Push(AtomicList::NewNode(chain));
}

void* ObjectPool::Allocate() {
  if (cache_index_ >= 0) {
    detail::BlockCache& cache = detail::LocalCache().blocks[cache_index_];
    cache.allocations.store(cache.allocations.load(std::memory_order_relaxed) + 1, std::memory_order_relaxed);
    if (cache.head == nullptr) {
      if (ListNode* node = free_.Pop()) {
        cache.head = node->payload;
        cache.count = BatchCount(cache.head);
        void* const* listed = ListedBlocks(cache.head);
        const uint32_t n = cache.count > 1 ? std::min(cache.count - 1, ListCapacity()) : 0;
        for (uint32_t i = 0; i < n; ++i) PrefetchForWrite(listed[i]);
        AtomicList::RetireNode(node);
        on_free_list_.fetch_sub(static_cast<int32_t>(cache.count), std::memory_order_relaxed);
      }
    }
    if (void* block = cache.head) {
      cache.head = NextBlock(block);
      --cache.count;
      // Blocks usually come back from other threads' caches: start fetching the next.
      if (cache.head != nullptr) PrefetchForWrite(cache.head);
      return block;
    }
    return NewBlock();
  }
  allocations_.fetch_add(1, std::memory_order_relaxed);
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

ThreadCache::ThreadCache() {
  std::lock_guard<std::mutex> lock(CachesMutex());
  next = g_caches;
  if (g_caches != nullptr) g_caches->previous = this;
  g_caches = this;
}

ThreadCache::~ThreadCache() {
  {
    std::lock_guard<std::mutex> lock(CachesMutex());
    for (uint32_t i = 0; i < kCachedPools; ++i) {
      g_ended_allocations[i] += blocks[i].allocations.load(std::memory_order_relaxed);
    }
    if (previous != nullptr) previous->next = next; else g_caches = next;
    if (next != nullptr) next->previous = previous;
  }
  for (uint32_t i = 0; i < kCachedPools; ++i) {
    if (blocks[i].head != nullptr && g_cached_pools[i] != nullptr) {
      g_cached_pools[i]->PushBatch(blocks[i].head, blocks[i].count);
    }
    blocks[i].head = nullptr;
    blocks[i].count = 0;
  }
  nodes.Flush();
}

}  // namespace detail

// Asked for on every task; the start-up check runs only until the pools exist.
ObjectPool& TaskPool() {
  ObjectPool* pool = g_task_pool.load(std::memory_order_acquire);
  if (pool != nullptr) return *pool;
  InitializeTaskSystem();
  return *g_task_pool.load(std::memory_order_acquire);
}

ObjectPool& ExitHandlerPool() {
  ObjectPool* pool = g_exit_handler_pool.load(std::memory_order_acquire);
  if (pool != nullptr) return *pool;
  InitializeTaskSystem();
  return *g_exit_handler_pool.load(std::memory_order_acquire);
}

namespace detail {
void InitializePools() {
  g_task_pool.store(new ObjectPool(kTaskBlockSize, 0), std::memory_order_release);
  g_exit_handler_pool.store(new ObjectPool(sizeof(TaskExitEventHandler), 1), std::memory_order_release);
}
}  // namespace detail

}  // namespace qor::async
