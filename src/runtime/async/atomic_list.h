#pragma once
// Lock-free singly linked lists over reference-counted nodes from one process-wide
// node pool. A node is recycled only when nobody holds it, so a thread that holds the
// head may read its next link while another thread pops it.
#include <atomic>
#include <cstdint>

namespace qor::async {

struct alignas(64) ListNode {
  void* payload = nullptr;  // written before the node is published, read after it is taken
  std::atomic<ListNode*> next{nullptr};
  std::atomic<uint32_t> refs{1};
  std::atomic<uint32_t> release{0};
  std::atomic<uint32_t> rank{0};  // nodes after this one, kept by the scheduler's ordered list
};

// Payload that only wakes a parked thread.
inline void* const kWakeToken = reinterpret_cast<void*>(uintptr_t{1});

// Builds the node pool with its closed sentinel and the other task-system pools.
// Safe to call more than once; the pools live until the process ends.
void InitializeTaskSystem();

class AtomicList {
 public:
  AtomicList() = default;
  AtomicList(const AtomicList&) = delete;
  AtomicList& operator=(const AtomicList&) = delete;

  // The closed sentinel: a list whose head it is counts as closed (or parked).
  static ListNode* Sentinel();
  // A node from the pool holding `payload`, with one reference.
  static ListNode* NewNode(void* payload);
  // Returns a node taken off a list once its payload is consumed.
  static void RetireNode(ListNode* node);
  // Drops one reference; the last one of a retired node recycles it.
  static void ReleaseNode(ListNode* node);

  // Holds the head (one reference more) unless it is null or `stop`.
  ListNode* AcquireHead(ListNode* stop);
  void Push(ListNode* node);
  // As Push, but false (and the node not pushed) while the head is the sentinel.
  bool PushUnlessClosed(ListNode* node);
  // Takes the newest node; null when empty or closed.
  ListNode* Pop();
  // Swaps in `value` (null, or the sentinel to close or park) and answers the old chain,
  // newest first (possibly the sentinel itself).
  ListNode* ExchangeHead(ListNode* value);
  // Replaces `expected` by `value`; true on success.
  bool CompareExchangeHead(ListNode* expected, ListNode* value);
  // Retires every node; leaves the list empty (also when it was closed).
  void Clear();

  ListNode* Head() const { return head_.load(std::memory_order_acquire); }
  ListNode* HeadSeqCst() const { return head_.load(std::memory_order_seq_cst); }
  bool IsEmpty() const { return Head() == nullptr; }
  bool IsClosed() const { return Head() == Sentinel(); }

 private:
  std::atomic<ListNode*> head_{nullptr};
};

// Nodes ever made by the pool (for tests and statistics).
uint32_t NodesEverMade();

}  // namespace qor::async
