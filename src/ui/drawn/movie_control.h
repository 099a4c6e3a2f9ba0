#pragma once
// A movie inside a layout (control type 22). The control drives the single movie player
// of its renderer once per update, sizes itself to the picture when asked, and each frame
// hands the player its screen rectangle and queues a movie command.
#include <cstdint>

#include "ui/drawn/draw_base_control.h"

namespace qor::movie {
class MoviePlayer;
}

namespace ext::ui {

class MovieControl : public DrawBaseControl {
 public:
  enum : uint8_t {
    kFit = 1u << 0,
    kStartPending = 1u << 1,
    kReadySeen = 1u << 2,
    kPlayRequested = 1u << 3,
    kShowing = 1u << 4,
    kLoop = 1u << 5,
  };

  MovieControl(qor::memory::AllocatorBase* allocator, uint32_t draw_priority, ControlRenderer* renderer);
  // A copy shares the renderer's player.
  MovieControl(const MovieControl& other);
  ~MovieControl() override;

  BaseControl* Clone() const override;
  void Update(float frame_time) override;
  void Draw() override;

  void SetFile(const char* path, bool fit);
  void Play();
  void Pause();
  // Layout data: loop the play list.
  void SetLoop(bool loop) { movie_flags_ = loop ? uint8_t(movie_flags_ | kLoop) : uint8_t(movie_flags_ & ~kLoop); }

  qor::movie::MoviePlayer* player() const { return player_; }
  uint8_t movie_flags() const { return movie_flags_; }

 private:
  void StartPlayer();

  qor::movie::MoviePlayer* player_ = nullptr;
  uint8_t movie_flags_ = 0;
};

}  // namespace ext::ui
