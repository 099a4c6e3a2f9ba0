#pragma once
// One slot of a player pool of the sound layer: owns one kit player for its whole life
// and plays one cue at a time on it, with volume and pause/stop fades, pitch and speed,
// blocks, and an optional 3-D source.
#include <atomic>
#include <cstdint>

#include "host/kit/audio/audio_kit.h"
#include "runtime/math/math_types.h"

namespace app::system {

enum SoundPositionMode : uint32_t { kSoundUnpositioned = 0, kSoundSource3D = 2 };

class SoundPlayer {
 public:
  static constexpr uint32_t kNoBlock = 0xFFFFFFFFu;
  static constexpr uint32_t kNoPlayback = 0xFFFFFFFFu;

  SoundPlayer() = default;
  SoundPlayer(const SoundPlayer&) = delete;
  SoundPlayer& operator=(const SoundPlayer&) = delete;

  // Creates the kit player, hooks the block callback, binds it to voice pool `pool` and
  // attaches a fader when the pool asks for one.
  void Initialize(uint32_t pool, bool fader);
  // Detaches and destroys the source, removes the callback and destroys the kit player.
  void Finalize();

  bool Start(uint32_t mode, uint32_t bank, host::kit::audio::CueSheetHandle sheet, uint32_t cue, int32_t priority,
             bool paused, int32_t fade_in_ms, int32_t delay_ms, int32_t offset_ms, int32_t block);
  void Update(float ms);

  void Stop(int32_t fade_ms);
  void Pause(bool pause, int32_t fade_ms);
  void SetVolume(float volume, int32_t ms);
  void SetFadeFactor(float value, int32_t ms, bool pause_fade);
  void SetPitch(int32_t cents, float speed);
  void SetBasePitch(int32_t cents) { SetPitch(cents, speed_); }
  void SetSpeed(float speed) { SetPitch(base_pitch_, speed); }
  void SetParameter5(float value);
  void SetAisacControl(uint32_t control, float value);
  void SetBusSend(uint32_t index, float level);
  void SetNextBlock(uint32_t block);
  uint32_t GetCurrentBlock() const;
  int32_t GetPlayTimeMs() const;
  bool IsPlaying() const;
  bool IsEndless() const { return active_ && endless_; }
  float GetAudibleDistance() const { return cue_max_distance_; }

  // Positioning.
  void SetPosition(const qor::math::Vector3& position) { position_ = position; }
  void SetFollowMatrix(const qor::math::Matrix34* matrix) { follow_ = matrix; }
  const qor::math::Matrix34* GetFollowMatrix() const { return follow_; }
  void SetAngles(const qor::math::Vector3& angles) { angles_ = angles; }
  void UpdateSource();

  // The kit calls this on its server thread; it writes only the pending next block.
  static void OnBlockTransition(void* user, uint32_t playback, uint32_t block);

  // State read by the layer (stealing, bank stops) and by tests.
  bool IsActive() const { return active_; }
  bool HasPlayback() const { return has_playback_; }
  uint16_t Serial() const { return serial_; }
  int32_t Priority() const { return priority_; }
  uint32_t Bank() const { return bank_; }
  uint32_t Mode() const { return mode_; }
  float Factor(int i) const { return factor_[i]; }
  float Speed() const { return speed_; }
  int32_t BasePitch() const { return base_pitch_; }
  bool PausePending() const { return pause_at_fade_end_; }
  bool StopPending() const { return stop_at_fade_end_; }
  host::kit::audio::PlayerHandle KitPlayer() const { return kit_player_; }
  host::kit::audio::SourceHandle KitSource() const { return kit_source_; }
  const qor::math::Vector3& Position() const { return position_; }
  // Pitch in cents sent for base pitch `cents` at `speed`: a speed of 0, below 0 or NaN
  // counts as the smallest positive float; the sum saturates to i32 and is capped at 1200.
  static float PitchCents(int32_t cents, float speed);

 private:
  void Release();
  void SendVolume();

  host::kit::audio::PlayerHandle kit_player_ = nullptr;
  host::kit::audio::SourceHandle kit_source_ = nullptr;
  uint32_t mode_ = kSoundUnpositioned;
  bool fader_ = false;
  bool active_ = false;
  bool has_playback_ = false;
  bool is_3d_ = false;
  bool endless_ = false;
  bool pause_at_fade_end_ = false;
  bool stop_at_fade_end_ = false;
  uint16_t serial_ = 0;
  uint32_t pool_ = 0;
  float factor_[2] = {1.0f, 1.0f};
  float ramp_start_[2] = {}, ramp_target_[2] = {}, ramp_elapsed_[2] = {}, ramp_duration_[2] = {};
  int32_t base_pitch_ = 0;
  float bus_send_[2] = {-1.0f, -1.0f};
  float speed_ = 1.0f;
  float cue_min_distance_ = 0.0f, cue_max_distance_ = 0.0f;
  uint32_t playback_ = kNoPlayback;
  uint32_t bank_ = 0xFFFFFFFFu, cue_ = 0;
  int32_t priority_ = 0;
  float start_delay_ = 0.0f;
  // Written by the kit's server thread in OnBlockTransition.
  std::atomic<uint32_t> next_block_{kNoBlock};
  host::kit::audio::CueSheetHandle sheet_ = nullptr;
  const qor::math::Matrix34* follow_ = nullptr;
  qor::math::Vector3 position_{};
  qor::math::Vector3 angles_{};
};

}  // namespace app::system
