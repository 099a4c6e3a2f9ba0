#pragma once
// The one sound layer: sets up the audio kit, builds the player pools, loads cue sheets
// into bank slots, starts cues on players under 32-bit player ids, owns the 3-D listener
// and steps the kit and its players once per frame. It has no lock: its callers
// serialise it.
#include <cstdint>

#include "effects_sound/sound/sound_player.h"
#include "host/kit/audio/audio_kit.h"
#include "runtime/math/math_types.h"

namespace qor::memory {
class AllocatorBase;
}

namespace app::system {

// Pool index in bits 0-7, slot in bits 8-15, the player's start serial in bits 16-31.
using SoundPlayerId = uint32_t;
inline constexpr SoundPlayerId kNoSoundPlayer = 0xFFFFFFFFu;

enum SoundCodecKind : uint32_t { kSoundCodecAdx = 0, kSoundCodecHca = 1, kSoundCodecHcaMx = 2 };

struct SoundVoicePoolDesc {
  uint32_t codec_kind;
  int32_t voice_count;  // also the pool's player count; at most 256
  uint32_t max_channels;
  uint32_t max_sampling_rate;
  uint8_t streaming;
  uint8_t fader;
  uint32_t reserved;
  char name[16];
};

struct SoundLayerSettings {
  float server_frequency;
  uint32_t max_virtual_voices;
  uint8_t hca_mx_in_use;
  uint8_t manual_server;
  const char* project_file_path;
  uint32_t project_file_id;  // 0xFFFFFFFF: by path
  uint64_t project_data_size;
  const void* project_data;
  const SoundVoicePoolDesc* pools;
  int32_t pool_count;  // at most 256
  const uint16_t* categories;
  int32_t category_count;
  uint32_t reserved[4];
  uint32_t bank_capacity;  // 0: 64
};

struct SoundBankSlot {
  uint8_t in_use;
  uint8_t holds_binding;
  const void* data;
  uint32_t id;
  host::kit::audio::CueSheetHandle sheet;
};

struct SoundPlayerPool {
  host::kit::audio::VoicePoolHandle voice_pool;
  SoundPlayer* players;
  int32_t count;
  bool fader;
};

class SoundLayer {
 public:
  static constexpr uint32_t kMaxPools = 256;
  static constexpr int32_t kMaxVoices = 256;
  // The wait for a free file-system binding: at most this many pauses of 10 ms.
  static constexpr uint32_t kBindingWaitPolls = 500;

  // Null when the layer cannot start, and while a layer exists.
  static SoundLayer* Create(const SoundLayerSettings& settings, qor::memory::AllocatorBase* allocator);
  static void Destroy();
  static SoundLayer* Get();

  void Update(float seconds);

  int32_t LoadCueSheet(uint32_t id, const void* data, uint64_t size, const char* wave_bank_name, uint32_t wave_bank_id);
  // A wrapped "qACB" image (its header checked against `size`) or bare cue-sheet data.
  int32_t LoadCueSheetImage(const void* image, uint64_t size, const char* name, const char* wave_bank_name,
                            uint32_t id);
  // A resource's wrapped image, with no wave bank name beside it. It takes the image's
  // size, where a size of 0 would leave the wrapped header nothing to be checked against.
  int32_t LoadCueSheetResource(const void* image, uint64_t size, const char* name, uint32_t id);
  void ReleaseBank(uint32_t bank);
  bool IsBankReleasable(uint32_t bank) const;
  void StopBankPlayers(uint32_t bank);

  SoundPlayerId Play(uint32_t bank, uint32_t cue, uint32_t pool, bool paused = false, int32_t fade_in_ms = 0,
                     int32_t delay_ms = 0, int32_t offset_ms = 0, int32_t block = 0, const char* selector = nullptr,
                     const char* label = nullptr);
  SoundPlayerId Play3D(const qor::math::Vector3& position, const qor::math::Vector3& angles, uint32_t bank,
                       uint32_t cue, uint32_t pool, bool paused = false, int32_t fade_in_ms = 0, int32_t delay_ms = 0,
                       int32_t offset_ms = 0, int32_t block = 0, const char* selector = nullptr,
                       const char* label = nullptr);
  SoundPlayer* FindPlayer(SoundPlayerId id);
  bool CueHasCategory(uint32_t bank, uint32_t cue, int16_t category) const;
  uint32_t PoolForCue(uint32_t bank, uint32_t cue) const;

  void SetCategoryVolume(uint32_t id, float volume);
  void SetGameVariable(uint32_t id, float value);
  void AttachDspBusSetting(const char* name);
  void ApplyDspBusSnapshot(const char* name, uint32_t ms);
  bool IsDspBusInUse() const { return dsp_bus_in_use_; }

  // Listener and environment sends.
  void SetListenerTransform(const qor::math::Matrix34& m);
  void SetListenerVector(const qor::math::Vector3& v);
  void SetListenerFactors(float a, float b);
  const qor::math::Vector3* GetListenerPosition() const { return &listener_position_; }
  const qor::math::Vector3* GetListenerFocus() const { return &listener_focus_; }
  float GetListeningFactor() const { return listener_factor_b_; }
  void SetEnvironmentSend(uint32_t index, float level);
  float EnvironmentSend(uint32_t index) const { return environment_send_[index & 1]; }
  host::kit::audio::ListenerHandle KitListener() const { return listener_; }

  // State for tests and diagnostics.
  uint32_t PoolCount() const { return pool_count_; }
  const SoundPlayerPool& Pool(uint32_t i) const { return pools_[i]; }
  const SoundBankSlot& Bank(uint32_t i) const { return banks_[i]; }
  uint32_t BankCapacity() const { return bank_capacity_; }
  int32_t BandwidthId() const { return bandwidth_id_; }
  float PacingMs() const { return pacing_ms_; }
  int32_t WaveBankBindings() const { return wave_bank_bindings_; }
  bool OwnsProjectData() const { return owns_project_; }

 private:
  SoundLayer() = default;
  bool Initialize(const SoundLayerSettings& settings);
  void Finalize();
  SoundPlayerId PlayWithMode(uint32_t bank, uint32_t cue, uint32_t pool, bool paused, int32_t fade_in_ms,
                             int32_t delay_ms, int32_t offset_ms, int32_t block, const char* selector,
                             const char* label);
  int32_t AcquirePlayer(uint32_t pool, int32_t priority, bool keep_stolen);
  bool WaitForBinding();

  SoundBankSlot* banks_ = nullptr;
  uint32_t bank_capacity_ = 0;
  SoundPlayerPool* pools_ = nullptr;
  uint32_t pool_count_ = 0;
  uint16_t* categories_ = nullptr;
  uint32_t category_count_ = 0;
  int32_t bandwidth_id_ = -1;
  bool dsp_bus_in_use_ = false;
  host::kit::audio::ListenerHandle listener_ = nullptr;
  qor::math::Vector3 listener_position_{}, listener_focus_{};
  float listener_factor_a_ = 0.0f, listener_factor_b_ = 0.0f;
  float environment_send_[2] = {};
  uint32_t next_mode_ = kSoundUnpositioned;
  qor::math::Vector3 next_position_{}, next_angles_{};
  bool manual_server_ = false;
  float pacing_ms_ = 0.0f;
  const void* project_ = nullptr;
  uint64_t project_size_ = 0;
  bool owns_project_ = false;
  int32_t wave_bank_bindings_ = 0;
  bool kit_started_ = false;
};

}  // namespace app::system
