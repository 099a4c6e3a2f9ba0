#pragma once
// The engine-drawn screen items' behaviour: the loading spinner (fades in, spins, stays at
// least a second, fades out) and the two notice banners (notice 0 fades in at the bottom
// centre, notice 1 slides in from the right edge). Each step computes what the item shows
// this frame: visibility, alpha, rotation and placement in screen pixels. The engine's
// screen items (screen_item_drawing.h) draw these values every frame.
#include <cfloat>
#include <cstdint>
#include <string>

namespace app {

inline constexpr float kScreenItemFadeSeconds = 1.0f / 6.0f;

class LoadingSpinner {
 public:
  static constexpr float kSpinPeriod = 1.4999999f;
  static constexpr float kMinimumShowSeconds = 1.0f;

  struct Layout {
    float texture_width = 0.0f;
    float texture_height = 0.0f;
    float ui_scale = 1.0f;
    float view_height = 0.0f;
  };

  void set_requested(bool on) { requested_ = on ? 1 : 0; }
  bool requested() const { return requested_ != 0; }
  // One frame: states 0 hidden, 1 fading in, 2 shown, 3 fading out.
  void Step(float seconds, const Layout& layout);
  void Reset() { *this = LoadingSpinner(); }

  uint8_t state() const { return state_; }
  bool visible() const { return visible_ != 0; }
  float alpha() const { return alpha_; }
  float rotation() const { return rotation_; }  // radians
  float scale() const { return scale_; }
  float centre_x() const { return centre_x_; }
  float centre_y() const { return centre_y_; }
  float minimum_left() const { return minimum_left_; }

 private:
  uint8_t state_ = 0;
  uint8_t requested_ = 0;
  uint8_t visible_ = 0;
  float fade_ = 0.0f;
  float spin_ = 0.0f;
  float minimum_left_ = 0.0f;
  float alpha_ = 0.0f;
  float rotation_ = 0.0f;
  float scale_ = 1.0f;
  float centre_x_ = 0.0f;
  float centre_y_ = 0.0f;
};

class Notice {
 public:
  static constexpr float kNotStarted = FLT_MAX;

  struct Screen {
    float width = 0.0f;
    float height = 0.0f;
    float ui_scale = 1.0f;
  };
  struct Rect {
    float left = 0.0f, top = 0.0f, right = 0.0f, bottom = 0.0f;
  };

  // Builds notice `index` (0 or 1) with its text and measured text size in pixels: timer
  // not started, dismiss clear, both parts hidden; state 4 for notice 0, 1 for notice 1.
  void Build(uint32_t index, const std::u16string& text, float text_width, float text_height, const Screen& screen);
  // One frame. `requested`: the request bit counts (it is set and notices are not
  // suppressed); `suppressed`: an appearing notice waits before it starts.
  void Step(float seconds, bool requested, bool suppressed, const Screen& screen);
  // Deletes the item (state 0 with no request).
  void Delete() { *this = Notice(); }
  void set_dismiss(bool on) { dismiss_ = on ? 1 : 0; }

  bool exists() const { return exists_ != 0; }
  uint32_t index() const { return index_; }
  uint8_t state() const { return state_; }
  bool dismiss() const { return dismiss_ != 0; }
  bool visible() const { return visible_ != 0; }
  float alpha() const { return alpha_; }
  float timer() const { return timer_; }
  const std::u16string& text() const { return text_; }
  float text_x() const { return text_x_; }
  float text_y() const { return text_y_; }
  const Rect& background() const { return background_; }
  float width() const { return width_; }

 private:
  void Place(float t, const Screen& screen);

  uint8_t exists_ = 0;
  uint32_t index_ = 0;
  uint8_t state_ = 0;
  uint8_t dismiss_ = 0;
  uint8_t visible_ = 0;
  float timer_ = kNotStarted;
  float alpha_ = 0.0f;
  std::u16string text_;
  float text_width_ = 0.0f;
  float text_height_ = 0.0f;
  float width_ = 0.0f;
  float text_x_ = 0.0f;
  float text_y_ = 0.0f;
  Rect background_;
};

}  // namespace app
