// The server: preparation, mixing, block changes, ends and fades, and its thread.
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <thread>

#include "host/kit/audio/detail.h"

namespace host::kit::audio::detail {

namespace {

constexpr uint32_t kChunkFrames = 1024;

std::thread g_server;
std::atomic<bool> g_stop{false};

float Length(const Vector& v) { return std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z); }

// Gains of a playback: player volume x category volumes x fader, and for a 3-D player
// linear attenuation between the source's distances (the cue's when the source has none
// set) and a pan from the listener, whose right is up x forward.
void Gains(const Playback& p, float* left, float* right) {
  State& s = S();
  float g = p.params.volume * p.fade;
  for (uint16_t c : p.cue.categories) {
    if (c == 0xFFFF) break;
    if (c < s.category_volumes.size()) g *= s.category_volumes[c];
  }
  float l = 1.0f, r = 1.0f;
  const Player* pl = p.player;
  if (pl != nullptr && pl->source != nullptr && pl->listener != nullptr) {
    const testing::SourceInfo& src = pl->source->info;
    const Listener& lis = *pl->listener;
    const Vector d{src.position.x - lis.position.x, src.position.y - lis.position.y, src.position.z - lis.position.z};
    const float dist = Length(d);
    const float min_d = src.has_distances ? src.min_distance : p.cue.min_distance;
    const float max_d = src.has_distances ? src.max_distance : p.cue.max_distance;
    if (dist >= max_d) {
      g = 0.0f;
    } else if (dist > min_d) {
      g *= (max_d - dist) / (max_d - min_d);
    }
    const Vector& f = lis.forward;
    const Vector& u = lis.up;
    const Vector right{u.y * f.z - u.z * f.y, u.z * f.x - u.x * f.z, u.x * f.y - u.y * f.x};
    const float rl = Length(right);
    if (dist > 0.0f && rl > 0.0f) {
      const float pan = std::clamp((d.x * right.x + d.y * right.y + d.z * right.z) / (dist * rl), -1.0f, 1.0f);
      l = std::min(1.0f, 1.0f - pan);
      r = std::min(1.0f, 1.0f + pan);
    }
  }
  *left = g * l;
  *right = g * r;
}

uint32_t SegmentEnd(const Playback& p) {
  if (p.cue.block_count == 0 || p.block + 1 >= p.cue.block_count) return p.wave.frames;
  return std::min(p.cue.block_start[p.block + 1], p.wave.frames);
}

uint32_t BlockStart(const Playback& p, uint32_t block) {
  return p.cue.block_count == 0 ? 0 : std::min(p.cue.block_start[block], p.wave.frames);
}

void EnterBlock(Playback& p, uint32_t block, double overshoot) {
  p.block = block;
  p.position = BlockStart(p, block) + overshoot;
  S().transitions.push_back({p.player, p.id, block});
}

void Render(Playback& p, float* out, uint32_t frames) {
  uint32_t done = 0;
  if (p.delay_frames > 0) {
    const auto wait = static_cast<uint32_t>(std::min<int64_t>(p.delay_frames, frames));
    p.delay_frames -= wait;
    done = wait;
  }
  if (done >= frames) return;
  float gl, gr;
  Gains(p, &gl, &gr);
  const double step = static_cast<double>(p.wave.rate) / kOutputRate * CentsToRatio(p.params.pitch);
  for (int guard = 0; done < frames && guard < 64; ++guard) {
    const uint32_t end = SegmentEnd(p);
    MixVoice v{p.samples, p.wave.channels, end, p.position, step, gl, gr};
    const uint32_t n = MixInto(v, out + 2 * done, frames - done);
    p.position = v.position;
    p.played_frames += n;
    done += n;
    if (p.position < end) continue;
    const double over = p.position - end;
    const bool blocks = p.cue.block_count > 0;
    const bool loops = (p.cue.flags & format::kCueLoops) != 0;
    if (blocks && p.next_block < p.cue.block_count) {
      const uint32_t next = p.next_block;
      p.next_block = kNoBlock;
      EnterBlock(p, next, over);
    } else if (loops && end > BlockStart(p, p.block)) {
      p.position = BlockStart(p, p.block) + std::fmod(over, end - BlockStart(p, p.block));
    } else if (blocks && p.block + 1 < p.cue.block_count) {
      EnterBlock(p, p.block + 1, over);
    } else {
      p.status = kStatusPlayEnd;
      return;
    }
  }
}

void Fade(Playback& p, uint32_t frames) {
  if (p.fade_step == 0.0f) return;
  p.fade += p.fade_step * static_cast<float>(frames);
  if (p.fade >= 1.0f) {
    p.fade = 1.0f;
    p.fade_step = 0.0f;
  } else if (p.fade <= 0.0f) {
    p.fade = 0.0f;
    p.fade_step = 0.0f;
  }
}

VoicePool* PoolOf(const Playback& p) {
  if (p.player == nullptr) return nullptr;
  for (VoicePool* pool : S().pools) {
    if (pool->config.identifier == p.player->pool) return pool;
  }
  return nullptr;
}

void RunChunk(uint32_t frames) {
  State& s = S();
  for (Playback& p : s.playbacks) {
    if (p.id == kInvalidPlayback || p.status != kStatusPreparing) continue;
    p.status = kStatusPlaying;
    if (p.prepare) p.prepare_ready = true;
    if (p.cue.block_count > 0) s.transitions.push_back({p.player, p.id, p.block});
  }
  if (s.mix.size() < 4ull * frames) s.mix.resize(4ull * frames);
  std::fill(s.mix.begin(), s.mix.begin() + 2 * frames, 0.0f);
  float* virtual_mix = s.mix.data() + 2 * frames;
  for (VoicePool* pool : s.pools) pool->audible = 0;
  for (Playback& p : s.playbacks) {
    if (p.id == kInvalidPlayback || p.status != kStatusPlaying || p.paused || p.prepare_ready) continue;
    // A playback past its voice pool's voice count is virtual: it advances unheard.
    VoicePool* pool = PoolOf(p);
    const bool heard = pool == nullptr || pool->audible < pool->config.voices;
    if (pool != nullptr && heard) ++pool->audible;
    float* out = s.mix.data();
    if (!heard) {
      out = virtual_mix;
      std::fill(out, out + 2 * frames, 0.0f);
    }
    Render(p, out, frames);
    Fade(p, frames);
    if (p.fading_out && p.fade <= 0.0f) EndPlayback(&p);
  }
  SinkWrite(s.mix.data(), frames);
  s.info.mixed_frames += frames;
}

void ServerLoop() {
  State& s = S();
  const auto tick = std::chrono::microseconds(static_cast<int64_t>(1e6 / s.config.server_frequency));
  auto last = std::chrono::steady_clock::now();
  while (!g_stop.load(std::memory_order_acquire)) {
    std::this_thread::sleep_for(tick);
    {
      std::lock_guard<std::mutex> guard(s.lock);
      if (SinkPaced()) {
        RunFrames(static_cast<uint32_t>(std::max<int64_t>(SinkWantedFrames(), 0)));
      } else {
        const auto now = std::chrono::steady_clock::now();
        const double ms = std::chrono::duration<double, std::milli>(now - last).count();
        last = now;
        RunMs(std::min(ms, 1000.0));
      }
    }
    DeliverTransitions();
  }
}

}  // namespace

void RunFrames(uint32_t frames) {
  while (frames > 0) {
    const uint32_t n = std::min(frames, kChunkFrames);
    RunChunk(n);
    frames -= n;
  }
}

void StartServer() {
  g_stop.store(false, std::memory_order_release);
  g_server = std::thread(ServerLoop);
}

void StopServer() {
  if (!g_server.joinable()) return;
  g_stop.store(true, std::memory_order_release);
  g_server.join();
}

}  // namespace host::kit::audio::detail
