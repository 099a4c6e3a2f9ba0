#include "effects_sound/sound_area/sound_collision_test_queue.h"

#include <algorithm>
#include <bit>
#include <limits>
#include <new>

#include "runtime/memory/allocator.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace core {
namespace {

constexpr float kInfinity = std::numeric_limits<float>::infinity();
constexpr uint32_t kAlignment = 64;

template <typename T>
T* AllocateArray(qor::memory::AllocatorBase* allocator, uint64_t count) {
  void* memory = allocator->Allocate(std::max<uint64_t>(count, 1) * sizeof(T), kAlignment);
  if (memory == nullptr) throw std::bad_alloc();
  return static_cast<T*>(memory);
}

}  // namespace

SoundCollisionTestQueue::SoundCollisionTestQueue(uint32_t entries, uint32_t capacity,
                                                 qor::memory::AllocatorBase* allocator)
    : allocator_(allocator),
      entries_(entries),
      // Whole groups, so a pass never reads past the axes.
      stride_(static_cast<uint32_t>((uint64_t{entries} + kGroup - 1) / kGroup * kGroup)),
      capacity_(capacity) {
  const uint64_t stride = std::max<uint64_t>(stride_, kGroup);
  stride_ = static_cast<uint32_t>(stride);
  bounds_ = AllocateArray<float>(allocator_, stride * 6);
  marks_ = AllocateArray<uint8_t>(allocator_, stride);
  order_ = AllocateArray<uint32_t>(allocator_, stride);
  visits_ = AllocateArray<uint32_t>(allocator_, stride);
  position_ = AllocateArray<uint32_t>(allocator_, entries);
  for (uint32_t i = 0; i < stride_; ++i) Clear(i);
  std::fill(position_, position_ + entries_, kNotQueued);
}

SoundCollisionTestQueue::~SoundCollisionTestQueue() {
  allocator_->Free(bounds_);
  allocator_->Free(marks_);
  allocator_->Free(order_);
  allocator_->Free(visits_);
  allocator_->Free(position_);
}

void SoundCollisionTestQueue::Clear(uint32_t position) {
  for (int a = 0; a < 3; ++a) {
    axis(a)[position] = kInfinity;
    axis(a + 3)[position] = -kInfinity;
  }
  order_[position] = kNotQueued;
  marks_[position] = 0;
}

void SoundCollisionTestQueue::Push(uint32_t index, const SoundCollisionFoundation* shape, bool attention) {
  // An entry is queued once at a time, so a full queue or a queued index means a broken
  // invariant; the entry is dropped rather than overwriting another.
  if (count_ >= entries_ || index >= entries_ || position_[index] != kNotQueued) return;
  const uint32_t p = count_++;
  if (shape != nullptr) {
    for (int a = 0; a < 3; ++a) {
      axis(a)[p] = shape->world_min[a];
      axis(a + 3)[p] = shape->world_max[a];
    }
  }
  const bool dirty = shape != nullptr && shape->holds_hit();
  order_[p] = index;
  marks_[p] = static_cast<uint8_t>((dirty ? kDirty : 0) | (attention ? kAttention : 0));
  position_[index] = p;
}

void SoundCollisionTestQueue::SetAttention(uint32_t index, bool on) {
  if (index >= entries_ || position_[index] == kNotQueued) return;
  uint8_t& mark = marks_[position_[index]];
  if (on && (mark & kAttention) == 0) ++attention_raised_;
  mark = static_cast<uint8_t>(on ? mark | kAttention : mark & ~kAttention);
}

bool SoundCollisionTestQueue::Within(uint32_t position, const float point[3]) const {
  // Strictly inside on all three axes, as the shapes' own bounds test.
  bool within = true;
  for (int a = 0; a < 3; ++a) within &= (point[a] > axis(a)[position]) & (point[a] < axis(a + 3)[position]);
  return within;
}

uint32_t SoundCollisionTestQueue::VisitMask(uint32_t base, const float point[3]) const {
#if defined(__SSE2__)
  uint32_t mask = 0;
  const __m128 p[3] = {_mm_set1_ps(point[0]), _mm_set1_ps(point[1]), _mm_set1_ps(point[2])};
  for (uint32_t g = 0; g < kGroup; g += 4) {
    __m128 inside = _mm_cmpgt_ps(p[0], _mm_load_ps(axis(0) + base + g));
    inside = _mm_and_ps(inside, _mm_cmplt_ps(p[0], _mm_load_ps(axis(3) + base + g)));
    for (int a = 1; a < 3; ++a) {
      inside = _mm_and_ps(inside, _mm_cmpgt_ps(p[a], _mm_load_ps(axis(a) + base + g)));
      inside = _mm_and_ps(inside, _mm_cmplt_ps(p[a], _mm_load_ps(axis(a + 3) + base + g)));
    }
    mask |= static_cast<uint32_t>(_mm_movemask_ps(inside)) << g;
  }
  const __m128i marks = _mm_load_si128(reinterpret_cast<const __m128i*>(marks_ + base));
  const auto unmarked = static_cast<uint32_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(marks, _mm_setzero_si128())));
  return mask | (~unmarked & 0xFFFFu);
#else
  uint32_t mask = 0;
  for (uint32_t k = 0; k < kGroup; ++k) {
    const bool visit = Within(base + k, point) || marks_[base + k] != 0;
    mask |= static_cast<uint32_t>(visit) << k;
  }
  return mask;
#endif
}

uint32_t SoundCollisionTestQueue::CollectVisits(uint32_t from, const float point[3], uint32_t* out) const {
  static_assert(kGroup <= 32);
  uint32_t n = 0;
  const uint32_t count = count_;
  for (uint32_t base = from / kGroup * kGroup; base < count; base += kGroup) {
    // Positions past the count hold no point and no marks, so they never show.
    uint32_t mask = VisitMask(base, point);
    if (base < from) mask &= ~0u << (from - base);
    while (mask != 0) {
      out[n++] = base + static_cast<uint32_t>(std::countr_zero(mask));
      mask &= mask - 1;
    }
  }
  return n;
}

void SoundCollisionTestQueue::Compact() {
  const uint32_t total = count_;
  uint32_t kept = 0;
  for (uint32_t i = 0; i < total; ++i) {
    if (order_[i] == kNotQueued) continue;
    if (kept != i) {
      for (int a = 0; a < 6; ++a) axis(a)[kept] = axis(a)[i];
      order_[kept] = order_[i];
      marks_[kept] = marks_[i];
      position_[order_[kept]] = kept;
    }
    ++kept;
  }
  for (uint32_t i = kept; i < total; ++i) Clear(i);
  count_ = kept;
}

}  // namespace core
