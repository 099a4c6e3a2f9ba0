#pragma once
// The queue of sound collision entries waiting for their test against the listening
// point. Every test puts its entry back at the end of the queue (an entry being removed
// leaves it) and adds append, so the queue order is kept in place and only closes up
// behind removals.
//
// The queue keeps its own copy of each entry's world bounds, axis by axis, so one update
// rejects most entries in bulk without touching them. Each position also carries marks:
// the entry's shape still holds a hit to be reset, and the entry needs its test handled
// even when outside its bounds (a partner link or a removal request).
#include <cstdint>

#include "effects_sound/sound_area/sound_collision_shape.h"

namespace qor::memory {
class AllocatorBase;
}

namespace core {

class SoundCollisionTestQueue {
 public:
  // What a test answers for its entry.
  enum class Outcome { kLeave, kKeepClean, kKeepDirty };

  // Room for `entries` entries (an entry is queued once at a time); `capacity` is only
  // reported.
  SoundCollisionTestQueue(uint32_t entries, uint32_t capacity, qor::memory::AllocatorBase* allocator);
  SoundCollisionTestQueue(const SoundCollisionTestQueue&) = delete;
  SoundCollisionTestQueue& operator=(const SoundCollisionTestQueue&) = delete;
  ~SoundCollisionTestQueue();

  uint32_t capacity() const { return capacity_; }
  uint32_t count() const { return count_; }

  // Appends entry `index` with its shape's world bounds (none: never within reach).
  void Push(uint32_t index, const SoundCollisionFoundation* shape, bool attention);
  // Keeps the attention mark of a queued entry in step; nothing for one not queued.
  void SetAttention(uint32_t index, bool on);

  // One pass in queue order against `point`: test(index, within) for every entry within
  // its bounds or with attention, answering whether it stays queued and whether its shape
  // was left holding a hit; reset(index) for every other entry whose shape holds one. The
  // tests may change attention marks, but not queue entries.
  template <typename Test, typename Reset>
  void Run(const float point[3], Test&& test, Reset&& reset);

 private:
  static constexpr uint8_t kDirty = 1u << 0;
  static constexpr uint8_t kAttention = 1u << 1;
  static constexpr uint32_t kNotQueued = 0xFFFFFFFFu;
  static constexpr uint32_t kGroup = 16;  // positions tested at once

  float* axis(int i) { return bounds_ + static_cast<uint64_t>(i) * stride_; }
  const float* axis(int i) const { return bounds_ + static_cast<uint64_t>(i) * stride_; }
  bool Within(uint32_t position, const float point[3]) const;
  // Bit k set when position base + k is within its bounds or carries a mark.
  uint32_t VisitMask(uint32_t base, const float point[3]) const;
  // The positions from `from` on that a pass visits, written to `out`; answers how many.
  uint32_t CollectVisits(uint32_t from, const float point[3], uint32_t* out) const;
  void Clear(uint32_t position);
  // Closes the queue up behind the positions whose entries left it.
  void Compact();

  qor::memory::AllocatorBase* allocator_;
  // Six axes of stride_ floats: min x, y, z, then max x, y, z. Positions from count_ to
  // stride_ hold bounds that hold no point and no marks.
  float* bounds_ = nullptr;
  uint32_t* order_ = nullptr;     // entry index per position
  uint8_t* marks_ = nullptr;      // per position
  uint32_t* position_ = nullptr;  // per entry index, kNotQueued when not queued
  uint32_t* visits_ = nullptr;    // scratch of one pass
  uint32_t entries_;
  uint32_t stride_;
  uint32_t count_ = 0;
  uint32_t capacity_;
  uint32_t attention_raised_ = 0;
};

template <typename Test, typename Reset>
void SoundCollisionTestQueue::Run(const float point[3], Test&& test, Reset&& reset) {
  uint32_t visit_count = CollectVisits(0, point, visits_);
  uint32_t raised = attention_raised_;
  bool left = false;
  for (uint32_t v = 0; v < visit_count; ++v) {
    const uint32_t i = visits_[v];
    const uint32_t index = order_[i];
    const bool within = Within(i, point);
    if (!within && (marks_[i] & kAttention) == 0) {
      // Listed for a dirty shape (or for attention since taken away): nothing to test.
      if ((marks_[i] & kDirty) != 0) {
        reset(index);
        marks_[i] = static_cast<uint8_t>(marks_[i] & ~kDirty);
      }
      continue;
    }
    const Outcome outcome = test(index, within);
    if (outcome == Outcome::kLeave) {
      position_[index] = kNotQueued;
      order_[i] = kNotQueued;
      marks_[i] = 0;
      left = true;
    } else {
      const uint8_t dirty = outcome == Outcome::kKeepDirty ? kDirty : 0;
      marks_[i] = static_cast<uint8_t>((marks_[i] & ~kDirty) | dirty);
    }
    if (attention_raised_ != raised) {
      // An entry further on may have gained attention: list the rest again.
      raised = attention_raised_;
      visit_count = v + 1 + CollectVisits(i + 1, point, visits_ + v + 1);
    }
  }
  if (left) Compact();
}

}  // namespace core
