#include "runtime/async/atomic_list.h"

#include <cstdlib>
#include <mutex>
#include <new>

#include "runtime/async/critical_section.h"
#include "runtime/async/event_pool.h"
#include "runtime/async/object_pool.h"
#include "runtime/async/thread_cache.h"
#include "runtime/async/prefetch.h"

namespace qor::async {
namespace {

// Nodes are bumped from 64 KiB chunks that are never returned, so a stale pointer to
// a recycled node still points at a node.
constexpr size_t kChunkBytes = 64 * 1024;
// Free nodes move between a thread's own cache and the shared pool in batches of this
// many, so the shared free list is touched once per batch, not once per node.
constexpr uint32_t kBatch = 64;

struct NodePool {
  qor::async::CriticalSection lock{4000};
  char* cursor = nullptr;  // guarded by lock
  char* end = nullptr;     // guarded by lock
  void* chunks = nullptr;  // guarded by lock; each chunk's first word links the previous one
  // Batches of free nodes: each entry is a node whose payload is the rest of its batch,
  // linked through `next`.
  AtomicList batches;
  ListNode sentinel;
  std::atomic<uint32_t> made{0};

  // Bumps `count` fresh nodes linked through `next`.
  ListNode* Bump(uint32_t count) {
    ListNode* chain = nullptr;
    lock.Enter();
    for (uint32_t i = 0; i < count; ++i) {
      if (cursor == nullptr || end - cursor < static_cast<ptrdiff_t>(sizeof(ListNode))) {
        void* chunk = std::aligned_alloc(alignof(ListNode), kChunkBytes);
        if (chunk == nullptr) {
          lock.Leave();
          throw std::bad_alloc();
        }
        *static_cast<void**>(chunk) = chunks;
        chunks = chunk;
        cursor = static_cast<char*>(chunk) + sizeof(ListNode);
        end = static_cast<char*>(chunk) + kChunkBytes;
      }
      auto* node = new (cursor) ListNode();
      cursor += sizeof(ListNode);
      node->next.store(chain, std::memory_order_relaxed);
      chain = node;
    }
    lock.Leave();
    made.fetch_add(count, std::memory_order_relaxed);
    return chain;
  }

  // Hands a chain of `count` free nodes to the shared pool as one batch. The head keeps
  // the count, so a taker need not walk nodes that are in other processors' caches.
  void PushBatch(ListNode* chain, uint32_t count) {
    ListNode* holder = chain;
    holder->payload = holder->next.load(std::memory_order_relaxed);
    holder->rank.store(count, std::memory_order_relaxed);
    batches.Push(holder);
  }

  // A chain of free nodes (never empty) for a thread's cache, and its length.
  ListNode* TakeBatch(uint32_t* count) {
    if (ListNode* holder = batches.Pop()) {
      holder->next.store(static_cast<ListNode*>(holder->payload), std::memory_order_relaxed);
      holder->payload = nullptr;
      *count = holder->rank.exchange(0, std::memory_order_relaxed);
      return holder;
    }
    *count = kBatch;
    return Bump(kBatch);
  }
};

std::atomic<NodePool*> g_pool{nullptr};
std::once_flag g_init_once;

NodePool& Pool() {
  NodePool* pool = g_pool.load(std::memory_order_acquire);
  if (pool == nullptr) {
    InitializeTaskSystem();
    pool = g_pool.load(std::memory_order_acquire);
  }
  return *pool;
}

}  // namespace

void InitializeTaskSystem() {
  std::call_once(g_init_once, [] {
    g_pool.store(new NodePool(), std::memory_order_release);
    detail::InitializePools();
    EventPool::Instance();
  });
}

namespace detail {

ListNode* NodeCache::Take() {
  if (head == nullptr) {
    head = Pool().TakeBatch(&count);
  }
  ListNode* node = head;
  head = node->next.load(std::memory_order_relaxed);
  node->next.store(nullptr, std::memory_order_relaxed);
  --count;
  // Nodes usually come back from other threads' caches: start fetching the next.
  if (head != nullptr) PrefetchForWrite(head);
  return node;
}

void NodeCache::Put(ListNode* node) {
  node->next.store(head, std::memory_order_relaxed);
  head = node;
  if (++count < 2 * kBatch) return;
  // Keep one batch, hand the other to the shared pool.
  ListNode* last = head;
  for (uint32_t i = 1; i < kBatch; ++i) last = last->next.load(std::memory_order_relaxed);
  ListNode* rest = last->next.load(std::memory_order_relaxed);
  last->next.store(nullptr, std::memory_order_relaxed);
  Pool().PushBatch(rest, count - kBatch);
  count = kBatch;
}

void NodeCache::Flush() {
  if (head != nullptr) Pool().PushBatch(head, count);
  head = nullptr;
  count = 0;
}

}  // namespace detail

uint32_t NodesEverMade() { return Pool().made.load(std::memory_order_relaxed); }

ListNode* AtomicList::Sentinel() { return &Pool().sentinel; }

ListNode* AtomicList::NewNode(void* payload) {
  ListNode* node = detail::LocalCache().nodes.Take();
  node->payload = payload;
  return node;
}

void AtomicList::RetireNode(ListNode* node) {
  node->payload = nullptr;
  node->next.store(nullptr, std::memory_order_relaxed);
  node->release.fetch_add(1, std::memory_order_release);
  ReleaseNode(node);
}

void AtomicList::ReleaseNode(ListNode* node) {
  if (node->refs.fetch_sub(1, std::memory_order_acq_rel) != 1) return;
  if (node->release.exchange(0, std::memory_order_acq_rel) == 0) return;
  // A reader may have counted itself in since the count reached zero; adding (not
  // storing) keeps its reference balanced.
  node->refs.fetch_add(1, std::memory_order_relaxed);
  detail::LocalCache().nodes.Put(node);
}

ListNode* AtomicList::AcquireHead(ListNode* stop) {
  for (;;) {
    ListNode* head = head_.load(std::memory_order_acquire);
    if (head == nullptr || head == stop) return nullptr;
    head->refs.fetch_add(1, std::memory_order_acq_rel);
    if (head_.load(std::memory_order_acquire) == head) return head;
    ReleaseNode(head);
  }
}

void AtomicList::Push(ListNode* node) {
  ListNode* head = head_.load(std::memory_order_relaxed);
  do {
    node->next.store(head, std::memory_order_relaxed);
  } while (!head_.compare_exchange_weak(head, node, std::memory_order_seq_cst, std::memory_order_relaxed));
}

bool AtomicList::PushUnlessClosed(ListNode* node) {
  ListNode* const closed = Sentinel();
  ListNode* head = head_.load(std::memory_order_acquire);
  do {
    if (head == closed) {
      node->next.store(nullptr, std::memory_order_relaxed);
      return false;
    }
    node->next.store(head, std::memory_order_relaxed);
  } while (!head_.compare_exchange_weak(head, node, std::memory_order_seq_cst, std::memory_order_acquire));
  return true;
}

ListNode* AtomicList::Pop() {
  ListNode* const closed = Sentinel();
  for (;;) {
    ListNode* const held = AcquireHead(closed);
    if (held == nullptr) return nullptr;
    ListNode* next = held->next.load(std::memory_order_acquire);
    ListNode* expected = held;
    if (head_.compare_exchange_strong(expected, next, std::memory_order_seq_cst, std::memory_order_relaxed)) {
      held->next.store(nullptr, std::memory_order_relaxed);
      ReleaseNode(held);  // the hold; the list's own reference passes to the caller
      return held;
    }
    ReleaseNode(held);
  }
}

ListNode* AtomicList::ExchangeHead(ListNode* value) { return head_.exchange(value, std::memory_order_seq_cst); }

bool AtomicList::CompareExchangeHead(ListNode* expected, ListNode* value) {
  return head_.compare_exchange_strong(expected, value, std::memory_order_seq_cst, std::memory_order_relaxed);
}

void AtomicList::Clear() {
  ListNode* chain = ExchangeHead(nullptr);
  ListNode* const closed = Sentinel();
  while (chain != nullptr && chain != closed) {
    ListNode* next = chain->next.load(std::memory_order_acquire);
    RetireNode(chain);
    chain = next;
  }
}

}  // namespace qor::async
