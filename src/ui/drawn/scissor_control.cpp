#include "ui/drawn/scissor_control.h"

#include "ui/drawn/draw_base_control.h"

namespace ext::ui {

BaseControl* ScissorControl::Clone() const { return NewControl<ScissorControl>(allocator(), *this); }

void ScissorControl::Update(float frame_time) {
  BaseControl::Update(frame_time);
  if ((flags_ & kClipping) == 0) return;
  const Vec2 c = world_trans(), s = world_scale();
  const float left = c.x - size().x * s.x / 2, right = c.x + size().x * s.x / 2;
  const float top = c.y - size().y * s.y / 2, bottom = c.y + size().y * s.y / 2;
  // The inherited rectangle as corners; an empty overlap leaves a corner pair crossed,
  // which the renderer turns into an empty device rectangle.
  Rect r = clip_rect();
  if (left > r.x0) r.x0 = left;
  if (r.x1 > right) r.x1 = right;
  if (top > r.y0) r.y0 = top;
  if (r.y1 > bottom) r.y1 = bottom;
  SetClipRect(r, true);
}

}  // namespace ext::ui
