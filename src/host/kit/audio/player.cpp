// Players, their playbacks and faders, the listener and 3-D sources.
#include <algorithm>
#include <cmath>
#include <cstdio>

#include "host/kit/audio/detail.h"

namespace host::kit::audio {

using namespace detail;

namespace {

using Guard = std::lock_guard<std::mutex>;

bool Known(Player* p) {
  const State& s = S();
  return p != nullptr && std::find(s.players.begin(), s.players.end(), p) != s.players.end();
}

bool KnownSource(Source* p) {
  const State& s = S();
  return p != nullptr && std::find(s.sources.begin(), s.sources.end(), p) != s.sources.end();
}

int32_t MsToFrames(int32_t ms) { return ms <= 0 ? 0 : static_cast<int32_t>(int64_t{ms} * kOutputRate / 1000); }

void StopPlaybacks(Player* player, bool fade) {
  for (Playback& p : S().playbacks) {
    if (p.id == kInvalidPlayback || p.player != player) continue;
    const int32_t frames = MsToFrames(player->info.fade_out_ms);
    if (fade && player->info.has_fader && frames > 0 && p.status == kStatusPlaying) {
      p.fading_out = true;
      p.fade_step = -p.fade / static_cast<float>(frames);
      if (p.fade_step == 0.0f) EndPlayback(&p);
    } else {
      EndPlayback(&p);
    }
  }
}

uint32_t BeginLocked(Player* player, bool prepare, const char** error) {
  State& s = S();
  if (!Known(player) || player->sheet == nullptr) return kInvalidPlayback;
  format::Cue cue;
  if (!LookupCue(player->sheet, player->cue, &cue)) return kInvalidPlayback;
  auto slot = std::find_if(s.playbacks.begin(), s.playbacks.end(),
                           [](const Playback& p) { return p.id == kInvalidPlayback; });
  // A fader player cross-fades its running playback; any other player ends it first.
  if (!player->info.has_fader) {
    StopPlaybacks(player, false);
    slot = std::find_if(s.playbacks.begin(), s.playbacks.end(),
                        [](const Playback& p) { return p.id == kInvalidPlayback; });
  }
  if (slot == s.playbacks.end()) {
    *error = "audio: no virtual voice left";
    return kInvalidPlayback;
  }
  if (player->info.has_fader) StopPlaybacks(player, true);
  Playback& p = *slot;
  p = Playback{};
  p.id = s.next_playback_id++;
  if (s.next_playback_id == kInvalidPlayback) s.next_playback_id = 1;
  p.player = player;
  p.sheet = player->sheet;
  p.cue = cue;
  p.params = player->params;
  p.prepare = prepare;
  p.status = kStatusPreparing;
  if (p.sheet->bank == nullptr || !format::ReadWave(p.sheet->bank, p.sheet->bank_size, cue.wave, &p.wave)) {
    p.status = kStatusError;
  } else {
    p.samples = p.sheet->samples + (reinterpret_cast<const uint8_t*>(p.wave.data) - p.sheet->bank) / 2;
    const uint32_t block = player->info.start_block;
    if (block < cue.block_count) p.block = block;
    const double offset = static_cast<double>(player->info.start_time_ms) * p.wave.rate / 1000.0;
    p.position = std::min<double>(cue.block_count > 0 ? cue.block_start[p.block] : 0, p.wave.frames) + offset;
    if (p.position >= p.wave.frames && (cue.flags & format::kCueLoops) != 0 && p.wave.frames > 0) {
      p.position = std::fmod(p.position, static_cast<double>(p.wave.frames));
    }
    // A playback started at a time counts that time as played, so its playing time and
    // played samples tell where it stands and a caller that stops and restarts it there
    // keeps its place over any number of restarts.
    p.played_frames = static_cast<int64_t>(player->info.start_time_ms) * kOutputRate / 1000;
  }
  if (player->info.has_fader) {
    p.delay_frames = MsToFrames(player->info.start_offset_ms);
    const int32_t in = MsToFrames(player->info.fade_in_ms);
    p.fade = in > 0 ? 0.0f : 1.0f;
    p.fade_step = in > 0 ? 1.0f / static_cast<float>(in) : 0.0f;
  }
  player->current = &p;
  if (prepare) {
    ++player->info.prepares;
  } else {
    ++player->info.starts;
  }
  s.info.playbacks = static_cast<uint32_t>(
      std::count_if(s.playbacks.begin(), s.playbacks.end(), [](const Playback& q) { return q.id != kInvalidPlayback; }));
  return p.id;
}

uint32_t Begin(Player* player, bool prepare) {
  const char* error = nullptr;
  uint32_t id;
  {
    Guard guard(S().lock);
    id = BeginLocked(player, prepare, &error);
  }
  if (error != nullptr) ReportError(error);
  return id;
}

void Copy(char* out, size_t n, const char* text) { std::snprintf(out, n, "%s", text != nullptr ? text : ""); }

}  // namespace

ListenerHandle CreateListener() {
  State& s = S();
  Guard guard(s.lock);
  if (!s.initialized || s.listener != nullptr) return nullptr;
  s.listener = static_cast<Listener*>(Alloc(sizeof(Listener)));
  if (s.listener != nullptr) new (s.listener) Listener{};
  return s.listener;
}

void DestroyListener(ListenerHandle listener) {
  State& s = S();
  Guard guard(s.lock);
  if (listener == nullptr || listener != s.listener) return;
  for (Player* p : s.players) {
    if (p->listener == listener) p->listener = nullptr;
  }
  Release(s.listener);
  s.listener = nullptr;
}

#define HOST_AUDIO_LISTENER_SET(fn, body)      \
  void fn {                                    \
    Guard guard(S().lock);                     \
    if (l == nullptr || l != S().listener) return; \
    body;                                      \
  }
HOST_AUDIO_LISTENER_SET(SetListenerPosition(ListenerHandle l, const Vector& v), l->pending_position = v)
HOST_AUDIO_LISTENER_SET(SetListenerOrientation(ListenerHandle l, const Vector& f, const Vector& u),
                        (l->pending_forward = f, l->pending_up = u))
HOST_AUDIO_LISTENER_SET(SetListenerFocusPoint(ListenerHandle l, const Vector& v), l->pending_focus = v)
HOST_AUDIO_LISTENER_SET(SetListenerFactor1(ListenerHandle l, float v), l->pending_factor1 = v)
HOST_AUDIO_LISTENER_SET(SetListenerFactor2(ListenerHandle l, float v), l->pending_factor2 = v)
HOST_AUDIO_LISTENER_SET(UpdateListener(ListenerHandle l),
                        (l->position = l->pending_position, l->forward = l->pending_forward, l->up = l->pending_up,
                         l->focus = l->pending_focus, l->factor1 = l->pending_factor1,
                         l->factor2 = l->pending_factor2, ++l->updates))
#undef HOST_AUDIO_LISTENER_SET

SourceHandle CreateSource() {
  State& s = S();
  Guard guard(s.lock);
  if (!s.initialized) return nullptr;
  auto* src = static_cast<Source*>(Alloc(sizeof(Source)));
  if (src == nullptr) return nullptr;
  new (src) Source{};
  src->info.direction = src->pending.direction = {0, 0, -1};
  s.sources.push_back(src);
  return src;
}

bool DestroySource(SourceHandle source) {
  State& s = S();
  {
    Guard guard(s.lock);
    if (!KnownSource(source)) return false;
    if (source->attached == 0) {
      s.sources.erase(std::find(s.sources.begin(), s.sources.end(), source));
      Release(source);
      return true;
    }
  }
  ReportError("audio: a source still set on a player cannot be destroyed");
  return false;
}

#define HOST_AUDIO_SOURCE_SET(fn, body) \
  void fn {                             \
    Guard guard(S().lock);              \
    if (!KnownSource(src)) return;      \
    body;                               \
  }
HOST_AUDIO_SOURCE_SET(SetSourcePosition(SourceHandle src, const Vector& v), src->pending.position = v)
HOST_AUDIO_SOURCE_SET(SetSourceOrientation(SourceHandle src, const Vector& v), src->pending.direction = v)
HOST_AUDIO_SOURCE_SET(SetSourceVelocity(SourceHandle src, const Vector& v), src->pending.velocity = v)
HOST_AUDIO_SOURCE_SET(SetSourceDistance(SourceHandle src, float a, float b),
                      (src->pending.min_distance = a, src->pending.max_distance = b,
                       src->pending.has_distances = true))
HOST_AUDIO_SOURCE_SET(UpdateSource(SourceHandle src),
                      (src->pending.updates = src->info.updates + 1, src->info = src->pending))
#undef HOST_AUDIO_SOURCE_SET

PlayerHandle CreatePlayer(const PlayerConfig& config) {
  State& s = S();
  Guard guard(s.lock);
  if (!s.initialized) return nullptr;
  auto* p = static_cast<Player*>(Alloc(sizeof(Player)));
  if (p == nullptr) return nullptr;
  new (p) Player{};
  p->config = config;
  p->info.volume = 1.0f;
  s.players.push_back(p);
  return p;
}

void DestroyPlayer(PlayerHandle player) {
  State& s = S();
  std::lock_guard<std::mutex> callbacks(s.callback_lock);
  Guard guard(s.lock);
  if (!Known(player)) return;
  StopPlaybacks(player, false);
  if (player->source != nullptr) --player->source->attached;
  s.players.erase(std::find(s.players.begin(), s.players.end(), player));
  Release(player);
}

void SetBlockTransitionCallback(PlayerHandle player, BlockTransitionFn callback, void* user) {
  State& s = S();
  std::lock_guard<std::mutex> callbacks(s.callback_lock);
  Guard guard(s.lock);
  if (!Known(player)) return;
  player->callback = callback;
  player->user = user;
}

#define HOST_AUDIO_PLAYER(fn, ...) \
  fn {                             \
    Guard guard(S().lock);         \
    if (!Known(player)) return;    \
    __VA_ARGS__;                   \
  }
HOST_AUDIO_PLAYER(void SetVoicePoolIdentifier(PlayerHandle player, uint32_t id),
                  (player->pool = id, player->info.voice_pool = id))
// The user's pause and the prepare wait are held apart: a playback prepared and paused
// stays paused when the prepare wait ends, and plays once both are released.
HOST_AUDIO_PLAYER(void Pause(PlayerHandle player, bool pause), {
  ++player->info.pauses;
  if (player->current != nullptr) player->current->paused = pause;
})
HOST_AUDIO_PLAYER(void Resume(PlayerHandle player, int32_t mode), {
  ++player->info.resumes;
  Playback* p = player->current;
  if (p == nullptr) return;
  if (mode == kResumePaused) p->paused = false;
  if (mode == kResumePrepared) p->prepare = p->prepare_ready = false;
})
HOST_AUDIO_PLAYER(void ResetParameters(PlayerHandle player), {
  player->params = Params{};
  const uint32_t pool = player->info.voice_pool;
  const bool fader = player->info.has_fader;
  const int32_t in = player->info.fade_in_ms, out = player->info.fade_out_ms, off = player->info.start_offset_ms;
  const testing::PlayerInfo counts = player->info;
  player->info = testing::PlayerInfo{};
  player->info.volume = 1.0f;
  player->info.voice_pool = pool;
  player->info.has_fader = fader;
  player->info.fade_in_ms = in, player->info.fade_out_ms = out, player->info.start_offset_ms = off;
  player->info.volume_sets = counts.volume_sets, player->info.pitch_sets = counts.pitch_sets;
  player->info.bus_sets = counts.bus_sets, player->info.updates = counts.updates, player->info.stops = counts.stops;
  player->info.pauses = counts.pauses, player->info.resumes = counts.resumes;
  player->info.starts = counts.starts, player->info.prepares = counts.prepares;
  player->info.listener = player->listener;
  player->info.source = player->source;
})
HOST_AUDIO_PLAYER(void SetSelectorLabel(PlayerHandle player, const char* selector, const char* label),
                  (Copy(player->info.selector, sizeof(player->info.selector), selector),
                   Copy(player->info.label, sizeof(player->info.label), label)))
HOST_AUDIO_PLAYER(void SetCue(PlayerHandle player, CueSheetHandle sheet, uint32_t cue),
                  (player->sheet = sheet, player->cue = cue))
HOST_AUDIO_PLAYER(void Stop(PlayerHandle player), (++player->info.stops, StopPlaybacks(player, true)))
HOST_AUDIO_PLAYER(void SetVolume(PlayerHandle player, float v),
                  (player->params.volume = v, player->info.volume = v, ++player->info.volume_sets))
HOST_AUDIO_PLAYER(void SetPitch(PlayerHandle player, float cents),
                  (player->params.pitch = cents, player->info.pitch = cents, ++player->info.pitch_sets))
HOST_AUDIO_PLAYER(void SetParameter(PlayerHandle player, uint32_t id, float value), {
  if (id == 5) player->params.parameter5 = player->info.parameter5 = value;
})
HOST_AUDIO_PLAYER(void SetAisacControlById(PlayerHandle player, uint32_t id, float value), {
  testing::PlayerInfo& i = player->info;
  uint32_t k = 0;
  while (k < i.aisac_count && i.aisac_id[k] != id) ++k;
  if (k == 8) return;
  if (k == i.aisac_count) ++i.aisac_count;
  i.aisac_id[k] = id;
  i.aisac_value[k] = value;
})
HOST_AUDIO_PLAYER(void SetBusSendLevel(PlayerHandle player, uint32_t bus, float level), {
  ++player->info.bus_sets;
  if (bus < 8) player->info.bus_send[bus] = level;
})
HOST_AUDIO_PLAYER(void SetStartTime(PlayerHandle player, uint32_t ms), player->info.start_time_ms = ms)
HOST_AUDIO_PLAYER(void SetStartBlock(PlayerHandle player, uint32_t block), player->info.start_block = block)
HOST_AUDIO_PLAYER(void SetListener(PlayerHandle player, ListenerHandle listener), {
  player->listener = listener != nullptr && listener == S().listener ? listener : nullptr;
  player->info.listener = player->listener;
})
HOST_AUDIO_PLAYER(void SetSource(PlayerHandle player, SourceHandle source), {
  if (source != nullptr && !KnownSource(source)) return;
  if (player->source != nullptr) --player->source->attached;
  player->source = source;
  if (source != nullptr) ++source->attached;
  player->info.source = source;
})
HOST_AUDIO_PLAYER(void UpdatePlayback(PlayerHandle player, uint32_t playback), {
  ++player->info.updates;
  Playback* p = FindPlayback(playback);
  if (p != nullptr && p->player == player) p->params = player->params;
})
HOST_AUDIO_PLAYER(void AttachFader(PlayerHandle player), player->info.has_fader = true)
HOST_AUDIO_PLAYER(void SetFaderFadeInTime(PlayerHandle player, int32_t ms), player->info.fade_in_ms = ms)
HOST_AUDIO_PLAYER(void SetFaderFadeOutTime(PlayerHandle player, int32_t ms), player->info.fade_out_ms = ms)
HOST_AUDIO_PLAYER(void SetFaderStartOffset(PlayerHandle player, int32_t ms), player->info.start_offset_ms = ms)
#undef HOST_AUDIO_PLAYER

uint32_t Start(PlayerHandle player) { return Begin(player, false); }
uint32_t Prepare(PlayerHandle player) { return Begin(player, true); }

int32_t GetStatus(PlayerHandle player) {
  Guard guard(S().lock);
  if (!Known(player) || player->current == nullptr) return kStatusStopped;
  return player->current->status;
}

int64_t GetPlayingTime(PlayerHandle player) {
  Guard guard(S().lock);
  if (!Known(player) || player->config.playing_time_tracking == 0 || player->current == nullptr) return -1;
  return player->current->played_frames * 1000 / kOutputRate;
}

bool IsPaused(PlayerHandle player) {
  Guard guard(S().lock);
  return Known(player) && player->current != nullptr && (player->current->paused || player->current->prepare_ready);
}

int32_t GetPlaybackStatus(uint32_t playback) {
  Guard guard(S().lock);
  const Playback* p = FindPlayback(playback);
  return p != nullptr ? p->status : kStatusStopped;
}

uint32_t GetPlaybackCurrentBlock(uint32_t playback) {
  Guard guard(S().lock);
  const Playback* p = FindPlayback(playback);
  return p != nullptr ? p->block : 0;
}

void SetPlaybackNextBlock(uint32_t playback, uint32_t block) {
  Guard guard(S().lock);
  Playback* p = FindPlayback(playback);
  if (p != nullptr && block < p->cue.block_count) p->next_block = block;
}

bool GetPlaybackSamples(uint32_t playback, int64_t* samples, int32_t* sampling_rate) {
  Guard guard(S().lock);
  const Playback* p = FindPlayback(playback);
  if (p == nullptr || p->status == kStatusError || p->wave.rate == 0) return false;
  *samples = static_cast<int64_t>(static_cast<double>(p->played_frames) * p->wave.rate / kOutputRate);
  *sampling_rate = static_cast<int32_t>(p->wave.rate);
  return true;
}

}  // namespace host::kit::audio
