#include "app_shell/loading_progress.h"

#include <cmath>

namespace app {

void LoadingProgress::Set(float percent, float seconds) {
  if (!(percent > 0.0f)) percent = 0.0f;
  const uint32_t p = static_cast<uint32_t>((percent < 100.0f ? percent : 100.0f) * 10000.0f);
  if (p >= kFull) progress_ = static_cast<uint32_t>(Displayed() * static_cast<float>(kFull));
  if (target_ >= p) return;
  target_ = p;
  const uint32_t remaining = p > progress_ ? p - progress_ : 0;
  if (!(seconds > 0.0f)) {
    // No time to spread the change over: one frame's step covers all of it.
    rate_ = 0xFFFFFFFFu;
    return;
  }
  const double rate = static_cast<double>(remaining) / static_cast<double>(seconds);
  rate_ = rate >= 4294967295.0 ? 0xFFFFFFFFu : static_cast<uint32_t>(rate);
}

float LoadingProgress::Displayed() const {
  if (progress_ >= kFull) return 1.0f;
  if (progress_ == 0) return 0.0f;
  const float t = static_cast<float>(progress_) / static_cast<float>(kFull);
  if (target_ >= kFull) return t;
  return (2.0f / (std::pow(2.7f, -6.0f * t) + 1.0f) - 1.0f) * static_cast<float>(target_) / static_cast<float>(kFull);
}

void LoadingProgress::Advance(float frame_seconds) {
  if (target_ == 0) return;
  if (rate_ == 0xFFFFFFFFu) {
    progress_ = target_;
    return;
  }
  double step = static_cast<double>(rate_) * static_cast<double>(frame_seconds > 0.0f ? frame_seconds : 0.0f);
  if (!(step >= 1.0)) step = 1.0;
  const double next = static_cast<double>(progress_) + step;
  progress_ = next >= static_cast<double>(target_) ? target_ : static_cast<uint32_t>(next);
}

void SystemMessageRecord::SetText(const char16_t* source) {
  uint32_t n = 0;
  if (source != nullptr)
    for (; n + 1 < kTextUnits && source[n] != u'\0'; ++n) text[n] = source[n];
  text[n] = u'\0';
}

}  // namespace app
