#include "ui/controls/control_classes.h"

#include "ui/controls/button_control.h"
#include "ui/controls/huge_list_control.h"
#include "ui/controls/list_control.h"
#include "ui/controls/pad_move_control.h"
#include "ui/controls/scroll_bar_control.h"
#include "ui/controls/touch_control.h"
#include "ui/drawn/draw_base_control.h"

namespace ext::ui {

BaseControl* MakeButtonControl(uint32_t, ControlRenderer*, const UIInputWords* w, qor::memory::AllocatorBase* a) {
  return NewControl<ButtonControl>(a, a, w);
}
BaseControl* MakeTabButtonControl(uint32_t, ControlRenderer*, const UIInputWords* w, qor::memory::AllocatorBase* a) {
  return NewControl<TabButtonControl>(a, a, w);
}
BaseControl* MakeToggleButtonControl(uint32_t, ControlRenderer*, const UIInputWords* w, qor::memory::AllocatorBase* a) {
  return NewControl<ToggleButtonControl>(a, a, w);
}
BaseControl* MakeTouchControl(uint32_t, ControlRenderer*, const UIInputWords*, qor::memory::AllocatorBase* a) {
  return NewControl<TouchControl>(a, a);
}
BaseControl* MakeListControl(uint32_t, ControlRenderer*, const UIInputWords* w, qor::memory::AllocatorBase* a) {
  return NewControl<ListControl>(a, a, w);
}
BaseControl* MakeHorizontalScrollBarControl(uint32_t, ControlRenderer*, const UIInputWords*, qor::memory::AllocatorBase* a) {
  return NewControl<HorizontalScrollBarControl>(a, a);
}
BaseControl* MakeVerticalScrollBarControl(uint32_t, ControlRenderer*, const UIInputWords*, qor::memory::AllocatorBase* a) {
  return NewControl<VerticalScrollBarControl>(a, a);
}
BaseControl* MakeOptionButtonControl(uint32_t, ControlRenderer*, const UIInputWords* w, qor::memory::AllocatorBase* a) {
  return NewControl<OptionButtonControl>(a, a, w);
}
BaseControl* MakeOptionSingleButtonControl(uint32_t, ControlRenderer*, const UIInputWords* w, qor::memory::AllocatorBase* a) {
  return NewControl<OptionSingleButtonControl>(a, a, w);
}

BaseControl* MakeHugeListControl(uint32_t, ControlRenderer*, const UIInputWords* w, qor::memory::AllocatorBase* a) {
  return NewControl<HugeListControl>(a, a, w);
}
BaseControl* MakePadMoveControl(uint32_t, ControlRenderer*, const UIInputWords* w, qor::memory::AllocatorBase* a) {
  return NewControl<PadMoveControl>(a, a, w);
}

}  // namespace ext::ui
