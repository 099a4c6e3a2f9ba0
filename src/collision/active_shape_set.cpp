#include "collision/active_shape_set.h"

#include <cstring>

namespace zk {

ActiveShapeSet::~ActiveShapeSet() {
  if (states_ != nullptr) allocator_->Free(states_);
  if (entries_ != nullptr) allocator_->Free(entries_);
  if (members_ != nullptr) allocator_->Free(members_);
  if (positions_ != nullptr) allocator_->Free(positions_);
}

bool ActiveShapeSet::Reserve(uint32_t n) {
  const uint64_t wanted = uint64_t{n} + n / 2 + 1;
  if (wanted <= capacity_) return true;
  uint64_t capacity = 1;
  while (capacity < wanted) capacity <<= 1;
  if (capacity > (uint64_t{1} << 31)) return false;
  auto* states = static_cast<uint32_t*>(allocator_->Allocate(capacity * sizeof(uint32_t), 0));
  auto* entries = static_cast<CollisionShape**>(allocator_->Allocate(capacity * sizeof(CollisionShape*), 0));
  auto* members = static_cast<uint32_t*>(allocator_->Allocate(capacity * sizeof(uint32_t), 0));
  auto* positions = static_cast<uint32_t*>(allocator_->Allocate(capacity * sizeof(uint32_t), 0));
  if (states == nullptr || entries == nullptr || members == nullptr || positions == nullptr) {
    if (states != nullptr) allocator_->Free(states);
    if (entries != nullptr) allocator_->Free(entries);
    if (members != nullptr) allocator_->Free(members);
    if (positions != nullptr) allocator_->Free(positions);
    return false;
  }
  std::memset(states, 0, capacity * sizeof(uint32_t));
  uint32_t* old_states = states_;
  CollisionShape** old_entries = entries_;
  uint32_t* old_members = members_;
  uint32_t* old_positions = positions_;
  const uint32_t old_capacity = capacity_;
  states_ = states;
  entries_ = entries;
  members_ = members;
  positions_ = positions;
  capacity_ = static_cast<uint32_t>(capacity);
  count_ = 0;
  longest_probe_ = 0;
  for (uint32_t s = 0; s < old_capacity; ++s) {
    if (old_states[s] == kUsed) Place(old_entries[s]);
  }
  if (old_states != nullptr) allocator_->Free(old_states);
  if (old_entries != nullptr) allocator_->Free(old_entries);
  if (old_members != nullptr) allocator_->Free(old_members);
  if (old_positions != nullptr) allocator_->Free(old_positions);
  return true;
}

uint32_t ActiveShapeSet::FindSlot(const CollisionShape* shape) const {
  if (capacity_ == 0) return UINT32_MAX;
  uint32_t slot = Home(shape);
  for (uint32_t probe = 0; probe <= longest_probe_ && probe < capacity_; ++probe) {
    if (states_[slot] == kEmpty) return UINT32_MAX;
    if (states_[slot] == kUsed && entries_[slot] == shape) return slot;
    slot = (slot + 1) & (capacity_ - 1);
  }
  return UINT32_MAX;
}

bool ActiveShapeSet::Contains(const CollisionShape* shape) const { return FindSlot(shape) != UINT32_MAX; }

// Takes the first empty slot within the longest probe, else the first deleted one seen,
// else probes on to the first slot not in use and lengthens the longest probe.
void ActiveShapeSet::Place(CollisionShape* shape) {
  const uint32_t home = Home(shape);
  uint32_t deleted = UINT32_MAX;
  uint32_t slot = home;
  for (uint32_t probe = 0; probe <= longest_probe_ && probe < capacity_; ++probe) {
    if (states_[slot] == kEmpty) {
      deleted = slot;
      break;
    }
    if (states_[slot] == kDeleted && deleted == UINT32_MAX) deleted = slot;
    slot = (slot + 1) & (capacity_ - 1);
  }
  if (deleted == UINT32_MAX) {
    slot = home;
    uint32_t probe = 0;
    while (states_[slot] == kUsed) {
      slot = (slot + 1) & (capacity_ - 1);
      ++probe;
    }
    if (probe > longest_probe_) longest_probe_ = probe;
    deleted = slot;
  }
  states_[deleted] = kUsed;
  entries_[deleted] = shape;
  members_[count_] = deleted;
  positions_[deleted] = count_;
  ++count_;
}

bool ActiveShapeSet::Insert(CollisionShape* shape) {
  if (Contains(shape)) return false;
  if (!Reserve(count_ + 1)) return false;
  Place(shape);
  return true;
}

bool ActiveShapeSet::Remove(const CollisionShape* shape) {
  const uint32_t slot = FindSlot(shape);
  if (slot == UINT32_MAX) return false;
  states_[slot] = kDeleted;
  entries_[slot] = nullptr;
  const uint32_t place = positions_[slot];
  const uint32_t last = members_[--count_];
  members_[place] = last;
  positions_[last] = place;
  return true;
}

}  // namespace zk
