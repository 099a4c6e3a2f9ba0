#include "effects_sound/game_sound/volume_channels.h"

#include <algorithm>
#include <cfloat>
#include <cmath>

namespace app::system {

using qor::async::ScopedCriticalSection;

VolumeChannelTable::VolumeChannelTable(uint32_t count) : count_(std::min(count, kMaxChannels)) {}

void VolumeChannelTable::SetVolume(uint32_t n, float v, float seconds) {
  if (n >= count_) return;
  v = std::clamp(v, 0.0f, 1.0f);
  ScopedCriticalSection hold(lock_);
  VolumeChannel& c = channels_[n];
  if (!(c.duration > c.elapsed)) {
    if (std::fabs(c.current - v) <= FLT_EPSILON) return;
  } else if (std::fabs(c.target - v) <= FLT_EPSILON && seconds >= c.duration - c.elapsed) {
    return;
  }
  fading_ |= 1u << n;
  if (seconds < FLT_EPSILON) {
    c.current = c.start = c.target = v;
    c.elapsed = c.duration = 0.0f;
  } else {
    c.duration = seconds;
    c.elapsed = 0.0f;
    c.start = c.current;
    c.target = v;
  }
}

void VolumeChannelTable::UpdateFades(float seconds) {
  ScopedCriticalSection hold(lock_);
  for (uint32_t n = 0; n < count_; ++n) {
    const uint32_t bit = 1u << n;
    if ((fading_ & bit) == 0) {
      changed_ &= ~bit;
      continue;
    }
    VolumeChannel& c = channels_[n];
    c.elapsed += seconds;
    if (c.duration > c.elapsed) {
      c.current = c.start + (c.target - c.start) * c.elapsed / c.duration;
    } else {
      c.current = c.target;
      c.elapsed = c.duration = 0.0f;
      fading_ &= ~bit;
    }
    changed_ |= bit;
  }
}

VolumeChannelTable::Snapshot VolumeChannelTable::Take() {
  Snapshot s;
  ScopedCriticalSection hold(lock_);
  std::copy(channels_, channels_ + count_, s.channels);
  s.changed = changed_;
  return s;
}

VolumeChannel VolumeChannelTable::channel(uint32_t n) {
  ScopedCriticalSection hold(lock_);
  return n < count_ ? channels_[n] : VolumeChannel{};
}

bool VolumeChannelTable::fading(uint32_t n) {
  ScopedCriticalSection hold(lock_);
  return n < count_ && (fading_ >> n & 1u) != 0;
}

}  // namespace app::system
