// The engine's movie slot and post-process animation slot calls over the registered slots.
#include "engine/core/engine_proxy.h"

namespace zk {

void EngineProxy::DrawMoviesOf(uint32_t view, void* context) {
  if (movie_slots_ != nullptr) {
    movie_slots_->DrawMovies(view, context);
  } else {
    services_->DrawMovies(view, context);
  }
}

void EngineProxy::CreateMoviePlayers() {
  if (movie_slots_ != nullptr && movie_slot_count_ != 0) movie_slots_->CreateMoviePlayers(movie_slot_count_);
}

void EngineProxy::DestroyMoviePlayers() {
  if (movie_slots_ != nullptr && movie_slot_count_ != 0) movie_slots_->DestroyMoviePlayers();
}

bool EngineProxy::OpenMovie(uint32_t slot, uint32_t view, const char* path, uint8_t loop, float volume) {
  return movie_slots_ != nullptr && slot < movie_slot_count_ && movie_slots_->OpenMovie(slot, view, path, loop, volume);
}

void EngineProxy::PlayMovie(uint32_t slot) {
  if (movie_slots_ != nullptr && slot < movie_slot_count_) movie_slots_->PlayMovie(slot);
}

void EngineProxy::CloseMovie(uint32_t slot) {
  if (movie_slots_ != nullptr && slot < movie_slot_count_) movie_slots_->CloseMovie(slot);
}

void EngineProxy::FadeMovieVolume(uint32_t slot, float target, float duration) {
  if (movie_slots_ != nullptr && slot < movie_slot_count_) movie_slots_->FadeMovieVolume(slot, target, duration);
}

bool EngineProxy::IsMovieVolumeFading(uint32_t slot) {
  return movie_slots_ != nullptr && slot < movie_slot_count_ && movie_slots_->IsMovieVolumeFading(slot);
}

bool EngineProxy::IsMoviePlaying(uint32_t slot) {
  return movie_slots_ != nullptr && slot < movie_slot_count_ && movie_slots_->IsMoviePlaying(slot);
}

bool EngineProxy::IsMovieReady(uint32_t slot) {
  return movie_slots_ == nullptr || slot >= movie_slot_count_ || movie_slots_->IsMovieReady(slot);
}

float EngineProxy::GetMoviePlayTime(uint32_t slot) {
  return movie_slots_ != nullptr && slot < movie_slot_count_ ? movie_slots_->GetMoviePlayTime(slot) : -1.0f;
}

void EngineProxy::CreatePostProcessMotion(uint32_t slot, void* image, uint64_t size, uint8_t kind) {
  if (post_process_motions_ != nullptr && slot < post_process_slot_count_)
    post_process_motions_->CreatePostProcessMotion(slot, image, size, kind);
}

void EngineProxy::AddPostProcessMotionVolume(uint32_t slot, const float* placement, const float* half_extents,
                                             float weight) {
  if (post_process_motions_ != nullptr && slot < post_process_slot_count_)
    post_process_motions_->AddPostProcessMotionVolume(slot, placement, half_extents, weight);
}

void EngineProxy::SetPostProcessMotionParameters(uint32_t slot, const void* parameters) {
  if (post_process_motions_ != nullptr && slot < post_process_slot_count_)
    post_process_motions_->SetPostProcessMotionParameters(slot, parameters);
}

void EngineProxy::ApplyPostProcessMotion(uint32_t slot, float time) {
  if (post_process_motions_ != nullptr && slot < post_process_slot_count_)
    post_process_motions_->ApplyPostProcessMotion(slot, time);
}

void EngineProxy::DestroyPostProcessMotion(uint32_t slot) {
  if (post_process_motions_ != nullptr && slot < post_process_slot_count_)
    post_process_motions_->DestroyPostProcessMotion(slot);
}

}  // namespace zk
