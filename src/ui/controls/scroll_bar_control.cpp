#include "ui/controls/scroll_bar_control.h"

#include <algorithm>
#include <cmath>

#include "ui/controls/button_control.h"
#include "ui/controls/control_tree.h"
#include "ui/controls/input_capture.h"
#include "ui/controls/list_control.h"

namespace ext::ui {
namespace {

float Get(Vec2 v, uint32_t a) { return a == 0 ? v.x : v.y; }

}  // namespace

ScrollBarControl::ScrollBarControl(qor::memory::AllocatorBase* allocator, uint32_t axis)
    : BaseControl(axis == 0 ? 16 : 17, allocator), axis_(axis & 1), touch_(allocator) {
  touch_.SetOwner(this);
  touch_.SetName("bar_touch");
}

ScrollBarControl::ScrollBarControl(const ScrollBarControl& other)
    : BaseControl(other), axis_(other.axis_), list_(other.list_), touch_(other.allocator()), bar_flags_(other.bar_flags_) {
  touch_.SetOwner(this);
  bar_flags_ &= uint8_t(~kLeverDragging);
  lever_ = CloneTree(other.lever_);
  if (lever_ != nullptr) lever_->SetOwner(this);
}

ScrollBarControl::~ScrollBarControl() {
  if (list_ != nullptr && list_->scroll_bar(axis_) == this) list_->SetScrollBar(axis_, nullptr);
  DestroyChildren(lever_);
}

BaseControl* ScrollBarControl::Clone() const {
  void* m = allocator()->Allocate(sizeof(ScrollBarControl), qor::util::AllocationAlignment<ScrollBarControl>());
  return m != nullptr ? new (m) ScrollBarControl(*this) : nullptr;
}

void ScrollBarControl::SetStatus(uint32_t v) {
  BaseControl::SetStatus(v);
  if (lever_ != nullptr) lever_->SetStatusRecursive(v);
}

void ScrollBarControl::SetTargetList(ListControl* list) {
  if (list_ != nullptr && list_->scroll_bar(axis_) == this) list_->SetScrollBar(axis_, nullptr);
  list_ = list;
  if (list != nullptr) list->SetScrollBar(axis_, this);
}

void ScrollBarControl::SetLever(BaseControl* lever) {
  if (lever == lever_) return;
  DestroyChildren(lever_);
  lever_ = lever;
  if (lever == nullptr) return;
  lever->Unlink();
  lever->SetOwner(this);
  lever->ApplyInheritedSize();
  if (axis_ == 0) lever->SetSucceedWidth(false);
  else lever->SetSucceedHeight(false);
}

void ScrollBarControl::Refresh() {
  const Vec2 s = size();
  touch_.SetArea(-s.x / 2, -s.y / 2, s.x, s.y);
  touch_.SetTouchFlag(TouchControl::kEnabled, true);
  if (list_ == nullptr) return;
  const uint32_t total = axis_ == 0 ? list_->GetRowLength() : list_->GetColumnLength();
  const uint32_t shown = axis_ == 0 ? list_->display_columns() : list_->display_rows();
  if (shown >= total) return;
  const float range = (1.0f - float(shown) / float(total)) * Get(s, axis_);
  if (axis_ == 0) touch_.SetRangeX(0, range);
  else touch_.SetRangeY(0, range);
  touch_.SetTouchFlag(TouchControl::kSnap, false);
}

void ScrollBarControl::Page(bool before) {
  const uint32_t shown = axis_ == 0 ? list_->display_columns() : list_->display_rows();
  auto* current = dynamic_cast<ButtonControl*>(s_currentButton);
  if (current != nullptr && current->GetOwnerList() == list_) {
    const int32_t i = list_->GetDataIndex(current->id());
    if (i >= 0) {
      const uint32_t columns = list_->columns();
      const uint32_t r = uint32_t(i) / columns, c = uint32_t(i) % columns;
      const uint32_t pos = axis_ == 0 ? c : r;
      const uint32_t length = axis_ == 0 ? list_->GetRowLength() : list_->GetColumnLength();
      uint32_t moved = before ? (pos > shown ? pos - shown : 0) : std::min(pos + shown, length > 0 ? length - 1 : 0);
      const uint64_t k = axis_ == 0 ? uint64_t(r) * columns + moved : uint64_t(moved) * columns + c;
      if (int64_t(k) != i) {
        list_->SetCursorRequest({current->GetLabelHash(), int32_t(k), uint32_t(ButtonInput::kPointer)});
        current->RequestUnfocus(ButtonInput::kInternal);
      }
    }
  }
  const uint32_t cmd = axis_ == 0 ? (before ? 13 : 14) : (before ? 11 : 12);
  list_->SetScrollCommand(cmd, 1.0f);
}

void ScrollBarControl::Update(float t) {
  BaseControl::Update(t);
  touch_.Update(t);
  SetSkipMotionEnd(!visible());
  const Vec2 s = size();
  if (list_ == nullptr || std::fabs(s.x * s.y) <= 1.1920929e-7f) return;
  const uint32_t total = axis_ == 0 ? list_->GetRowLength() : list_->GetColumnLength();
  const uint32_t shown = axis_ == 0 ? list_->display_columns() : list_->display_rows();
  const float length = Get(s, axis_);
  if (total <= shown) {
    if ((bar_flags_ & kHideWhenNotNeeded) != 0) {
      HideThisFrame();
      SetSkipMotionEnd(true);
    } else if (lever_ != nullptr) {
      const Vec2 ls = lever_->size(), lt = lever_->trans();
      lever_->SetSize(axis_ == 0 ? Vec2{s.x, ls.y} : Vec2{ls.x, s.y});
      lever_->SetTrans(axis_ == 0 ? Vec2{0, lt.y} : Vec2{lt.x, 0});
    }
    return;
  }
  const float share = float(shown) / float(total);
  const float lever_length = length * share, range = (1 - share) * length;
  const float ratio = axis_ == 0 ? list_->GetScrollRatioX() : list_->GetScrollRatioY();
  const float centre = (ratio - 0.5f) * range;
  if (lever_ != nullptr) {
    const Vec2 ls = lever_->size(), lt = lever_->trans();
    lever_->SetSize(axis_ == 0 ? Vec2{lever_length, ls.y} : Vec2{ls.x, lever_length});
    lever_->SetTrans(axis_ == 0 ? Vec2{centre, lt.y} : Vec2{lt.x, centre});
  }
  if (!lever_dragging()) {
    if (axis_ == 0) touch_.SetValueX(range * ratio);
    else touch_.SetValueY(range * ratio);
  }
  if (!touch_.enabled()) return;
  if (lever_dragging()) {
    if (!touch_.pressed()) {
      if (lever_ != nullptr) lever_->SetStatusRecursive(0);
      list_->SetFlags2(ListControl::kSnapAfterBar, true);
      bar_flags_ &= uint8_t(~kLeverDragging);
    } else if (touch_.InMotion() && range > 0) {
      const float pitch = Get(list_->item_size(), axis_);
      list_->SetScrollCommand(axis_ == 0 ? 1 : 2, -(Get(touch_.value(), axis_) / range) * float(total - shown) * pitch);
    }
    return;
  }
  const float press = Get(touch_.press_point(), axis_);
  const bool on_lever = std::fabs(press - centre) <= lever_length / 2;
  if ((touch_.touch_flags() & TouchControl::kPressEvent) != 0) {
    if (on_lever) {
      if (lever_ != nullptr) lever_->SetStatusRecursive(4);
      bar_flags_ |= kLeverDragging;
    } else {
      Page(press < centre);
    }
  } else if ((touch_.touch_flags() & TouchControl::kHeldSecond) != 0 && !on_lever) {
    Page(press < centre);
  }
}

void ScrollBarControl::PostUpdate(float t) {
  if (lever_ != nullptr) UpdateTree(lever_, t);
}

void ScrollBarControl::HandleInput(float t) {
  if ((bar_flags_ & kTouchInput) != 0) touch_.HandleInput(t);
}

}  // namespace ext::ui
