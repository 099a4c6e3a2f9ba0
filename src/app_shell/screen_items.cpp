#include "app_shell/screen_items.h"

namespace app {

namespace {
constexpr float kTwoPi = 6.2831853f;
}

void LoadingSpinner::Step(float seconds, const Layout& layout) {
  switch (state_) {
    case 0:
      if (requested_ == 0) break;
      visible_ = 1;
      fade_ = 0.0f;
      minimum_left_ = kMinimumShowSeconds;
      alpha_ = 0.0f;
      state_ = 1;
      break;
    case 1:
      fade_ += seconds;
      alpha_ = fade_ / kScreenItemFadeSeconds;
      if (fade_ >= kScreenItemFadeSeconds) {
        alpha_ = 1.0f;
        state_ = 2;
      }
      break;
    case 2:
      minimum_left_ -= seconds;
      if (minimum_left_ <= 0.0f && requested_ == 0) {
        fade_ = 0.0f;
        state_ = 3;
      }
      break;
    case 3:
      fade_ += seconds;
      alpha_ = 1.0f - fade_ / kScreenItemFadeSeconds;
      if (fade_ >= kScreenItemFadeSeconds) {
        alpha_ = 0.0f;
        visible_ = 0;
        state_ = 0;
      }
      break;
    default:
      break;
  }
  if (visible_ == 0) return;
  spin_ += seconds;
  while (spin_ >= kSpinPeriod) spin_ -= kSpinPeriod;
  rotation_ = spin_ / kSpinPeriod * kTwoPi;
  scale_ = layout.ui_scale;
  centre_x_ = (layout.texture_width * 0.5f + 20.0f) * scale_;
  centre_y_ = layout.view_height - layout.texture_height * 0.5f * scale_;
}

void Notice::Build(uint32_t index, const std::u16string& text, float text_width, float text_height,
                   const Screen& screen) {
  exists_ = 1;
  index_ = index;
  timer_ = kNotStarted;
  dismiss_ = 0;
  visible_ = 0;
  alpha_ = 0.0f;
  text_ = text;
  text_width_ = text_width;
  text_height_ = text_height;
  width_ = index == 1 ? text_width + 64.0f * screen.ui_scale : screen.width;
  state_ = index == 1 ? 1 : 4;
  Place(0.0f, screen);
}

void Notice::Place(float t, const Screen& screen) {
  const float s = screen.ui_scale;
  if (index_ == 1) {
    // Slides in from the right edge with a cubic ease; the background reaches past it.
    const float u = t - 1.0f;
    const float left = screen.width - (u * u * u + 1.0f) * width_;
    const float top = 70.0f * s;
    text_x_ = left + 12.0f * s;
    text_y_ = top + 2.0f * s;
    background_ = {left, top, left + width_ + 10.0f * s, top + text_height_ + 4.0f * s};
    alpha_ = 1.0f;
    return;
  }
  text_x_ = (screen.width - text_width_) * 0.5f;
  text_y_ = screen.height * 0.5f + 320.0f * s;
  background_ = {0.0f, text_y_ - 2.0f * s, screen.width, text_y_ + text_height_ + 2.0f * s};
  alpha_ = t;
}

void Notice::Step(float seconds, bool requested, bool suppressed, const Screen& screen) {
  switch (state_) {
    case 1:
    case 4: {
      if (timer_ == kNotStarted) {
        if (suppressed) return;
        visible_ = 1;
        timer_ = seconds;
      } else {
        timer_ += seconds;
      }
      const float t = timer_ >= kScreenItemFadeSeconds ? 1.0f : timer_ / kScreenItemFadeSeconds;
      Place(t, screen);
      if (timer_ >= kScreenItemFadeSeconds) state_ = state_ == 1 ? 2 : 5;
      break;
    }
    case 2:
    case 5:
      Place(1.0f, screen);
      if (dismiss_ != 0 || !requested) {
        timer_ = 0.0f;
        state_ = state_ == 2 ? 3 : 6;
      }
      break;
    case 3:
    case 6: {
      timer_ += seconds;
      const float t = timer_ >= kScreenItemFadeSeconds ? 0.0f : 1.0f - timer_ / kScreenItemFadeSeconds;
      Place(t, screen);
      if (timer_ >= kScreenItemFadeSeconds) {
        visible_ = 0;
        state_ = 0;
      }
      break;
    }
    default:
      break;
  }
}

}  // namespace app
