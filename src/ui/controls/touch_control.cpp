#include "ui/controls/touch_control.h"

#include <algorithm>
#include <cfloat>
#include <cmath>

#include "platform/input_devices.h"
#include "ui/controls/input_capture.h"

namespace ext::ui {
namespace {

float Sign(float v) { return v > 0 ? 1.0f : v < 0 ? -1.0f : 0.0f; }
float& Axis(Vec2& v, int a) { return a == 0 ? v.x : v.y; }
float Axis(const Vec2& v, int a) { return a == 0 ? v.x : v.y; }

}  // namespace

TouchControl::~TouchControl() {
  if (s_touchCapture == this) s_touchCapture = nullptr;
}

BaseControl* TouchControl::Clone() const {
  void* m = allocator()->Allocate(sizeof(TouchControl), qor::util::AllocationAlignment<TouchControl>());
  return m != nullptr ? new (m) TouchControl(*this) : nullptr;
}

float TouchControl::ClampX(float v) const { return std::clamp(v, std::min(min_.x, max_.x), std::max(min_.x, max_.x)); }
float TouchControl::ClampY(float v) const { return std::clamp(v, std::min(min_.y, max_.y), std::max(min_.y, max_.y)); }

void TouchControl::ScrollTo(int axis, float target, uint32_t frames) {
  target = axis == 0 ? ClampX(target) : ClampY(target);
  if (!scrolling()) {
    velocity_ = acceleration_ = {0, 0};
    target_ = value_;
  }
  scroll_flags_ |= kScrolling;
  Axis(target_, axis) = target;
  const float n = float(std::max<uint32_t>(frames, 1));
  const float t = n * (n + 1) / 2;
  Axis(acceleration_, axis) = -(target - Axis(value_, axis)) / t;
  Axis(velocity_, axis) = -Axis(acceleration_, axis) * n;
  if (s_touchCapture == nullptr) s_touchCapture = this;
}

void TouchControl::ScrollToX(float target, uint32_t frames) { ScrollTo(0, target, frames); }
void TouchControl::ScrollToY(float target, uint32_t frames) { ScrollTo(1, target, frames); }

void TouchControl::BeginDrag() {
  touch_flags_ |= kDragging | kFlick;
  velocity_ = {0, 0};
  s_touchCapture = this;
}

void TouchControl::BeginSnap() {
  touch_flags_ |= kDragging | kFlick;
  velocity_ = release_velocity_ = {0, 0};
  s_touchCapture = this;
}

void TouchControl::Update(float frame_time) {
  BaseControl::Update(frame_time);
  if (scrolling()) {
    if (std::fabs(acceleration_.x) >= std::fabs(velocity_.x) && std::fabs(acceleration_.y) >= std::fabs(velocity_.y)) {
      value_ = {ClampX(target_.x), ClampY(target_.y)};
      scroll_flags_ &= uint8_t(~kScrolling);
      velocity_ = acceleration_ = release_velocity_ = {0, 0};
    } else {
      for (int a = 0; a < 2; ++a) {
        float v = Axis(value_, a) + Axis(velocity_, a);
        const float t = Axis(target_, a);
        if ((Axis(velocity_, a) > 0 && v > t) || (Axis(velocity_, a) < 0 && v < t)) v = t;
        Axis(value_, a) = a == 0 ? ClampX(v) : ClampY(v);
        Axis(velocity_, a) += Axis(acceleration_, a);
      }
    }
  }
  if (s_touchCapture != nullptr && s_touchCapture != this) {
    touch_flags_ &= uint8_t(~(kPressed | kDragging | kFlick));
  } else if (s_touchCapture == this && !pressed() && !dragging() && !scrolling()) {
    s_touchCapture = nullptr;
  }
}

void TouchControl::HandleInput(float step) {
  touch_flags_ &= uint8_t(~(kPressEvent | kHeldSecond));
  const Vec2 s = world_scale();
  const qor::system::MouseState* mouse = qor::system::GetMouseState(0);
  if (!enabled() || !visible() || area_size_.x * area_size_.y <= FLT_EPSILON || s.x * s.y <= FLT_EPSILON ||
      mouse == nullptr) {
    return;
  }
  const Vec2 p{float(mouse->x()), float(mouse->y())};
  const Vec2 prev{float(mouse->reference_x()), float(mouse->reference_y())};
  const bool degenerate[2] = {std::fabs(max_.x - min_.x) <= FLT_EPSILON, std::fabs(max_.y - min_.y) <= FLT_EPSILON};
  const bool held = (mouse->buttons() & pointer_mask_) != 0;
  auto delta = [&] {
    return Vec2{degenerate[0] ? 0 : p.x - prev.x, degenerate[1] ? 0 : p.y - prev.y};
  };
  const Vec2 c = world_trans();
  if (!pressed() && !dragging()) {
    if (s_touchCapture != nullptr || scrolling() || s_captureControl != nullptr) return;
    if (s_currentButton != nullptr && (s_currentButton->status() == 6 || s_currentButton->status() == 13)) return;
    const bool mirror = (world_flags() & kMirrorX) != 0;
    const float left = mirror ? c.x - (area_size_.x + area_offset_.x) * s.x : c.x + area_offset_.x * s.x;
    const float top = mirror ? c.y - (area_size_.y + area_offset_.y) * s.y : c.y + area_offset_.y * s.y;
    const bool inside = p.x >= left && p.x < left + area_size_.x * s.x && p.y >= top && p.y < top + area_size_.y * s.y;
    if (inside && (mouse->pressed() & pointer_mask_) != 0) {
      touch_flags_ |= kPressed | kPressEvent;
      s_touchCapture = this;
      drag_ = {0, 0};
      press_point_ = {(p.x - c.x) / s.x, (p.y - c.y) / s.y};
    }
    return;
  }
  if (!dragging()) {
    if (held && !scrolling()) {
      if ((mouse->pressed_or_repeated() & pointer_mask_) != 0) touch_flags_ |= kHeldSecond;
      velocity_ = delta();
      drag_.x += velocity_.x / s.x;
      drag_.y += velocity_.y / s.y;
      if (std::fabs(drag_.x) >= threshold_.x || std::fabs(drag_.y) >= threshold_.y) touch_flags_ |= kDragging | kFlick;
    } else {
      touch_flags_ &= uint8_t(~kPressed);
    }
    return;
  }
  // A drag the owner started without a press (BeginSnap) settles even while a button is
  // held: that pointer is the owner's, not on this area.
  if (held && pressed()) {
    if ((mouse->pressed_or_repeated() & pointer_mask_) != 0) touch_flags_ |= kHeldSecond;
    velocity_ = delta();
    value_ = {ClampX(value_.x + velocity_.x / s.x), ClampY(value_.y + velocity_.y / s.y)};
    touch_flags_ |= kFlick;
    release_velocity_ = velocity_;
    return;
  }
  Settle(step);
}

void TouchControl::Settle(float step) {
  const Vec2 s = world_scale();
  if (s.x * s.y <= FLT_EPSILON) return;
  if ((touch_flags_ & kNoInertia) != 0) {
    touch_flags_ &= uint8_t(~(kPressed | kDragging));
    return;
  }
  const bool degenerate[2] = {std::fabs(max_.x - min_.x) <= FLT_EPSILON, std::fabs(max_.y - min_.y) <= FLT_EPSILON};
  const bool snap = (touch_flags_ & kSnap) != 0;
  if ((touch_flags_ & kFlick) != 0) {
    for (int a = 0; a < 2; ++a) {
      if (degenerate[a]) continue;
      const float dec = step * Axis(deceleration_, a), rv = Axis(release_velocity_, a), sc = Axis(s, a);
      float& vel = Axis(velocity_, a);
      float& acc = Axis(acceleration_, a);
      acc = -Sign(vel) * dec;
      const float unit = Axis(snap_unit_, a);
      if (!snap || unit == 0 || dec <= 0) continue;
      const float n = std::round(std::fabs(rv) / dec);
      if (n <= FLT_EPSILON) continue;
      const float t = n * (n + 1) / 2, travel = t * dec / sc, v = Axis(value_, a);
      const float target = rv >= 0 ? std::ceil((v + travel) / unit) * unit : std::floor((v - travel) / unit) * unit;
      acc = -(sc * (target - v)) / t;
      vel = -acc * n;
      if (std::fabs(vel) > 2 * std::fabs(rv)) {
        vel = rv;
        acc = -Sign(rv) * dec;
      }
    }
    touch_flags_ &= uint8_t(~kFlick);
  }
  if (std::fabs(velocity_.x) <= FLT_EPSILON && std::fabs(velocity_.y) <= FLT_EPSILON) {
    bool arrived = true;
    if (snap) {
      for (int a = 0; a < 2; ++a) {
        const float unit = Axis(snap_unit_, a), speed = Axis(snap_speed_, a) * step;
        if (unit == 0) continue;
        float& v = Axis(value_, a);
        float goal = std::round(v / unit) * unit;
        const float rv = Axis(release_velocity_, a);
        if (std::fabs(goal - v) >= speed && rv != 0) goal = rv > 0 ? std::ceil(v / unit) * unit : std::floor(v / unit) * unit;
        goal = a == 0 ? ClampX(goal) : ClampY(goal);
        if (std::fabs(goal - v) <= speed) {
          v = goal;
        } else {
          v += goal > v ? speed : -speed;
          arrived = false;
        }
      }
    }
    if (arrived) touch_flags_ &= uint8_t(~(kPressed | kDragging));
    return;
  }
  for (int a = 0; a < 2; ++a) {
    float& vel = Axis(velocity_, a);
    const float acc = Axis(acceleration_, a);
    float& v = Axis(value_, a);
    v += vel / Axis(s, a);
    if (std::fabs(acc) > std::fabs(vel)) vel = 0;
    else vel += acc;
    const float lo = a == 0 ? std::min(min_.x, max_.x) : std::min(min_.y, max_.y);
    const float hi = a == 0 ? std::max(min_.x, max_.x) : std::max(min_.y, max_.y);
    if (v < lo || v > hi) {
      v = std::clamp(v, lo, hi);
      vel = 0;
    }
  }
}

}  // namespace ext::ui
