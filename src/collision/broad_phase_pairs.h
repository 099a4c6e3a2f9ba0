#pragma once
// The broad phase's kept pairs: two shapes of the checker's tree, at least one of whose
// categories looks for something, whose tree boxes met when the later of them entered
// the tree. A pair goes when either shape leaves the tree or enters it again (and the
// shape entering finds its pairs anew), so finding pairs costs in proportion to the
// shapes that moved out of their boxes; the update then tests the kept pairs' world
// boxes, which is all the tree would have told it.
#include <algorithm>
#include <cstdint>

#include "runtime/async/task_scheduler.h"
#include "runtime/memory/allocator.h"

namespace zk {

class CollisionShape3D;

struct ShapePair {
  CollisionShape3D* a;
  CollisionShape3D* b;
};

// A growable array of shape pairs on an allocator.
class ShapePairArray {
 public:
  explicit ShapePairArray(qor::memory::AllocatorBase* allocator = qor::memory::DefaultAllocator())
      : allocator_(allocator) {}
  ~ShapePairArray() {
    if (data_ != nullptr) allocator_->Free(data_);
  }
  ShapePairArray(const ShapePairArray&) = delete;
  ShapePairArray& operator=(const ShapePairArray&) = delete;

  uint64_t count() const { return count_; }
  ShapePair* data() { return data_; }
  const ShapePair* data() const { return data_; }
  ShapePair& operator[](uint64_t i) { return data_[i]; }
  void Clear() { count_ = 0; }
  void Truncate(uint64_t n) { count_ = n < count_ ? n : count_; }
  // Room for n pairs; false, with the array unchanged, when the block cannot be had.
  bool Reserve(uint64_t n);
  // Appends a pair; a full array grows by half. A pair that finds no memory is dropped.
  void Append(const ShapePair& pair) {
    if (count_ == capacity_ && !Reserve(capacity_ + 16 + capacity_ / 2)) return;
    data_[count_++] = pair;
  }

 private:
  qor::memory::AllocatorBase* allocator_;
  ShapePair* data_ = nullptr;
  uint64_t count_ = 0;
  uint64_t capacity_ = 0;
};

class BroadPhasePairs {
 public:
  // One list per thread of the stage that finds new pairs, so its appends take no lock.
  static constexpr uint32_t kSlots = qor::async::TaskScheduler::kMaxSlots + 1;

  explicit BroadPhasePairs(qor::memory::AllocatorBase* allocator) : pairs_(allocator), departed_(allocator) {}

  // The shape left the tree: its pairs go in the next pass, which only compares the
  // pointer, so the shape may be deleted before.
  void NoteDeparted(const CollisionShape3D* shape) { departed_.Append(ShapePair{const_cast<CollisionShape3D*>(shape), nullptr}); }
  // Begins an update's pass over the pairs: the ones kept so far count as old, and the
  // departed shapes are ordered for look-ups.
  void BeginPass() {
    old_count_ = pairs_.count();
    std::sort(departed_.data(), departed_.data() + departed_.count(), Before);
  }
  uint64_t old_count() const { return old_count_; }
  // Whether the shape left the tree since the last pass (compares the pointer only).
  bool Departed(const CollisionShape3D* shape) const {
    return departed_.count() != 0 &&
           std::binary_search(departed_.data(), departed_.data() + departed_.count(),
                              ShapePair{const_cast<CollisionShape3D*>(shape), nullptr}, Before);
  }
  // Ends the pass, keeping the pairs whose flag is set. Without flags it drops the old
  // pairs of departed shapes and of shapes for which `entered(shape)` holds.
  template <class Entered>
  void EndPass(const uint8_t* keep, Entered&& entered) {
    uint64_t kept = 0;
    for (uint64_t i = 0; i < pairs_.count(); ++i) {
      const ShapePair p = pairs_[i];
      if (keep != nullptr) {
        if (keep[i] == 0) continue;
      } else if (i < old_count_ &&
                 (Departed(p.a) || Departed(p.b) || entered(p.a) || entered(p.b))) {
        continue;
      }
      pairs_[kept++] = p;
    }
    pairs_.Truncate(kept);
    departed_.Clear();
    old_count_ = 0;
  }
  // Forgets every pair (the shapes then all find theirs anew).
  void Clear() {
    pairs_.Clear();
    departed_.Clear();
    old_count_ = 0;
  }
  ShapePairArray& Mine() {
    const qor::async::TaskScheduler* scheduler = qor::async::TaskScheduler::Get();
    const uint32_t slot = scheduler != nullptr ? scheduler->CurrentSlot() : kSlots - 1;
    return found_[slot < kSlots - 1 ? slot : kSlots - 1].list;
  }
  // Moves the pairs the stage found into the kept ones.
  void TakeFound();

  uint64_t count() const { return pairs_.count(); }
  const ShapePair* data() const { return pairs_.data(); }

 private:
  struct alignas(64) Slot {
    ShapePairArray list;
  };
  static bool Before(const ShapePair& x, const ShapePair& y) { return x.a < y.a; }

  ShapePairArray pairs_;
  ShapePairArray departed_;
  uint64_t old_count_ = 0;
  Slot found_[kSlots];
};

}  // namespace zk
