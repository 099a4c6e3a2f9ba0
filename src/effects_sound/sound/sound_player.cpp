#include "effects_sound/sound/sound_player.h"

#include <cfloat>
#include <cmath>
#include <cstdint>
#include <limits>

#include "effects_sound/sound/sound_layer.h"

namespace app::system {

namespace kit = host::kit::audio;

namespace {

constexpr float kMaxDistance = 3.4028235e38f;

float Clamp(float v, float low, float high, float nan_value) {
  if (std::isnan(v)) return nan_value;
  return v < low ? low : (v > high ? high : v);
}

}  // namespace

float SoundPlayer::PitchCents(int32_t cents, float speed) {
  // log2 of 0, of a negative speed or of NaN has no integer value: such speeds count as
  // the smallest positive float, and the product saturates to the i32 range.
  const float s = std::isnan(speed) || speed <= 0.0f ? std::numeric_limits<float>::denorm_min() : speed;
  const double shift = std::trunc(1200.0 * std::log2(static_cast<double>(s)));
  const double clamped = shift > INT32_MAX ? INT32_MAX : (shift < INT32_MIN ? INT32_MIN : shift);
  int64_t sum = int64_t{cents} + static_cast<int64_t>(clamped);
  if (sum < INT32_MIN) sum = INT32_MIN;
  return static_cast<float>(sum < 1200 ? sum : 1200);
}

void SoundPlayer::Initialize(uint32_t pool, bool fader) {
  kit_player_ = kit::CreatePlayer({0, 1, 0, 1, 0});
  kit::SetBlockTransitionCallback(kit_player_, &SoundPlayer::OnBlockTransition, this);
  kit::SetVoicePoolIdentifier(kit_player_, pool);
  kit_source_ = nullptr;
  fader_ = fader;
  if (fader) {
    kit::AttachFader(kit_player_);
    kit::SetFaderFadeInTime(kit_player_, 0);
    kit::SetFaderFadeOutTime(kit_player_, 0);
    kit::SetFaderStartOffset(kit_player_, 0);
  }
  active_ = has_playback_ = is_3d_ = endless_ = pause_at_fade_end_ = stop_at_fade_end_ = false;
  serial_ = 0;
  pool_ = pool;
  factor_[0] = factor_[1] = 1.0f;
  for (int i = 0; i < 2; ++i) ramp_start_[i] = ramp_target_[i] = ramp_elapsed_[i] = ramp_duration_[i] = 0.0f;
  speed_ = 1.0f;
  follow_ = nullptr;
  position_ = angles_ = {};
}

void SoundPlayer::Finalize() {
  kit::SetListener(kit_player_, nullptr);
  kit::SetSource(kit_player_, nullptr);
  if (kit_source_ != nullptr) kit::DestroySource(kit_source_);
  kit_source_ = nullptr;
  kit::SetBlockTransitionCallback(kit_player_, nullptr, nullptr);
  kit::DestroyPlayer(kit_player_);
  kit_player_ = nullptr;
}

bool SoundPlayer::Start(uint32_t mode, uint32_t bank, kit::CueSheetHandle sheet, uint32_t cue, int32_t priority,
                        bool paused, int32_t fade_in_ms, int32_t delay_ms, int32_t offset_ms, int32_t block) {
  mode_ = mode;
  ++serial_;
  priority_ = priority;
  bank_ = bank;
  cue_ = cue;
  sheet_ = sheet;
  active_ = has_playback_ = true;
  is_3d_ = endless_ = pause_at_fade_end_ = stop_at_fade_end_ = false;
  factor_[0] = factor_[1] = 1.0f;
  for (int i = 0; i < 2; ++i) ramp_start_[i] = ramp_target_[i] = ramp_elapsed_[i] = ramp_duration_[i] = 0.0f;
  kit::SetVolume(kit_player_, 1.0f);
  base_pitch_ = 0;
  bus_send_[0] = bus_send_[1] = -1.0f;
  speed_ = 1.0f;
  kit::SetPitch(kit_player_, PitchCents(0, 1.0f));

  SoundLayer* layer = SoundLayer::Get();
  if (mode == kSoundSource3D) {
    if (kit_source_ == nullptr) kit_source_ = kit::CreateSource();
    if (delay_ms > 0 || paused) kit::SetSourceDistance(kit_source_, 0.0f, kMaxDistance);
    kit::SetListener(kit_player_, layer != nullptr ? layer->KitListener() : nullptr);
    kit::SetSource(kit_player_, kit_source_);
    is_3d_ = true;
    UpdateSource();
  } else {
    kit::SetListener(kit_player_, nullptr);
    kit::SetSource(kit_player_, nullptr);
    if (kit_source_ != nullptr) kit::DestroySource(kit_source_);
    kit_source_ = nullptr;
  }

  start_delay_ = 0.0f;
  if (fade_in_ms < 0) fade_in_ms = 0;
  if (delay_ms < 0) delay_ms = 0;
  if (fader_) {
    kit::SetFaderFadeInTime(kit_player_, fade_in_ms);
    kit::SetFaderFadeOutTime(kit_player_, fade_in_ms);
    kit::SetFaderStartOffset(kit_player_, delay_ms);
  } else {
    if (fade_in_ms > 0) {
      factor_[0] = 0.0f;
      kit::SetVolume(kit_player_, 0.0f);
      SetVolume(1.0f, fade_in_ms);
    }
    if (delay_ms > 0 && !paused) {
      paused = true;
      start_delay_ = static_cast<float>(delay_ms);
    }
  }

  kit::CueInfo info{};
  if (kit::GetCueInfo(sheet, cue, &info)) {
    cue_min_distance_ = info.min_distance;
    cue_max_distance_ = info.max_distance;
  }
  kit::SetStartTime(kit_player_, static_cast<uint32_t>(offset_ms > 0 ? offset_ms : 0));
  if (block > 0) kit::SetStartBlock(kit_player_, static_cast<uint32_t>(block));
  next_block_.store(kNoBlock);
  kit::SetCue(kit_player_, sheet, cue);
  playback_ = paused ? kit::Prepare(kit_player_) : kit::Start(kit_player_);
  if (playback_ == kNoPlayback) {
    active_ = has_playback_ = false;
    return false;
  }
  endless_ = kit::GetCueLength(sheet, cue) == -1;
  return true;
}

void SoundPlayer::SendVolume() {
  kit::SetVolume(kit_player_, factor_[0] * factor_[1]);
  kit::UpdatePlayback(kit_player_, playback_);
}

void SoundPlayer::SetFadeFactor(float value, int32_t ms, bool pause_fade) {
  if (!active_) return;
  const int i = pause_fade ? 1 : 0;
  const float v = Clamp(value, 0.0f, 2.0f, 2.0f);
  if (ms < 0) ms = 0;
  if (pause_fade) pause_at_fade_end_ = stop_at_fade_end_ = false;
  if (ms != 0 && std::fabs(factor_[i] - v) > FLT_EPSILON) {
    ramp_start_[i] = factor_[i];
    ramp_target_[i] = v;
    ramp_elapsed_[i] = 0.0f;
    ramp_duration_[i] = static_cast<float>(ms);
    return;
  }
  factor_[i] = v;
  ramp_duration_[i] = ramp_elapsed_[i] = 0.0f;
  SendVolume();
}

void SoundPlayer::SetVolume(float volume, int32_t ms) { SetFadeFactor(volume, ms, false); }

void SoundPlayer::Pause(bool pause, int32_t fade_ms) {
  if (!has_playback_) return;
  // A stop's fade-out keeps factor 1 and the pending stop: a pause only holds the kit
  // player (the fade waits while it is paused) and a resume lets the fade run on, so a
  // stopped sound never comes back.
  if (stop_at_fade_end_) {
    if (pause) {
      kit::Pause(kit_player_, true);
    } else {
      kit::Resume(kit_player_, kit::kResumePaused);
    }
    return;
  }
  if (pause && fade_ms <= 0) {
    kit::Pause(kit_player_, true);
  } else if (pause) {
    SetFadeFactor(0.0f, fade_ms, true);
    if (ramp_duration_[1] > 0.0f) {
      pause_at_fade_end_ = true;
    } else {
      kit::Pause(kit_player_, true);
    }
  } else {
    kit::Resume(kit_player_, kit::kResumePaused);
    SetFadeFactor(1.0f, fade_ms, true);
  }
}

void SoundPlayer::Stop(int32_t fade_ms) {
  if (!has_playback_) return;
  if (kit::IsPaused(kit_player_)) kit::Resume(kit_player_, kit::kResumePaused);
  mode_ = kSoundUnpositioned;
  if (fader_) {
    kit::SetFaderFadeOutTime(kit_player_, fade_ms);
    kit::Stop(kit_player_);
    has_playback_ = false;
    return;
  }
  if (fade_ms > 0 && active_) {
    pause_at_fade_end_ = stop_at_fade_end_ = false;
    if (std::fabs(factor_[1]) > FLT_EPSILON) {
      ramp_start_[1] = factor_[1];
      ramp_target_[1] = 0.0f;
      ramp_elapsed_[1] = 0.0f;
      ramp_duration_[1] = static_cast<float>(fade_ms);
      stop_at_fade_end_ = true;
      return;
    }
  }
  kit::Stop(kit_player_);
  has_playback_ = false;
}

void SoundPlayer::SetPitch(int32_t cents, float speed) {
  const bool changed = cents != base_pitch_ || !(speed == speed_);
  base_pitch_ = cents;
  speed_ = speed;
  if (!changed) return;
  kit::SetPitch(kit_player_, PitchCents(cents, speed));
  kit::UpdatePlayback(kit_player_, playback_);
}

void SoundPlayer::SetParameter5(float value) {
  if (!active_) return;
  kit::SetParameter(kit_player_, 5, value);
  kit::UpdatePlayback(kit_player_, playback_);
}

void SoundPlayer::SetAisacControl(uint32_t control, float value) {
  kit::SetAisacControlById(kit_player_, control, Clamp(value, 0.0f, 1.0f, 1.0f));
  kit::UpdatePlayback(kit_player_, playback_);
}

void SoundPlayer::SetBusSend(uint32_t index, float level) {
  SoundLayer* layer = SoundLayer::Get();
  if (layer == nullptr || !layer->IsDspBusInUse() || index > 1) return;
  const float v = Clamp(level, 0.0f, 1.0f, 1.0f);
  if (std::fabs(bus_send_[index] - v) <= FLT_EPSILON) return;
  bus_send_[index] = v;
  kit::SetBusSendLevel(kit_player_, index + 1, v);
  kit::UpdatePlayback(kit_player_, playback_);
}

void SoundPlayer::SetNextBlock(uint32_t block) {
  if (!active_ || block == kNoBlock) return;
  kit::SetPlaybackNextBlock(playback_, block);
  next_block_.store(block);
}

uint32_t SoundPlayer::GetCurrentBlock() const {
  if (!active_) return 0;
  const uint32_t pending = next_block_.load();
  return pending != kNoBlock ? pending : kit::GetPlaybackCurrentBlock(playback_);
}

void SoundPlayer::OnBlockTransition(void* user, uint32_t, uint32_t block) {
  uint32_t expected = block;
  static_cast<SoundPlayer*>(user)->next_block_.compare_exchange_strong(expected, kNoBlock);
}

int32_t SoundPlayer::GetPlayTimeMs() const {
  int64_t samples = 0;
  int32_t rate = 0;
  if (!active_ || !kit::GetPlaybackSamples(playback_, &samples, &rate)) return 0;
  return static_cast<int32_t>(static_cast<float>(samples) / (static_cast<float>(rate) / 1000.0f));
}

bool SoundPlayer::IsPlaying() const {
  return has_playback_ && active_ && kit::GetStatus(kit_player_) == kit::kStatusPlaying;
}

void SoundPlayer::Update(float ms) {
  if (start_delay_ > 0.0f && (!has_playback_ || kit::GetPlaybackStatus(playback_) != kit::kStatusPreparing)) {
    start_delay_ -= ms;
    if (start_delay_ <= 0.0f && has_playback_) {
      if (kit_source_ != nullptr) {
        kit::SetSourceDistance(kit_source_, cue_min_distance_, cue_max_distance_);
        kit::UpdateSource(kit_source_);
      }
      kit::Resume(kit_player_, kit::kResumePrepared);
    }
  }
  if (!active_) {
    Release();
    return;
  }
  const int32_t status = kit::GetStatus(kit_player_);
  if (status == kit::kStatusPlayEnd) {
    Stop(0);
    return;
  }
  if (status == kit::kStatusStopped || status == kit::kStatusError) {
    Release();
    return;
  }
  bool changed = false;
  for (int i = 0; i < 2; ++i) {
    if (ramp_duration_[i] <= 0.0f || (has_playback_ && kit::IsPaused(kit_player_))) continue;
    ramp_elapsed_[i] += ms;
    changed = true;
    if (ramp_elapsed_[i] < ramp_duration_[i]) {
      factor_[i] = ramp_start_[i] + (ramp_target_[i] - ramp_start_[i]) * ramp_elapsed_[i] / ramp_duration_[i];
      continue;
    }
    factor_[i] = ramp_target_[i];
    ramp_duration_[i] = ramp_elapsed_[i] = 0.0f;
    // A pending pause or stop belongs to the fade of factor 1: only its end carries it
    // out, so a volume ramp that ends first does not cut that fade short.
    if (i != 1) continue;
    if (pause_at_fade_end_) {
      if (has_playback_) kit::Pause(kit_player_, true);
      pause_at_fade_end_ = false;
      return;
    }
    if (stop_at_fade_end_) {
      stop_at_fade_end_ = false;
      Stop(0);
      return;
    }
  }
  if (changed) SendVolume();
  if (mode_ == kSoundSource3D) UpdateSource();
}

void SoundPlayer::Release() {
  active_ = has_playback_ = false;
  mode_ = kSoundUnpositioned;
  follow_ = nullptr;
  is_3d_ = false;
  position_ = angles_ = {};
  kit::SetListener(kit_player_, nullptr);
  kit::SetSource(kit_player_, nullptr);
  if (kit_source_ != nullptr) kit::DestroySource(kit_source_);
  kit_source_ = nullptr;
}

}  // namespace app::system
