#pragma once
// Open-addressing set of shape pointers with power-of-two capacity. A pointer's home slot
// is (pointer >> 7) & (capacity - 1); probing is linear, and look-ups probe no further
// than the longest probe any insertion needed. The slots in use are also listed densely
// (in no particular order), so a walk over the members costs their count, not the
// capacity.
#include <cstdint>

#include "runtime/memory/allocator.h"

namespace zk {

class CollisionShape;

class ActiveShapeSet {
 public:
  static constexpr uint32_t kEmpty = 0;
  static constexpr uint32_t kUsed = 1;
  static constexpr uint32_t kDeleted = 2;

  explicit ActiveShapeSet(qor::memory::AllocatorBase* allocator) : allocator_(allocator) {}
  ~ActiveShapeSet();
  ActiveShapeSet(const ActiveShapeSet&) = delete;
  ActiveShapeSet& operator=(const ActiveShapeSet&) = delete;

  // Room for n entries: nothing while n + n / 2 + 1 fits, else the capacity becomes the
  // smallest power of two not below it and the entries are re-inserted. False, with the
  // set unchanged, when the arrays cannot be had.
  bool Reserve(uint32_t n);
  bool Contains(const CollisionShape* shape) const;
  // False when present or when there is no room.
  bool Insert(CollisionShape* shape);
  bool Remove(const CollisionShape* shape);

  uint32_t count() const { return count_; }
  uint32_t capacity() const { return capacity_; }
  uint32_t longest_probe() const { return longest_probe_; }
  // Slot order walk: null for slots not in use.
  CollisionShape* at(uint32_t slot) const { return states_[slot] == kUsed ? entries_[slot] : nullptr; }
  // Member walk, i below count().
  CollisionShape* member(uint32_t i) const { return entries_[members_[i]]; }

 private:
  uint32_t Home(const CollisionShape* shape) const {
    return static_cast<uint32_t>(reinterpret_cast<uintptr_t>(shape) >> 7) & (capacity_ - 1);
  }
  uint32_t FindSlot(const CollisionShape* shape) const;
  void Place(CollisionShape* shape);

  qor::memory::AllocatorBase* allocator_;
  uint32_t* states_ = nullptr;
  CollisionShape** entries_ = nullptr;
  uint32_t* members_ = nullptr;    // slots in use, densely
  uint32_t* positions_ = nullptr;  // per slot in use: its place in members_
  uint32_t count_ = 0;
  uint32_t longest_probe_ = 0;
  uint32_t capacity_ = 0;
};

}  // namespace zk
