#include "actors/actor_cloth_job.h"

namespace app::actor::ActorPhysics {

bool ClothJob::Create(const void* description, uint64_t size, qor::node::ModelNode* model) {
  set_.Release();
  const auto* bytes = static_cast<const uint8_t*>(description);
  description_.assign(bytes, bytes != nullptr ? bytes + size : bytes);
  was_on_ = restart_ = queued_ = 0;
  pending_step_ = 0.0f;
  return set_.Create(description_.data(), description_.size(), model, true, nullptr) > 0;
}

bool ClothJob::Update(float frames, float seconds) {
  Step(frames);
  if (!IsOn() || set_.count == 0) {
    was_on_ = 0;
    queued_ = 0;
    return false;
  }
  // A cloth that was off (or never ran) lags its moved nodes: it snaps to them and settles.
  if (was_on_ == 0 || restart_ != 0) set_.SetWarmUpTime(kRestartWarmUp);
  was_on_ = 1;
  restart_ = 0;
  pending_step_ = seconds;
  queued_ = 1;
  return true;
}

void ClothJob::AfterHierarchy() {
  if (queued_ == 0) return;
  queued_ = 0;
  // A paused owner (no game time this frame) leaves its cloth where it is.
  if (pending_step_ > 0.0f && IsOn()) set_.Step(pending_step_);
}

}  // namespace app::actor::ActorPhysics
