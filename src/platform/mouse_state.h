#pragma once
// A mouse of the input device set, fed from the window's cursor, wheel and button
// state once per frame; buttons get edges and auto-repeat like pad buttons.
#include <cstdint>

#include "platform/button_repeat.h"

namespace qor::system {

inline constexpr uint32_t kMouseLeft = 0x1;
inline constexpr uint32_t kMouseRight = 0x2;
inline constexpr uint32_t kMouseMiddle = 0x4;
inline constexpr uint32_t kMouseWheelUp = 0x8;
inline constexpr uint32_t kMouseWheelDown = 0x10;
inline constexpr uint32_t kMouseExtra1 = 0x20;
inline constexpr uint32_t kMouseExtra2 = 0x40;
inline constexpr uint32_t kMouseRepeatBits = 7;

struct MouseRawState {
  uint32_t buttons = 0;
  int16_t x = 0, y = 0;
  int32_t wheel = 0;
  uint32_t extra = 0;  // set only by a custom reader; keeps the previous position
};

class MouseState;
using MouseReader = void (*)(MouseState* mouse, MouseRawState* raw);

class MouseState {
 public:
  explicit MouseState(uint8_t index);

  void Poll();
  void Latch();
  // Zeroes the held word, the edges and repeats, the wheel and the pointer position.
  void ClearStates();
  void SetCustomReader(MouseReader reader) { custom_reader_ = reader; }
  void SetOrigin(int32_t x, int32_t y) { origin_x_ = x, origin_y_ = y; }
  void SetScale(float scale) { scale_ = scale; }
  void SetEnabled(bool enabled) { enabled_ = enabled; }

  // The window's state, copied in every frame.
  void SetWindowState(int32_t cursor_x, int32_t cursor_y, int32_t wheel_notches, const uint8_t buttons[5]);
  void SetViewSize(uint32_t width, uint32_t height) { view_width_ = width, view_height_ = height; }

  uint8_t index() const { return index_; }
  uint32_t buttons() const { return buttons_; }
  uint32_t pressed() const { return repeat_.pressed; }
  uint32_t released() const { return repeat_.released; }
  uint32_t pressed_or_repeated() const { return repeat_.pressed_or_repeated; }
  int16_t x() const { return raw_.x; }
  int16_t y() const { return raw_.y; }
  int16_t previous_x() const { return previous_x_; }
  int16_t previous_y() const { return previous_y_; }
  // The position this frame's movement is measured from.
  int16_t reference_x() const { return reference_x_; }
  int16_t reference_y() const { return reference_y_; }
  int32_t wheel() const { return wheel_; }
  uint32_t view_width() const { return view_width_; }
  uint32_t view_height() const { return view_height_; }
  uint32_t mode() const { return mode_; }

 private:
  bool enabled_ = true;
  uint8_t index_;
  uint8_t repeat_delay_;
  uint8_t repeat_interval_;
  uint32_t buttons_ = 0;
  ButtonRepeat repeat_;
  int16_t previous_x_ = 0, previous_y_ = 0;
  int16_t reference_x_ = 0, reference_y_ = 0;
  int32_t wheel_ = 0;
  uint8_t repeat_counters_[kMouseRepeatBits] = {};
  MouseRawState raw_;
  MouseReader custom_reader_ = nullptr;
  uint32_t mode_ = 2;
  uint32_t view_width_ = 0, view_height_ = 0;
  float scale_ = 1.0f;
  int32_t origin_x_ = 0, origin_y_ = 0;
  int32_t window_x_ = 0, window_y_ = 0, window_wheel_ = 0;
  uint8_t window_buttons_[5] = {};
};

void SetMouseWindowState(MouseState* mouse, int32_t cursor_x, int32_t cursor_y, int32_t wheel_notches,
                         const uint8_t buttons[5]);
void SetMouseViewSize(MouseState* mouse, uint32_t width, uint32_t height);

}  // namespace qor::system
