#pragma once
// Buttons (types 1-3, 19, 20): the selectable items of the menu screens. A button keeps a
// status (table below) on its whole sub-tree, takes the cursor from the pad, keys and
// pointer, plays the motion slot of each transition and tells its owner through its
// callback. Game thread only; the captures of input_capture.h are not locked.
//
// Statuses (off / on): 0/7 normal, 1/8 disabled, 2/9 focused, 3/10 focused and disabled,
// 4/11 held by the pointer, 5/12 pointer press cancelled, 6/13 decided.
#include <algorithm>
#include <cstddef>
#include <cstdint>

#include "runtime/util/function.h"
#include "ui/controls/base_control.h"
#include "ui/controls/control_parts.h"
#include "ui/controls/ui_input_words.h"

namespace ext::ui {

class TextControl;

enum class ButtonEvent : uint32_t { kDecide = 0, kDecided = 1, kFocus = 2, kTouchDown = 3, kTouchCancel = 4, kRejected = 5 };
enum class ButtonInput : uint32_t { kNone = 0, kPointer = 1, kPad = 2, kShortcut = 3, kInternal = 4 };

class ButtonControl : public BaseControl, public ControlParts {
 public:
  // flags A
  enum : uint8_t {
    kEnabled = 1u << 0,
    kEnabledSeen = 1u << 1,
    kShortcutRepeat = 1u << 2,
    kShortcutHeld = 1u << 3,
    kKeepCursor = 1u << 4,
    kPointerInput = 1u << 5,
    kTouchStyle = 1u << 6,
    kPressFocuses = 1u << 7,
  };
  // flags B
  enum : uint8_t {
    kDecideAgain = 1u << 0,
    kSecondDirections = 1u << 1,
    kDisableFocus = 1u << 2,
    kHitFollowsSize = 1u << 3,
    kRaisePriority = 1u << 4,
    kDecidedPending = 1u << 5,
  };
  enum Direction : uint32_t { kUp = 0, kDown = 1, kLeft = 2, kRight = 3 };

  ButtonControl(qor::memory::AllocatorBase* allocator, const UIInputWords* input_words, uint32_t type = 1);
  ButtonControl(const ButtonControl& other);
  ~ButtonControl() override;
  BaseControl* Clone() const override;
  void Update(float frame_time) override;
  void PostUpdate(float frame_time) override;
  void HandleInput(float frame_time) override;
  bool IsButton() const override { return true; }
  void SetSize(Vec2 v) override;

  // 37-42
  virtual bool IsOn() const { return false; }
  virtual void SetPointerInputEnabled(bool on) { SetBit(flags_a_, kPointerInput, on); }
  virtual void SetNavigationSet(bool second) { SetBit(flags_b_, kSecondDirections, second); }
  virtual void Decide(ButtonInput input);
  virtual void Press(ButtonInput input, bool keep_status);
  virtual void Release();

  // ControlParts
  void SetButtonDrawPriority(uint32_t value) override { draw_priority_ = value; }
  const char* GetLabel() const override { return label_; }
  uint32_t GetLabelHash() const override { return label_hash_; }
  void SetButtonCallback(const ButtonCallback& callback) override { callback_ = callback; }

  void SendButtonEvent(ButtonEvent event, ButtonInput input);
  void RefreshStatus();
  void Navigate();

  void SetLabel(const char* label);
  void SetEnabled(bool on) { SetBit(flags_a_, kEnabled, on); }
  bool enabled() const { return (flags_a_ & kEnabled) != 0; }
  void SetFlagsA(uint8_t bit, bool on) { SetBit(flags_a_, bit, on); }
  void SetFlagsB(uint8_t bit, bool on) { SetBit(flags_b_, bit, on); }
  uint8_t flags_a() const { return flags_a_; }
  uint8_t flags_b() const { return flags_b_; }
  bool touch_style() const { return (flags_a_ & kTouchStyle) != 0; }
  bool disable_focus() const { return (flags_b_ & kDisableFocus) != 0; }
  void SetHitRect(float x, float y, float w, float h) { hit_[0] = x, hit_[1] = y, hit_[2] = w, hit_[3] = h; }
  const float* hit_rect() const { return hit_; }
  void SetMasks(uint32_t pointer, uint32_t decide, uint32_t shortcut, uint32_t pointer_shortcut) {
    pointer_mask_ = pointer, decide_mask_ = decide, shortcut_mask_ = shortcut, pointer_shortcut_mask_ = pointer_shortcut;
  }
  void SetDecideMask(uint32_t mask) { decide_mask_ = mask; }
  void SetShortcutMask(uint32_t mask) { shortcut_mask_ = mask; }
  void SetPointerShortcutMask(uint32_t mask) { pointer_shortcut_mask_ = mask; }
  uint32_t decide_mask() const { return decide_mask_; }
  uint32_t shortcut_mask() const { return shortcut_mask_; }
  uint32_t pointer_shortcut_mask() const { return pointer_shortcut_mask_; }
  ButtonControl* neighbour(uint32_t d) const { return neighbours_[d & 3]; }
  void SetNeighbour(uint32_t d, ButtonControl* b) { neighbours_[d & 3] = b; }
  // The focus request (pending press), the script's "unfocus_request" and a queued decide.
  void RequestFocus(ButtonInput input) { pending_press_ = uint32_t(input); }
  void RequestUnfocus(ButtonInput input) { pending_release_ = uint32_t(input); }
  void RequestDecide(ButtonInput input) { pending_decide_ = uint32_t(input); }
  uint32_t pending_press() const { return pending_press_; }
  uint32_t pending_release() const { return pending_release_; }
  uint32_t draw_priority() const { return draw_priority_; }
  const UIInputWords* input_words() const { return input_words_; }
  const ButtonCallback& callback() const { return callback_; }

  static bool IsFocusedStatus(uint32_t s) { return s == 2 || s == 3 || s == 9 || s == 10; }
  // Enable and disable move a status to its twin; pointer and decide statuses stay.
  static uint32_t TwinStatus(uint32_t s, bool enabled);

 protected:
  struct Pointer {
    bool inside = false, pressed = false, held = false;
  };
  // The pointer against the hit rectangle, scaled by `scale`.
  Pointer ReadPointer(Vec2 scale);
  // Statuses 0-6 (with `on` the twins 7-13) of the pointer and pad table.
  void HandleStatus(uint32_t base, bool on, const Pointer& p, bool reject_disabled);
  bool HandleShortcut();
  void BeginTouch(uint32_t status);
  void SetButtonStatus(uint32_t s) { SetStatusRecursive(s); }
  bool RunPendingRelease();

  const UIInputWords* input_words_;
  uint32_t pending_decide_ = 0, pending_press_ = 0, pending_release_ = 0;
  char label_[32] = {};
  uint32_t label_hash_ = 0;
  ButtonCallback callback_;
  float hit_[4] = {};
  ButtonControl* neighbours_[4] = {};
  uint32_t pointer_mask_ = 1, decide_mask_ = 2, shortcut_mask_ = 0, pointer_shortcut_mask_ = 0;
  uint32_t draw_priority_ = UINT32_MAX;
  uint8_t flags_a_ = kEnabled | kEnabledSeen | kPointerInput;
  uint8_t flags_b_ = 0;
  uint8_t pointer_flags_ = 0;
};

// Type 2: one tab of a group chain; deciding it selects it and deselects the others.
class TabButtonControl : public ButtonControl {
 public:
  TabButtonControl(qor::memory::AllocatorBase* allocator, const UIInputWords* input_words)
      : ButtonControl(allocator, input_words, 2) {}
  TabButtonControl(const TabButtonControl& other);
  ~TabButtonControl() override;
  BaseControl* Clone() const override;
  void Update(float frame_time) override;
  void HandleInput(float frame_time) override;
  bool IsOn() const override { return (tab_flags_ & 1) != 0; }
  void Decide(ButtonInput input) override;

  // Links this tab after `previous` in its group chain. Our own: no running program links
  // tabs (the screens' scripts have no method that groups them), so a screen's tab stands
  // alone in its chain.
  void LinkAfter(TabButtonControl* previous);
  void SetSelected(bool on) { tab_flags_ = on ? 1 : 0; }
  TabButtonControl* previous_tab() const { return previous_; }
  TabButtonControl* next_tab() const { return next_; }

 private:
  void Unlink();
  TabButtonControl* previous_ = nullptr;
  TabButtonControl* next_ = nullptr;
  uint8_t tab_flags_ = 0;
};

// Type 3: a switch; deciding it flips it.
class ToggleButtonControl : public ButtonControl {
 public:
  ToggleButtonControl(qor::memory::AllocatorBase* allocator, const UIInputWords* input_words)
      : ButtonControl(allocator, input_words, 3) {}
  ToggleButtonControl(const ToggleButtonControl& other) = default;
  BaseControl* Clone() const override;
  void HandleInput(float frame_time) override;
  bool IsOn() const override { return (on_ & 1) != 0; }
  void Decide(ButtonInput input) override;
  void SetOn(bool on) { on_ = on ? 1 : 0; }

 private:
  uint32_t on_ = 0;
};

// Type 19: a button that steps through option texts with a previous and a next arrow
// button (detached child nodes it owns) and shows the current one in a text control.
class OptionButtonControl : public ButtonControl {
 public:
  static constexpr uint32_t kTextLength = 512;
  // The most options one button keeps texts for (1 KiB each).
  static constexpr uint32_t kMaxOptionCount = 1024;
  enum : uint8_t { kArrowsWhileFocused = 1u << 0 };

  OptionButtonControl(qor::memory::AllocatorBase* allocator, const UIInputWords* input_words)
      : ButtonControl(allocator, input_words, 19) {}
  OptionButtonControl(const OptionButtonControl& other);
  ~OptionButtonControl() override;
  BaseControl* Clone() const override;
  void Update(float frame_time) override;
  void PostUpdate(float frame_time) override;
  void HandleInput(float frame_time) override;
  void NotifyDetached() override;
  void SetId(int32_t id) override;
  void SetStatus(uint32_t v) override;
  uint32_t PlayMotion(uint32_t slot, uint32_t delay) override;
  bool IsMotionFinished(bool ignore_slot1, bool loop_counts) const override;
  void Press(ButtonInput input, bool keep_status) override;
  void Release() override;
  uint32_t GetDetachedPartCount() const override { return 3; }
  BaseControl* GetDetachedPart(uint32_t index) const override { return index < 3 ? nodes_[index] : nullptr; }

  void SetPrevButton(BaseControl* node) { SetArrow(0, node); }
  void SetNextButton(BaseControl* node) { SetArrow(1, node); }
  void SetTextNode(BaseControl* node);
  void SetOptionCount(uint32_t n);
  void SetOptionIndex(int32_t i);
  void SetOptionText(uint32_t i, const char16_t* text);
  void SetOptionFlags(uint8_t v) { option_flags_ = v; }

  uint32_t option_count() const { return count_; }
  int32_t option_index() const { return index_; }
  const char16_t* option_text(uint32_t i) const { return i < StoredCount() ? texts_ + size_t(i) * kTextLength : nullptr; }
  ButtonControl* prev_button() const { return arrows_[0]; }
  ButtonControl* next_button() const { return arrows_[1]; }
  TextControl* text_control() const { return text_; }

 private:
  void SetArrow(uint32_t which, BaseControl* node);
  void OnArrow(ButtonControl* arrow, ButtonEvent event, ButtonInput input);
  void ShowArrows(bool focused);
  void ShowText();
  bool ReallocTexts(uint32_t n);
  // Options that both count and have a stored text.
  uint32_t StoredCount() const { return texts_ != nullptr ? std::min(count_, text_capacity_) : 0; }

  // 0 previous arrow, 1 next arrow, 2 text node.
  BaseControl* nodes_[3] = {};
  ButtonControl* arrows_[2] = {};
  TextControl* text_ = nullptr;
  uint32_t count_ = 0;
  int32_t index_ = -1;
  char16_t* texts_ = nullptr;
  uint32_t text_capacity_ = 0;  // options the text store holds
  uint8_t option_flags_ = 0;
};

// Type 20: a button with one inner button whose decide presses it.
class OptionSingleButtonControl : public ButtonControl {
 public:
  OptionSingleButtonControl(qor::memory::AllocatorBase* allocator, const UIInputWords* input_words)
      : ButtonControl(allocator, input_words, 20) {}
  OptionSingleButtonControl(const OptionSingleButtonControl& other);
  ~OptionSingleButtonControl() override;
  BaseControl* Clone() const override;
  void Update(float frame_time) override;
  void PostUpdate(float frame_time) override;
  void HandleInput(float frame_time) override;
  void NotifyDetached() override;
  void SetId(int32_t id) override;
  uint32_t PlayMotion(uint32_t slot, uint32_t delay) override;
  bool IsMotionFinished(bool ignore_slot1, bool loop_counts) const override;
  void Press(ButtonInput input, bool keep_status) override;
  void Release() override;
  uint32_t GetDetachedPartCount() const override { return 1; }
  BaseControl* GetDetachedPart(uint32_t index) const override { return index == 0 ? node_ : nullptr; }

  void SetOptionButton(BaseControl* node);
  ButtonControl* inner_button() const { return inner_; }

 private:
  BaseControl* node_ = nullptr;
  ButtonControl* inner_ = nullptr;
  uint8_t single_flags_ = 0;
};

}  // namespace ext::ui
