#include "ui/drawn/drawn_classes.h"

#include "ui/drawn/model_control.h"
#include "ui/drawn/movie_control.h"
#include "ui/drawn/picture_list_control.h"
#include "ui/drawn/scissor_control.h"
#include "ui/drawn/text_control.h"

namespace ext::ui {

namespace {

template <typename T>
BaseControl* MakeDrawn(uint32_t priority, ControlRenderer* r, qor::memory::AllocatorBase* a) {
  return NewControl<T>(a, a, priority, r);
}

}  // namespace

BaseControl* MakePictureControl(uint32_t p, ControlRenderer* r, const UIInputWords*, qor::memory::AllocatorBase* a) {
  return MakeDrawn<PictureControl>(p, r, a);
}
BaseControl* MakeHorizontalBarControl(uint32_t p, ControlRenderer* r, const UIInputWords*,
                                      qor::memory::AllocatorBase* a) {
  return MakeDrawn<HorizontalBarControl>(p, r, a);
}
BaseControl* MakeHorizontalBar5Control(uint32_t p, ControlRenderer* r, const UIInputWords*,
                                       qor::memory::AllocatorBase* a) {
  return MakeDrawn<HorizontalBar5Control>(p, r, a);
}
BaseControl* MakeVerticalBarControl(uint32_t p, ControlRenderer* r, const UIInputWords*,
                                    qor::memory::AllocatorBase* a) {
  return MakeDrawn<VerticalBarControl>(p, r, a);
}
BaseControl* MakeVerticalBar5Control(uint32_t p, ControlRenderer* r, const UIInputWords*,
                                     qor::memory::AllocatorBase* a) {
  return MakeDrawn<VerticalBar5Control>(p, r, a);
}
BaseControl* MakeWindow4Control(uint32_t p, ControlRenderer* r, const UIInputWords*, qor::memory::AllocatorBase* a) {
  return MakeDrawn<Window4Control>(p, r, a);
}
BaseControl* MakeWindow9Control(uint32_t p, ControlRenderer* r, const UIInputWords*, qor::memory::AllocatorBase* a) {
  return MakeDrawn<Window9Control>(p, r, a);
}
BaseControl* MakeTextControl(uint32_t p, ControlRenderer* r, const UIInputWords*, qor::memory::AllocatorBase* a) {
  return MakeDrawn<TextControl>(p, r, a);
}
BaseControl* MakeScissorControl(uint32_t, ControlRenderer*, const UIInputWords*, qor::memory::AllocatorBase* a) {
  return NewControl<ScissorControl>(a, a);
}
BaseControl* MakeModelControl(uint32_t p, ControlRenderer* r, const UIInputWords*, qor::memory::AllocatorBase* a) {
  return MakeDrawn<ModelControl>(p, r, a);
}
BaseControl* MakeMovieControl(uint32_t p, ControlRenderer* r, const UIInputWords*, qor::memory::AllocatorBase* a) {
  return MakeDrawn<MovieControl>(p, r, a);
}

}  // namespace ext::ui
