#pragma once
// The game's sound manager and its controller. The manager is the sound manager
// foundation answering the game's obstruction category and AISAC ids; the controller adds
// twelve fading volume channels that multiply into five sound-layer categories and the
// movie volume, a mute switch and six music slots, and is the effect service's sound
// event listener. The effect service creates the one controller at its sound start-up.
#include <atomic>
#include <cstdint>

#include "effects_sound/game_sound/music_slots.h"
#include "effects_sound/game_sound/volume_channels.h"
#include "effects_sound/placement/sound_placements.h"
#include "effects_sound/service/effect_service.h"
#include "effects_sound/sound_manager/sound_manager_foundation.h"
#include "runtime/async/critical_section.h"

namespace zk {
class AssetManager;
}

namespace app::system {

class GameSoundManager : public core::SoundManagerFoundation {
 public:
  // The placements' files and banks come through `assets`, the engine's asset manager
  // when null.
  GameSoundManager(qor::memory::AllocatorBase* allocator, EffectService* service, zk::AssetManager* assets = nullptr);
  ~GameSoundManager() override = default;

  // `frames` in 60 Hz frames: advances the placements, then the foundation, under the
  // manager's lock (lock order: manager, then foundation).
  virtual void Update(float frames);

  int32_t GetObstructionCategoryId() const override { return 19; }
  int32_t GetObstructionAisacId() const override { return 10; }
  int32_t GetLevelAisacId() const override { return 1; }
  int32_t GetDirectionalLevelAisacId() const override { return 12; }
  int32_t GetAngleAisacId() const override { return 4; }

  // A stage chunk's sound placement "stage/locate_sound/<name>" placed at `offset`:
  // its id (never 0), shared by every load of the name until the last release, or -1
  // when the file cannot be requested. Any thread.
  int32_t LoadSoundPlacement(const char* name, const float offset[3]);
  // Drops one reference of the placement; -1 and unknown ids are ignored. Any thread.
  void ReleaseSoundBank(int32_t id);

  qor::async::CriticalSection& manager_lock() { return manager_lock_; }
  const core::SoundPlacements& placements() const { return placements_; }

 protected:
  // The sound placements' per-frame step, run under the manager's lock.
  virtual void UpdatePlacements(float frames);

  EffectService* service_;

 private:
  qor::async::CriticalSection manager_lock_{4000};
  // The placement list and its id serial, guarded by the manager's lock.
  core::SoundPlacements placements_;
};

class GameSoundController : public GameSoundManager, public ISoundEffectEventListener {
 public:
  static constexpr uint32_t kChannelCount = 12;
  static constexpr uint32_t kMusicSlotCount = 6;
  static constexpr uint32_t kMovieSlot = 1;
  enum Output : uint32_t { kBase, kCategory7, kCategory30, kCategory9, kCategory8, kCategory29, kMovie, kOutputCount };
  // The sound-layer category of each output, 0 for none.
  static constexpr uint32_t kOutputCategory[kOutputCount] = {0, 7, 30, 9, 8, 29, 0};

  // Fades the engine's movie slot `slot` to `volume` over `seconds`. Registered by the
  // user interface's movie slots for their life; without them the volume is only stored.
  using MovieVolumeHook = void (*)(uint32_t slot, float volume, float seconds);
  static void set_movie_volume_hook(MovieVolumeHook hook);

  GameSoundController(qor::memory::AllocatorBase* allocator, EffectService* service,
                      zk::AssetManager* assets = nullptr);
  ~GameSoundController() override = default;

  // Volume channels. Channels of 12 or more are ignored. Any thread.
  void SetVolume(uint32_t channel, float volume, float seconds) { volumes_.SetVolume(channel, volume, seconds); }
  // Every game-set channel back to 1 at once; the option channels 0, 2, 4, 6 stay.
  void ResetVolumes();
  // Stops the music, forgets every slot request and mask, then resets the volumes.
  void ResetMusic() override;
  // Recomputes the outputs fed by the channels the last fade update changed.
  void ApplyVolumes();

  // Music slot requests (game threads).
  void PlayMusicSlot(uint32_t slot, uint32_t sound_id, float fade, uint32_t group, uint8_t flag = 0) {
    music_.Play(slot, sound_id, fade, group, flag);
  }
  void StopMusicSlot(uint32_t slot, float fade) { music_.Stop(slot, fade); }
  void SetMusicSlotVolume(uint32_t slot, float volume, float fade) { music_.SetVolume(slot, volume, fade); }
  void ActivateMusicSlot(uint32_t k);
  void DeactivateMusicSlot(uint32_t k);
  // Game code sets bit k to have slot k deactivated once it is no longer in use.
  void RequestMusicSlotRelease(uint32_t k);

  // ISoundEffectEventListener.
  void UpdateManager(float frames) override { GameSoundManager::Update(frames); }
  void Update(float seconds) override;
  void SetMute(uint8_t mute) override;
  bool OnPlaySound(EffectHandle handle, uint32_t bank, uint32_t cue, const qor::math::Matrix34* world) override;
  void OnStopSound(EffectHandle handle) override;

  // State for tests and diagnostics.
  float output(uint32_t i) const { return outputs_[i < kOutputCount ? i : kBase]; }
  uint8_t mute() const { return mute_; }
  VolumeChannelTable& volumes() { return volumes_; }
  MusicSlotTable& music() { return music_; }
  uint32_t requested_mask() const { return requested_mask_.load(std::memory_order_acquire); }
  uint32_t release_mask() const { return release_mask_.load(std::memory_order_acquire); }

 private:
  void SendCategory(uint32_t output);

  VolumeChannelTable volumes_{kChannelCount};
  float outputs_[kOutputCount] = {1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f};
  uint8_t mute_ = 0;
  MusicSlotTable music_{kMusicSlotCount};
  std::atomic<uint32_t> release_mask_{0};
  std::atomic<uint32_t> requested_mask_{0};
};

}  // namespace app::system
