#include "effects_sound/game_sound/game_sound_controller.h"

#include <bit>

#include "effects_sound/sound/sound_layer.h"
#include "engine/assets/asset_manager.h"

namespace app::system {

using qor::async::ScopedCriticalSection;

namespace {

std::atomic<GameSoundController::MovieVolumeHook> g_movie_volume{nullptr};

// The channels each output multiplies, base excluded (bit n = channel n).
constexpr uint32_t kOutputChannels[GameSoundController::kOutputCount] = {
    0x003,                                            // base: ch0 x ch1
    1u << 2 | 1u << 3 | 1u << 9 | 1u << 10,           // category 7
    1u << 6 | 1u << 7 | 1u << 9 | 1u << 10,           // category 30
    1u << 4 | 1u << 5 | 1u << 9 | 1u << 10 | 1u << 11,  // category 9
    1u << 6 | 1u << 7 | 1u << 9 | 1u << 10 | 1u << 11,  // category 8
    1u << 6 | 1u << 7 | 1u << 9,                      // category 29
    1u << 8,                                          // movie
};

}  // namespace

GameSoundManager::GameSoundManager(qor::memory::AllocatorBase* allocator, EffectService* service,
                                   zk::AssetManager* assets)
    : SoundManagerFoundation(allocator, service),
      service_(service),
      placements_(this, &manager_lock_, service, assets != nullptr ? assets : zk::AssetManager::Instance()) {
  SetListenerFactors(0.6f, 0.8f);
  AttachDspBusSetting("KUV_DSPDefault");
}

void GameSoundManager::Update(float frames) {
  ScopedCriticalSection hold(manager_lock_);
  UpdatePlacements(frames);
  UpdateSoundManager(frames);
}

// The service's lock is taken first, as in the service's per-frame work that runs the
// manager's update: a release unregisters banks with the service while it holds the
// manager's lock.
int32_t GameSoundManager::LoadSoundPlacement(const char* name, const float offset[3]) {
  if (service_ == nullptr) return placements_.LoadSoundPlacement(name, offset);
  ScopedCriticalSection service(service_->lock());
  return placements_.LoadSoundPlacement(name, offset);
}

void GameSoundManager::ReleaseSoundBank(int32_t id) {
  if (service_ == nullptr) return placements_.ReleaseSoundBank(id);
  ScopedCriticalSection service(service_->lock());
  placements_.ReleaseSoundBank(id);
}

void GameSoundManager::UpdatePlacements(float) { placements_.Update(); }

void GameSoundController::set_movie_volume_hook(MovieVolumeHook hook) { g_movie_volume.store(hook); }

GameSoundController::GameSoundController(qor::memory::AllocatorBase* allocator, EffectService* service,
                                         zk::AssetManager* assets)
    : GameSoundManager(allocator, service, assets) {}

void GameSoundController::ResetVolumes() {
  for (uint32_t n : {1u, 3u, 5u, 7u, 8u, 9u, 10u, 11u}) volumes_.SetVolume(n, 1.0f, 0.0f);
  ApplyVolumes();
}

void GameSoundController::ResetMusic() {
  music_.Reset(service_);
  requested_mask_.store(0);
  release_mask_.store(0);
  ResetVolumes();
}

void GameSoundController::ApplyVolumes() {
  // One consistent copy: SetVolume may run on any thread meanwhile.
  const VolumeChannelTable::Snapshot s = volumes_.Take();
  if (s.changed == 0) return;
  const bool all = (s.changed & kOutputChannels[kBase]) != 0;
  if (all) outputs_[kBase] = s.channels[0].current * s.channels[1].current;
  for (uint32_t o = kCategory7; o < kOutputCount; ++o) {
    if (!all && (s.changed & kOutputChannels[o]) == 0) continue;
    float v = outputs_[kBase];
    for (uint32_t m = kOutputChannels[o]; m != 0; m &= m - 1) v *= s.channels[std::countr_zero(m)].current;
    outputs_[o] = v;
    SendCategory(o);
  }
}

void GameSoundController::SendCategory(uint32_t o) {
  if (kOutputCategory[o] == 0) return;
  if (SoundLayer* layer = SoundLayer::Get()) layer->SetCategoryVolume(kOutputCategory[o], mute_ != 0 ? 0.0f : outputs_[o]);
}

void GameSoundController::ActivateMusicSlot(uint32_t k) {
  if (k >= kMusicSlotCount) return;
  const uint32_t bit = 1u << k;
  const uint32_t before = requested_mask_.fetch_or(bit);
  if ((before & bit) == 0) music_.SetRequestedIndex(std::countr_zero(before | bit));
  release_mask_.fetch_and(~bit);
}

void GameSoundController::DeactivateMusicSlot(uint32_t k) {
  if (k >= kMusicSlotCount) return;
  const uint32_t bit = 1u << k;
  const uint32_t before = requested_mask_.fetch_and(~bit);
  if ((before & bit) == 0) {
    release_mask_.fetch_and(~bit);
    return;
  }
  const uint32_t left = before & ~bit;
  if (left != 0) {
    music_.SetRequestedIndex(std::countr_zero(left));
  } else {
    music_.SetRequestedIndex(kMusicSlotCount);
    release_mask_.fetch_and(~bit);
  }
}

void GameSoundController::RequestMusicSlotRelease(uint32_t k) {
  if (k < kMusicSlotCount) release_mask_.fetch_or(1u << k);
}

void GameSoundController::Update(float seconds) {
  music_.Update(service_, seconds);
  if (const uint32_t pending = release_mask_.load(); pending != 0) {
    for (uint32_t k = 0; k < kMusicSlotCount; ++k) {
      if ((pending >> k & 1u) == 0) continue;
      bool in_use;
      {
        ScopedCriticalSection hold(music_.lock());
        in_use = music_.slot(k).in_use != 0;
      }
      if (!in_use) DeactivateMusicSlot(k);
    }
  }
  volumes_.UpdateFades(seconds);
  ApplyVolumes();
}

void GameSoundController::SetMute(uint8_t mute) {
  mute_ = mute;
  for (uint32_t o = kBase; o < kOutputCount; ++o) SendCategory(o);
  if (MovieVolumeHook hook = g_movie_volume.load()) hook(kMovieSlot, mute != 0 ? 0.0f : outputs_[kMovie], 0.0f);
}

bool GameSoundController::OnPlaySound(EffectHandle handle, uint32_t bank, uint32_t cue,
                                      const qor::math::Matrix34* world) {
  return world != nullptr && RequestObstruction(handle, bank, cue, world);
}

void GameSoundController::OnStopSound(EffectHandle handle) { CancelObstruction(handle); }

}  // namespace app::system
