#include "effects_sound/sound/sound_layer.h"

#include <cmath>
#include <cstring>
#include <new>

#include "host/kit/fs/file_system.h"
#include "runtime/async/thread.h"
#include "runtime/io/asset_path.h"
#include "runtime/io/file_loader.h"
#include "runtime/io/file_system.h"
#include "runtime/io/load_file.h"
#include "runtime/memory/allocator.h"
#include "runtime/time/date_time.h"

namespace app::system {

namespace kit = host::kit::audio;

namespace {

SoundLayer* g_layer = nullptr;
qor::memory::AllocatorBase* g_allocator = nullptr;

constexpr uint32_t kNoBank = 0xFFFFFFFFu;
constexpr uint16_t kDefaultCategories[1] = {0};

void* KitAllocate(void* user, uint32_t size) {
  return static_cast<qor::memory::AllocatorBase*>(user)->Allocate(size, 0);
}

void KitFree(void* user, void* block) {
  if (block != nullptr) static_cast<qor::memory::AllocatorBase*>(user)->Free(block);
}

template <typename T>
T* NewTable(uint64_t count) {
  if (count == 0) return nullptr;
  void* block = g_allocator->Allocate(count * sizeof(T), 0);
  if (block == nullptr) return nullptr;
  std::memset(block, 0, count * sizeof(T));
  return static_cast<T*>(block);
}

void FreeTable(void* table) {
  if (table != nullptr) g_allocator->Free(table);
}

// Scans the cue's category indices (at most 16, up to and including the first 0xFFFF).
bool CueLists(kit::CueSheetHandle sheet, uint32_t cue, uint16_t category) {
  kit::CueInfo info;
  if (sheet == nullptr || !kit::GetCueInfo(sheet, cue, &info)) return false;
  for (uint16_t c : info.categories) {
    if (c == category) return true;
    if (c == 0xFFFF) break;
  }
  return false;
}

}  // namespace

SoundLayer* SoundLayer::Create(const SoundLayerSettings& settings, qor::memory::AllocatorBase* allocator) {
  // One layer at a time: a second would take over the globals and orphan the first with
  // the kit, its pools and its banks.
  if (g_layer != nullptr) return nullptr;
  qor::memory::AllocatorBase* from = allocator != nullptr ? allocator : qor::memory::GlobalAllocator();
  void* block = from->Allocate(sizeof(SoundLayer), 0);
  if (block == nullptr) return nullptr;
  g_allocator = from;
  g_layer = new (block) SoundLayer();
  if (!g_layer->Initialize(settings)) {
    Destroy();
    return nullptr;
  }
  return g_layer;
}

void SoundLayer::Destroy() {
  if (g_layer == nullptr) return;
  g_layer->Finalize();
  g_layer->~SoundLayer();
  g_allocator->Free(g_layer);
  g_layer = nullptr;
  g_allocator = nullptr;
}

SoundLayer* SoundLayer::Get() { return g_layer; }

bool SoundLayer::Initialize(const SoundLayerSettings& settings) {
  bank_capacity_ = settings.bank_capacity != 0 ? settings.bank_capacity : 64;
  banks_ = NewTable<SoundBankSlot>(bank_capacity_);
  kit::SetAllocator(KitAllocate, KitFree, g_allocator);

  if (settings.project_data != nullptr && settings.project_data_size != 0) {
    project_ = settings.project_data;
    project_size_ = settings.project_data_size;
  } else {
    uint64_t size = 0;
    project_ = settings.project_file_id != 0xFFFFFFFFu
                   ? qor::io::LoadFileById(settings.project_file_id, &size, g_allocator)
                   : qor::io::LoadFile(settings.project_file_path, &size, g_allocator);
    project_size_ = size;
    owns_project_ = project_ != nullptr;
  }
  kit::ProjectInfo info{};
  if (banks_ == nullptr || !kit::GetProjectInfo(project_, project_size_, &info)) return false;

  kit::Config config;
  config.thread_model = settings.manual_server != 0 ? 3 : 0;
  config.server_frequency = settings.server_frequency;
  config.renderer_frequency = settings.server_frequency;
  config.hca_mx_frequency = settings.server_frequency;
  config.max_virtual_voices = settings.max_virtual_voices;
  config.max_voice_limit_groups = info.voice_limit_groups;
  config.max_categories = info.categories;
  config.categories_per_playback = info.categories_per_playback;
  if (settings.hca_mx_in_use == 0) {
    config.hca_mx_mixers = 0;
    config.hca_mx_voices = 0;
  }
  if (!kit::Initialize(config)) return false;
  kit_started_ = true;
  kit::SetRandomSeed(static_cast<uint32_t>(qor::util::GetTimeSeed()));
  kit::RegisterProject(project_, project_size_);

  // Pool ids keep the pool index in 8 bits and the slot in 8 bits: pools past 256 are
  // not built and a pool has at most 256 players.
  pool_count_ = settings.pool_count > 0 ? static_cast<uint32_t>(settings.pool_count) : 0;
  if (pool_count_ > kMaxPools) pool_count_ = kMaxPools;
  pools_ = NewTable<SoundPlayerPool>(pool_count_);
  if (pool_count_ > 0 && pools_ == nullptr) return false;
  uint32_t streams = 0;
  uint64_t bps = 0;
  for (uint32_t i = 0; i < pool_count_; ++i) {
    const SoundVoicePoolDesc& d = settings.pools[i];
    const int32_t voices = d.voice_count < 0 ? 0 : (d.voice_count > kMaxVoices ? kMaxVoices : d.voice_count);
    SoundPlayerPool& pool = pools_[i];
    if (d.codec_kind <= kSoundCodecHcaMx) {
      kit::VoicePoolConfig pc;
      pc.identifier = i;
      pc.voices = voices;
      pc.max_channels = d.max_channels;
      pc.max_sampling_rate = d.max_sampling_rate;
      pc.streaming = d.streaming != 0;
      pool.voice_pool = kit::CreateVoicePool(static_cast<kit::CodecKind>(d.codec_kind), pc);
    }
    pool.fader = d.fader != 0;
    pool.count = voices;
    pool.players = NewTable<SoundPlayer>(static_cast<uint64_t>(voices));
    for (int32_t k = 0; k < voices; ++k) {
      new (&pool.players[k]) SoundPlayer();
      pool.players[k].Initialize(i, pool.fader);
    }
    if (d.streaming != 0) {
      streams += static_cast<uint32_t>(voices);
      const auto codec = static_cast<kit::CodecKind>(d.codec_kind <= kSoundCodecHcaMx ? d.codec_kind : 0);
      bps += uint64_t{kit::EstimateBitRate(codec, d.max_channels, d.max_sampling_rate)} * static_cast<uint64_t>(voices);
    }
  }
  if (streams > 0) {
    kit::BandwidthConfig bc;
    bc.max_streams = streams;
    bc.max_bps = bps > 0xFFFFFFFFu ? 0xFFFFFFFFu : static_cast<uint32_t>(bps);
    bandwidth_id_ = kit::CreateBandwidthBudget(bc);
  }

  wave_bank_bindings_ = 0;
  dsp_bus_in_use_ = false;
  listener_ = kit::CreateListener();

  const uint16_t* list = settings.categories != nullptr ? settings.categories : kDefaultCategories;
  category_count_ = settings.categories != nullptr && settings.category_count > 0
                        ? static_cast<uint32_t>(settings.category_count)
                        : (settings.categories != nullptr ? 0 : 1);
  categories_ = NewTable<uint16_t>(category_count_);
  if (categories_ != nullptr) std::memcpy(categories_, list, category_count_ * sizeof(uint16_t));
  pacing_ms_ = 0.0f;
  manual_server_ = settings.manual_server != 0;
  return true;
}

void SoundLayer::Finalize() {
  FreeTable(categories_);
  categories_ = nullptr;
  category_count_ = 0;
  if (kit_started_) {
    StopBankPlayers(kNoBank);
    for (uint32_t i = 0; banks_ != nullptr && i < bank_capacity_; ++i) {
      if (banks_[i].in_use != 0) ReleaseBank(i);
    }
    if (bandwidth_id_ != -1) kit::DestroyBandwidthBudget(bandwidth_id_);
  }
  for (uint32_t i = 0; pools_ != nullptr && i < pool_count_; ++i) {
    SoundPlayerPool& pool = pools_[i];
    for (int32_t k = 0; k < pool.count; ++k) {
      pool.players[k].Finalize();
      pool.players[k].~SoundPlayer();
    }
    FreeTable(pool.players);
  }
  for (uint32_t i = 0; pools_ != nullptr && i < pool_count_; ++i) {
    if (pools_[i].voice_pool != nullptr) kit::DestroyVoicePool(pools_[i].voice_pool);
  }
  FreeTable(pools_);
  pools_ = nullptr;
  pool_count_ = 0;
  if (listener_ != nullptr) kit::DestroyListener(listener_);
  listener_ = nullptr;
  if (kit_started_) kit::UnregisterProject();
  if (owns_project_) qor::io::FreeLoadedFile(const_cast<void*>(project_), g_allocator);
  project_ = nullptr;
  owns_project_ = false;
  // A kit that another user had set up is left alone.
  if (kit_started_) kit::Finalize();
  kit_started_ = false;
  FreeTable(banks_);
  banks_ = nullptr;
}

void SoundLayer::Update(float seconds) {
  const float ms = seconds * 1000.0f;
  if (manual_server_) {
    kit::ExecuteMain();
  } else {
    pacing_ms_ += ms;
    if (pacing_ms_ >= 1000.0f) {
      pacing_ms_ -= 1000.0f;
      kit::ExecuteMain();
    }
  }
  for (uint32_t i = 0; i < pool_count_; ++i) {
    for (int32_t k = 0; k < pools_[i].count; ++k) {
      if (pools_[i].players[k].IsActive()) pools_[i].players[k].Update(ms);
    }
  }
}

bool SoundLayer::WaitForBinding() {
  // Bounded: at most 500 pauses of 10 ms, each advancing the engine's file loader.
  for (uint32_t polls = 0; qor::io::IsHandleLimitReached(); ++polls) {
    if (polls == kBindingWaitPolls) return false;
    qor::async::Sleep(10);
    qor::io::GetFileLoader().Update();
  }
  return true;
}

int32_t SoundLayer::LoadCueSheet(uint32_t id, const void* data, uint64_t size, const char* wave_bank_name,
                                 uint32_t wave_bank_id) {
  uint32_t index = 0;
  while (index < bank_capacity_ && banks_[index].in_use != 0) ++index;
  if (index == bank_capacity_) return -1;
  SoundBankSlot& slot = banks_[index];
  slot = SoundBankSlot{1, 0, data, id, nullptr};
  host::kit::fs::BinderHandle binder = qor::io::GetFileSystemBinder();
  kit::CueSheetHandle sheet = nullptr;
  if (wave_bank_id != 0xFFFFFFFFu) {
    // A bank loaded by id takes no binding of the file system's count.
    sheet = kit::LoadCueSheetWithBankId(data, size, binder, static_cast<uint16_t>(wave_bank_id));
  } else {
    char path[qor::io::kMaxPath] = {};
    const bool named = wave_bank_name != nullptr && wave_bank_name[0] != '\0';
    if (named) {
      int64_t found_size = 0;
      const bool found = binder != nullptr && host::kit::fs::Find(binder, wave_bank_name, &found_size);
      if (!qor::io::ResolveAssetPath(path, sizeof(path), wave_bank_name, found ? "" : nullptr) ||
          !WaitForBinding()) {
        slot = SoundBankSlot{};
        return -1;
      }
      qor::io::ReserveHandle();
      ++wave_bank_bindings_;
      slot.holds_binding = 1;
    }
    sheet = kit::LoadCueSheet(data, size, binder, path);
  }
  if (sheet == nullptr) {
    // A refused cue sheet frees its slot and gives back the binding it took.
    if (slot.holds_binding != 0) {
      qor::io::ReleaseHandle();
      --wave_bank_bindings_;
    }
    slot = SoundBankSlot{};
    return -1;
  }
  slot.sheet = sheet;
  return static_cast<int32_t>(index);
}

void SoundLayer::ReleaseBank(uint32_t bank) {
  if (bank >= bank_capacity_ || banks_[bank].in_use == 0) return;
  StopBankPlayers(bank);
  SoundBankSlot& slot = banks_[bank];
  kit::ReleaseCueSheet(slot.sheet);
  if (slot.holds_binding != 0) {
    qor::io::ReleaseHandle();
    --wave_bank_bindings_;
  }
  slot = SoundBankSlot{};
}

bool SoundLayer::IsBankReleasable(uint32_t bank) const {
  if (bank == kNoBank || bank >= bank_capacity_ || banks_[bank].in_use == 0) return true;
  return kit::IsCueSheetReleasable(banks_[bank].sheet);
}

void SoundLayer::StopBankPlayers(uint32_t bank) {
  for (uint32_t i = 0; i < pool_count_; ++i) {
    for (int32_t k = 0; k < pools_[i].count; ++k) {
      SoundPlayer& p = pools_[i].players[k];
      if (p.HasPlayback() && (bank == kNoBank || p.Bank() == bank)) p.Stop(0);
    }
  }
}

SoundPlayerId SoundLayer::Play(uint32_t bank, uint32_t cue, uint32_t pool, bool paused, int32_t fade_in_ms,
                               int32_t delay_ms, int32_t offset_ms, int32_t block, const char* selector,
                               const char* label) {
  next_mode_ = kSoundUnpositioned;
  next_position_ = {};
  next_angles_ = {};
  return PlayWithMode(bank, cue, pool, paused, fade_in_ms, delay_ms, offset_ms, block, selector, label);
}

SoundPlayerId SoundLayer::Play3D(const qor::math::Vector3& position, const qor::math::Vector3& angles, uint32_t bank,
                                 uint32_t cue, uint32_t pool, bool paused, int32_t fade_in_ms, int32_t delay_ms,
                                 int32_t offset_ms, int32_t block, const char* selector, const char* label) {
  next_mode_ = kSoundSource3D;
  next_position_ = position;
  next_angles_ = angles;
  return PlayWithMode(bank, cue, pool, paused, fade_in_ms, delay_ms, offset_ms, block, selector, label);
}

SoundPlayerId SoundLayer::PlayWithMode(uint32_t bank, uint32_t cue, uint32_t pool, bool paused, int32_t fade_in_ms,
                                       int32_t delay_ms, int32_t offset_ms, int32_t block, const char* selector,
                                       const char* label) {
  if (bank == kNoBank || bank >= bank_capacity_ || banks_[bank].in_use == 0) return kNoSoundPlayer;
  if (pool >= pool_count_) pool = PoolForCue(bank, cue);
  if (pool >= pool_count_) return kNoSoundPlayer;
  kit::CueSheetHandle sheet = banks_[bank].sheet;
  const int32_t priority = kit::GetCuePriority(sheet, cue);
  if (priority < 0) return kNoSoundPlayer;
  const bool keep_stolen = pools_[pool].fader && fade_in_ms > 0;
  const int32_t slot = AcquirePlayer(pool, priority, keep_stolen);
  if (slot < 0) return kNoSoundPlayer;
  SoundPlayer& player = pools_[pool].players[slot];
  player.SetFollowMatrix(nullptr);
  player.SetPosition(next_position_);
  player.SetAngles(next_angles_);
  kit::ResetParameters(player.KitPlayer());
  if (selector != nullptr && label != nullptr) kit::SetSelectorLabel(player.KitPlayer(), selector, label);
  kit::SetVoicePoolIdentifier(player.KitPlayer(), pool);
  if (!player.Start(next_mode_, bank, sheet, cue, priority, paused, fade_in_ms, delay_ms, offset_ms, block)) {
    return kNoSoundPlayer;
  }
  return static_cast<uint32_t>(player.Serial()) << 16 | static_cast<uint32_t>(slot) << 8 | pool;
}

int32_t SoundLayer::AcquirePlayer(uint32_t pool, int32_t priority, bool keep_stolen) {
  SoundPlayerPool& p = pools_[pool];
  for (int32_t k = 0; k < p.count; ++k) {
    if (!p.players[k].IsActive()) return k;
  }
  for (int32_t k = 0; k < p.count; ++k) {
    if (!p.players[k].HasPlayback()) return k;
  }
  int32_t best = -1;
  int32_t best_priority = 0;
  int64_t best_time = 0;
  for (int32_t k = 0; k < p.count; ++k) {
    SoundPlayer& c = p.players[k];
    if (c.Priority() > priority) continue;
    const int64_t time = c.IsActive() ? kit::GetPlayingTime(c.KitPlayer()) : 0;
    if (best < 0 || c.Priority() < best_priority || (c.Priority() == best_priority && time > best_time)) {
      best = k;
      best_priority = c.Priority();
      best_time = time;
    }
  }
  if (best >= 0 && !keep_stolen) p.players[best].Stop(0);
  return best;
}

uint32_t SoundLayer::PoolForCue(uint32_t bank, uint32_t cue) const {
  if (bank >= bank_capacity_ || banks_[bank].in_use == 0) return 0;
  for (uint32_t i = 0; i < category_count_; ++i) {
    if (CueLists(banks_[bank].sheet, cue, categories_[i])) return i;
  }
  return 0;
}

bool SoundLayer::CueHasCategory(uint32_t bank, uint32_t cue, int16_t category) const {
  if (bank >= bank_capacity_ || banks_[bank].in_use == 0) return false;
  return CueLists(banks_[bank].sheet, cue, static_cast<uint16_t>(category));
}

SoundPlayer* SoundLayer::FindPlayer(SoundPlayerId id) {
  if (id == kNoSoundPlayer) return nullptr;
  const uint32_t pool = id & 0xFF;
  const uint32_t slot = (id >> 8) & 0xFF;
  // Both bytes are checked against the tables: an id may come from anywhere.
  if (pool >= pool_count_ || slot >= static_cast<uint32_t>(pools_[pool].count)) return nullptr;
  SoundPlayer& p = pools_[pool].players[slot];
  return p.Serial() == (id >> 16) && p.IsActive() ? &p : nullptr;
}

void SoundLayer::SetCategoryVolume(uint32_t id, float volume) {
  const float v = std::isnan(volume) ? 1.0f : (volume < 0.0f ? 0.0f : (volume > 1.0f ? 1.0f : volume));
  kit::SetCategoryVolumeById(id, v);
}

void SoundLayer::SetGameVariable(uint32_t id, float value) {
  const float v = std::isnan(value) ? 1.0f : (value < 0.0f ? 0.0f : (value > 1.0f ? 1.0f : value));
  kit::SetGameVariableById(static_cast<uint16_t>(id), v);
}

void SoundLayer::AttachDspBusSetting(const char* name) {
  if (dsp_bus_in_use_) return;
  kit::AttachDspBusSetting(name);
  dsp_bus_in_use_ = true;
}

void SoundLayer::ApplyDspBusSnapshot(const char* name, uint32_t ms) {
  kit::ApplyDspBusSnapshot(name, ms);
  dsp_bus_in_use_ = true;
}

}  // namespace app::system
