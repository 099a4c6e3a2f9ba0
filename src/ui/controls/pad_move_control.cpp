#include "ui/controls/pad_move_control.h"

#include <algorithm>
#include <cfloat>
#include <cmath>

#include "platform/input_devices.h"
#include "ui/controls/input_capture.h"

namespace ext::ui {

PadMoveControl::PadMoveControl(qor::memory::AllocatorBase* allocator, const UIInputWords* input_words)
    : BaseControl(21, allocator),
      input_words_(input_words),
      device_(input_words != nullptr ? input_words->pad : nullptr) {}

// A copy starts idle: no eased or requested move, no capture.
PadMoveControl::PadMoveControl(const PadMoveControl& other)
    : BaseControl(other),
      input_words_(other.input_words_),
      device_(other.device_),
      value_(other.value_),
      min_(other.min_),
      max_(other.max_),
      speed_(other.speed_),
      fast_speed_(other.fast_speed_),
      fast_mask_(other.fast_mask_),
      pointer_mask_(other.pointer_mask_),
      ease_frames_(other.ease_frames_),
      rect_offset_(other.rect_offset_),
      rect_size_(other.rect_size_),
      origin_offset_(other.origin_offset_),
      move_speed_(other.move_speed_),
      flags_a_(uint8_t(other.flags_a_ & ~kEasing)),
      flags_b_(uint8_t(other.flags_b_ & ~(kFast | kMoveRequested | kExclusive))) {}

PadMoveControl::~PadMoveControl() { ReleaseCapture(); }

BaseControl* PadMoveControl::Clone() const {
  void* m = allocator()->Allocate(sizeof(PadMoveControl), qor::util::AllocationAlignment<PadMoveControl>());
  return m != nullptr ? new (m) PadMoveControl(*this) : nullptr;
}

void PadMoveControl::SetSize(Vec2 v) {
  BaseControl::SetSize(v);
  if ((flags_b_ & kRectFollowsSize) != 0) SetTouchRect({-v.x / 2, -v.y / 2}, v);
}

Vec2 PadMoveControl::Clamp(Vec2 v) const {
  return {std::clamp(v.x, std::min(min_.x, max_.x), std::max(min_.x, max_.x)),
          std::clamp(v.y, std::min(min_.y, max_.y), std::max(min_.y, max_.y))};
}

void PadMoveControl::ReleaseCapture() {
  if (s_padMoveCapture == this) s_padMoveCapture = nullptr;
}

void PadMoveControl::StopEase() {
  flags_a_ &= uint8_t(~kEasing);
  velocity_ = acceleration_ = {0, 0};
}

void PadMoveControl::StartEase(Vec2 target, float step) {
  flags_b_ &= uint8_t(~kMoveRequested);
  // A step of 0 or less, or fewer than one frame of easing, jumps to the target.
  const float n = step > 0 ? std::trunc(float(ease_frames_) / step) : 0;
  if (!(n >= 1)) {
    value_ = target;
    StopEase();
    return;
  }
  const float t = n * (n + 1) / 2;
  target_ = target;
  acceleration_ = {-(target.x - value_.x) / t, -(target.y - value_.y) / t};
  velocity_ = {n * (target.x - value_.x) / t, n * (target.y - value_.y) / t};
  s_padMoveCapture = this;
  flags_a_ |= kEasing;
}

void PadMoveControl::MoveTo(Vec2 target, bool exclusive) {
  if (easing()) return;
  if (exclusive) {
    if (IsInputCaptured(false)) return;
    s_padMoveCapture = this;
    flags_b_ |= kExclusive;
  }
  flags_b_ |= kMoveRequested;
  move_target_ = target;
}

void PadMoveControl::HandleInput(float step) {
  // The eased move holds the pad-move capture; the stick still reaches its own control,
  // whose input cancels the move.
  const bool own_capture = s_padMoveCapture == this && s_captureControl == nullptr && s_touchCapture == nullptr;
  if ((flags_a_ & kEnabled) == 0 || !visible() || (IsInputCaptured(false) && !own_capture) ||
      ((flags_b_ & kMoveRequested) != 0 && (flags_b_ & kExclusive) != 0)) {
    return;
  }
  const Vec2 ws = world_scale();
  const Vec2 c = world_trans();
  const qor::system::MouseState* mouse = qor::system::GetMouseState(0);
  if (!easing() && (flags_a_ & kPointerInput) != 0 && rect_size_.x * rect_size_.y > FLT_EPSILON && mouse != nullptr &&
      (mouse->buttons() & pointer_mask_) != 0) {
    const Vec2 s = (flags_b_ & kOwnScale) != 0 ? ws : Up() != nullptr ? parent_scale() : Vec2{1, 1};
    const bool mirror = (world_flags() & kMirrorX) != 0;
    const float left = mirror ? c.x - (rect_size_.x + rect_offset_.x) * s.x : c.x + rect_offset_.x * s.x;
    const float top = mirror ? c.y - (rect_size_.y + rect_offset_.y) * s.y : c.y + rect_offset_.y * s.y;
    const float px = mouse->x(), py = mouse->y();
    const BaseControl* parent = Up();
    const Rect clip = parent != nullptr ? parent->clip_rect() : clip_rect();
    const bool in_clip = px >= clip.x0 && px < clip.x1 && py >= clip.y0 && py < clip.y1;
    const bool inside = px >= left && px < left + rect_size_.x * s.x && py >= top && py < top + rect_size_.y * s.y;
    if (in_clip && inside && ws.x != 0 && ws.y != 0) {
      const Vec2 local{(px - c.x - origin_offset_.x) / ws.x, (py - c.y - origin_offset_.y) / ws.y};
      const Vec2 target = (flags_a_ & kAbsolute) != 0 ? Clamp(local) : Clamp({value_.x - local.x, value_.y - local.y});
      StartEase(target, step);
      return;
    }
  }
  if (device_ == nullptr) return;
  const qor::system::PadRawState& sticks = device_->sticks();
  const uint32_t buttons = device_->buttons();
  const bool second = (flags_a_ & kSecondGroup) != 0;
  const uint32_t up = second ? 1u << 21 : 1u << 17, down = up << 1, left_bit = up << 2, right_bit = up << 3;
  float x = sticks.left_x, y = sticks.left_y;
  if (std::fabs(x) <= FLT_EPSILON) x = (buttons & left_bit) != 0 ? -1.0f : (buttons & right_bit) != 0 ? 1.0f : 0.0f;
  if (std::fabs(y) <= FLT_EPSILON) y = (buttons & up) != 0 ? 1.0f : (buttons & down) != 0 ? -1.0f : 0.0f;
  if (x == 0 && y == 0) {
    flags_b_ &= uint8_t(~kFast);
    return;
  }
  if ((buttons & fast_mask_) != 0) flags_b_ |= kFast;
  const Vec2 sp = (flags_b_ & kFast) != 0 ? fast_speed_ : speed_;
  Vec2 d{sp.x * step, sp.y * step};
  if ((flags_a_ & kInvertX) != 0) d.x = -d.x;
  if ((flags_a_ & kInvertY) != 0) d.y = -d.y;
  if ((flags_a_ & kDivideByScale) != 0 && std::fabs(ws.x) > FLT_EPSILON && std::fabs(ws.y) > FLT_EPSILON) {
    d = {d.x / ws.x, d.y / ws.y};
  }
  if (easing()) {
    StopEase();
    ReleaseCapture();
  }
  value_ = Clamp({value_.x + d.x * x, value_.y - d.y * y});
}

void PadMoveControl::Update(float step) {
  BaseControl::Update(step);
  if (easing()) {
    if (s_padMoveCapture != this) {
      StopEase();
    } else if ((flags_a_ & kEnabled) == 0) {
      ReleaseCapture();
      StopEase();
    } else if (std::fabs(acceleration_.x) >= std::fabs(velocity_.x) && std::fabs(acceleration_.y) >= std::fabs(velocity_.y)) {
      value_ = target_;
      ReleaseCapture();
      StopEase();
    } else {
      value_ = Clamp({value_.x + velocity_.x, value_.y + velocity_.y});
      velocity_ = {velocity_.x + acceleration_.x, velocity_.y + acceleration_.y};
    }
  }
  if ((flags_b_ & kMoveRequested) == 0) return;
  const bool exclusive = (flags_b_ & kExclusive) != 0;
  if (exclusive && s_padMoveCapture != this) {
    flags_b_ &= uint8_t(~(kMoveRequested | kExclusive));
    return;
  }
  const Vec2 d{move_target_.x - value_.x, move_target_.y - value_.y};
  const float length = std::sqrt(d.x * d.x + d.y * d.y);
  const Vec2 ws = world_scale();
  bool done[2] = {true, true};
  for (int a = 0; a < 2; ++a) {
    const float da = a == 0 ? d.x : d.y;
    if (!(move_speed_ > FLT_EPSILON && length > FLT_EPSILON && std::fabs(da) > FLT_EPSILON)) continue;
    float scale = a == 0 ? ws.x : ws.y;
    if (std::fabs(scale) <= FLT_EPSILON) scale = 1;
    float& v = a == 0 ? value_.x : value_.y;
    const float goal = a == 0 ? move_target_.x : move_target_.y;
    const float next = v + move_speed_ * da / (length * scale) * step;
    v = (da > 0 && next > goal) || (da < 0 && next < goal) ? goal : next;
    done[a] = std::fabs(goal - v) <= FLT_EPSILON;
  }
  if (done[0] && done[1]) {
    flags_b_ &= uint8_t(~(kMoveRequested | kExclusive));
    if (exclusive) ReleaseCapture();
  }
}

}  // namespace ext::ui
