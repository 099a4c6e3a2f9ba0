#include "ui/drawn/picture_control.h"

#include <algorithm>
#include <cmath>

#include "renderer/math_operations.h"

namespace ext::ui {

namespace {

constexpr float kEpsilon = 1.1920929e-7f;
constexpr float kPi = 3.14159265358979f;

// One point of a pie piece: position, colour and texture coordinates.
struct PiePoint {
  float p[3];
  float c[4];
  float uv[2];
};

PiePoint Lerp(const PiePoint& a, const PiePoint& b, float t) {
  PiePoint r;
  for (int i = 0; i < 3; ++i) r.p[i] = a.p[i] + (b.p[i] - a.p[i]) * t;
  for (int i = 0; i < 4; ++i) r.c[i] = a.c[i] + (b.c[i] - a.c[i]) * t;
  for (int i = 0; i < 2; ++i) r.uv[i] = a.uv[i] + (b.uv[i] - a.uv[i]) * t;
  return r;
}

PiePoint Mid(const PiePoint& a, const PiePoint& b) { return Lerp(a, b, 0.5f); }

void ToFloats(const Colour& c, float out[4]) { out[0] = c.r, out[1] = c.g, out[2] = c.b, out[3] = c.a; }

}  // namespace

PictureControl::PictureControl(qor::memory::AllocatorBase* allocator, uint32_t draw_priority,
                               ControlRenderer* renderer)
    : DrawBaseControl(5, renderer, draw_priority, allocator) {}

PictureControl::PictureControl(const PictureControl& o)
    : DrawBaseControl(o),
      blend_mode_(o.blend_mode_),
      texture_(o.texture_),
      mask_(o.mask_),
      skew_x_(o.skew_x_),
      skew_y_(o.skew_y_),
      pie_rate_(o.pie_rate_),
      mask_rotation_(o.mask_rotation_),
      tiling_(o.tiling_) {
  std::copy(o.colours_, o.colours_ + 4, colours_);
  std::copy(o.rect_, o.rect_ + 4, rect_);
  std::copy(o.mask_rect_, o.mask_rect_ + 4, mask_rect_);
  auto copy_table = [this](StatusLook* const* from, StatusLook** to, uint32_t n) {
    for (uint32_t i = 0; i < n; ++i) {
      if (from[i] == nullptr) continue;
      void* m = allocator()->Allocate(sizeof(StatusLook), alignof(StatusLook));
      if (m != nullptr) to[i] = new (m) StatusLook(*from[i]);
    }
  };
  copy_table(o.state_looks_, state_looks_, kStateLooks);
  copy_table(o.event_looks_, event_looks_, kEventLooks);
}

PictureControl::~PictureControl() {
  Unregister();
  for (StatusLook*& l : state_looks_) FreeLook(l);
  for (StatusLook*& l : event_looks_) FreeLook(l);
}

BaseControl* PictureControl::Clone() const { return NewControl<PictureControl>(allocator(), *this); }

void PictureControl::FreeLook(StatusLook*& look) {
  if (look == nullptr) return;
  look->~StatusLook();
  allocator()->Free(look);
  look = nullptr;
}

PictureControl::StatusLook* PictureControl::LookOf(StatusLook** table, uint32_t count, uint32_t index, bool create) {
  if (index < 1 || index > count) return nullptr;
  StatusLook*& slot = table[index - 1];
  if (slot == nullptr && create) {
    void* m = allocator()->Allocate(sizeof(StatusLook), alignof(StatusLook));
    if (m != nullptr) slot = new (m) StatusLook();
  }
  return slot;
}

void PictureControl::SetTexture(const Texture* texture, bool take_width, bool take_height) {
  texture_ = texture;
  if (texture != nullptr && (take_width || take_height)) {
    SetSize({take_width ? float(texture->width) : size().x, take_height ? float(texture->height) : size().y});
  }
  ResetAppliedLook();
}

void PictureControl::SetMaskTexture(const Texture* texture, bool take_width, bool take_height) {
  mask_ = texture;
  if (texture != nullptr && (take_width || take_height)) {
    SetSize({take_width ? float(texture->width) : size().x, take_height ? float(texture->height) : size().y});
  }
}

void PictureControl::SetStatusColour(uint32_t state, const Colour& colour, bool multiply) {
  if (StatusLook* l = LookOf(state_looks_, kStateLooks, state, true)) {
    for (int k = 0; k < 4; ++k) l->colours[k] = colour, l->multiply[k] = multiply ? 1 : 0;
    l->flags |= StatusLook::kSetsColours;
  }
}

void PictureControl::SetEventStatusColour(uint32_t status, const Colour& colour, bool multiply) {
  if (StatusLook* l = LookOf(event_looks_, kEventLooks, status, true)) {
    for (int k = 0; k < 4; ++k) l->colours[k] = colour, l->multiply[k] = multiply ? 1 : 0;
    l->flags |= StatusLook::kSetsColours;
  }
}

void PictureControl::SetLookColours(bool state, uint32_t index, const Colour colours[4]) {
  StatusLook* l = state ? LookOf(state_looks_, kStateLooks, index, true) : LookOf(event_looks_, kEventLooks, index, true);
  if (l == nullptr) return;
  for (int k = 0; k < 4; ++k) l->colours[k] = colours[k], l->multiply[k] = 0;
  l->flags |= StatusLook::kSetsColours;
}

void PictureControl::SetStatusTexture(uint32_t state, const Texture* texture) {
  if (state < 1 || state > kStateLooks) return;
  if (texture == nullptr) {
    FreeLook(state_looks_[state - 1]);
  } else if (StatusLook* l = LookOf(state_looks_, kStateLooks, state, true)) {
    l->texture = texture;
    l->flags |= StatusLook::kSetsTexture;
  }
}

void PictureControl::SetEventStatusTexture(uint32_t status, const Texture* texture) {
  if (status < 1 || status > kEventLooks) return;
  if (texture == nullptr) {
    FreeLook(event_looks_[status - 1]);
  } else if (StatusLook* l = LookOf(event_looks_, kEventLooks, status, true)) {
    l->texture = texture;
    l->flags |= StatusLook::kSetsTexture;
  }
}

void PictureControl::Update(float frame_time) {
  BaseControl::Update(frame_time);
  if (visible()) {
    Register();
    ResolveLook();
  } else {
    Unregister();
  }
}

void PictureControl::ResetEffective() {
  effective_texture_ = texture_;
  std::copy(rect_, rect_ + 4, effective_rect_);
  std::copy(colours_, colours_ + 4, effective_colours_);
}

void PictureControl::ApplyLook(const StatusLook& look) {
  if ((look.flags & StatusLook::kSetsTexture) != 0) effective_texture_ = look.texture;
  if ((look.flags & StatusLook::kSetsColours) != 0) {
    for (int k = 0; k < 4; ++k) {
      const Colour& b = colours_[k];
      const Colour& c = look.colours[k];
      effective_colours_[k] = look.multiply[k] != 0 ? Colour{b.r * c.r, b.g * c.g, b.b * c.b, b.a * c.a} : c;
    }
  }
  if ((look.flags & StatusLook::kSetsRect) != 0) std::copy(look.rect, look.rect + 4, effective_rect_);
}

void PictureControl::ResolveLook() {
  // States outside 1-13 and event statuses outside 1-4 have no look.
  uint32_t s = status();
  const uint32_t b = event_status();
  auto state_look = [this](uint32_t v) { return v >= 1 && v <= kStateLooks ? state_looks_[v - 1] : nullptr; };
  if (s > 0 && state_look(s) == nullptr) {
    if (s == 3) s = 2;
    else if (s == 5) s = 4;
    else if (s == 10) s = 9;
    else if (s == 12) s = 11;
  }
  const StatusLook* look = state_look(s);
  if (s == 0 || look == nullptr) {
    if (b == applied_event_status_ && s == applied_state_) return;
    ResetEffective();
    if (b >= 1 && b <= kEventLooks && event_looks_[b - 1] != nullptr) ApplyLook(*event_looks_[b - 1]);
    applied_event_status_ = b;
  } else {
    if (s == applied_state_) return;
    ResetEffective();
    ApplyLook(*look);
  }
  applied_state_ = s;
}

void PictureControl::EmitQuad(const float p[4][3], const float c[4][4], const float (*uv)[4][2]) {
  ControlRenderer* r = renderer();
  if (uv != nullptr) {
    r->AddTexturedQuad(p, c, *uv);
  } else {
    r->AddColourQuad(p, c);
  }
}

void PictureControl::AddPieFill(const float corners[4][3], const Colour* colours, const float (*uv)[2]) {
  float rate = pie_rate_;
  if (rate < 0) rate = 0;
  if (rate == 0) return;
  PiePoint c[4];
  for (int k = 0; k < 4; ++k) {
    std::copy(corners[k], corners[k] + 3, c[k].p);
    ToFloats(colours[k], c[k].c);
    c[k].uv[0] = uv != nullptr ? uv[k][0] : 0;
    c[k].uv[1] = uv != nullptr ? uv[k][1] : 0;
  }
  PiePoint centre = Mid(Mid(c[0], c[1]), Mid(c[2], c[3]));
  const PiePoint top = Mid(c[0], c[1]), right = Mid(c[1], c[2]), bottom = Mid(c[2], c[3]), left = Mid(c[3], c[0]);
  auto quad = [&](const PiePoint& a, const PiePoint& b, const PiePoint& d, const PiePoint& e) {
    const PiePoint* q[4] = {&a, &b, &d, &e};
    float p[4][3], col[4][4], t[4][2];
    for (int k = 0; k < 4; ++k) {
      std::copy(q[k]->p, q[k]->p + 3, p[k]);
      std::copy(q[k]->c, q[k]->c + 4, col[k]);
      std::copy(q[k]->uv, q[k]->uv + 2, t[k]);
    }
    EmitQuad(p, col, uv != nullptr ? &t : nullptr);
  };
  // From the middle of a-b through b towards c, a fraction f of the quarter turn.
  auto sector = [&](const PiePoint& a, const PiePoint& b, const PiePoint& d, float f) {
    const float t = (std::tan(f * kPi / 2 - kPi / 4) + 1) / 2;
    quad(centre, Mid(a, b), b, Lerp(b, d, t));
  };
  if (rate <= 0.125f) {
    quad(top, Lerp(top, c[1], std::tan(rate * 2 * kPi)), centre, centre);
  } else if (rate <= 0.375f) {
    sector(c[0], c[1], c[2], (rate - 0.125f) * 4);
  } else if (rate <= 0.625f) {
    quad(top, c[1], right, centre);
    sector(c[1], c[2], c[3], (rate - 0.375f) * 4);
  } else if (rate <= 0.875f) {
    quad(top, c[1], c[2], bottom);
    sector(c[2], c[3], c[0], (rate - 0.625f) * 4);
  } else {
    quad(top, c[1], c[2], bottom);
    quad(left, centre, bottom, c[3]);
    sector(c[3], c[0], c[1], (rate - 0.875f) * 4);
  }
}

void PictureControl::Draw() {
  if (!visible()) return;
  const Vec2 ws = world_scale(), centre = world_trans();
  const float w = size().x * ws.x, h = size().y * ws.y;
  float left = -w / 2, right = w / 2, top = -h / 2, bottom = h / 2;
  const bool fx = (world_flags() & kMirrorX) != 0, fy = (world_flags() & kMirrorY) != 0;
  if (fx) std::swap(left, right);
  if (fy) std::swap(top, bottom);
  float sx = 0, sy = 0;
  if (skew_x_ != 0 || skew_y_ != 0) {
    sx = std::tan(skew_x_) * h / 2;
    sy = std::tan(skew_y_) * w / 2;
    if (fx) sx = -sx;
    if (fy) sy = -sy;
  }
  const float theta = world_rotate();
  const bool rotated = std::fabs(theta) > kEpsilon;
  const Vec2 anchor = rotated ? Vec2{rotate_anchor().x * ws.x, rotate_anchor().y * ws.y} : Vec2{0, 0};
  const float base[4][2] = {{left - anchor.x + sx, top - anchor.y - sy},
                            {right - anchor.x + sx, top - anchor.y + sy},
                            {right - anchor.x - sx, bottom - anchor.y + sy},
                            {left - anchor.x - sx, bottom - anchor.y - sy}};
  const float cs = rotated ? std::cos(theta) : 1.0f, sn = rotated ? std::sin(theta) : 0.0f;
  float corners[4][3];
  for (int k = 0; k < 4; ++k) {
    const float x = base[k][0], y = base[k][1];
    corners[k][0] = centre.x + anchor.x + x * cs - y * sn;
    corners[k][1] = centre.y + anchor.y + x * sn + y * cs;
    corners[k][2] = 0;
  }
  const Vec2 screen = ScreenSize();
  auto all = [&](auto test) { return test(corners[0]) && test(corners[1]) && test(corners[2]) && test(corners[3]); };
  if (all([](const float* p) { return p[0] < 0; }) || all([](const float* p) { return p[1] < 0; }) ||
      all([&](const float* p) { return p[0] > screen.x; }) || all([&](const float* p) { return p[1] > screen.y; })) {
    return;
  }

  Colour colours[4];
  std::copy(effective_colours_, effective_colours_ + 4, colours);
  const float alpha = world_alpha();
  if (std::fabs(alpha - 1) > kEpsilon) {
    for (Colour& c : colours) c.a *= alpha;
  }
  if (!(colours[0].a > 0 || colours[1].a > 0 || colours[2].a > 0 || colours[3].a > 0)) return;
  float col[4][4];
  for (int k = 0; k < 4; ++k) ToFloats(colours[k], col[k]);
  const ScissorRect* scissor = ClipScissor();
  ControlRenderer* r = renderer();

  if (effective_texture_ == nullptr) {
    r->SetBatchState(nullptr, nullptr, blend_mode_, scissor);
    if (pie_rate_ < 1.0f) {
      AddPieFill(corners, colours, nullptr);
    } else {
      r->AddColourQuad(corners, col);
    }
    return;
  }
  const float* e = effective_rect_;
  const float uv[4][2] = {{e[0], e[1]}, {e[2], e[1]}, {e[2], e[3]}, {e[0], e[3]}};
  r->SetBatchState(effective_texture_, mask_, blend_mode_, scissor);
  if (mask_ != nullptr) {
    const float* m = mask_rect_;
    float muv[4][2] = {{m[0], m[1]}, {m[2], m[1]}, {m[2], m[3]}, {m[0], m[3]}};
    if (std::fabs(mask_rotation_) > kEpsilon) {
      const float cu = (m[0] + m[2]) / 2, cv = (m[1] + m[3]) / 2;
      const float c = std::cos(mask_rotation_), s = std::sin(mask_rotation_);
      for (auto& q : muv) {
        const float du = q[0] - cu, dv = q[1] - cv;
        q[0] = cu + du * c - dv * s;
        q[1] = cv + du * s + dv * c;
      }
    }
    r->AddDualTexturedQuad(corners, col, uv, muv);
    return;
  }
  if ((tiling_ & (kRepeatX | kRepeatY)) == 0) {
    if (pie_rate_ < 1.0f) {
      AddPieFill(corners, colours, uv);
    } else {
      r->AddTexturedQuad(corners, col, uv);
    }
    return;
  }
  auto count = [](float extent, uint32_t texels) {
    const float n = texels > 0 ? mirra::RoundHalfAwayFromZero(extent / float(texels)) : 1.0f;
    return n < 1.0f || !(n == n) ? 1u : uint32_t(std::min(n, 4096.0f));
  };
  const uint32_t nx = (tiling_ & kRepeatX) != 0 ? count(size().x, effective_texture_->width) : 1;
  const uint32_t ny = (tiling_ & kRepeatY) != 0 ? count(size().y, effective_texture_->height) : 1;
  auto lerp = [](float a, float b, float t) { return a + (b - a) * t; };
  const float(&c)[4][3] = corners;
  for (uint32_t j = 0; j < ny; ++j) {
    const float v0 = float(j) / float(ny), v1 = float(j + 1) / float(ny);
    for (uint32_t i = 0; i < nx; ++i) {
      const float u0 = float(i) / float(nx), u1 = float(i + 1) / float(nx);
      float t[4][3];
      // A count of 1 on one axis tiles along the other axis's edges alone, which keeps the
      // tiles on a turned or skewed picture.
      if (ny == 1) {
        // Along the top and bottom edges.
        for (int a = 0; a < 2; ++a) {
          t[0][a] = lerp(c[0][a], c[1][a], u0), t[1][a] = lerp(c[0][a], c[1][a], u1);
          t[2][a] = lerp(c[3][a], c[2][a], u1), t[3][a] = lerp(c[3][a], c[2][a], u0);
        }
      } else if (nx == 1) {
        // Along the left and right edges.
        for (int a = 0; a < 2; ++a) {
          t[0][a] = lerp(c[0][a], c[3][a], v0), t[1][a] = lerp(c[1][a], c[2][a], v0);
          t[2][a] = lerp(c[1][a], c[2][a], v1), t[3][a] = lerp(c[0][a], c[3][a], v1);
        }
      } else {
        t[0][0] = lerp(c[0][0], c[1][0], u0), t[0][1] = lerp(c[0][1], c[3][1], v0);
        t[1][0] = lerp(c[0][0], c[1][0], u1), t[1][1] = lerp(c[1][1], c[2][1], v0);
        t[2][0] = lerp(c[3][0], c[2][0], u1), t[2][1] = lerp(c[1][1], c[2][1], v1);
        t[3][0] = lerp(c[3][0], c[2][0], u0), t[3][1] = lerp(c[0][1], c[3][1], v1);
      }
      for (auto& p : t) p[2] = 0;
      r->AddTexturedQuad(t, col, uv);
    }
  }
}

}  // namespace ext::ui
