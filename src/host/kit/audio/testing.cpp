#include "host/kit/audio/testing.h"

#include <cmath>

#include "host/kit/audio/detail.h"

namespace host::kit::audio::testing {

using detail::S;

void SetManualClock(bool on) { detail::SetManualClockFlag(on); }

void Advance(uint32_t ms) {
  {
    std::lock_guard<std::mutex> guard(S().lock);
    if (!S().initialized) return;
    if (S().config.thread_model == 3) {
      S().clock_ms += ms;
      return;
    }
    detail::RunMs(ms);
  }
  detail::DeliverTransitions();
}

void UseMemorySink(bool on) { detail::SetMemorySink(on); }

std::vector<float> TakeMemorySamples() {
  std::lock_guard<std::mutex> guard(S().lock);
  return detail::TakeMemory();
}

PlayerInfo GetPlayerInfo(PlayerHandle player) {
  std::lock_guard<std::mutex> guard(S().lock);
  return player != nullptr ? player->info : PlayerInfo{};
}

SourceInfo GetSourceInfo(SourceHandle source) {
  std::lock_guard<std::mutex> guard(S().lock);
  return source != nullptr ? source->info : SourceInfo{};
}

ListenerInfo GetListenerInfo(ListenerHandle l) {
  std::lock_guard<std::mutex> guard(S().lock);
  if (l == nullptr) return {};
  return {l->position, l->forward, l->up, l->focus, l->factor1, l->factor2, l->updates};
}

KitInfo GetKitInfo() {
  std::lock_guard<std::mutex> guard(S().lock);
  return S().info;
}

float GetCategoryVolume(uint32_t id) {
  std::lock_guard<std::mutex> guard(S().lock);
  for (uint32_t i = 0; i < S().category_volumes.size(); ++i) {
    if (format::ProjectCategoryId(S().project_view, i) == id) return S().category_volumes[i];
  }
  return -1.0f;
}

double Rms(const float* samples, size_t count) {
  if (count == 0) return 0.0;
  double sum = 0.0;
  for (size_t i = 0; i < count; ++i) sum += static_cast<double>(samples[i]) * samples[i];
  return std::sqrt(sum / static_cast<double>(count));
}

}  // namespace host::kit::audio::testing
