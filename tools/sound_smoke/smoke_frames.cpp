#include "smoke_frames.h"

#include <algorithm>
#include <thread>

#include "effects_sound/service/effect_service.h"
#include "engine/assets/asset_manager.h"

namespace sound_smoke {

void SmokeFrames::Frame() {
  const auto tick = std::chrono::microseconds(16667);
  const auto next = last_ + tick;
  if (Clock::now() < next) std::this_thread::sleep_until(next);
  const Clock::time_point now = Clock::now();
  const float seconds = std::min(std::chrono::duration<float>(now - last_).count(), 0.25f);
  last_ = now;
  if (assets_ != nullptr) assets_->Update();
  service_->Update(seconds);
  service_->PrepareRender(seconds);
}

void SmokeFrames::FramesFor(int64_t ms) {
  const auto end = Clock::now() + std::chrono::milliseconds(ms);
  while (Clock::now() < end) Frame();
}

}  // namespace sound_smoke
