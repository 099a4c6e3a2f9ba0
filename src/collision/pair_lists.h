#pragma once
// The pair and ended lists of the collision checker's update: appends that grow a list,
// ascending (lower, higher) order with each pair once, and one list per thread of a
// stage so that its appends take no lock.
#include <algorithm>
#include <cstdint>

#include "collision/collision_checker.h"
#include "runtime/async/parallel_for_task.h"
#include "runtime/async/task_scheduler.h"

namespace zk {

inline bool PairBefore(const CollisionPair& p, uint32_t lower, uint32_t higher) {
  return p.lower != lower ? p.lower < lower : p.higher < higher;
}

// Appends a record; a full list grows by half. A record that finds no memory is dropped.
inline void AppendPair(Array24& list, const CollisionPair& pair) {
  if (list.count == list.capacity && !ResizeArray24(list, list.capacity + 1 + list.capacity / 2)) return;
  static_cast<CollisionPair*>(list.data)[list.count++] = pair;
}

// Puts the list in ascending (lower, higher) order and keeps each pair once: the stages
// append in any order, and both sides of a pair may find it.
inline void SortUnique(Array24& list) {
  auto* data = static_cast<CollisionPair*>(list.data);
  if (data == nullptr) return;
  std::sort(data, data + list.count,
            [](const CollisionPair& a, const CollisionPair& b) { return PairBefore(a, b.lower, b.higher); });
  CollisionPair* end = std::unique(data, data + list.count, [](const CollisionPair& a, const CollisionPair& b) {
    return a.lower == b.lower && a.higher == b.higher;
  });
  list.count = static_cast<uint64_t>(end - data);
}

// One list per thread that takes part in a stage, so that appends take no lock: the task
// slots' threads and, as the last, an updating thread that is no task thread. The lists
// are joined and sorted after the stage, so the result does not depend on which thread
// found what.
struct PairThreadLists {
  static constexpr uint32_t kCount = qor::async::TaskScheduler::kMaxSlots + 1;
  struct alignas(64) Slot {
    Array24 list;
  };
  Slot slots[kCount];

  PairThreadLists() {
    for (Slot& slot : slots) slot.list.allocator = qor::memory::DefaultAllocator();
  }
  ~PairThreadLists() {
    for (Slot& slot : slots) ResizeArray24(slot.list, 0);
  }
  PairThreadLists(const PairThreadLists&) = delete;
  PairThreadLists& operator=(const PairThreadLists&) = delete;

  Array24& Mine() {
    const qor::async::TaskScheduler* scheduler = qor::async::TaskScheduler::Get();
    const uint32_t slot = scheduler != nullptr ? scheduler->CurrentSlot() : kCount - 1;
    return slots[slot < kCount - 1 ? slot : kCount - 1].list;
  }
  // Sorts each list on its own, in parallel (ascending (lower, higher)).
  void SortEach() {
    qor::async::ParallelFor(kCount, [this](uint32_t i) {
      auto* data = static_cast<CollisionPair*>(slots[i].list.data);
      if (data == nullptr || slots[i].list.count < 2) return;
      std::sort(data, data + slots[i].list.count,
                [](const CollisionPair& a, const CollisionPair& b) { return PairBefore(a, b.lower, b.higher); });
    });
  }
  // After SortEach: merges the lists into `out` (emptied first) in ascending order with
  // each pair once, emptying them; false, with the lists kept, when `out` cannot grow.
  bool MergeInto(Array24& out) {
    uint64_t total = 0;
    uint32_t runs[kCount];
    uint64_t at[kCount];
    uint32_t run_count = 0;
    for (uint32_t i = 0; i < kCount; ++i) {
      total += slots[i].list.count;
      if (slots[i].list.count == 0) continue;
      at[run_count] = 0;
      runs[run_count++] = i;
    }
    out.count = 0;
    if (total > out.capacity && !ResizeArray24(out, total)) return false;
    auto* dst = static_cast<CollisionPair*>(out.data);
    uint64_t n = 0;
    while (run_count != 0) {
      // The smallest head of the (few) runs left.
      uint32_t best = 0;
      const CollisionPair* head = static_cast<const CollisionPair*>(slots[runs[0]].list.data) + at[0];
      for (uint32_t r = 1; r < run_count; ++r) {
        const CollisionPair* p = static_cast<const CollisionPair*>(slots[runs[r]].list.data) + at[r];
        if (PairBefore(*p, head->lower, head->higher)) {
          best = r;
          head = p;
        }
      }
      if (n == 0 || dst[n - 1].lower != head->lower || dst[n - 1].higher != head->higher) dst[n++] = *head;
      if (++at[best] == slots[runs[best]].list.count) {
        slots[runs[best]].list.count = 0;
        --run_count;
        runs[best] = runs[run_count];
        at[best] = at[run_count];
      }
    }
    out.count = n;
    return true;
  }
  // Moves every record into `out` (emptying the lists); false when `out` cannot grow.
  bool JoinInto(Array24& out) {
    uint64_t total = out.count;
    for (const Slot& slot : slots) total += slot.list.count;
    if (total > out.capacity && !ResizeArray24(out, total)) return false;
    for (Slot& slot : slots) {
      if (slot.list.count == 0) continue;
      std::copy_n(static_cast<const CollisionPair*>(slot.list.data), slot.list.count,
                  static_cast<CollisionPair*>(out.data) + out.count);
      out.count += slot.list.count;
      slot.list.count = 0;
    }
    return true;
  }
};

}  // namespace zk
