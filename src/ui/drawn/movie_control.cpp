#include "ui/drawn/movie_control.h"

#include "host/kit/movie/movie_kit.h"
#include "ui/movie/movie_player.h"

namespace ext::ui {

MovieControl::MovieControl(qor::memory::AllocatorBase* allocator, uint32_t draw_priority, ControlRenderer* renderer)
    : DrawBaseControl(22, renderer, draw_priority, allocator) {
  if (renderer != nullptr) player_ = renderer->CreateMoviePlayer();
}

// A copy shares the renderer's player, so a cloned screen shows its movie.
MovieControl::MovieControl(const MovieControl& o)
    : DrawBaseControl(o), movie_flags_(uint8_t(o.movie_flags_ & (kFit | kLoop))) {
  if (o.player_ != nullptr && renderer() != nullptr) player_ = renderer()->CreateMoviePlayer();
}

MovieControl::~MovieControl() {
  Unregister();
  // Only the control that holds the player asks for its release.
  if (player_ != nullptr && renderer() != nullptr) renderer()->RequestMovieRelease();
}

BaseControl* MovieControl::Clone() const { return NewControl<MovieControl>(allocator(), *this); }

void MovieControl::SetFile(const char* path, bool fit) {
  if (player_ == nullptr) return;
  player_->ClearPlayList();
  player_->AddFile(path, false);
  movie_flags_ = fit ? uint8_t(movie_flags_ | kFit) : uint8_t(movie_flags_ & ~kFit);
}

void MovieControl::StartPlayer() { player_->Start((movie_flags_ & kLoop) != 0, false, true); }

void MovieControl::Play() {
  if (player_ == nullptr) return;
  if (player_->started() && !player_->reached_end()) {
    movie_flags_ |= kStartPending;
  } else {
    StartPlayer();
  }
  movie_flags_ = uint8_t((movie_flags_ & ~kReadySeen) | kPlayRequested);
}

void MovieControl::Pause() {
  if (player_ == nullptr) return;
  player_->RequestStop();
  movie_flags_ &= uint8_t(~kPlayRequested);
}

void MovieControl::Update(float frame_time) {
  if (player_ == nullptr) {
    BaseControl::Update(frame_time);
    return;
  }
  player_->Update();
  if ((movie_flags_ & kStartPending) != 0 && !(player_->started() && !player_->reached_end())) {
    StartPlayer();
    movie_flags_ &= uint8_t(~kReadySeen);
  }
  if ((movie_flags_ & kReadySeen) == 0 && player_->last_status() == host::kit::movie::kStatusReady) {
    movie_flags_ |= kReadySeen;
    if ((movie_flags_ & kFit) != 0) SetSize({player_->picture_width(), player_->picture_height()});
    if ((movie_flags_ & kPlayRequested) != 0) {
      player_->RequestStart();
      movie_flags_ |= kShowing;
    }
  }
  if ((movie_flags_ & kShowing) != 0 && (!player_->started() || player_->reached_end())) {
    movie_flags_ &= uint8_t(~kShowing);
  }
  BaseControl::Update(frame_time);
  if (visible()) {
    Register();
  } else {
    Unregister();
    // A stop (paused, or at the end) of a hidden control still needs the replay's answer.
    const bool stopping = player_->reached_end() || (movie_flags_ & kPlayRequested) == 0;
    if (player_->started() && stopping) renderer()->RequestMovieAnswer();
  }
}

void MovieControl::Draw() {
  if (player_ == nullptr) return;
  if ((movie_flags_ & kShowing) == 0) {
    // A stop waits until the replay has let go of the last frame; the player's replay
    // answers that (and draws nothing) once the frame-ready word is clear, so the command
    // stays queued while the player is still started.
    if (player_->started()) renderer()->AddMovieCommand(player_);
    return;
  }
  const Vec2 c = world_trans(), s = world_scale();
  const float w = size().x * s.x, h = size().y * s.y;
  const float mw = player_->picture_width(), mh = player_->picture_height();
  player_->SetTransform(c.x - w / 2, c.y - h / 2, mw > 0 ? w / mw : 0.0f, mh > 0 ? h / mh : 0.0f);
  renderer()->AddMovieCommand(player_);
}

}  // namespace ext::ui
