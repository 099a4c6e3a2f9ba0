#include "collision/broad_phase_pairs.h"

#include <cstring>

namespace zk {

bool ShapePairArray::Reserve(uint64_t n) {
  if (n <= capacity_) return true;
  if (n > UINT64_MAX / sizeof(ShapePair)) return false;
  auto* block = static_cast<ShapePair*>(allocator_->Allocate(n * sizeof(ShapePair), 0));
  if (block == nullptr) return false;
  if (count_ != 0) std::memcpy(static_cast<void*>(block), data_, count_ * sizeof(ShapePair));
  if (data_ != nullptr) allocator_->Free(data_);
  data_ = block;
  capacity_ = n;
  return true;
}

void BroadPhasePairs::TakeFound() {
  uint64_t total = pairs_.count();
  for (const Slot& slot : found_) total += slot.list.count();
  pairs_.Reserve(total);
  for (Slot& slot : found_) {
    for (uint64_t i = 0; i < slot.list.count(); ++i) pairs_.Append(slot.list[i]);
    slot.list.Clear();
  }
}

}  // namespace zk
