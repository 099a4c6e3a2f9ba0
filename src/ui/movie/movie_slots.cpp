#include "ui/movie/movie_slots.h"

#include "engine/core/engine_proxy.h"
#include "engine/views/engine_view.h"
#include "effects_sound/game_sound/game_sound_controller.h"
#include "graphics_device/render_state.h"
#include "scene/display/quad_writers.h"
#include "ui/movie/movie_system.h"

namespace qor::movie {
namespace {

constexpr uint32_t kConstantColourOffset = 24;

// The sound controller's movie volume reaches the slots through the engine's member,
// which checks the slot index.
void FadeThroughEngine(uint32_t slot, float volume, float seconds) {
  if (zk::EngineProxy* engine = zk::EngineProxy::Get()) engine->FadeMovieVolume(slot, volume, seconds);
}

}  // namespace

MovieSlots::MovieSlots(ViewSize view_size, memory::AllocatorBase* allocator)
    : view_size_(std::move(view_size)), allocator_(allocator != nullptr ? allocator : memory::GlobalAllocator()) {}

MovieSlots::~MovieSlots() { DestroyMoviePlayers(); }

MovieSlots::ViewSize MovieSlots::EngineViews(zk::EngineProxy& engine) {
  return [&engine](uint32_t view, float* width, float* height) {
    std::vector<zk::EngineView>& views = engine.views();
    if (view >= views.size()) return false;
    *width = views[view].width;
    *height = views[view].height;
    return true;
  };
}

void MovieSlots::CreateMoviePlayers(uint32_t slot_count) {
  if (slot_count == 0) return;
  std::lock_guard<std::mutex> guard(lock_);
  MovieSystem::Initialize(static_cast<int32_t>(slot_count), allocator_);
  system_ = true;
  slots_.clear();
  slots_.resize(slot_count);
  app::system::GameSoundController::set_movie_volume_hook(&FadeThroughEngine);
}

void MovieSlots::Clear(Slot& s) {
  if (s.quad) s.quad->Release();
  s.quad.reset();
  s.player.reset();
  s.play_requested = s.prepared = s.playing = s.finished = 0;
}

void MovieSlots::DestroyMoviePlayers() {
  std::lock_guard<std::mutex> guard(lock_);
  for (Slot& s : slots_) Clear(s);
  slots_.clear();
  if (system_) {
    app::system::GameSoundController::set_movie_volume_hook(nullptr);
    MovieSystem::Finalize();
  }
  system_ = false;
}

bool MovieSlots::OpenMovie(uint32_t i, uint32_t view, const char* path, uint8_t loop, float volume) {
  std::lock_guard<std::mutex> guard(lock_);
  if (i >= slots_.size()) return false;
  Slot& s = slots_[i];
  Clear(s);
  s.view = view;
  s.fade_duration = 0.0f;
  s.volume_start = s.volume_target = volume;
  s.player = std::make_unique<MoviePlayer>();
  if (!s.player->AddFile(path, false)) {
    s.player.reset();
    return false;
  }
  float width = 0, height = 0;
  view_size_(view, &width, &height);
  s.quad = std::make_unique<gfxt::DynamicMesh>();
  if (s.quad->Create(kMovieQuadShaderSet, DynamicGeometryBuffer::kQuads, 1, 5, 3, allocator_)) {
    float* colour = s.quad->material_data().values + kConstantColourOffset;
    colour[0] = colour[1] = colour[2] = colour[3] = 0.0f;
    const float corners[4][3] = {{0, 0, 0}, {width, 0, 0}, {width, height, 0}, {0, height, 0}};
    const float black[4] = {0, 0, 0, 1};
    if (s.quad->geometry().AppendVertices(4) != nullptr) gfxt::WriteQuadPositions(s.quad->geometry(), 0, corners, black);
    s.quad->geometry().Swap();
  }
  s.player->Start(loop != 0, false, false);
  return true;
}

void MovieSlots::PlayMovie(uint32_t i) {
  if (Slot* s = Open(i)) s->play_requested = 1;
}

void MovieSlots::CloseMovie(uint32_t i) {
  std::lock_guard<std::mutex> guard(lock_);
  if (i < slots_.size()) Clear(slots_[i]);
}

void MovieSlots::FadeMovieVolume(uint32_t i, float target, float duration) {
  Slot* s = Open(i);
  if (s == nullptr) return;
  const bool running = s->fade_duration != 0.0f && s->fade_elapsed < s->fade_duration;
  s->volume_start = running ? s->volume_start + (s->volume_target - s->volume_start) * s->fade_elapsed / s->fade_duration
                            : s->volume_target;
  s->volume_target = target;
  s->fade_duration = duration;
  s->fade_elapsed = 0.0f;
}

bool MovieSlots::IsMovieVolumeFading(uint32_t i) {
  const Slot* s = Open(i);
  return s != nullptr && s->fade_duration != 0.0f;
}

bool MovieSlots::IsMoviePlaying(uint32_t i) {
  const Slot* s = Open(i);
  return s != nullptr && s->prepared && !s->finished && s->play_requested;
}

bool MovieSlots::IsMovieReady(uint32_t i) {
  const Slot* s = Open(i);
  return s == nullptr || s->prepared;
}

float MovieSlots::GetMoviePlayTime(uint32_t i) {
  const Slot* s = Open(i);
  if (s == nullptr || s->player->last_frame_id() < 0 || s->player->time_unit() == 0) return -1.0f;
  const auto ms = static_cast<uint32_t>(s->player->time_count() * 1000 / s->player->time_unit());
  return static_cast<float>(ms) * 0.001f;
}

void MovieSlots::UpdateMovies(float t) {
  std::lock_guard<std::mutex> guard(lock_);
  for (Slot& s : slots_) {
    if (!s.player) continue;
    MoviePlayer& p = *s.player;
    if (!s.playing) {
      if (s.prepared && s.play_requested) {
        float W = 0, H = 0;
        const float w = p.picture_width(), h = p.picture_height();
        if (view_size_(s.view, &W, &H) && W > 0 && w > 0 && h > 0) {
          float scale, x = 0, y = 0;
          if (H / W <= h / w) {
            scale = H / h;
            x = (W - w * scale) * 0.5f;
          } else {
            scale = W / w;
            y = (H - h * scale) * 0.5f;
          }
          p.SetTransform(x, y, scale, scale);
        }
        p.RequestStart();
        p.SetVolume(s.volume_target);
        s.playing = 1;
      }
    } else if (!s.play_requested) {
      p.RequestStop();
      s.playing = 0;
    } else if (s.fade_duration != 0.0f) {
      s.fade_elapsed += t;
      float volume;
      if (s.fade_elapsed < s.fade_duration) {
        volume = s.volume_start + (s.volume_target - s.volume_start) * s.fade_elapsed / s.fade_duration;
      } else {
        volume = s.volume_target;
        s.fade_duration = 0.0f;
      }
      p.SetVolume(volume);
    }
    p.Update();
    if (!s.prepared) {
      s.prepared = p.last_status() == host::kit::movie::kStatusReady;
    } else if (s.playing && (!p.started() || p.reached_end())) {
      s.finished = 1;
    }
  }
}

void MovieSlots::DrawMovies(uint32_t view, void* context) {
  std::lock_guard<std::mutex> guard(lock_);
  auto** c = static_cast<gfx::CommandContext**>(context);
  for (Slot& s : slots_) {
    if (!s.player || s.view != view || !s.playing) continue;
    if (s.quad) {
      s.quad->PrepareFrame(c);
      s.quad->DrawWithStates(c, 0, 0, nullptr, gfx::BlendOpaque(), gfx::DepthOff(), gfx::RasterCullNone());
    }
    s.player->Render(c);
  }
}

}  // namespace qor::movie
