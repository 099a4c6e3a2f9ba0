#pragma once
// What the tree walks ask of the control classes that carry more than a base control: a
// draw priority (drawn controls and picture lists), a button's label, priority and
// callback, a list's item template and item block, and detached parts (option-button
// parts, a scroll bar's lever). Those classes implement this beside BaseControl.
#include <cstdint>

#include "runtime/util/function.h"

namespace ext::ui {

class BaseControl;
class ButtonControl;
enum class ButtonEvent : uint32_t;
enum class ButtonInput : uint32_t;
using ButtonCallback = qor::util::Function<void(ButtonControl*, ButtonEvent, ButtonInput)>;

class ControlParts {
 public:
  virtual ~ControlParts() = default;

  // Drawn controls and picture lists: replace the priority, or add to it with add true
  // (a control already in its draw list is re-sorted there).
  virtual uint32_t GetDrawPriorityValue() const { return UINT32_MAX; }
  virtual void SetDrawPriorityValue(uint32_t value, bool add) { (void)value, (void)add; }
  // Buttons.
  virtual void SetButtonDrawPriority(uint32_t value) { (void)value; }
  virtual const char* GetLabel() const { return nullptr; }
  virtual uint32_t GetLabelHash() const { return 0; }
  virtual void SetButtonCallback(const ButtonCallback& callback) { (void)callback; }
  // Lists: the item template, and the first priority and count of the item block.
  virtual BaseControl* GetItemTemplate() const { return nullptr; }
  virtual void SetItemBlockPriority(uint32_t first, uint32_t count) { (void)first, (void)count; }
  // Detached parts in numbering order.
  virtual uint32_t GetDetachedPartCount() const { return 0; }
  virtual BaseControl* GetDetachedPart(uint32_t index) const {
    (void)index;
    return nullptr;
  }
};

}  // namespace ext::ui
