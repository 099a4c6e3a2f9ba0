#include "ui/drawn/text_control.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "renderer/math_operations.h"
#include "ui/text/font.h"
#include "ui/text/text_object.h"

namespace ext::ui {

namespace {

constexpr float kEpsilon = 1.1920929e-7f;
constexpr uint32_t kOptionBit = 1u << 27;

// byte x (the integer part of 255 x channel) / 256, rounded down.
uint8_t MulByte(uint8_t byte, float channel) {
  const float c = std::clamp(channel == channel ? channel : 0.0f, 0.0f, 1.0f);
  return uint8_t(uint32_t(byte) * uint32_t(255.0f * c) / 256u);
}

void MulColour(uint8_t out[4], const Colour& c) {
  out[0] = MulByte(out[0], c.r);
  out[1] = MulByte(out[1], c.g);
  out[2] = MulByte(out[2], c.b);
  out[3] = MulByte(out[3], c.a);
}

// The style colours the control colour multiplies: the first, second and fifth.
void MulStyle(qor::gfxt::TextStyleRecord& s, const Colour& c) {
  MulColour(s.color0, c);
  MulColour(s.color1, c);
  MulColour(s.unused, c);
}

void SetBytes(uint8_t out[4], const Colour& c) {
  auto b = [](float v) { return uint8_t(255.0f * std::clamp(v == v ? v : 0.0f, 0.0f, 1.0f)); };
  out[0] = b(c.r), out[1] = b(c.g), out[2] = b(c.b), out[3] = b(c.a);
}

void CopyText(char16_t* out, const char16_t* in) {
  uint32_t n = 0;
  if (in != nullptr) {
    while (n + 1 < TextControl::kTextUnits && in[n] != 0) {
      out[n] = in[n];
      ++n;
    }
  }
  std::fill(out + n, out + TextControl::kTextUnits, u'\0');
}

}  // namespace

TextControl::TextControl(qor::memory::AllocatorBase* allocator, uint32_t draw_priority, ControlRenderer* renderer)
    : DrawBaseControl(14, renderer, draw_priority, allocator) {
  if (renderer != nullptr) text_ = renderer->AcquireTextObject();
  if (text_ != nullptr) text_->alignment = alignment_;
}

TextControl::TextControl(const TextControl& o)
    : DrawBaseControl(o),
      font_(o.font_),
      style_(o.style_),
      layout_mode_(o.layout_mode_),
      colour_(o.colour_),
      visible_count_(o.visible_count_),
      alignment_(o.alignment_),
      text_scale_(o.text_scale_),
      style_scale_(o.style_scale_),
      max_width_(o.max_width_),
      parent_width_factor_(o.parent_width_factor_),
      vector_size_(o.vector_size_),
      vector_border_(o.vector_border_),
      vector_width_(o.vector_width_),
      vector_height_(o.vector_height_),
      shrink_limit_(o.shrink_limit_),
      scroll_speed_(o.scroll_speed_),
      pause_length_(o.pause_length_),
      gap_(o.gap_),
      flags_a_(uint8_t(o.flags_a_ & ~(kTextPending | kPendingAutoWidth))),
      flags_b_(uint8_t(o.flags_b_ & (kObjectOption | kMaxWidth | kMaxWidthGrows))) {
  std::copy(o.saved_modes_, o.saved_modes_ + 4, saved_modes_);
  std::copy(o.stored_, o.stored_ + kTextUnits, stored_);
  filter_ = o.filter_;
  if (o.filtered_ != nullptr) {
    void* m = allocator()->Allocate(kTextUnits * sizeof(char16_t), alignof(char16_t));
    if (m != nullptr) {
      filtered_ = static_cast<char16_t*>(m);
      std::copy(o.filtered_, o.filtered_ + kTextUnits, filtered_);
    }
  }
  current_ = o.current_ == o.filtered_ && filtered_ != nullptr ? filtered_ : stored_;
  for (uint32_t i = 0; i < kStateStyles; ++i) {
    if (o.state_styles_[i] == nullptr) continue;
    if (StateStyle* e = Entry(i + 1, true)) *e = *o.state_styles_[i];
  }
  if (renderer() != nullptr) text_ = renderer()->AcquireTextObject();
  if (text_ != nullptr) {
    if (font_ != nullptr) text_->SetFont(font_);
    if (style_ != nullptr) {
      text_->ApplyTextStyle(style_);
      text_->SetScale(style_scale_, style_scale_);
      font_ = text_->font();
    }
    ApplyColour();
    text_->box_width = size().x;
    text_->box_height = size().y;
    text_->alignment = std::fabs(size().x * size().y) <= kEpsilon ? 0 : alignment_;
    text_->flags = (flags_b_ & kObjectOption) != 0 ? (text_->flags | kOptionBit) : (text_->flags & ~kOptionBit);
  }
  Relayout();
}

TextControl::~TextControl() {
  Unregister();
  if (text_ != nullptr && renderer() != nullptr) renderer()->ReleaseTextObject(text_);
  for (StateStyle*& e : state_styles_) {
    if (e == nullptr) continue;
    allocator()->Free(e);
    e = nullptr;
  }
  if (filtered_ != nullptr) allocator()->Free(filtered_);
}

BaseControl* TextControl::Clone() const { return NewControl<TextControl>(allocator(), *this); }

TextControl::StateStyle* TextControl::Entry(uint32_t index, bool create) {
  if (index < 1 || index > kStateStyles) return nullptr;
  StateStyle*& e = state_styles_[index - 1];
  if (e == nullptr && create) {
    void* m = allocator()->Allocate(sizeof(StateStyle), alignof(StateStyle));
    if (m != nullptr) e = new (m) StateStyle();
  }
  return e;
}

bool TextControl::IsVectorFont() const { return font_ != nullptr && font_->kind() == qor::gfxt::Font::kOutline; }

float TextControl::OutlineWidth() const {
  if (font_ == nullptr || text_ == nullptr || text_->style().outline_mode == 0) return 0.0f;
  return font_->GetCellWidth(true) - font_->GetCellWidth(false);
}

void TextControl::HandVectorSizes(float scale) {
  // A style without vector sizes (or no style) leaves the object's sizes as they are.
  if (text_ == nullptr || vector_size_ <= 0) return;
  text_->SetFontSize(int32_t(float(vector_size_) * scale));
  text_->SetBorderWidth(int32_t(float(vector_border_) * scale));
  text_->style().glyph_width = vector_width_ * scale;
  text_->style().glyph_height = vector_height_ * scale;
}

Vec2 TextControl::Measure() {
  if (text_ == nullptr) return {0, 0};
  text_->Clear();
  text_->AppendText(current_);
  text_->visible_count = visible_count_;
  return {text_->bounds().w, text_->bounds().h};
}

void TextControl::SetAutoSize(bool width, bool height) {
  flags_a_ = uint8_t((flags_a_ & ~(kAutoWidth | kAutoHeight)) | (width ? kAutoWidth : 0) | (height ? kAutoHeight : 0));
}

void TextControl::SetMaxWidth(float width, bool enabled, float parent_factor, bool grows) {
  max_width_ = width;
  parent_width_factor_ = parent_factor;
  flags_b_ = uint8_t((flags_b_ & ~(kMaxWidth | kMaxWidthGrows)) | (enabled ? kMaxWidth : 0) | (grows ? kMaxWidthGrows : 0));
}

void TextControl::SetObjectOption(bool on) {
  flags_b_ = on ? uint8_t(flags_b_ | kObjectOption) : uint8_t(flags_b_ & ~kObjectOption);
  if (text_ != nullptr) text_->flags = on ? (text_->flags | kOptionBit) : (text_->flags & ~kOptionBit);
}

void TextControl::SetText(const char16_t* text, bool reposition, bool immediate) {
  SetTextImpl(text, (flags_a_ & kAutoWidth) != 0, (flags_a_ & kAutoHeight) != 0, reposition, immediate);
}

void TextControl::Reapply(bool reposition, bool immediate) { SetText(stored_, reposition, immediate); }

void TextControl::SetNumber(int32_t value, bool reposition, bool immediate) {
  char buffer[16];
  if (value < 0) {
    std::snprintf(buffer, sizeof(buffer), "-%u", 0u - uint32_t(value));
  } else {
    std::snprintf(buffer, sizeof(buffer), "%i", value);
  }
  char16_t text[16] = {};
  for (int i = 0; i < 15 && buffer[i] != 0; ++i) text[i] = char16_t(buffer[i]);
  SetText(text, reposition, immediate);
}

void TextControl::ClearText() {
  std::fill(stored_, stored_ + kTextUnits, u'\0');
  if (filtered_ != nullptr) std::fill(filtered_, filtered_ + kTextUnits, u'\0');
  ForceRelayout();
}

void TextControl::SetTextImpl(const char16_t* text, bool auto_width, bool auto_height, bool reposition,
                              bool immediate) {
  if (text != stored_) CopyText(stored_, text);
  if (!immediate) {
    flags_a_ = uint8_t((flags_a_ & ~kPendingAutoWidth) | kTextPending | (auto_width ? kPendingAutoWidth : 0));
    flags_b_ = uint8_t((flags_b_ & ~(kPendingAutoHeight | kPendingReposition)) | (auto_height ? kPendingAutoHeight : 0) |
                       (reposition ? kPendingReposition : 0));
    return;
  }
  current_ = stored_;
  if (filter_ && filtered_ != nullptr && filter_(this, filtered_, stored_)) {
    filtered_[kTextUnits - 1] = 0;
    current_ = filtered_;
  }
  flags_b_ &= uint8_t(~kLaidOut);
  visible_count_ = -1;
  auto_width = auto_width && (flags() & kSucceedWidth) == 0;
  auto_height = auto_height && (flags() & kSucceedHeight) == 0;
  if ((auto_width || auto_height) && text_ != nullptr) {
    if (IsVectorFont()) HandVectorSizes(1.0f);
    const Vec2 m = Measure();
    float w = (m.x + OutlineWidth()) * text_scale_.x;
    const float h = m.y * text_scale_.y;
    if ((flags_b_ & kMaxWidth) != 0) {
      float limit = max_width_;
      if ((flags_b_ & kMaxWidthGrows) != 0 && Up() != nullptr) limit += Up()->size().x * parent_width_factor_;
      w = std::min(w, limit);
    }
    const Vec2 old = size();
    if (reposition) {
      Vec2 t = trans();
      if (auto_width && saved_modes_[2] == 1) t.x += (w - old.x) / 2;
      if (auto_width && saved_modes_[2] == 2) t.x -= (w - old.x) / 2;
      if (auto_height && saved_modes_[3] == 1) t.y += (h - old.y) / 2;
      if (auto_height && saved_modes_[3] == 2) t.y -= (h - old.y) / 2;
      SetTrans(t);
    }
    SetSize({auto_width ? w : old.x, auto_height ? h : old.y});
  }
  ForceRelayout();
}

void TextControl::Relayout() {
  if ((flags_b_ & kLaidOut) != 0) return;
  flags_b_ |= kLaidOut;
  if (registered()) flags_b_ |= kPushText;
  if (text_ == nullptr) return;
  text_->visible_count = visible_count_;
  if (current_[0] == 0) return;
  const bool fit = (flags_a_ & kFitMask) != 0;
  Vec2 measured{0, 0};
  Vec2 box = size();
  if (IsVectorFont()) {
    if (fit) {
      HandVectorSizes(1.0f);
      measured = Measure();
    }
    const Vec2 ls = anchor_scale();
    HandVectorSizes(ls.y);
    text_->box_width = ls.x * size().x;
    text_->box_height = size().y * ls.y;
  } else if (fit) {
    measured = Measure();
  }
  shrink_ = {1, 1};
  scroll_extent_ = {0, 0};
  if (!fit) return;
  const float p = OutlineWidth();
  const float W = (p + measured.x) * text_scale_.x, H = (p + measured.y) * text_scale_.y;
  if (H > box.y) {
    if ((flags_a_ & kScrollY) == 0 || H * shrink_limit_.y <= box.y) {
      shrink_.y = box.y / H;
    } else {
      scroll_extent_.y = H;
      wrap_.y = (font_ != nullptr ? font_->GetCellHeight(false) : 0.0f) * gap_.y + H;
      scroll_offset_ = 0;
      countdown_ = float(pause_length_);
    }
  }
  if (W > box.x) {
    if ((flags_a_ & kScrollX) == 0 || scroll_extent_.y > 0 || W * shrink_limit_.x <= box.x) {
      shrink_.x = box.x / W;
    } else {
      scroll_extent_.x = W;
      wrap_.x = (font_ != nullptr ? font_->GetCellWidth(false) : 0.0f) * gap_.x + W;
      scroll_offset_ = 0;
      countdown_ = float(pause_length_);
    }
  }
}

void TextControl::SetSize(Vec2 v) {
  const Vec2 old = size();
  if (v.x == old.x && v.y == old.y) return;
  BaseControl::SetSize(v);
  if (text_ != nullptr) {
    text_->box_width = v.x;
    text_->box_height = v.y;
    text_->alignment = std::fabs(v.x * v.y) <= kEpsilon ? 0 : alignment_;
  }
  ForceRelayout();
}

void TextControl::SetAlignment(uint32_t h, uint32_t v) {
  alignment_ = (alignment_ & ~0x303u) | (h & 3u) | ((v & 3u) << 8);
  if (std::fabs(size().x * size().y) > kEpsilon) {
    if (text_ != nullptr) text_->alignment = alignment_;
    ForceRelayout();
  }
}

void TextControl::SetFont(qor::gfxt::Font* font) {
  font_ = font;
  if (text_ != nullptr) text_->SetFont(font);
  ApplyColour();
  ForceRelayout();
}

// The style record keeps no scale of its own (its second trailing word is the ruby
// scale), so the text object's scale is the control's style scale; the vector-font sizes
// are the record's pixel size, border width and glyph size.
void TextControl::SetStyle(const qor::gfxt::TextStyleRecord* style) {
  style_ = style;
  if (style != nullptr) {
    vector_size_ = style->pixel_size;
    vector_border_ = style->border_width;
    vector_width_ = style->glyph_width;
    vector_height_ = style->glyph_height;
  }
  if (text_ != nullptr) {
    text_->ApplyTextStyle(style);
    text_->SetScale(style_scale_, style_scale_);
    font_ = text_->font();
  }
  ApplyColour();
  ForceRelayout();
  flags_b_ |= kStyleRebuild;
}

void TextControl::SetColour(const Colour& colour) {
  colour_ = colour;
  ApplyColour();
  ForceRelayout();
}

void TextControl::SetStateStyle(uint32_t index, const qor::gfxt::TextStyleRecord& style) {
  if (StateStyle* e = Entry(index, true)) {
    e->style = style;
    e->flags |= StateStyle::kHasStyle;
  }
}

void TextControl::SetStateColour(uint32_t index, const Colour& colour) {
  if (StateStyle* e = Entry(index, true)) {
    e->colour = colour;
    e->flags |= StateStyle::kHasColour;
  }
}

void TextControl::SetTextFilter(TextFilter filter) {
  filter_ = std::move(filter);
  if (filtered_ == nullptr) {
    void* m = allocator()->Allocate(kTextUnits * sizeof(char16_t), alignof(char16_t));
    filtered_ = static_cast<char16_t*>(m);
  }
  if (filtered_ != nullptr) std::fill(filtered_, filtered_ + kTextUnits, u'\0');
}

void TextControl::MultiplyRuby(const Colour& c) {
  if (text_ == nullptr || text_->ruby_object() == nullptr) return;
  MulStyle(text_->ruby_object()->style(), c);
}

void TextControl::ApplyColour() {
  if (text_ == nullptr) return;
  if (style_ != nullptr) {
    qor::gfxt::TextStyleRecord copy = *style_;
    MulStyle(copy, colour_);
    text_->ApplyTextStyle(&copy);
    flags_b_ |= kStyleRebuild;
    MultiplyRuby(colour_);
  } else {
    SetBytes(text_->style().color0, colour_);
    SetBytes(text_->style().color1, colour_);
    SetBytes(text_->style().unused, colour_);
  }
}

void TextControl::ApplyStateStyle() {
  int32_t s = int32_t(status());
  const int32_t t = int32_t(event_status());
  auto state_entry = [this](int32_t v) { return v >= 1 && v <= 13 ? state_styles_[v - 1] : nullptr; };
  if (s > 0 && state_entry(s) == nullptr) {
    if (s == 5) s = 4;
    else if (s == 12) s = 11;
    else if (s == 3) s = 2;
    else if (s == 10) s = 9;
  }
  const StateStyle* entry = state_entry(s);
  if (s == 0 || entry == nullptr) {
    entry = t >= 1 && t <= 4 ? state_styles_[13 + t - 1] : nullptr;
    if (t == last_event_status_ && s == last_state_) return;
  } else if (s == last_state_) {
    return;
  }
  if (text_ == nullptr) return;
  qor::gfxt::TextStyleRecord base;
  if (style_ != nullptr) {
    base = *style_;
  } else {
    base = text_->style();
    const uint8_t white[4] = {255, 255, 255, 255};
    std::memcpy(base.color0, white, 4);
    std::memcpy(base.color1, white, 4);
    std::memcpy(base.unused, white, 4);
    if (font_ != nullptr && font_->kind() != qor::gfxt::Font::kOutline) {
      base.glyph_width = font_->GetCellWidth(false);
      base.glyph_height = font_->GetCellHeight(false);
    }
  }
  Colour mul = colour_;
  if (entry != nullptr && (entry->flags & StateStyle::kHasColour) != 0) mul = entry->colour;
  if (entry != nullptr && (entry->flags & StateStyle::kHasStyle) != 0) base = entry->style;
  MulStyle(base, mul);
  text_->ApplyTextStyle(&base);
  flags_b_ |= kStyleRebuild;
  text_->SetScale(style_scale_, style_scale_);
  font_ = text_->font();
  MultiplyRuby(mul);
  ForceRelayout();
  last_state_ = s;
  last_event_status_ = t;
}

void TextControl::BakeLayout() {
  saved_modes_[0] = reference(0);
  saved_modes_[1] = reference(1);
  saved_modes_[2] = align(0);
  saved_modes_[3] = align(1);
  BaseControl::BakeLayout();
}

void TextControl::Update(float frame_time) {
  if (font_ != nullptr || style_ != nullptr) {
    ApplyStateStyle();
    if ((flags_a_ & kTextPending) != 0) {
      const bool aw = (flags_a_ & kPendingAutoWidth) != 0, ah = (flags_b_ & kPendingAutoHeight) != 0;
      const bool repos = (flags_b_ & kPendingReposition) != 0;
      flags_a_ &= uint8_t(~(kTextPending | kPendingAutoWidth));
      flags_b_ &= uint8_t(~(kPendingAutoHeight | kPendingReposition));
      SetTextImpl(stored_, aw, ah, repos, true);
    }
  }
  BaseControl::Update(frame_time);
  if (!visible()) {
    if (registered()) {
      if ((flags_c_ & kCleared) != 0) {
        Unregister();
        flags_c_ &= uint8_t(~kClearRequested);
      } else {
        flags_c_ |= kClearRequested;
      }
    }
  } else if (!registered()) {
    Register();
    flags_c_ &= uint8_t(~(kCleared | kClearRequested));
    flags_b_ |= kPushText;
  } else if ((flags_c_ & (kCleared | kClearRequested)) != 0) {
    // A clear request left by a hide undone before the draw goes too: kept, it would
    // clear the text at every draw.
    flags_c_ &= uint8_t(~(kCleared | kClearRequested));
    flags_b_ |= kPushText;
  }
  if (IsVectorFont() && anchor_scale().y != last_layout_scale_y_) {
    last_layout_scale_y_ = anchor_scale().y;
    SetTextImpl(stored_, false, false, true, true);
  }
  const float step = frame_time;
  auto scroll = [&](float speed) {
    if (countdown_ > 0) {
      countdown_ -= step;
      return;
    }
    scroll_offset_ -= step * speed;
  };
  if (scroll_extent_.x > 0) {
    scroll(scroll_speed_.x);
    if (std::fabs(scroll_offset_) > wrap_.x) scroll_offset_ = 0, countdown_ = float(pause_length_);
  } else if (scroll_extent_.y > 0) {
    scroll(scroll_speed_.y);
    if (std::fabs(scroll_offset_) > wrap_.y) scroll_offset_ = 0, countdown_ = float(pause_length_);
  }
}

void TextControl::Draw() {
  if (text_ == nullptr) return;
  if ((flags_c_ & kClearRequested) != 0) {
    text_->Clear();
    flags_c_ |= kCleared;
    return;
  }
  if (!visible()) return;
  if ((flags_b_ & kPushText) != 0) {
    Measure();
    flags_b_ &= uint8_t(~kPushText);
    flags_b_ &= uint8_t(~kStyleRebuild);
  }
  const Vec2 c = world_trans(), ws = world_scale(), screen = ScreenSize();
  const float hw = ws.x * size().x / 2, hh = ws.y * size().y / 2;
  const float left = c.x - hw, right = c.x + hw, top = c.y - hh, bottom = c.y + hh;
  if (!(right > 0 && bottom > 0 && left < screen.x && top < screen.y)) return;
  if (!(right - left > kEpsilon && bottom - top > kEpsilon)) return;
  if ((flags_b_ & kStyleRebuild) != 0) {
    Measure();
    flags_b_ &= uint8_t(~kStyleRebuild);
  }
  text_->SetAlpha(world_alpha());
  const float sx = text_scale_.x * shrink_.x, sy = text_scale_.y * shrink_.y;
  const float bx = size().x, by = size().y;
  const bool scroll_x = scroll_extent_.x > 0, scroll_y = !scroll_x && scroll_extent_.y > 0;
  auto origin = [](float centre, uint32_t mode, float s, float box, float scale, bool scrolling, float extent,
                   float offset, float speed) {
    float term = 0;
    if (scrolling) {
      const float a = mode == 1 ? (extent - box) / 2 : mode == 2 ? extent - box : 0.0f;
      const float o = speed > 0 ? offset : offset - extent + box;
      term = (a + o) * s * scale;
    }
    const float pull = mode == 1 ? s * box * scale / 2 : mode == 2 ? (2 * s - 1) * box * scale / 2 : box * scale / 2;
    return centre + term - pull;
  };
  float ox = origin(c.x, alignment_ & 3u, sx, bx, ws.x, scroll_x, scroll_extent_.x, scroll_offset_, scroll_speed_.x);
  float oy = origin(c.y, (alignment_ >> 8) & 3u, sy, by, ws.y, scroll_y, scroll_extent_.y, scroll_offset_,
                    scroll_speed_.y);
  const uint8_t driven = BaseControl::MotionResult::kTransSet | BaseControl::MotionResult::kScaleXSet |
                         BaseControl::MotionResult::kScaleYSet;
  if (((motion_result().flags | base_motion_result().flags) & driven) == 0) {
    ox = mirra::RoundHalfAwayFromZero(ox);
    oy = mirra::RoundHalfAwayFromZero(oy);
  }
  float scale_x = sx * ws.x, scale_y = sy * ws.y;
  if (IsVectorFont()) {
    const float d = text_scale_.y * anchor_scale().y;
    if (std::fabs(d) > kEpsilon) scale_x /= d, scale_y /= d;
  }
  text_->transform[0][0] = scale_x;
  text_->transform[1][1] = scale_y;
  text_->transform[0][3] = ox;
  text_->transform[1][3] = oy;
  const ScissorRect* scissor = nullptr;
  if (scroll_x || scroll_y) {
    const Rect pc = clip_rect();
    scroll_clip_.v[0] = std::max(left, pc.x0);
    scroll_clip_.v[1] = std::max(top, pc.y0);
    scroll_clip_.v[2] = std::min(right, pc.x1) - scroll_clip_.v[0];
    scroll_clip_.v[3] = std::min(bottom, pc.y1) - scroll_clip_.v[1];
    scissor = &scroll_clip_;
  } else {
    scissor = ClipScissor();
  }
  float dx = 0, dy = 0;
  if (scroll_x) dx = (scroll_speed_.x > 0 ? wrap_.x : -wrap_.x) * ws.x;
  if (scroll_y) dy = (scroll_speed_.y > 0 ? wrap_.y : -wrap_.y) * ws.y;
  renderer()->AddTextCommand(text_, dx, dy, scissor);
}

}  // namespace ext::ui
