// Runtime set-up, project, pools, categories, cue sheets, and the server's time keeping.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <thread>

#include "host/kit/audio/detail.h"

namespace host::kit::audio {

namespace detail {

State& S() {
  static State state;
  return state;
}

void* Alloc(uint64_t size) {
  State& s = S();
  if (s.allocate != nullptr) return s.allocate(s.user, static_cast<uint32_t>(size));
  return std::malloc(size);
}

void Release(void* p) {
  if (p == nullptr) return;
  State& s = S();
  if (s.free != nullptr) {
    s.free(s.user, p);
  } else {
    std::free(p);
  }
}

void ReportError(const char* message) { fs::ReportError(message); }

Playback* FindPlayback(uint32_t id) {
  if (id == kInvalidPlayback) return nullptr;
  for (Playback& p : S().playbacks) {
    if (p.id == id) return &p;
  }
  return nullptr;
}

void EndPlayback(Playback* p) {
  if (p->player != nullptr && p->player->current == p) p->player->current = nullptr;
  *p = Playback{};
}

void RunMs(double ms) {
  State& s = S();
  const double tick_ms = 1000.0 / static_cast<double>(s.config.server_frequency);
  s.pending_ms += ms;
  while (s.pending_ms + 1e-9 >= tick_ms) {
    s.pending_ms -= tick_ms;
    s.frame_carry += static_cast<double>(kOutputRate) / s.config.server_frequency;
    const auto frames = static_cast<uint32_t>(s.frame_carry);
    s.frame_carry -= frames;
    RunFrames(frames);
  }
}

void DeliverTransitions() {
  State& s = S();
  std::lock_guard<std::mutex> callbacks(s.callback_lock);
  Vec<Transition> batch;
  {
    std::lock_guard<std::mutex> guard(s.lock);
    batch.swap(s.transitions);
  }
  for (const Transition& t : batch) {
    BlockTransitionFn fn = nullptr;
    void* user = nullptr;
    {
      std::lock_guard<std::mutex> guard(s.lock);
      if (std::find(s.players.begin(), s.players.end(), t.player) == s.players.end()) continue;
      fn = t.player->callback;
      user = t.player->user;
    }
    if (fn != nullptr) fn(user, t.playback, t.block);
  }
}

}  // namespace detail

using namespace detail;

namespace {

bool g_manual_clock = false;

int64_t NowTicks() {
  return std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

void CopyName(char* out, size_t capacity, const char* name) {
  std::snprintf(out, capacity, "%s", name != nullptr ? name : "");
}

bool ReadLooseFile(const char* path, uint8_t** out, uint64_t* size) {
  FILE* f = std::fopen(path, "rb");
  if (f == nullptr) return false;
  bool ok = std::fseek(f, 0, SEEK_END) == 0;
  const long length = ok ? std::ftell(f) : -1;
  ok = ok && length > 0 && std::fseek(f, 0, SEEK_SET) == 0;
  uint8_t* buffer = ok ? static_cast<uint8_t*>(Alloc(static_cast<uint64_t>(length))) : nullptr;
  ok = buffer != nullptr && std::fread(buffer, 1, static_cast<size_t>(length), f) == static_cast<size_t>(length);
  std::fclose(f);
  if (!ok) {
    Release(buffer);
    return false;
  }
  *out = buffer;
  *size = static_cast<uint64_t>(length);
  return true;
}

// Reads a wave bank whole through the file-access kit; `name` null means by id.
bool ReadBank(fs::BinderHandle binder, const char* name, uint32_t id, uint8_t** out, uint64_t* size) {
  if (!fs::IsInitialized()) return name != nullptr && ReadLooseFile(name, out, size);
  int64_t length = -1;
  const bool found = name != nullptr ? (binder != nullptr && fs::Find(binder, name, &length)) ||
                                           (length = fs::GetFileSize(name)) >= 0
                                     : binder != nullptr && fs::FindById(binder, id, &length);
  if (!found || length <= 0) return false;
  fs::LoaderHandle loader = fs::CreateLoader();
  if (loader == nullptr) return false;
  auto* buffer = static_cast<uint8_t*>(Alloc(static_cast<uint64_t>(length)));
  bool ok = buffer != nullptr &&
            (name != nullptr ? fs::Load(loader, binder, name, 0, length, buffer, length)
                             : fs::LoadById(loader, binder, id, 0, length, buffer, length));
  // The read runs on the file kit's thread or inside its ExecuteMain; wait at most 5 s.
  for (int i = 0; ok && i < 5000 && fs::GetLoaderStatus(loader) == fs::kLoaderLoading; ++i) {
    fs::ExecuteMain();
    if (fs::GetLoaderStatus(loader) == fs::kLoaderLoading) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  ok = ok && fs::GetLoaderStatus(loader) == fs::kLoaderComplete;
  if (!ok) {
    fs::Stop(loader);
    while (fs::GetLoaderStatus(loader) == fs::kLoaderLoading) fs::ExecuteMain();
  }
  fs::DestroyLoader(loader);
  if (!ok) {
    Release(buffer);
    return false;
  }
  *out = buffer;
  *size = static_cast<uint64_t>(length);
  return true;
}

CueSheetHandle LoadSheet(const void* data, uint64_t size, fs::BinderHandle binder, const char* path, int32_t id) {
  State& s = S();
  uint32_t count = 0;
  {
    std::lock_guard<std::mutex> guard(s.lock);
    CopyName(s.info.last_bank_path, sizeof(s.info.last_bank_path), path);
    s.info.last_bank_id = id;
    if (!s.initialized) return nullptr;
  }
  if (!format::ReadCueSheetHeader(data, size, &count)) {
    ReportError("audio: cue sheet data is not valid");
    return nullptr;
  }
  uint8_t* bank = nullptr;
  uint64_t bank_size = 0;
  const bool wants_bank = id >= 0 || (path != nullptr && path[0] != '\0');
  if (wants_bank) {
    uint32_t waves = 0;
    if (!ReadBank(binder, id >= 0 ? nullptr : path, static_cast<uint32_t>(id), &bank, &bank_size) ||
        !format::ReadWaveBankHeader(bank, bank_size, &waves)) {
      Release(bank);
      ReportError("audio: wave bank cannot be read");
      return nullptr;
    }
  }
  // Waves are decoded to floats once, so mixing reads them directly.
  float* samples = nullptr;
  if (bank != nullptr) {
    samples = static_cast<float*>(Alloc(bank_size / 2 * sizeof(float) + sizeof(float)));
    for (uint64_t i = 0; samples != nullptr && i < bank_size / 2; ++i) {
      samples[i] = static_cast<float>(static_cast<int16_t>(bank[2 * i] | bank[2 * i + 1] << 8)) / 32768.0f;
    }
  }
  auto* sheet = static_cast<CueSheet*>(Alloc(sizeof(CueSheet)));
  if (sheet == nullptr || (bank != nullptr && samples == nullptr)) {
    Release(sheet);
    Release(samples);
    Release(bank);
    return nullptr;
  }
  new (sheet) CueSheet{static_cast<const uint8_t*>(data), size, count, bank, bank_size, samples};
  std::lock_guard<std::mutex> guard(s.lock);
  s.sheets.push_back(sheet);
  s.info.cue_sheets = static_cast<uint32_t>(s.sheets.size());
  return sheet;
}

bool FindCue(CueSheetHandle sheet, uint32_t cue, format::Cue* out) {
  if (sheet == nullptr) return false;
  for (uint32_t i = 0; i < sheet->cue_count; ++i) {
    const format::Cue c = format::ReadCue(sheet->data, i);
    if (c.id == cue) {
      *out = c;
      return true;
    }
  }
  return false;
}

}  // namespace

namespace detail {

bool ManualClock() { return g_manual_clock; }
void SetManualClockFlag(bool on) { g_manual_clock = on; }
bool LookupCue(CueSheet* sheet, uint32_t cue, format::Cue* out) { return FindCue(sheet, cue, out); }

}  // namespace detail

void SetAllocator(AllocateFn allocate, FreeFn free, void* user) {
  State& s = S();
  s.allocate = allocate;
  s.free = free;
  s.user = user;
}

bool GetProjectInfo(const void* data, uint64_t size, ProjectInfo* info) {
  format::ProjectView v;
  if (!format::ReadProject(data, size, &v)) return false;
  *info = {v.voice_limit_groups, v.category_count, v.categories_per_playback};
  return true;
}

bool Initialize(const Config& config) {
  State& s = S();
  const char* sink_error = nullptr;
  {
    std::lock_guard<std::mutex> guard(s.lock);
    if (s.initialized || config.server_frequency <= 0.0f || config.server_frequency > 1000.0f) return false;
    s.config = config;
    s.info = testing::KitInfo{};
    s.info.config = config;
    s.info.last_bank_id = -1;
    s.playbacks.assign(std::max<uint32_t>(config.max_virtual_voices, 1), Playback{});
    s.next_playback_id = 1;
    s.frame_carry = 0;
    s.pending_ms = 0;
    s.clock_ms = 0;
    s.last_ticks = NowTicks();
    s.initialized = true;
    sink_error = SinkOpen();
  }
  if (sink_error != nullptr) ReportError(sink_error);
  if (!g_manual_clock && config.thread_model == 0) StartServer();
  return true;
}

void Finalize() {
  State& s = S();
  if (!s.initialized) return;
  StopServer();
  std::lock_guard<std::mutex> callbacks(s.callback_lock);
  std::lock_guard<std::mutex> guard(s.lock);
  SinkClose();
  for (CueSheet* c : s.sheets) {
    Release(c->samples);
    Release(c->bank);
    Release(c);
  }
  for (Player* p : s.players) Release(p);
  for (VoicePool* p : s.pools) Release(p);
  for (Source* p : s.sources) Release(p);
  Release(s.listener);
  // The tables' storage goes back now, while the caller's allocator still lives.
  const auto release = [](auto& table) { std::remove_reference_t<decltype(table)>().swap(table); };
  release(s.sheets);
  release(s.players);
  release(s.pools);
  release(s.sources);
  release(s.playbacks);
  release(s.category_volumes);
  release(s.mix);
  release(s.transitions);
  s.listener = nullptr;
  s.project = nullptr;
  s.initialized = false;
}

bool IsInitialized() { return S().initialized; }

void SetRandomSeed(uint32_t seed) {
  std::lock_guard<std::mutex> guard(S().lock);
  S().info.random_seed = seed;
}

void ExecuteMain() {
  State& s = S();
  {
    std::lock_guard<std::mutex> guard(s.lock);
    if (!s.initialized) return;
    ++s.info.main_steps;
    if (s.config.thread_model == 3) {
      if (g_manual_clock) {
        RunMs(s.clock_ms);
        s.clock_ms = 0;
      } else if (SinkPaced()) {
        RunFrames(static_cast<uint32_t>(std::max<int64_t>(SinkWantedFrames(), 0)));
      } else {
        const int64_t now = NowTicks();
        RunMs(std::min(static_cast<double>(now - s.last_ticks) / 1000.0, 1000.0));
        s.last_ticks = now;
      }
    }
  }
  DeliverTransitions();
}

bool RegisterProject(const void* data, uint64_t size) {
  State& s = S();
  format::ProjectView v;
  if (!format::ReadProject(data, size, &v)) {
    ReportError("audio: project data is not valid");
    return false;
  }
  std::lock_guard<std::mutex> guard(s.lock);
  if (!s.initialized) return false;
  s.project = data;
  s.project_size = size;
  s.project_view = v;
  s.category_volumes.assign(v.category_count, 1.0f);
  return true;
}

void UnregisterProject() {
  State& s = S();
  std::lock_guard<std::mutex> guard(s.lock);
  s.project = nullptr;
  s.project_view = {};
  s.category_volumes = {};
}

VoicePoolHandle CreateVoicePool(CodecKind kind, const VoicePoolConfig& config) {
  State& s = S();
  if (kind > kCodecHcaMx || config.voices < 0) return nullptr;
  auto* pool = static_cast<VoicePool*>(Alloc(sizeof(VoicePool)));
  if (pool == nullptr) return nullptr;
  new (pool) VoicePool{kind, config, 0};
  std::lock_guard<std::mutex> guard(s.lock);
  s.pools.push_back(pool);
  s.info.voice_pools = static_cast<uint32_t>(s.pools.size());
  return pool;
}

void DestroyVoicePool(VoicePoolHandle pool) {
  State& s = S();
  std::lock_guard<std::mutex> guard(s.lock);
  auto it = std::find(s.pools.begin(), s.pools.end(), pool);
  if (it == s.pools.end()) return;
  s.pools.erase(it);
  s.info.voice_pools = static_cast<uint32_t>(s.pools.size());
  Release(pool);
}

uint32_t EstimateBitRate(CodecKind kind, uint32_t channels, uint32_t sampling_rate) {
  // Bits per sample: ADX about 4, HCA at quality 3 about 2 (the stand-in's own figures).
  const uint64_t bits = kind == kCodecAdx ? 4 : 2;
  return static_cast<uint32_t>(std::min<uint64_t>(bits * channels * sampling_rate, 0xFFFFFFFFu));
}

int32_t CreateBandwidthBudget(const BandwidthConfig& config) {
  State& s = S();
  std::lock_guard<std::mutex> guard(s.lock);
  if (!s.initialized) return -1;
  ++s.info.bandwidth_budgets;
  s.info.last_max_streams = config.max_streams;
  s.info.last_max_bps = config.max_bps;
  return static_cast<int32_t>(s.info.bandwidth_budgets);
}

void DestroyBandwidthBudget(int32_t id) {
  State& s = S();
  std::lock_guard<std::mutex> guard(s.lock);
  if (id > 0 && s.info.bandwidth_budgets > 0) --s.info.bandwidth_budgets;
}

void AttachDspBusSetting(const char* name) {
  std::lock_guard<std::mutex> guard(S().lock);
  CopyName(S().info.dsp_setting, sizeof(S().info.dsp_setting), name);
}

void ApplyDspBusSnapshot(const char* name, uint32_t ms) {
  std::lock_guard<std::mutex> guard(S().lock);
  CopyName(S().info.snapshot, sizeof(S().info.snapshot), name);
  S().info.snapshot_ms = ms;
}

void SetCategoryVolumeById(uint32_t id, float volume) {
  State& s = S();
  std::lock_guard<std::mutex> guard(s.lock);
  for (uint32_t i = 0; i < s.category_volumes.size(); ++i) {
    if (format::ProjectCategoryId(s.project_view, i) == id) s.category_volumes[i] = std::clamp(volume, 0.0f, 1.0f);
  }
}

void SetGameVariableById(uint16_t id, float value) {
  std::lock_guard<std::mutex> guard(S().lock);
  if (id < 64) S().info.game_variables[id] = value;
}

CueSheetHandle LoadCueSheet(const void* data, uint64_t size, fs::BinderHandle binder, const char* wave_bank_path) {
  return LoadSheet(data, size, binder, wave_bank_path, -1);
}

CueSheetHandle LoadCueSheetWithBankId(const void* data, uint64_t size, fs::BinderHandle binder,
                                      uint16_t wave_bank_id) {
  return LoadSheet(data, size, binder, nullptr, wave_bank_id);
}

void ReleaseCueSheet(CueSheetHandle sheet) {
  State& s = S();
  std::lock_guard<std::mutex> guard(s.lock);
  auto it = std::find(s.sheets.begin(), s.sheets.end(), sheet);
  if (it == s.sheets.end()) return;
  for (Playback& p : s.playbacks) {
    if (p.id != kInvalidPlayback && p.sheet == sheet) EndPlayback(&p);
  }
  for (Player* p : s.players) {
    if (p->sheet == sheet) p->sheet = nullptr;
  }
  s.sheets.erase(it);
  s.info.cue_sheets = static_cast<uint32_t>(s.sheets.size());
  Release(sheet->samples);
  Release(sheet->bank);
  Release(sheet);
}

bool IsCueSheetReleasable(CueSheetHandle sheet) {
  State& s = S();
  std::lock_guard<std::mutex> guard(s.lock);
  for (const Playback& p : s.playbacks) {
    if (p.id != kInvalidPlayback && p.sheet == sheet) return false;
  }
  return true;
}

bool GetCueInfo(CueSheetHandle sheet, uint32_t cue, CueInfo* info) {
  format::Cue c;
  if (!FindCue(sheet, cue, &c)) return false;
  std::memcpy(info->categories, c.categories, sizeof(info->categories));
  info->min_distance = c.min_distance;
  info->max_distance = c.max_distance;
  return true;
}

int32_t GetCuePriority(CueSheetHandle sheet, uint32_t cue) {
  format::Cue c;
  if (!FindCue(sheet, cue, &c)) return -1;
  return std::max(c.priority, 0);
}

int64_t GetCueLength(CueSheetHandle sheet, uint32_t cue) {
  format::Cue c;
  format::Wave w;
  if (!FindCue(sheet, cue, &c)) return 0;
  if ((c.flags & format::kCueLoops) != 0) return -1;
  if (sheet->bank == nullptr || !format::ReadWave(sheet->bank, sheet->bank_size, c.wave, &w)) return 0;
  return static_cast<int64_t>(w.frames) * 1000 / w.rate;
}

}  // namespace host::kit::audio
