#pragma once
// Scroll bars (types 16, 17): a lever sized to the share of a list's grid that is shown
// and placed by the list's scroll ratio; pressing beside the lever pages the list and
// dragging the lever scrolls it. The bar and its list register with each other, and
// either one's destruction removes the other's pointer. Game thread only.
#include <cstdint>

#include "ui/controls/base_control.h"
#include "ui/controls/control_parts.h"
#include "ui/controls/touch_control.h"

namespace ext::ui {

class ListControl;

class ScrollBarControl : public BaseControl, public ControlParts {
 public:
  enum : uint8_t { kHideWhenNotNeeded = 1u << 0, kLeverDragging = 1u << 1, kTouchInput = 1u << 2 };

  // axis 0 horizontal (type 16), 1 vertical (type 17).
  ScrollBarControl(qor::memory::AllocatorBase* allocator, uint32_t axis);
  ScrollBarControl(const ScrollBarControl& other);
  ~ScrollBarControl() override;
  BaseControl* Clone() const override;
  void Update(float frame_time) override;
  void PostUpdate(float frame_time) override;
  void HandleInput(float frame_time) override;
  void NotifyDetached() override {}
  bool IsScrollBar() const override { return true; }
  void SetStatus(uint32_t v) override;

  // 37-39
  virtual void SetTargetList(ListControl* list);
  // Takes ownership of the lever (not a child of the bar).
  virtual void SetLever(BaseControl* lever);
  virtual void Refresh();

  uint32_t GetDetachedPartCount() const override { return lever_ != nullptr ? 1 : 0; }
  BaseControl* GetDetachedPart(uint32_t index) const override { return index == 0 ? lever_ : nullptr; }

  void SetBarFlags(uint8_t bit, bool on) { SetBit(bar_flags_, bit, on); }
  uint8_t bar_flags() const { return bar_flags_; }
  bool lever_dragging() const { return (bar_flags_ & kLeverDragging) != 0; }
  uint32_t axis() const { return axis_; }
  ListControl* list() const { return list_; }
  BaseControl* lever() const { return lever_; }
  TouchControl& touch() { return touch_; }
  const TouchControl& touch() const { return touch_; }
  // The list forgets this bar (or the bar its list) when either is destroyed.
  void ForgetList() { list_ = nullptr; }

 private:
  void Page(bool before);

  uint32_t axis_;
  ListControl* list_ = nullptr;
  BaseControl* lever_ = nullptr;
  TouchControl touch_;
  uint8_t bar_flags_ = 0;
};

class HorizontalScrollBarControl : public ScrollBarControl {
 public:
  explicit HorizontalScrollBarControl(qor::memory::AllocatorBase* allocator) : ScrollBarControl(allocator, 0) {}
};

class VerticalScrollBarControl : public ScrollBarControl {
 public:
  explicit VerticalScrollBarControl(qor::memory::AllocatorBase* allocator) : ScrollBarControl(allocator, 1) {}
};

}  // namespace ext::ui
