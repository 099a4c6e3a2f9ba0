#pragma once
// The engine's movie slots: each owns a movie player and a black quad drawn opaque behind
// it, fits the movie into its view with letterboxing, starts it once it is prepared and
// playback was requested, fades its volume and reports when it has finished.
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

#include "engine/core/engine_services.h"
#include "runtime/memory/allocator.h"
#include "scene/meshes/dynamic_mesh.h"
#include "ui/movie/movie_player.h"

namespace qor::movie {

inline constexpr uint32_t kMovieQuadShaderSet = 0x407A1CA9u;

class MovieSlots : public zk::MovieSlotServices {
 public:
  // Answers a view's size; false when the view does not exist.
  using ViewSize = std::function<bool(uint32_t view, float* width, float* height)>;

  MovieSlots(ViewSize view_size, memory::AllocatorBase* allocator);
  ~MovieSlots() override;

  // The engine's slots over its views (sizes of the engine's view records).
  static ViewSize EngineViews(zk::EngineProxy& engine);

  void CreateMoviePlayers(uint32_t slot_count) override;
  void DestroyMoviePlayers() override;
  bool OpenMovie(uint32_t slot, uint32_t view, const char* path, uint8_t loop, float volume) override;
  void PlayMovie(uint32_t slot) override;
  void CloseMovie(uint32_t slot) override;
  void FadeMovieVolume(uint32_t slot, float target, float duration) override;
  bool IsMovieVolumeFading(uint32_t slot) override;
  bool IsMoviePlaying(uint32_t slot) override;
  bool IsMovieReady(uint32_t slot) override;
  float GetMoviePlayTime(uint32_t slot) override;
  void UpdateMovies(float time_step) override;
  void DrawMovies(uint32_t view, void* context) override;

  struct Slot {
    std::unique_ptr<gfxt::DynamicMesh> quad;
    std::unique_ptr<MoviePlayer> player;
    uint32_t view = 0;
    float volume_start = 1.0f, volume_target = 1.0f, fade_elapsed = 0.0f, fade_duration = 0.0f;
    uint8_t play_requested = 0, prepared = 0, playing = 0, finished = 0;
  };
  // Null for a slot outside the array.
  const Slot* slot(uint32_t i) const { return i < slots_.size() ? &slots_[i] : nullptr; }

 private:
  Slot* Open(uint32_t i) { return i < slots_.size() && slots_[i].player ? &slots_[i] : nullptr; }
  void Clear(Slot& s);

  ViewSize view_size_;
  memory::AllocatorBase* allocator_;
  std::mutex lock_;
  std::vector<Slot> slots_;
  bool system_ = false;
};

}  // namespace qor::movie
