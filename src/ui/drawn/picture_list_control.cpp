#include "ui/drawn/picture_list_control.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace ext::ui {

namespace {

constexpr float kEpsilon = 1.1920929e-7f;

Colour Mul(const Colour& a, const Colour& b) { return {a.r * b.r, a.g * b.g, a.b * b.b, a.a * b.a}; }
Colour Mix(const Colour& a, const Colour& b, float t) {
  return {a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t, a.a + (b.a - a.a) * t};
}
// The bilinear gradient of the four corner colours at (u, v).
Colour Bilinear(const Colour c[4], float u, float v) { return Mix(Mix(c[0], c[1], u), Mix(c[3], c[2], u), v); }

float Width(const PictureControl* p) { return p->size().x; }
float Height(const PictureControl* p) { return p->size().y; }
void SetPos(PictureControl* p, float x, float y) { p->SetTrans({x, y}); }
void SetX(PictureControl* p, float x) { p->SetTrans({x, p->trans().y}); }
void SetY(PictureControl* p, float y) { p->SetTrans({p->trans().x, y}); }
void SetScaleX(PictureControl* p, float s) { p->SetScale({s, p->scale().y}); }
void SetScaleY(PictureControl* p, float s) { p->SetScale({p->scale().x, s}); }
void SetWidth(PictureControl* p, float w) { p->SetSize({w, p->size().y}); }
void SetHeight(PictureControl* p, float h) { p->SetSize({p->size().x, h}); }

bool Differs(float a, float b) { return !(a == b); }

}  // namespace

PictureListControl::PictureListControl(uint32_t type, qor::memory::AllocatorBase* allocator, uint32_t part_count,
                                       uint32_t draw_priority, ControlRenderer* renderer)
    : BaseControl(type, allocator), renderer_(renderer), draw_priority_(draw_priority) {
  void* m = allocator->Allocate(sizeof(PictureControl*) * part_count, alignof(PictureControl*));
  if (m == nullptr) return;
  parts_ = static_cast<PictureControl**>(m);
  for (uint32_t i = 0; i < part_count; ++i) {
    PictureControl* p = NewControl<PictureControl>(allocator, allocator, draw_priority, renderer);
    if (p == nullptr) break;
    p->SetOwner(this);
    char name[24];
    std::snprintf(name, sizeof(name), "window%u", i);
    p->SetName(name);
    parts_[part_count_++] = p;
  }
}

PictureListControl::PictureListControl(const PictureListControl& o)
    : BaseControl(o),
      ControlParts(),
      skew_x_(o.skew_x_),
      skew_y_(o.skew_y_),
      renderer_(o.renderer_),
      draw_priority_(o.draw_priority_),
      texture_(o.texture_) {
  std::copy(o.corners_, o.corners_ + 4, corners_);
  void* m = allocator()->Allocate(sizeof(PictureControl*) * std::max(1u, o.part_count_), alignof(PictureControl*));
  if (m != nullptr) {
    parts_ = static_cast<PictureControl**>(m);
    for (uint32_t i = 0; i < o.part_count_; ++i) {
      PictureControl* p = NewControl<PictureControl>(allocator(), *o.parts_[i]);
      if (p == nullptr) break;
      p->SetOwner(this);
      parts_[part_count_++] = p;
    }
  }
  for (uint32_t i = 0; i < kColourRecords; ++i) {
    if (o.records_[i] != nullptr) SetStateColourRecord(i + 1, *o.records_[i]);
  }
}

PictureListControl::~PictureListControl() {
  for (uint32_t i = 0; i < part_count_; ++i) BaseControl::Destroy(parts_[i]);
  if (parts_ != nullptr) allocator()->Free(parts_);
  FreeRecords();
}

void PictureListControl::FreeRecords() {
  for (StatusColour*& r : records_) {
    if (r == nullptr) continue;
    allocator()->Free(r);
    r = nullptr;
  }
}

void PictureListControl::SetStateColourRecord(uint32_t index, const StatusColour& record) {
  if (index < 1 || index > kColourRecords) return;
  StatusColour*& r = records_[index - 1];
  if (r == nullptr) {
    void* m = allocator()->Allocate(sizeof(StatusColour), alignof(StatusColour));
    if (m == nullptr) return;
    r = new (m) StatusColour();
  }
  *r = record;
}

void PictureListControl::Update(float frame_time) {
  BaseControl::Update(frame_time);
  for (uint32_t i = 0; i < part_count_; ++i) {
    parts_[i]->SetRotate(world_rotate());
    parts_[i]->Update(frame_time);
  }
}

void PictureListControl::NotifyDetached() {
  BaseControl::NotifyDetached();
  for (uint32_t i = 0; i < part_count_; ++i) parts_[i]->NotifyDetached();
}

void PictureListControl::SetSize(Vec2 v) {
  const Vec2 old = size();
  BaseControl::SetSize(v);
  if (Differs(v.x, old.x) || Differs(v.y, old.y)) Layout();
}

void PictureListControl::SetRotateAnchor(Vec2 v) {
  BaseControl::SetRotateAnchor(v);
  SetPartRotateAnchors();
}

void PictureListControl::SetStatus(uint32_t v) {
  BaseControl::SetStatus(v);
  for (uint32_t i = 0; i < part_count_; ++i) parts_[i]->SetStatus(v);
}

void PictureListControl::SetEventStatus(uint32_t v) {
  BaseControl::SetEventStatus(v);
  for (uint32_t i = 0; i < part_count_; ++i) parts_[i]->SetEventStatus(v);
}

void PictureListControl::SetDrawPriority(int32_t value, bool relative) {
  draw_priority_ = relative ? uint32_t(int32_t(draw_priority_) + value) : uint32_t(value);
  for (uint32_t i = 0; i < part_count_; ++i) parts_[i]->SetDrawPriority(value, relative);
}

void PictureListControl::SetStatusColour(uint32_t state, const Colour& colour, bool multiply) {
  for (uint32_t i = 0; i < part_count_; ++i) parts_[i]->SetStatusColour(state, colour, multiply);
}

void PictureListControl::SetEventStatusColour(uint32_t status, const Colour& colour, bool multiply) {
  for (uint32_t i = 0; i < part_count_; ++i) parts_[i]->SetEventStatusColour(status, colour, multiply);
}

void PictureListControl::SetStatusTexture(uint32_t state, const Texture* texture) {
  for (uint32_t i = 0; i < part_count_; ++i) parts_[i]->SetStatusTexture(state, texture);
}

void PictureListControl::SetEventStatusTexture(uint32_t status, const Texture* texture) {
  for (uint32_t i = 0; i < part_count_; ++i) parts_[i]->SetEventStatusTexture(status, texture);
}

void PictureListControl::SetPartTextures(const Texture* texture, const PartRect* rects, bool keep) {
  texture_ = texture;
  for (uint32_t i = 0; i < part_count_; ++i) {
    PictureControl* p = parts_[i];
    if (!keep) p->SetTexture(texture, texture != nullptr, texture != nullptr);
    const float* r = rects[i].v;
    p->SetTextureRect(r[0], r[1], r[2], r[3]);
    if (texture != nullptr) {
      p->SetSize({std::fabs(r[2] - r[0]) * float(texture->width), std::fabs(r[3] - r[1]) * float(texture->height)});
    }
    p->ResetAppliedLook();
  }
}

void PictureListControl::SpreadColours() {
  if (part_count_ == 0) return;
  const PictureControl* first = parts_[0];
  const PictureControl* last = parts_[part_count_ - 1];
  auto extent = [](const PictureControl* p) { return Vec2{p->size().x * p->scale().x, p->size().y * p->scale().y}; };
  const Vec2 fe = extent(first), le = extent(last);
  const float x0 = first->trans().x - fe.x / 2, y0 = first->trans().y - fe.y / 2;
  const float dx = last->trans().x + le.x / 2 - x0, dy = last->trans().y + le.y / 2 - y0;
  // A list that spans no width or height (never laid out) counts its fractions as 0.
  auto frac = [](float v, float d) {
    const float f = std::fabs(d) > kEpsilon ? v / d : 0.0f;
    return f == f ? f : 0.0f;
  };
  auto corner_uv = [&](const PictureControl* p, int k, float* u, float* v) {
    const Vec2 e = extent(p);
    const float cx = p->trans().x + ((k == 1 || k == 2) ? e.x / 2 : -e.x / 2);
    const float cy = p->trans().y + ((k >= 2) ? e.y / 2 : -e.y / 2);
    *u = frac(cx - x0, dx);
    *v = frac(cy - y0, dy);
  };
  for (uint32_t i = 0; i < part_count_; ++i) {
    PictureControl* p = parts_[i];
    for (int k = 0; k < 4; ++k) {
      float u, v;
      corner_uv(p, k, &u, &v);
      p->SetColour(uint32_t(k), Bilinear(corners_, u, v));
    }
    p->ResetAppliedLook();
  }
  for (uint32_t s = 0; s < kColourRecords; ++s) {
    const StatusColour* rec = records_[s];
    if (rec == nullptr || (rec->flags & 1u) == 0) continue;
    Colour sc[4];
    for (int k = 0; k < 4; ++k) sc[k] = rec->multiply[k] != 0 ? Mul(rec->colours[k], corners_[k]) : rec->colours[k];
    for (uint32_t i = 0; i < part_count_; ++i) {
      PictureControl* p = parts_[i];
      Colour per[4];
      for (int k = 0; k < 4; ++k) {
        float u, v;
        corner_uv(p, k, &u, &v);
        per[k] = Bilinear(sc, u, v);
      }
      p->SetLookColours(s < PictureControl::kStateLooks, s < PictureControl::kStateLooks ? s + 1 : s + 1 - PictureControl::kStateLooks, per);
    }
  }
}

void PictureListControl::SetPartRotateAnchors() {
  const Vec2 a = rotate_anchor();
  for (uint32_t i = 0; i < part_count_; ++i) {
    PictureControl* p = parts_[i];
    const float sx = p->scale().x != 0 ? p->scale().x : 1.0f, sy = p->scale().y != 0 ? p->scale().y : 1.0f;
    p->SetRotateAnchor({a.x - p->trans().x / sx, a.y - p->trans().y / sy});
  }
}

void PictureListControl::PlaceHorizontal(PictureControl* p) {
  p->SetSkew(skew_x_, skew_y_);
  SetY(p, std::tan(skew_y_) * p->trans().x);
  p->SetSize({Width(p), size().y});
}

void PictureListControl::PlaceVertical(PictureControl* p) {
  p->SetSkew(skew_x_, skew_y_);
  SetX(p, std::tan(skew_x_) * p->trans().y);
  p->SetSize({size().x, Height(p)});
}

void PictureListControl::FinishLayout() {
  SpreadColours();
  SetPartRotateAnchors();
}

Vec2 PictureListControl::SumOfWidths() const {
  Vec2 v{0, 0};
  for (uint32_t i = 0; i < part_count_; ++i) v.x += Width(parts_[i]), v.y = std::max(v.y, Height(parts_[i]));
  return v;
}

Vec2 PictureListControl::SumOfHeights() const {
  Vec2 v{0, 0};
  for (uint32_t i = 0; i < part_count_; ++i) v.y += Height(parts_[i]), v.x = std::max(v.x, Width(parts_[i]));
  return v;
}

// Bars ---------------------------------------------------------------------------------

namespace {

// Three parts along one axis: caps a and c keep their length, the middle b stretches.
// `axis` 0 lays out along x, 1 along y.
struct Bar {
  PictureListControl& list;
  bool horizontal;
  Vec2 size() const { return list.size(); }
  void Place(PictureControl* p) { horizontal ? list.PlaceHorizontal(p) : list.PlaceVertical(p); }
  void Finish() { list.FinishLayout(); }
};

void LayoutThree(Bar list, PictureControl* a, PictureControl* b, PictureControl* c, int axis) {
  auto len = [axis](const PictureControl* p) { return axis == 0 ? Width(p) : Height(p); };
  auto set_pos = [axis](PictureControl* p, float v) { axis == 0 ? SetX(p, v) : SetY(p, v); };
  auto set_scale = [axis](PictureControl* p, float s) { axis == 0 ? SetScaleX(p, s) : SetScaleY(p, s); };
  auto set_len = [axis](PictureControl* p, float v) { axis == 0 ? SetWidth(p, v) : SetHeight(p, v); };
  const float total = axis == 0 ? list.size().x : list.size().y;
  const float caps = len(a) + len(c);
  if (caps <= 0) return;
  if (total <= caps) {
    const float k = total / caps;
    set_scale(a, k);
    set_pos(a, -k * len(a) / 2);
    list.Place(a);
    b->SetDraw(false);
    set_scale(c, k);
    set_pos(c, k * len(c) / 2);
    list.Place(c);
  } else {
    set_scale(a, 1);
    set_pos(a, len(a) / 2 - total / 2);
    list.Place(a);
    b->SetDraw(true);
    set_pos(b, (len(a) - len(c)) / 2);
    set_len(b, total - caps);
    list.Place(b);
    set_scale(c, 1);
    set_pos(c, total / 2 - len(c) / 2);
    list.Place(c);
  }
  list.Finish();
}

// Five parts: caps l and r, centre c keep their lengths; the stretches ls and rs share the rest.
void LayoutFive(Bar list, PictureControl* l, PictureControl* ls, PictureControl* c, PictureControl* rs,
                PictureControl* r, int axis) {
  auto len = [axis](const PictureControl* p) { return axis == 0 ? Width(p) : Height(p); };
  auto set_pos = [axis](PictureControl* p, float v) { axis == 0 ? SetX(p, v) : SetY(p, v); };
  auto set_scale = [axis](PictureControl* p, float s) { axis == 0 ? SetScaleX(p, s) : SetScaleY(p, s); };
  auto set_len = [axis](PictureControl* p, float v) { axis == 0 ? SetWidth(p, v) : SetHeight(p, v); };
  const float total = axis == 0 ? list.size().x : list.size().y;
  if (len(l) + len(c) + len(r) <= 0) return;
  const float e = total / 2 - len(l) - len(c) / 2;
  float k = 1;
  if (total < 2 * len(l) + len(c) || total < 2 * len(r) + len(c)) k = total / (2 * std::min(len(l), len(r)) + len(c));
  set_scale(l, k);
  set_pos(l, k * len(l) / 2 - total / 2);
  list.Place(l);
  set_scale(c, k);
  set_pos(c, 0);
  list.Place(c);
  set_scale(r, k);
  set_pos(r, total / 2 - k * len(r) / 2);
  list.Place(r);
  for (int side = 0; side < 2; ++side) {
    PictureControl* s = side == 0 ? ls : rs;
    if (e <= 0) {
      s->SetDraw(false);
      continue;
    }
    s->SetDraw(true);
    set_len(s, e);
    set_pos(s, side == 0 ? -len(c) / 2 - e / 2 : len(c) / 2 + e / 2);
    list.Place(s);
  }
  list.Finish();
}

// The rectangles of the bar layouts: layout 1 mirrors the first half into the second.
void BarRects(PictureListControl::PartRect* out, uint32_t n, uint32_t layout, const float* s, bool vertical) {
  float a[5][2];
  if (n == 3) {
    const float plain[3][2] = {{0, s[0]}, {s[0], s[1]}, {s[1], 1}};
    const float mirror[3][2] = {{0, s[0]}, {s[0], s[1]}, {s[0], 0}};
    for (int i = 0; i < 3; ++i) a[i][0] = (layout == 1 ? mirror : plain)[i][0], a[i][1] = (layout == 1 ? mirror : plain)[i][1];
  } else {
    const float plain[5][2] = {{0, s[0]}, {s[0], s[1]}, {s[1], s[2]}, {s[2], s[3]}, {s[3], 1}};
    const float mirror[5][2] = {{0, s[0]}, {s[0], s[1]}, {s[1], 1}, {s[1], s[0]}, {s[0], 0}};
    for (int i = 0; i < 5; ++i) a[i][0] = (layout == 1 ? mirror : plain)[i][0], a[i][1] = (layout == 1 ? mirror : plain)[i][1];
  }
  for (uint32_t i = 0; i < n; ++i) {
    out[i] = vertical ? PictureListControl::PartRect{{0, a[i][0], 1, a[i][1]}}
                      : PictureListControl::PartRect{{a[i][0], 0, a[i][1], 1}};
  }
}

}  // namespace

BaseControl* HorizontalBarControl::Clone() const { return NewControl<HorizontalBarControl>(allocator(), *this); }
BaseControl* HorizontalBar5Control::Clone() const { return NewControl<HorizontalBar5Control>(allocator(), *this); }
BaseControl* VerticalBarControl::Clone() const { return NewControl<VerticalBarControl>(allocator(), *this); }
BaseControl* VerticalBar5Control::Clone() const { return NewControl<VerticalBar5Control>(allocator(), *this); }
BaseControl* Window4Control::Clone() const { return NewControl<Window4Control>(allocator(), *this); }
BaseControl* Window9Control::Clone() const { return NewControl<Window9Control>(allocator(), *this); }

void HorizontalBarControl::Layout() {
  if (part_count() == 3) LayoutThree({*this, true}, part(0), part(1), part(2), 0);
}
void VerticalBarControl::Layout() {
  if (part_count() == 3) LayoutThree({*this, false}, part(0), part(1), part(2), 1);
}
void HorizontalBar5Control::Layout() {
  if (part_count() == 5) LayoutFive({*this, true}, part(0), part(1), part(2), part(3), part(4), 0);
}
void VerticalBar5Control::Layout() {
  if (part_count() == 5) LayoutFive({*this, false}, part(0), part(1), part(2), part(3), part(4), 1);
}

void PictureListControl::ApplyBarTexture(const Texture* texture, const PartRect* rects, bool horizontal,
                                         bool take_width, bool take_height, bool keep) {
  SetPartTextures(texture, rects, keep);
  if (take_width || take_height) {
    const Vec2 whole = horizontal ? SumOfWidths() : SumOfHeights();
    StoreSize({take_width ? whole.x : size().x, take_height ? whole.y : size().y});
  }
  Layout();
}

void HorizontalBarControl::SetTexture(const Texture* texture, uint32_t layout, float s1, float s2, bool take_width,
                                      bool take_height, bool keep) {
  if (part_count() != 3) return;
  PartRect rects[3];
  const float s[2] = {s1, s2};
  BarRects(rects, 3, layout, s, false);
  ApplyBarTexture(texture, rects, true, take_width, take_height, keep);
}

void HorizontalBar5Control::SetTexture(const Texture* texture, uint32_t layout, float s1, float s2, float s3,
                                       float s4, bool take_width, bool take_height, bool keep) {
  if (part_count() != 5) return;
  PartRect rects[5];
  const float s[4] = {s1, s2, s3, s4};
  BarRects(rects, 5, layout, s, false);
  ApplyBarTexture(texture, rects, true, take_width, take_height, keep);
}

void VerticalBarControl::SetTexture(const Texture* texture, uint32_t layout, float s1, float s2, bool take_width,
                                    bool take_height, bool keep) {
  if (part_count() != 3) return;
  PartRect rects[3];
  const float s[2] = {s1, s2};
  BarRects(rects, 3, layout, s, true);
  ApplyBarTexture(texture, rects, false, take_width, take_height, keep);
}

void VerticalBar5Control::SetTexture(const Texture* texture, uint32_t layout, float s1, float s2, float s3, float s4,
                                     bool take_width, bool take_height, bool keep) {
  if (part_count() != 5) return;
  PartRect rects[5];
  const float s[4] = {s1, s2, s3, s4};
  BarRects(rects, 5, layout, s, true);
  ApplyBarTexture(texture, rects, false, take_width, take_height, keep);
}

// Frames -------------------------------------------------------------------------------

void Window4Control::Layout() {
  if (part_count() != 4) return;
  if (std::fabs(reference_size_.x * reference_size_.y) <= kEpsilon) return;
  const float sx = size().x / reference_size_.x, sy = size().y / reference_size_.y;
  const float signs[4][2] = {{-1, -1}, {1, -1}, {-1, 1}, {1, 1}};
  for (uint32_t i = 0; i < 4; ++i) {
    PictureControl* q = part(i);
    q->SetScale({sx, sy});
    q->SetSkew(skew_x_, skew_y_);
    const float a = sx * Width(q) / 2, b = sy * Height(q) / 2;
    const float gx = signs[i][0], gy = signs[i][1];
    SetPos(q, gx * a + std::tan(skew_x_) * gy * b, gy * b + std::tan(skew_y_) * gx * a);
  }
  FinishLayout();
}

void Window9Control::Layout() {
  if (part_count() != 9) return;
  if (std::fabs(reference_size_.x * reference_size_.y) <= kEpsilon) return;
  const float W = size().x, H = size().y;
  const float dw = W - reference_size_.x, dh = H - reference_size_.y;
  for (uint32_t row = 0; row < 3; ++row) {
    PictureControl *l = part(3 * row), *m = part(3 * row + 1), *r = part(3 * row + 2);
    if (dw <= 0) {
      const float k = W / reference_size_.x;
      SetScaleX(l, k), SetX(l, -k * Width(l) / 2);
      SetScaleX(r, k), SetX(r, k * Width(r) / 2);
    } else {
      SetScaleX(l, 1), SetX(l, -(dw + Width(l)) / 2);
      SetX(m, (Width(l) - Width(r)) / 2), SetWidth(m, dw);
      SetScaleX(r, 1), SetX(r, (dw + Width(r)) / 2);
    }
  }
  for (uint32_t col = 0; col < 3; ++col) {
    PictureControl *t = part(col), *m = part(col + 3), *b = part(col + 6);
    if (dh <= 0) {
      const float k = H / reference_size_.y;
      SetScaleY(t, k), SetY(t, -k * Height(t) / 2);
      SetScaleY(b, k), SetY(b, k * Height(b) / 2);
    } else {
      SetScaleY(t, 1), SetY(t, -(dh + Height(t)) / 2);
      SetY(m, (Height(t) - Height(b)) / 2), SetHeight(m, dh);
      SetScaleY(b, 1), SetY(b, (dh + Height(b)) / 2);
    }
  }
  if (skew_x_ != 0 || skew_y_ != 0) {
    for (uint32_t i = 0; i < 9; ++i) {
      PictureControl* p = part(i);
      p->SetSkew(skew_x_, skew_y_);
      const Vec2 t = p->trans();
      SetPos(p, t.x - std::tan(skew_x_) * t.y, t.y + std::tan(skew_y_) * t.x);
    }
  }
  part(1)->SetDraw(dw > 0);
  part(7)->SetDraw(dw > 0);
  part(3)->SetDraw(dh > 0);
  part(5)->SetDraw(dh > 0);
  part(4)->SetDraw(dw > 0 && dh > 0);
  FinishLayout();
}

void Window9Control::SetTexture(const Texture* texture, uint32_t layout, Vec2 s1, Vec2 s2, bool take_width,
                                bool take_height, bool keep) {
  if (part_count() != 9) return;
  const bool mirror_right = layout == 2 || layout == 3 || layout == 4 || layout == 6;
  const bool mirror_bottom = layout == 2 || layout == 3 || layout == 5 || layout == 7;
  const float cols[3][2] = {{0, s1.x}, {s1.x, s2.x}, {mirror_right ? s1.x : s2.x, mirror_right ? 0.0f : 1.0f}};
  const float rows[3][2] = {{0, s1.y}, {s1.y, s2.y}, {mirror_bottom ? s1.y : s2.y, mirror_bottom ? 0.0f : 1.0f}};
  PartRect rects[9];
  for (uint32_t i = 0; i < 9; ++i) {
    const uint32_t r = i / 3, c = i % 3;
    rects[i] = PartRect{{cols[c][0], rows[r][0], cols[c][1], rows[r][1]}};
  }
  SetPartTextures(texture, rects, keep);
  if (take_width || take_height) {
    float w = 0, h = 0;
    for (uint32_t c = 0; c < 3; ++c) w += std::max({Width(part(c)), Width(part(c + 3)), Width(part(c + 6))});
    for (uint32_t r = 0; r < 3; ++r) h += std::max({Height(part(3 * r)), Height(part(3 * r + 1)), Height(part(3 * r + 2))});
    StoreSize({take_width ? w : size().x, take_height ? h : size().y});
  }
  reference_size_ = {std::max(Width(part(0)), Width(part(6))) + std::max(Width(part(2)), Width(part(8))),
                     std::max(Height(part(0)), Height(part(2))) + std::max(Height(part(6)), Height(part(8)))};
  Layout();
}

}  // namespace ext::ui
