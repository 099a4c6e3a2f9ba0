#pragma once
// Type 4: an invisible scroll area holding a two-dimensional value that the pointer drags
// and flicks (with inertia and an optional grid) and that its owner scrolls to a target
// over a number of frames. Lists and scroll bars embed one. Game thread only.
#include <cstdint>

#include "ui/controls/base_control.h"

namespace ext::ui {

class TouchControl : public BaseControl {
 public:
  enum : uint8_t {
    kEnabled = 1u << 0,
    kNoInertia = 1u << 1,
    kSnap = 1u << 2,
    kPressed = 1u << 3,
    kDragging = 1u << 4,
    kFlick = 1u << 5,
    kPressEvent = 1u << 6,
    kHeldSecond = 1u << 7,
  };
  enum : uint8_t { kScrolling = 1u << 0 };

  explicit TouchControl(qor::memory::AllocatorBase* allocator) : BaseControl(4, allocator) {}
  TouchControl(const TouchControl& other) = default;
  ~TouchControl() override;
  BaseControl* Clone() const override;
  void Update(float frame_time) override;
  void HandleInput(float frame_time) override;

  // Eases the value to the clamped target over `frames` (0 means 1) with a linearly
  // falling step; takes the touch capture when it is free.
  void ScrollToX(float target, uint32_t frames);
  void ScrollToY(float target, uint32_t frames);
  // Drag with a flick on release: the owner hands a pointer drag to this area.
  void BeginDrag();
  // Settles the value on the snap grid from where it is.
  void BeginSnap();
  // One pass of the released drag: inertia, then the snap to the grid; HandleInput runs it
  // while dragging with the pointer up, and an owner whose pointer input is off runs it itself.
  void Settle(float step);

  Vec2 value() const { return value_; }
  void SetValue(Vec2 v) { value_ = v; }
  void SetValueX(float x) { value_.x = x; }
  void SetValueY(float y) { value_.y = y; }
  Vec2 minimum() const { return min_; }
  Vec2 maximum() const { return max_; }
  void SetRange(Vec2 min, Vec2 max) { min_ = min, max_ = max; }
  void SetRangeX(float min, float max) { min_.x = min, max_.x = max; }
  void SetRangeY(float min, float max) { min_.y = min, max_.y = max; }
  Vec2 velocity() const { return velocity_; }
  Vec2 acceleration() const { return acceleration_; }
  void SetDeceleration(Vec2 v) { deceleration_ = v; }
  // Offset from the control's centre and size.
  void SetArea(float x, float y, float w, float h) { area_offset_ = {x, y}, area_size_ = {w, h}; }
  void SetPointerMask(uint32_t m) { pointer_mask_ = m; }
  void SetSnapUnit(Vec2 v) { snap_unit_ = v; }
  void SetSnapSpeed(Vec2 v) { snap_speed_ = v; }
  void SetDragThreshold(Vec2 v) { threshold_ = v; }
  Vec2 press_point() const { return press_point_; }
  uint8_t touch_flags() const { return touch_flags_; }
  void SetTouchFlag(uint8_t bit, bool on) { SetBit(touch_flags_, bit, on); }
  bool enabled() const { return (touch_flags_ & kEnabled) != 0; }
  bool scrolling() const { return (scroll_flags_ & kScrolling) != 0; }
  bool dragging() const { return (touch_flags_ & kDragging) != 0; }
  bool pressed() const { return (touch_flags_ & kPressed) != 0; }
  // Dragged, flicking or easing.
  bool InMotion() const { return dragging() || scrolling(); }

 private:
  float ClampX(float v) const;
  float ClampY(float v) const;
  void ScrollTo(int axis, float target, uint32_t frames);

  Vec2 value_, min_, max_;
  Vec2 velocity_, release_velocity_;
  Vec2 deceleration_{1, 1};
  Vec2 acceleration_;
  Vec2 area_offset_, area_size_;
  uint32_t pointer_mask_ = 1;
  Vec2 snap_unit_;
  Vec2 snap_speed_{1, 1};
  Vec2 threshold_{5, 5};
  Vec2 drag_;
  Vec2 press_point_;
  Vec2 target_;
  uint8_t touch_flags_ = 0;
  uint8_t scroll_flags_ = 0;
};

}  // namespace ext::ui
