#pragma once
// Prioritised music slots. Game code writes a request (sound, block, volume, fades) into
// a slot; only the audible slot plays, the others remember their request, and a slot that
// loses the focus remembers the block and play time it reached so it resumes there. Each
// slot has two tracks so that a change of sound cross-fades.
#include <cstdint>

#include "effects_sound/service/effect_service.h"
#include "runtime/async/critical_section.h"

namespace app::system {

struct MusicTrack {
  uint64_t stamp = 0;  // engine frame when the sound was taken over, 0 = none
  EffectHandle handle{};
  uint32_t sound_id = 0;
  uint32_t block = 0;
  float volume = 1.0f;
  float resume_time = 0.0f;  // seconds

  bool has_sound() const { return !handle.null(); }
  void Clear() { *this = MusicTrack{}; }
};

struct MusicRequest {
  uint32_t group = 0;
  uint32_t sound_id = 0;  // 0 = silence
  uint32_t block = 0;
  float volume = 1.0f;
  float fade_out = 0.0f;     // seconds
  float volume_fade = 0.0f;  // seconds
  uint8_t flag = 0;
};

struct MusicSlot {
  MusicTrack tracks[2];
  MusicRequest request;
  uint8_t current = 0;
  uint8_t in_use = 0;
};

class MusicSlotTable {
 public:
  static constexpr uint32_t kMaxSlots = 32;
  static constexpr float kFocusFade = 0.5f;

  explicit MusicSlotTable(uint32_t count);

  // Steps every slot and moves the focus to the requested slot. Plays and stops go
  // through `service` (none: nothing is played).
  void Update(EffectService* service, float seconds);
  // Stops every track at once and forgets every request and the focus.
  void Reset(EffectService* service);

  // Request writes; slots outside the table are ignored. Any thread.
  void Play(uint32_t slot, uint32_t sound_id, float fade, uint32_t group, uint8_t flag);
  void Stop(uint32_t slot, float fade);
  void SetVolume(uint32_t slot, float volume, float fade);
  void SetRequestedIndex(uint32_t index);

  uint32_t count() const { return count_; }
  qor::async::CriticalSection& lock() { return lock_; }
  // Read under the lock or between updates.
  const MusicSlot& slot(uint32_t i) const { return slots_[i]; }
  uint32_t audible() const { return audible_; }
  uint32_t requested() const { return requested_; }
  // The audible slot's playback phase: the block its current track plays, refreshed by
  // Update (0 while nothing plays). The variation word is set by game code from the phase
  // for the sound project's music; the audio kit stand-in does not read it. Both under
  // the lock.
  uint32_t playback_phase() const { return phase_; }
  uint32_t variation() const { return variation_; }
  void set_variation(uint32_t variation) { variation_ = variation; }

 private:
  void UpdateSlot(EffectService* service, uint32_t i);
  void ApplyRequest(EffectService* service, MusicSlot& slot, int spare);
  void Leave(EffectService* service, MusicSlot& slot, float t);
  void Enter(EffectService* service, MusicSlot& slot, float t);

  qor::async::CriticalSection lock_{4000};
  uint32_t count_;
  MusicSlot slots_[kMaxSlots];
  uint32_t audible_;
  uint32_t requested_;
  uint32_t phase_ = 0;
  uint32_t variation_ = 0;
};

}  // namespace app::system
