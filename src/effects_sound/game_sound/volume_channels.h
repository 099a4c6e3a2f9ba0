#pragma once
// Timed volume channels. Each channel fades linearly from its start to its target over a
// duration; the per-frame update advances the fades and records which channels moved, so
// the caller recomputes only the volumes those channels feed.
#include <cstdint>

#include "runtime/async/critical_section.h"

namespace qor::memory {
class AllocatorBase;
}

namespace app::system {

struct VolumeChannel {
  float current = 1.0f;
  float start = 1.0f;
  float target = 1.0f;
  float elapsed = 0.0f;
  float duration = 0.0f;
};

class VolumeChannelTable {
 public:
  static constexpr uint32_t kMaxChannels = 32;

  // A consistent copy of the records and the changed bits of the last update.
  struct Snapshot {
    VolumeChannel channels[kMaxChannels];
    uint32_t changed = 0;
  };

  explicit VolumeChannelTable(uint32_t count);

  // Fades channel `n` to clamp(v, 0, 1) over `seconds` (at once below FLT_EPSILON).
  // Channels outside the table are ignored. Any thread.
  void SetVolume(uint32_t n, float v, float seconds);
  // Advances every fading channel; a channel that moved (or was set at once) is marked
  // changed, every other one unmarked.
  void UpdateFades(float seconds);
  Snapshot Take();

  uint32_t count() const { return count_; }
  VolumeChannel channel(uint32_t n);
  bool fading(uint32_t n);

 private:
  qor::async::CriticalSection lock_{4000};
  VolumeChannel channels_[kMaxChannels];
  uint32_t changed_ = 0;
  uint32_t fading_ = 0;
  uint32_t count_;
};

}  // namespace app::system
