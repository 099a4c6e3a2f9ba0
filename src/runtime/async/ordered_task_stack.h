#pragma once
// The scheduler's ordered list of shared tasks: filled as a whole chain while empty,
// popped one node at a time by every task thread. The head carries a change counter
// beside the pointer, so a pop needs one compare-and-swap and no reference counting;
// nodes are never freed, so reading a popped node's link is safe and the counter
// rejects a stale one.
#include <atomic>
#include <cassert>
#include <cstdint>

#include "runtime/async/atomic_list.h"

namespace qor::async {

class OrderedTaskStack {
 public:
  static constexpr uint32_t kMaxTake = 64;

  // Takes the oldest nodes as a chain: about 1 / `takers` of what is left (at least one,
  // at most kMaxTake), so that a long list is shared out in shrinking runs and the last
  // tasks are taken one by one. Null when empty.
  ListNode* Pop(uint32_t takers) {
    uint64_t head = word_.load(std::memory_order_acquire);
    for (;;) {
      ListNode* first = PointerOf(head);
      if (first == nullptr) return nullptr;
      // Links read here may be stale when another thread pops meanwhile; the changed
      // counter then fails the exchange. Nodes below the head change only after they
      // were popped, so a successful exchange means every link read was current.
      const uint32_t left = first->rank.load(std::memory_order_relaxed) + 1;
      uint32_t take = left / (takers == 0 ? 1 : takers);
      take = take < 1 ? 1 : (take > kMaxTake ? kMaxTake : take);
      ListNode* last = first;
      for (uint32_t i = 1; i < take; ++i) {
        ListNode* next = last->next.load(std::memory_order_acquire);
        if (next == nullptr) break;
        last = next;
      }
      ListNode* rest = last->next.load(std::memory_order_acquire);
      if (word_.compare_exchange_weak(head, Pack(rest, head), std::memory_order_acq_rel, std::memory_order_acquire)) {
        last->next.store(nullptr, std::memory_order_relaxed);
        return first;
      }
    }
  }

  // Installs a chain when the stack is empty; false (and nothing changed) otherwise.
  // Each node's rank must hold the number of nodes after it.
  bool InstallIfEmpty(ListNode* chain) {
    uint64_t head = word_.load(std::memory_order_acquire);
    if (PointerOf(head) != nullptr) return false;
    return word_.compare_exchange_strong(head, Pack(chain, head), std::memory_order_seq_cst,
                                         std::memory_order_relaxed);
  }

  // Takes the whole chain.
  ListNode* TakeAll() {
    uint64_t head = word_.load(std::memory_order_acquire);
    while (!word_.compare_exchange_weak(head, Pack(nullptr, head), std::memory_order_acq_rel,
                                        std::memory_order_acquire)) {
    }
    return PointerOf(head);
  }

  bool IsEmpty() const { return PointerOf(word_.load(std::memory_order_acquire)) == nullptr; }

 private:
  // Nodes are 64-byte aligned and user-space addresses fit in 47 bits, so a node
  // pointer takes 41 bits and the other 23 count changes (wrapping after 8 million).
  static constexpr int kTagShift = 41;
  static_assert(alignof(ListNode) == 64);

  static ListNode* PointerOf(uint64_t word) {
    return reinterpret_cast<ListNode*>((word & ((uint64_t{1} << kTagShift) - 1)) << 6);
  }
  static uint64_t Pack(ListNode* node, uint64_t previous) {
    const auto address = reinterpret_cast<uint64_t>(node);
    assert(address >> 47 == 0 && "node address outside the packed range");
    const uint64_t tag = (previous >> kTagShift) + 1;
    return (tag << kTagShift) | (address >> 6);
  }

  std::atomic<uint64_t> word_{0};
};

}  // namespace qor::async
