#include "platform/mouse_state.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "platform/input_device.h"

namespace qor::system {
namespace {

int16_t ToI16(double v) { return static_cast<int16_t>(std::clamp(std::trunc(v), -32768.0, 32767.0)); }

}  // namespace

MouseState::MouseState(uint8_t index)
    : index_(index), repeat_delay_(kDefaultRepeatDelay), repeat_interval_(kDefaultRepeatInterval) {}

void MouseState::SetWindowState(int32_t cursor_x, int32_t cursor_y, int32_t wheel_notches, const uint8_t buttons[5]) {
  window_x_ = cursor_x;
  window_y_ = cursor_y;
  window_wheel_ = wheel_notches;
  std::copy(buttons, buttons + 5, window_buttons_);
}

void MouseState::Poll() {
  if (!enabled_) return;
  raw_ = {};
  if (custom_reader_) {
    custom_reader_(this, &raw_);
    return;
  }
  static constexpr uint32_t kByteBits[5] = {kMouseLeft, kMouseRight, kMouseMiddle, kMouseExtra1, kMouseExtra2};
  for (int i = 0; i < 5; ++i) {
    if (window_buttons_[i]) raw_.buttons |= kByteBits[i];
  }
  raw_.x = ToI16((static_cast<double>(window_x_) - origin_x_) * scale_);
  raw_.y = ToI16((static_cast<double>(window_y_) - origin_y_) * scale_);
  raw_.wheel = window_wheel_;
  if (raw_.wheel > 0) raw_.buttons |= kMouseWheelUp;
  if (raw_.wheel < 0) raw_.buttons |= kMouseWheelDown;
}

void MouseState::ClearStates() {
  buttons_ = 0;
  repeat_ = ButtonRepeat{};
  std::memset(repeat_counters_, 0, sizeof repeat_counters_);
  wheel_ = 0;
  raw_ = MouseRawState{};
}

void MouseState::Latch() {
  if (!enabled_) return;
  const uint32_t old = buttons_;
  buttons_ = raw_.buttons;
  LatchButtons(old, buttons_, kMouseRepeatBits, repeat_delay_, repeat_interval_, repeat_counters_, &repeat_);
  // Movement is measured from the last frame, or from here when a button went down.
  if (repeat_.pressed) {
    reference_x_ = raw_.x, reference_y_ = raw_.y;
  } else {
    reference_x_ = previous_x_, reference_y_ = previous_y_;
  }
  if (raw_.extra == 0) previous_x_ = raw_.x, previous_y_ = raw_.y;
  wheel_ = raw_.wheel;
}

void SetMouseWindowState(MouseState* mouse, int32_t cursor_x, int32_t cursor_y, int32_t wheel_notches,
                         const uint8_t buttons[5]) {
  if (mouse) mouse->SetWindowState(cursor_x, cursor_y, wheel_notches, buttons);
}

void SetMouseViewSize(MouseState* mouse, uint32_t width, uint32_t height) {
  if (mouse) mouse->SetViewSize(width, height);
}

}  // namespace qor::system
