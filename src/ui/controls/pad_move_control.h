#pragma once
// Type 21: a two-dimensional value (a map's scroll position, a free cursor) moved by a
// stick or direction buttons, eased to a point clicked inside the control, or moved by a
// script toward a target. The pad comes from RemappedPadDevice. Game thread only.
#include <cstdint>

#include "ui/controls/base_control.h"
#include "ui/controls/ui_input_words.h"

namespace qor::system {
class InputDevice;
}

namespace ext::ui {

class PadMoveControl : public BaseControl {
 public:
  // flags A
  enum : uint8_t {
    kEnabled = 1u << 0,
    kSecondGroup = 1u << 1,
    kInvertX = 1u << 2,
    kInvertY = 1u << 3,
    kDivideByScale = 1u << 4,
    kPointerInput = 1u << 5,
    kAbsolute = 1u << 6,
    kEasing = 1u << 7,
  };
  // flags B
  enum : uint8_t { kFast = 1u << 0, kRectFollowsSize = 1u << 1, kOwnScale = 1u << 2, kMoveRequested = 1u << 3, kExclusive = 1u << 4 };

  // The factory hands over the input words; the control reads the pad they come from
  // (the user interface's remapped pad), or one set with SetInputDevice. Without one
  // only the pointer and scripted moves act.
  PadMoveControl(qor::memory::AllocatorBase* allocator, const UIInputWords* input_words);
  PadMoveControl(const PadMoveControl& other);
  ~PadMoveControl() override;
  BaseControl* Clone() const override;
  void Update(float step) override;
  void HandleInput(float step) override;
  void SetSize(Vec2 v) override;
  virtual Vec2 GetValue() const { return value_; }

  void MoveTo(Vec2 target, bool exclusive);

  void SetInputDevice(qor::system::InputDevice* device) { device_ = device; }
  void SetValue(Vec2 v) { value_ = v; }
  void SetRange(Vec2 min, Vec2 max) { min_ = min, max_ = max; }
  void SetSpeeds(Vec2 speed, Vec2 fast) { speed_ = speed, fast_speed_ = fast; }
  void SetMasks(uint32_t fast, uint32_t pointer) { fast_mask_ = fast, pointer_mask_ = pointer; }
  // One value each, as the screen scripts set them.
  void SetSpeed(Vec2 v) { speed_ = v; }
  void SetFastSpeed(Vec2 v) { fast_speed_ = v; }
  void SetFastMask(uint32_t mask) { fast_mask_ = mask; }
  void SetMin(Vec2 v) { min_ = v; }
  void SetMax(Vec2 v) { max_ = v; }
  // The target a move request heads for.
  void SetMoveTarget(Vec2 v) { move_target_ = v; }
  Vec2 speed() const { return speed_; }
  Vec2 fast_speed() const { return fast_speed_; }
  uint32_t fast_mask() const { return fast_mask_; }
  Vec2 range_min() const { return min_; }
  Vec2 range_max() const { return max_; }
  Vec2 move_target() const { return move_target_; }
  void SetEaseFrames(uint32_t n) { ease_frames_ = n; }
  void SetTouchRect(Vec2 offset, Vec2 size) { rect_offset_ = offset, rect_size_ = size; }
  void SetOriginOffset(Vec2 v) { origin_offset_ = v; }
  void SetMoveSpeed(float v) { move_speed_ = v; }
  void SetFlagsA(uint8_t bit, bool on) { SetBit(flags_a_, bit, on); }
  void SetFlagsB(uint8_t bit, bool on) { SetBit(flags_b_, bit, on); }
  uint8_t flags_a() const { return flags_a_; }
  uint8_t flags_b() const { return flags_b_; }
  bool easing() const { return (flags_a_ & kEasing) != 0; }
  Vec2 target() const { return target_; }

 private:
  Vec2 Clamp(Vec2 v) const;
  void StopEase();
  void StartEase(Vec2 target, float step);
  void ReleaseCapture();

  const UIInputWords* input_words_;
  qor::system::InputDevice* device_ = nullptr;
  Vec2 value_;
  Vec2 min_{-4000, -4000}, max_{4000, 4000};
  Vec2 speed_{4, 4}, fast_speed_{8, 8};
  uint32_t fast_mask_ = 0, pointer_mask_ = 1;
  uint32_t ease_frames_ = 20;
  Vec2 target_, velocity_, acceleration_;
  Vec2 rect_offset_, rect_size_;
  Vec2 origin_offset_;
  float move_speed_ = 10;
  Vec2 move_target_;
  uint8_t flags_a_ = kEnabled | kSecondGroup | kDivideByScale;
  uint8_t flags_b_ = 0;
};

}  // namespace ext::ui
