#include <algorithm>
#include <cstring>

#include "ui/controls/button_control.h"
#include "ui/controls/control_tree.h"
#include "ui/controls/input_capture.h"
#include "ui/drawn/text_control.h"

namespace ext::ui {
namespace {

template <typename T>
BaseControl* CloneOf(const T& self) {
  void* m = self.allocator()->Allocate(sizeof(T), qor::util::AllocationAlignment<T>());
  return m != nullptr ? new (m) T(self) : nullptr;
}

ButtonControl* FindButtonIn(BaseControl* node) {
  if (node == nullptr) return nullptr;
  return dynamic_cast<ButtonControl*>(FindFirst(node, [](const BaseControl* c) { return c->IsButton(); }, node->id()));
}

TextControl* FindTextIn(BaseControl* node) {
  if (node == nullptr) return nullptr;
  return dynamic_cast<TextControl*>(
      FindFirst(node, [](const BaseControl* c) { return dynamic_cast<const TextControl*>(c) != nullptr; }, node->id()));
}

void SetIdTree(BaseControl* node, int32_t id) {
  ForEach(node, [id](BaseControl* c) { c->SetId(id); });
}

void Adopt(BaseControl* node, BaseControl* owner) {
  node->Unlink();
  node->SetOwner(owner);
}

Vec2 OptionScale(const BaseControl& c) { return {c.parent_scale().x * c.world_scale().x, c.parent_scale().y * c.world_scale().y}; }

}  // namespace

// Option buttons.

OptionButtonControl::OptionButtonControl(const OptionButtonControl& other)
    : ButtonControl(other), count_(other.count_), index_(other.index_), option_flags_(other.option_flags_) {
  for (int k = 0; k < 3; ++k) {
    nodes_[k] = CloneTree(other.nodes_[k]);
    if (nodes_[k] != nullptr) nodes_[k]->SetOwner(this);
  }
  for (uint32_t k = 0; k < 2; ++k) {
    arrows_[k] = FindButtonIn(nodes_[k]);
    if (arrows_[k] != nullptr) {
      arrows_[k]->SetButtonCallback(ButtonCallback([this](ButtonControl* c, ButtonEvent e, ButtonInput i) { OnArrow(c, e, i); }));
    }
  }
  text_ = FindTextIn(nodes_[2]);
  if (other.texts_ != nullptr && ReallocTexts(other.text_capacity_)) {
    std::memcpy(texts_, other.texts_, sizeof(char16_t) * kTextLength * text_capacity_);
  }
}

OptionButtonControl::~OptionButtonControl() {
  for (BaseControl*& n : nodes_) {
    DestroyChildren(n);
    n = nullptr;
  }
  if (texts_ != nullptr) allocator()->Free(texts_);
}

BaseControl* OptionButtonControl::Clone() const { return CloneOf(*this); }

bool OptionButtonControl::ReallocTexts(uint32_t n) {
  char16_t* fresh = nullptr;
  if (n != 0) {
    fresh = static_cast<char16_t*>(allocator()->Allocate(uint64_t(n) * kTextLength * sizeof(char16_t), alignof(char16_t)));
    if (fresh == nullptr) return false;
    std::memset(fresh, 0, size_t(n) * kTextLength * sizeof(char16_t));
  }
  if (texts_ != nullptr) {
    if (fresh != nullptr) std::memcpy(fresh, texts_, sizeof(char16_t) * kTextLength * std::min(n, text_capacity_));
    allocator()->Free(texts_);
  }
  texts_ = fresh;
  text_capacity_ = n;
  return true;
}

void OptionButtonControl::SetArrow(uint32_t which, BaseControl* node) {
  if (nodes_[which] == node) return;
  DestroyChildren(nodes_[which]);
  nodes_[which] = node;
  arrows_[which] = nullptr;
  if (node == nullptr) return;
  Adopt(node, this);
  ButtonControl* arrow = FindButtonIn(node);
  arrows_[which] = arrow;
  if (arrow != nullptr) {
    arrow->SetButtonCallback(ButtonCallback([this](ButtonControl* c, ButtonEvent e, ButtonInput i) { OnArrow(c, e, i); }));
    arrow->SetFlagsB(kDecideAgain, true);
  }
  const bool focused = IsFocusedStatus(status());
  if ((option_flags_ & kArrowsWhileFocused) != 0) {
    if (!focused) node->SetDraw(false);
  } else if (!touch_style() && !focused) {
    node->DisableInput(true);
  }
}

void OptionButtonControl::OnArrow(ButtonControl* arrow, ButtonEvent event, ButtonInput input) {
  if (event == ButtonEvent::kDecide) {
    if (arrow == arrows_[0] && index_ > 0) SetOptionIndex(index_ - 1);
    else if (arrow == arrows_[1] && index_ >= 0 && uint32_t(index_) + 1 < count_) SetOptionIndex(index_ + 1);
    Press(ButtonInput::kInternal, false);
  }
  if (callback_) callback_(arrow, event, input);
}

void OptionButtonControl::SetTextNode(BaseControl* node) {
  if (nodes_[2] != node) {
    DestroyChildren(nodes_[2]);
    nodes_[2] = node;
  }
  text_ = nullptr;
  if (node == nullptr) return;
  Adopt(node, this);
  text_ = FindTextIn(node);
  // The store is made here when the count came first; a store kept from an earlier text
  // control is brought to the current count.
  if (text_ != nullptr && text_capacity_ != count_) ReallocTexts(count_);
  ShowText();
}

void OptionButtonControl::ShowText() {
  if (text_ != nullptr && index_ >= 0 && uint32_t(index_) < StoredCount()) {
    text_->SetText(texts_ + size_t(index_) * kTextLength, true, false);
  }
}

void OptionButtonControl::ShowArrows(bool) {
  if (arrows_[0] != nullptr) arrows_[0]->SetEnabled(index_ > 0);
  if (arrows_[1] != nullptr) arrows_[1]->SetEnabled(index_ >= 0 && uint32_t(index_) + 1 < count_);
}

void OptionButtonControl::SetOptionIndex(int32_t i) {
  // An index outside the options selects nothing.
  if (count_ == 0 || i == index_ || i < 0 || uint32_t(i) >= count_) return;
  index_ = i;
  ShowArrows(true);
  ShowText();
}

void OptionButtonControl::SetOptionCount(uint32_t n) {
  // A count the store could not hold is refused before anything is allocated. The store
  // itself follows the count only once a text control shows the options.
  if (n > kMaxOptionCount) return;
  if (text_ != nullptr && !ReallocTexts(n)) return;
  count_ = n;
  if (n == 0) return;
  if (index_ < 0 || uint32_t(index_) >= n) {
    index_ = 0;
    ShowText();
  }
  // The arrows follow the new count also when the index stays: a grown list enables the
  // next arrow at what was the last option.
  ShowArrows(true);
}

void OptionButtonControl::SetOptionText(uint32_t i, const char16_t* text) {
  if (i >= StoredCount()) return;
  char16_t* slot = texts_ + size_t(i) * kTextLength;
  std::memset(slot, 0, kTextLength * sizeof(char16_t));
  for (uint32_t k = 0; text != nullptr && k + 1 < kTextLength && text[k] != 0; ++k) slot[k] = text[k];
  if (int32_t(i) == index_) ShowText();
}

void OptionButtonControl::NotifyDetached() {
  for (BaseControl* n : nodes_) ForEach(n, [](BaseControl* c) { c->NotifyDetached(); });
}

void OptionButtonControl::SetId(int32_t id) {
  ButtonControl::SetId(id);
  for (BaseControl* n : nodes_) SetIdTree(n, id);
}

void OptionButtonControl::SetStatus(uint32_t v) {
  ButtonControl::SetStatus(v);
  if (nodes_[2] != nullptr) nodes_[2]->SetStatusRecursive(v);
}

uint32_t OptionButtonControl::PlayMotion(uint32_t slot, uint32_t delay) {
  const uint32_t d = ButtonControl::PlayMotion(slot, delay);
  for (BaseControl* n : nodes_) {
    if (n != nullptr) n->PlayMotionRecursive(slot, d);
  }
  return d;
}

bool OptionButtonControl::IsMotionFinished(bool ignore_slot1, bool loop_counts) const {
  if (!ButtonControl::IsMotionFinished(ignore_slot1, loop_counts)) return false;
  for (const BaseControl* n : nodes_) {
    if (n != nullptr && !n->AllMotionsFinished(ignore_slot1, loop_counts)) return false;
  }
  return true;
}

void OptionButtonControl::Press(ButtonInput input, bool keep_status) {
  ButtonControl::Press(input, keep_status);
  for (uint32_t k = 0; k < 2; ++k) {
    if (nodes_[k] == nullptr) continue;
    if ((option_flags_ & kArrowsWhileFocused) != 0) nodes_[k]->SetDraw(true);
    else if (!touch_style()) nodes_[k]->DisableInput(false);
  }
}

void OptionButtonControl::Release() {
  ButtonControl::Release();
  for (uint32_t k = 0; k < 2; ++k) {
    if (nodes_[k] == nullptr) continue;
    if ((option_flags_ & kArrowsWhileFocused) != 0) nodes_[k]->SetDraw(false);
    else if (!touch_style()) nodes_[k]->DisableInput(true);
  }
}

void OptionButtonControl::Update(float frame_time) {
  BaseControl::Update(frame_time);
  const bool en = enabled();
  if (en != ((flags_a_ & kEnabledSeen) != 0)) {
    SetButtonStatus(TwinStatus(status(), en));
    SetBit(flags_a_, kEnabledSeen, en);
  }
  pending_decide_ = 0;
  if (RunPendingRelease()) return;
  if (pending_press_ != 0) {
    const auto* current = dynamic_cast<const ButtonControl*>(s_currentButton);
    const bool ok = s_touchCapture == nullptr && s_padMoveCapture == nullptr &&
                    (s_captureControl == nullptr || current == nullptr || current->pending_release() != 0);
    if (ok) Press(ButtonInput(pending_press_), false);
    pending_press_ = 0;
  }
  if (IsFocusedStatus(status()) && s_currentButton != nullptr && s_currentButton != this) Release();
}

void OptionButtonControl::PostUpdate(float frame_time) {
  for (BaseControl* n : nodes_) {
    if (n != nullptr) UpdateTree(n, frame_time);
  }
}

void OptionButtonControl::HandleInput(float frame_time) {
  for (BaseControl* n : nodes_) {
    if (n != nullptr && !n->input_disabled()) DispatchInputTree(n, frame_time);
  }
  if (!visible() || world_alpha() <= 0) {
    if (s_captureControl == this) {
      RefreshStatus();
      s_captureControl = nullptr;
    }
    return;
  }
  const Pointer p = ReadPointer(OptionScale(*this));
  const uint32_t s = status();
  if (s == 0 || s == 1) {
    if (s == 0 && s_captureControl == this && !p.held) s_captureControl = nullptr;
    if (!IsInputCaptured(false) && p.inside && p.pressed) {
      s_captureControl = this;
      Press(ButtonInput::kPointer, false);
    }
  } else if (s == 2 || s == 3) {
    // The press that focused the option left it holding the capture in status 2: it is let
    // go once the pointer is, or no control would take input again.
    if (s_captureControl == this && !p.held) s_captureControl = nullptr;
    if (!IsInputCaptured(false)) Navigate();
  }
}

// Single option buttons.

OptionSingleButtonControl::OptionSingleButtonControl(const OptionSingleButtonControl& other) : ButtonControl(other) {
  node_ = CloneTree(other.node_);
  if (node_ != nullptr) node_->SetOwner(this);
  inner_ = FindButtonIn(node_);
  if (inner_ != nullptr) {
    inner_->SetButtonCallback(ButtonCallback([this](ButtonControl* c, ButtonEvent e, ButtonInput i) {
      if (e == ButtonEvent::kDecide) single_flags_ |= 1;
      if (callback_) callback_(c, e, i);
    }));
  }
}

OptionSingleButtonControl::~OptionSingleButtonControl() { DestroyChildren(node_); }

BaseControl* OptionSingleButtonControl::Clone() const { return CloneOf(*this); }

void OptionSingleButtonControl::SetOptionButton(BaseControl* node) {
  if (node_ != node) {
    DestroyChildren(node_);
    node_ = node;
  }
  inner_ = nullptr;
  if (node == nullptr) return;
  Adopt(node, this);
  inner_ = FindButtonIn(node);
  if (inner_ != nullptr) {
    inner_->SetButtonCallback(ButtonCallback([this](ButtonControl* c, ButtonEvent e, ButtonInput i) {
      if (e == ButtonEvent::kDecide) single_flags_ |= 1;
      if (callback_) callback_(c, e, i);
    }));
    inner_->SetFlagsB(kDecideAgain, true);
  }
  if (!touch_style() && !IsFocusedStatus(status())) node->DisableInput(true);
}

void OptionSingleButtonControl::NotifyDetached() { ForEach(node_, [](BaseControl* c) { c->NotifyDetached(); }); }

void OptionSingleButtonControl::SetId(int32_t id) {
  ButtonControl::SetId(id);
  SetIdTree(node_, id);
}

uint32_t OptionSingleButtonControl::PlayMotion(uint32_t slot, uint32_t delay) {
  const uint32_t d = ButtonControl::PlayMotion(slot, delay);
  if (node_ != nullptr) node_->PlayMotionRecursive(slot, d);
  return d;
}

bool OptionSingleButtonControl::IsMotionFinished(bool ignore_slot1, bool loop_counts) const {
  return ButtonControl::IsMotionFinished(ignore_slot1, loop_counts) &&
         (node_ == nullptr || node_->AllMotionsFinished(ignore_slot1, loop_counts));
}

void OptionSingleButtonControl::Press(ButtonInput input, bool keep_status) {
  ButtonControl::Press(input, keep_status);
  if (node_ != nullptr && !touch_style()) node_->DisableInput(false);
}

void OptionSingleButtonControl::Release() {
  ButtonControl::Release();
  if (node_ != nullptr && !touch_style()) node_->DisableInput(true);
}

void OptionSingleButtonControl::Update(float frame_time) {
  BaseControl::Update(frame_time);
  const bool en = enabled();
  if (en != ((flags_a_ & kEnabledSeen) != 0)) {
    SetButtonStatus(TwinStatus(status(), en));
    SetBit(flags_a_, kEnabledSeen, en);
  }
  pending_decide_ = 0;
  if (RunPendingRelease()) return;
  if ((single_flags_ & 1) != 0) {
    single_flags_ &= uint8_t(~1);
    Press(ButtonInput::kInternal, false);
  }
  if (pending_press_ != 0) {
    if (!IsInputCaptured(false)) Press(ButtonInput(pending_press_), false);
    pending_press_ = 0;
  }
  if (IsFocusedStatus(status()) && s_currentButton != nullptr && s_currentButton != this) Release();
}

void OptionSingleButtonControl::PostUpdate(float frame_time) {
  if (node_ != nullptr) UpdateTree(node_, frame_time);
}

void OptionSingleButtonControl::HandleInput(float frame_time) {
  if (node_ != nullptr && !node_->input_disabled()) DispatchInputTree(node_, frame_time);
  if (!visible() || world_alpha() <= 0) {
    if (s_captureControl == this) {
      RefreshStatus();
      s_captureControl = nullptr;
    }
    return;
  }
  const Pointer p = ReadPointer(OptionScale(*this));
  const uint32_t s = status();
  if (s == 0 || s == 1) {
    if (s == 0 && s_captureControl == this && !p.held) s_captureControl = nullptr;
    if (!IsInputCaptured(false) && p.inside && p.pressed) {
      s_captureControl = this;
      Press(ButtonInput::kPointer, false);
    }
  } else if (s == 2 || s == 3) {
    // As the option button: the focusing press's capture ends with the pointer's.
    if (s_captureControl == this && !p.held) s_captureControl = nullptr;
    if (IsInputCaptured(false)) return;
    const uint32_t pressed = input_words_ != nullptr ? input_words_->pressed() : 0;
    if (s == 2 && inner_ != nullptr && (pressed & decide_mask_) != 0) inner_->RequestDecide(ButtonInput::kInternal);
    else Navigate();
  }
}

}  // namespace ext::ui
