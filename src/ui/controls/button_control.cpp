#include "ui/controls/button_control.h"

#include <algorithm>
#include <cstring>

#include "platform/input_devices.h"
#include "runtime/name_hash.h"
#include "ui/controls/control_tree.h"
#include "ui/controls/input_capture.h"
#include "ui/controls/list_control.h"
#include "ui/controls/touch_control.h"

namespace ext::ui {
namespace {

bool TouchScrolling() {
  const auto* t = dynamic_cast<const TouchControl*>(s_touchCapture);
  return t != nullptr && t->dragging();
}

template <typename T>
BaseControl* CloneOf(const T& self) {
  void* m = self.allocator()->Allocate(sizeof(T), qor::util::AllocationAlignment<T>());
  return m != nullptr ? new (m) T(self) : nullptr;
}

}  // namespace

uint32_t ButtonControl::TwinStatus(uint32_t s, bool enabled) {
  switch (s) {
    case 0: case 1: return enabled ? 0 : 1;
    case 2: case 3: return enabled ? 2 : 3;
    case 7: case 8: return enabled ? 7 : 8;
    case 9: case 10: return enabled ? 9 : 10;
    default: return s;
  }
}

ButtonControl::ButtonControl(qor::memory::AllocatorBase* allocator, const UIInputWords* input_words, uint32_t type)
    : BaseControl(type, allocator), input_words_(input_words) {}

// A copy starts without links, pending requests or pointer state; the callback is shared.
ButtonControl::ButtonControl(const ButtonControl& other)
    : BaseControl(other),
      input_words_(other.input_words_),
      label_hash_(other.label_hash_),
      callback_(other.callback_),
      pointer_mask_(other.pointer_mask_),
      decide_mask_(other.decide_mask_),
      shortcut_mask_(other.shortcut_mask_),
      pointer_shortcut_mask_(other.pointer_shortcut_mask_),
      draw_priority_(other.draw_priority_),
      flags_a_(other.flags_a_),
      flags_b_(uint8_t(other.flags_b_ & ~kDecidedPending)) {
  std::memcpy(label_, other.label_, sizeof(label_));
  std::memcpy(hit_, other.hit_, sizeof(hit_));
}

ButtonControl::~ButtonControl() {
  if (s_captureControl == this) s_captureControl = nullptr;
  if (s_currentButton == this) s_currentButton = nullptr;
}

BaseControl* ButtonControl::Clone() const { return CloneOf(*this); }

void ButtonControl::SetLabel(const char* label) {
  std::memset(label_, 0, sizeof(label_));
  if (label != nullptr) std::strncpy(label_, label, sizeof(label_) - 1);
  label_hash_ = qor::util::NameHash(label_);
}

void ButtonControl::SetSize(Vec2 v) {
  BaseControl::SetSize(v);
  if ((flags_b_ & kHitFollowsSize) != 0) SetHitRect(-v.x / 2, -v.y / 2, v.x, v.y);
}

void ButtonControl::SendButtonEvent(ButtonEvent event, ButtonInput input) {
  if (callback_) callback_(this, event, input);
}

void ButtonControl::RefreshStatus() {
  const bool current = s_currentButton == this, en = enabled();
  const uint32_t off = current ? (en ? 2 : 3) : (en ? 0 : 1);
  SetButtonStatus(IsOn() ? off + 7 : off);
}

void ButtonControl::Decide(ButtonInput input) {
  const uint32_t previous = status();
  SetButtonStatus(IsOn() ? 13 : 6);
  PlayMotionRecursive(previous == 4 || previous == 11 ? 10 : 9, 0);
  SendButtonEvent(ButtonEvent::kDecide, input);
  if (AllMotionsFinished(true, false)) {
    PlayMotionRecursive(1, 0);
    SetButtonStatus(IsOn() ? (touch_style() ? 7 : 9) : (touch_style() ? 0 : 2));
    flags_b_ |= kDecidedPending;
  }
}

void ButtonControl::Press(ButtonInput input, bool keep_status) {
  const uint32_t s = status();
  static constexpr uint32_t kFocused[14] = {2, 3, 2, 3, 4, 5, 6, 9, 10, 9, 10, 11, 12, 13};
  if (s <= 3 || (s >= 7 && s <= 10)) {
    s_currentButton = this;
    if (!keep_status) SetButtonStatus(kFocused[s]);
  }
  if (!IsFocusedStatus(s)) {
    PlayMotionRecursive(6, 0);
    SendButtonEvent(ButtonEvent::kFocus, input);
  }
  if (auto* list = dynamic_cast<ListControl*>(GetOwnerList())) {
    if ((flags_b_ & kRaisePriority) != 0) AssignDrawPriorities(this, list->item_priority_base(), false, false);
    list->NoteCursor(id(), label_);
  }
}

void ButtonControl::Release() {
  const bool was_current = s_currentButton == this;
  if (was_current) s_currentButton = nullptr;
  const uint32_t s = status();
  if (s == 2) SetButtonStatus(0);
  else if (s == 3) SetButtonStatus(1);
  else if (s == 9) SetButtonStatus(7);
  else if (s == 10) SetButtonStatus(8);
  if (!was_current) return;
  PlayMotionRecursive(1, 0);
  if ((flags_b_ & kRaisePriority) != 0 && GetOwnerList() != nullptr) AssignDrawPriorities(this, draw_priority_, false, false);
}

bool ButtonControl::RunPendingRelease() {
  if (pending_release_ == 0) return false;
  Release();
  pending_release_ = 0;
  return true;
}

void ButtonControl::Update(float frame_time) {
  BaseControl::Update(frame_time);
  const bool en = enabled();
  if (en != ((flags_a_ & kEnabledSeen) != 0)) {
    SetButtonStatus(TwinStatus(status(), en));
    SetBit(flags_a_, kEnabledSeen, en);
  }
  if ((flags_a_ & kKeepCursor) == 0 && IsFocusedStatus(status()) && s_currentButton != nullptr &&
      s_currentButton != this) {
    Release();
  }
  if ((status() == 4 || status() == 11) && s_captureControl != this) {
    PlayMotionRecursive(1, 0);
    SendButtonEvent(ButtonEvent::kTouchCancel, ButtonInput::kNone);
    RefreshStatus();
  }
  if (RunPendingRelease()) return;
  if (pending_press_ != 0) {
    const auto* current = dynamic_cast<const ButtonControl*>(s_currentButton);
    const bool drop = s_captureControl != nullptr && s_currentButton != nullptr &&
                      (current == nullptr || current->pending_release_ == 0);
    if (!drop) Press(ButtonInput(pending_press_), false);
    pending_press_ = 0;
  }
  if (pending_decide_ != 0) {
    bool keep = true;
    if (IsInputCaptured(false)) {
      keep = s_touchCapture == nullptr && (flags_b_ & kDecideAgain) != 0 && s_captureControl == this &&
             (status() == 6 || status() == 13) && en;
    } else if (en) {
      s_captureControl = this;
    }
    const ButtonInput input = ButtonInput(pending_decide_);
    pending_decide_ = 0;
    if (keep && en) Decide(input);
    else SendButtonEvent(ButtonEvent::kRejected, input);
  }
}

void ButtonControl::PostUpdate(float) {
  const uint32_t s = status();
  if ((s == 5 || s == 6 || s == 12 || s == 13) && AllMotionsFinished(true, false)) {
    PlayMotionRecursive(1, 0);
    if (s_captureControl == this) {
      s_captureControl = nullptr;
      if (s == 6 || s == 13) SendButtonEvent(ButtonEvent::kDecided, ButtonInput::kNone);
    }
    RefreshStatus();
  }
  if ((flags_b_ & kDecidedPending) != 0) {
    if (s_captureControl == this) s_captureControl = nullptr;
    flags_b_ &= uint8_t(~kDecidedPending);
    SendButtonEvent(ButtonEvent::kDecided, ButtonInput::kNone);
  }
}

ButtonControl::Pointer ButtonControl::ReadPointer(Vec2 s) {
  Pointer p;
  pointer_flags_ = 0;
  const qor::system::MouseState* mouse = qor::system::GetMouseState(0);
  if ((flags_a_ & kPointerInput) == 0 || hit_[2] * hit_[3] == 0 || mouse == nullptr) return p;
  const float px = mouse->x(), py = mouse->y();
  const Rect clip = clip_rect();
  const Vec2 w = world_trans();
  const float x0 = (world_flags() & kMirrorX) != 0 ? -(hit_[0] + hit_[2]) : hit_[0];
  const float y0 = (world_flags() & kMirrorY) != 0 ? -(hit_[1] + hit_[3]) : hit_[1];
  const float left = w.x + x0 * s.x, top = w.y + y0 * s.y;
  const float right = left + hit_[2] * s.x, bottom = top + hit_[3] * s.y;
  p.inside = px >= clip.x0 && px < clip.x1 && py >= clip.y0 && py < clip.y1 && px >= std::min(left, right) &&
             px < std::max(left, right) && py >= std::min(top, bottom) && py < std::max(top, bottom);
  p.pressed = (mouse->pressed() & pointer_mask_) != 0;
  p.held = (mouse->buttons() & pointer_mask_) != 0;
  pointer_flags_ = uint8_t((p.inside ? 1 : 0) | (p.pressed ? 2 : 0) | (p.held ? 4 : 0));
  return p;
}

bool ButtonControl::HandleShortcut() {
  if ((shortcut_mask_ == 0 && pointer_shortcut_mask_ == 0) || IsInputCaptured(false)) return false;
  const qor::system::MouseState* mouse = qor::system::GetMouseState(0);
  auto pick = [this](uint32_t held, uint32_t repeat, uint32_t pressed) {
    return (flags_a_ & kShortcutHeld) != 0 ? held : (flags_a_ & kShortcutRepeat) != 0 ? repeat : pressed;
  };
  bool fires = false;
  if (input_words_ != nullptr && shortcut_mask_ != 0) {
    fires = (pick(input_words_->held(), input_words_->repeat(), input_words_->pressed()) & shortcut_mask_) != 0;
  }
  if (!fires && mouse != nullptr && pointer_shortcut_mask_ != 0) {
    const uint32_t wheel = qor::system::kMouseWheelUp | qor::system::kMouseWheelDown;
    fires = (pick(mouse->buttons(), mouse->pressed_or_repeated(), mouse->pressed()) & pointer_shortcut_mask_ & ~wheel) != 0 ||
            (mouse->buttons() & pointer_shortcut_mask_ & wheel) != 0;
  }
  if (!fires) return false;
  if (!enabled()) {
    SendButtonEvent(ButtonEvent::kRejected, ButtonInput::kShortcut);
    return true;
  }
  if (s_currentButton != this && !(touch_style() && (flags_a_ & kPressFocuses) == 0)) Press(ButtonInput::kShortcut, true);
  s_captureControl = this;
  Decide(ButtonInput::kShortcut);
  return true;
}

void ButtonControl::BeginTouch(uint32_t s) {
  SetButtonStatus(s);
  PlayMotionRecursive(7, 0);
  SendButtonEvent(ButtonEvent::kTouchDown, ButtonInput::kPointer);
}

void ButtonControl::HandleStatus(uint32_t base, bool on, const Pointer& p, bool reject_disabled) {
  const uint32_t o = on ? 7 : 0;
  const bool captured = IsInputCaptured(false);
  const uint32_t pressed_word = input_words_ != nullptr ? input_words_->pressed() : 0;
  auto cleanup = [&] {
    if (s_captureControl == this && !p.held) s_captureControl = nullptr;
  };
  switch (base) {
    case 0:
      if (captured) {
        cleanup();
      } else if (p.inside && p.pressed) {
        s_captureControl = this;
        if (touch_style()) {
          BeginTouch(4 + o);
        } else if ((flags_a_ & kPressFocuses) != 0) {
          Press(ButtonInput::kPointer, false);
          BeginTouch(4 + o);
        } else if ((flags_b_ & kDisableFocus) == 0) {
          Press(ButtonInput::kPointer, false);
        }
      }
      break;
    case 1:
      if (captured || !(p.inside && p.pressed)) break;
      if (touch_style() || (flags_a_ & kPressFocuses) != 0) {
        if (reject_disabled) SendButtonEvent(ButtonEvent::kRejected, ButtonInput::kPointer);
      } else if ((flags_b_ & kDisableFocus) == 0) {
        s_captureControl = this;
        Press(ButtonInput::kPointer, false);
      }
      break;
    case 2:
      if (captured) {
        cleanup();
      } else if (p.inside && p.pressed) {
        s_captureControl = this;
        BeginTouch(4 + o);
      } else if ((pressed_word & decide_mask_) != 0) {
        s_captureControl = this;
        Decide(ButtonInput::kPad);
      } else {
        Navigate();
      }
      break;
    case 3:
      if (captured) {
        cleanup();
      } else if (p.inside && p.pressed) {
        SendButtonEvent(ButtonEvent::kRejected, ButtonInput::kPointer);
      } else if ((pressed_word & decide_mask_) != 0) {
        SendButtonEvent(ButtonEvent::kRejected, ButtonInput::kPad);
      } else {
        Navigate();
      }
      break;
    case 4:
      // The "on" twin (11) is cancelled by a scrolling list as well: a drag that scrolls
      // the list must not flip a switched-on toggle when it ends over it.
      if (!p.inside || TouchScrolling()) {
        SetButtonStatus(5 + o);
        PlayMotionRecursive(8, 0);
        SendButtonEvent(ButtonEvent::kTouchCancel, ButtonInput::kPointer);
      } else if (!p.held) {
        Decide(ButtonInput::kPointer);
      }
      break;
    case 6:
      if ((flags_b_ & kDecideAgain) != 0 && enabled() && s_captureControl == this && p.inside && p.pressed) {
        if (touch_style()) BeginTouch(4 + o);
        else Press(ButtonInput::kPointer, false);
      }
      break;
    default:
      break;
  }
}

void ButtonControl::HandleInput(float) {
  if (!visible() || world_alpha() <= 0) {
    if (s_captureControl == this) {
      RefreshStatus();
      s_captureControl = nullptr;
    }
    return;
  }
  if (HandleShortcut()) return;
  const Pointer p = ReadPointer(parent_scale());
  if (status() <= 6) HandleStatus(status(), false, p, true);
}

void ButtonControl::Navigate() {
  if (auto* list = dynamic_cast<ListControl*>(GetOwnerList())) {
    if (list->MoveCursor(this)) pending_release_ = uint32_t(ButtonInput::kInternal);
    return;
  }
  if (input_words_ == nullptr) return;
  const uint32_t* dirs = (flags_b_ & kSecondDirections) != 0 ? kDirectionSet2 : kDirectionSet1;
  const uint32_t repeat = input_words_->repeat(), pressed = input_words_->pressed();
  for (uint32_t d = 0; d < 4; ++d) {
    if ((repeat & dirs[d]) == 0) continue;
    ButtonControl* target = neighbours_[d];
    // Hidden buttons are skipped along the direction's links; a circle of hidden ones ends.
    for (int guard = 0; target != nullptr && target != this && !target->visible() && guard < 128; ++guard) {
      target = target->neighbours_[d];
    }
    if (target == nullptr || !target->visible()) return;
    const Vec2 a = world_trans(), b = target->world_trans();
    const bool wrong = (d == kUp && b.y > a.y) || (d == kDown && b.y < a.y) || (d == kLeft && b.x > a.x) ||
                       (d == kRight && b.x < a.x);
    if (wrong && (pressed & dirs[d]) == 0) return;
    if (target != this) {
      pending_release_ = uint32_t(ButtonInput::kInternal);
      target->pending_press_ = uint32_t(ButtonInput::kPad);
    }
    return;
  }
}

// Tabs.

TabButtonControl::TabButtonControl(const TabButtonControl& other) : ButtonControl(other), tab_flags_(other.tab_flags_) {}

TabButtonControl::~TabButtonControl() { Unlink(); }

BaseControl* TabButtonControl::Clone() const { return CloneOf(*this); }

void TabButtonControl::LinkAfter(TabButtonControl* previous) {
  Unlink();
  if (previous == nullptr || previous == this) return;
  next_ = previous->next_;
  if (next_ != nullptr) next_->previous_ = this;
  previous_ = previous;
  previous->next_ = this;
}

void TabButtonControl::Unlink() {
  if (previous_ != nullptr) previous_->next_ = next_;
  if (next_ != nullptr) next_->previous_ = previous_;
  previous_ = next_ = nullptr;
}

void TabButtonControl::Decide(ButtonInput input) {
  TabButtonControl* first = this;
  for (int guard = 0; first->previous_ != nullptr && guard < 4096; ++guard) first = first->previous_;
  for (TabButtonControl* t = first; t != nullptr; t = t->next_) t->tab_flags_ &= uint8_t(~1);
  tab_flags_ |= 1;
  ButtonControl::Decide(input);
}

void TabButtonControl::Update(float frame_time) {
  ButtonControl::Update(frame_time);
  const uint32_t s = status();
  if (IsOn() && (s == 0 || s == 2)) SetButtonStatus(s + 7);
  else if (!IsOn() && (s == 7 || s == 9)) SetButtonStatus(s - 7);
}

void TabButtonControl::HandleInput(float frame_time) {
  ButtonControl::HandleInput(frame_time);
  if (status() == 9 && visible() && world_alpha() > 0 && !IsInputCaptured(false)) Navigate();
}

// Toggles.

BaseControl* ToggleButtonControl::Clone() const { return CloneOf(*this); }

void ToggleButtonControl::Decide(ButtonInput input) {
  on_ ^= 1;
  ButtonControl::Decide(input);
}

void ToggleButtonControl::HandleInput(float) {
  if (!visible() || world_alpha() <= 0) {
    if (s_captureControl == this) {
      RefreshStatus();
      s_captureControl = nullptr;
    }
    return;
  }
  if (HandleShortcut()) return;
  const Pointer p = ReadPointer(parent_scale());
  const uint32_t s = status();
  if (s <= 6) HandleStatus(s, false, p, true);
  else if (s <= 13) HandleStatus(s - 7, true, p, s != 8);
}

}  // namespace ext::ui
