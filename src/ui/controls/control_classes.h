#pragma once
// The constructors of the interactive control classes (buttons, touch areas, lists,
// scroll bars, the pad-move control), by type number, for the control factory's table.
#include <cstdint>

#include "runtime/memory/allocator.h"

namespace ext::ui {

class BaseControl;
class ControlRenderer;
struct UIInputWords;

using MakeFn = BaseControl* (*)(uint32_t, ControlRenderer*, const UIInputWords*, qor::memory::AllocatorBase*);

BaseControl* MakeButtonControl(uint32_t, ControlRenderer*, const UIInputWords* w, qor::memory::AllocatorBase* a);
BaseControl* MakeTabButtonControl(uint32_t, ControlRenderer*, const UIInputWords* w, qor::memory::AllocatorBase* a);
BaseControl* MakeToggleButtonControl(uint32_t, ControlRenderer*, const UIInputWords* w, qor::memory::AllocatorBase* a);
BaseControl* MakeTouchControl(uint32_t, ControlRenderer*, const UIInputWords* w, qor::memory::AllocatorBase* a);
BaseControl* MakeListControl(uint32_t, ControlRenderer*, const UIInputWords* w, qor::memory::AllocatorBase* a);
BaseControl* MakeHugeListControl(uint32_t, ControlRenderer*, const UIInputWords* w, qor::memory::AllocatorBase* a);
BaseControl* MakeHorizontalScrollBarControl(uint32_t, ControlRenderer*, const UIInputWords* w, qor::memory::AllocatorBase* a);
BaseControl* MakeVerticalScrollBarControl(uint32_t, ControlRenderer*, const UIInputWords* w, qor::memory::AllocatorBase* a);
BaseControl* MakeOptionButtonControl(uint32_t, ControlRenderer*, const UIInputWords* w, qor::memory::AllocatorBase* a);
BaseControl* MakeOptionSingleButtonControl(uint32_t, ControlRenderer*, const UIInputWords* w, qor::memory::AllocatorBase* a);
BaseControl* MakePadMoveControl(uint32_t, ControlRenderer*, const UIInputWords* w, qor::memory::AllocatorBase* a);

}  // namespace ext::ui
