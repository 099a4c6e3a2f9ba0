#include "ui/drawn/draw_base_control.h"

namespace ext::ui {

DrawBaseControl::DrawBaseControl(uint32_t type, ControlRenderer* renderer, uint32_t draw_priority,
                                 qor::memory::AllocatorBase* allocator)
    : BaseControl(type, allocator), renderer_(renderer), draw_priority_(draw_priority) {}

DrawBaseControl::DrawBaseControl(const DrawBaseControl& other)
    : BaseControl(other), ControlParts(), renderer_(other.renderer_), draw_priority_(other.draw_priority_) {}

void DrawBaseControl::Register() {
  if (registered_ != 0 || renderer_ == nullptr) return;
  renderer_->Register(this);
  registered_ = 1;
}

void DrawBaseControl::Unregister() {
  if (registered_ == 0 || renderer_ == nullptr) return;
  renderer_->Unregister(this);
  registered_ = 0;
}

void DrawBaseControl::SetDrawPriority(int32_t value, bool relative) {
  draw_priority_ = relative ? uint32_t(int32_t(draw_priority_) + value) : uint32_t(value);
  if (registered_ != 0 && renderer_ != nullptr) renderer_->Reposition(this);
}

const ScissorRect* DrawBaseControl::ClipScissor() {
  if ((world_flags() & kClipping) == 0) return nullptr;
  const Rect r = clip_rect();
  scissor_.v[0] = r.x0;
  scissor_.v[1] = r.y0;
  scissor_.v[2] = r.x1 - r.x0;
  scissor_.v[3] = r.y1 - r.y0;
  return &scissor_;
}

}  // namespace ext::ui
