#include "runtime/async/atomic_list.h"

#include <cstdlib>
#include <mutex>
#include <new>

#include "host/os/sync.h"
#include "runtime/async/event_pool.h"
#include "runtime/async/object_pool.h"

namespace qor::async {
namespace {

// Nodes are bumped from 64 KiB chunks that are never returned, so a stale pointer to
// a recycled node still points at a node.
constexpr size_t kChunkBytes = 64 * 1024;

struct NodePool {
  host::os::CriticalSection lock{4000};
  char* cursor = nullptr;  // guarded by lock
  char* end = nullptr;     // guarded by lock
  void* chunks = nullptr;  // guarded by lock; each chunk's first word links the previous one
  AtomicList free_nodes;
  ListNode sentinel;
  std::atomic<uint32_t> made{0};

  ListNode* Bump() {
    lock.Enter();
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
    lock.Leave();
    made.fetch_add(1, std::memory_order_relaxed);
    return node;
  }
};

NodePool* g_pool = nullptr;
std::once_flag g_init_once;

NodePool& Pool() {
  InitializeTaskSystem();
  return *g_pool;
}

}  // namespace

void InitializeTaskSystem() {
  std::call_once(g_init_once, [] {
    g_pool = new NodePool();
    detail::InitializePools();
    EventPool::Instance();
  });
}

uint32_t NodesEverMade() { return Pool().made.load(std::memory_order_relaxed); }

ListNode* AtomicList::Sentinel() { return &Pool().sentinel; }

ListNode* AtomicList::NewNode(void* payload) {
  NodePool& pool = Pool();
  ListNode* node = pool.free_nodes.Pop();
  if (node == nullptr) node = pool.Bump();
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
  Pool().free_nodes.Push(node);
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
