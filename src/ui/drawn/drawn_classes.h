#pragma once
// The constructors of the drawn control classes and the scissor control, by type number,
// for the control factory's class table.
#include <cstdint>

#include "runtime/memory/allocator.h"

namespace ext::ui {

class BaseControl;
class ControlRenderer;
struct UIInputWords;

BaseControl* MakePictureControl(uint32_t priority, ControlRenderer* r, const UIInputWords*, qor::memory::AllocatorBase* a);
BaseControl* MakeHorizontalBarControl(uint32_t priority, ControlRenderer* r, const UIInputWords*,
                                      qor::memory::AllocatorBase* a);
BaseControl* MakeHorizontalBar5Control(uint32_t priority, ControlRenderer* r, const UIInputWords*,
                                       qor::memory::AllocatorBase* a);
BaseControl* MakeVerticalBarControl(uint32_t priority, ControlRenderer* r, const UIInputWords*,
                                    qor::memory::AllocatorBase* a);
BaseControl* MakeVerticalBar5Control(uint32_t priority, ControlRenderer* r, const UIInputWords*,
                                     qor::memory::AllocatorBase* a);
BaseControl* MakeWindow4Control(uint32_t priority, ControlRenderer* r, const UIInputWords*, qor::memory::AllocatorBase* a);
BaseControl* MakeWindow9Control(uint32_t priority, ControlRenderer* r, const UIInputWords*, qor::memory::AllocatorBase* a);
BaseControl* MakeTextControl(uint32_t priority, ControlRenderer* r, const UIInputWords*, qor::memory::AllocatorBase* a);
BaseControl* MakeScissorControl(uint32_t priority, ControlRenderer* r, const UIInputWords*, qor::memory::AllocatorBase* a);
BaseControl* MakeModelControl(uint32_t priority, ControlRenderer* r, const UIInputWords*, qor::memory::AllocatorBase* a);
BaseControl* MakeMovieControl(uint32_t priority, ControlRenderer* r, const UIInputWords*, qor::memory::AllocatorBase* a);

}  // namespace ext::ui
