#include "ui/text/text_object.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "graphics_device/pixel_buffer.h"
#include "graphics_device/render_state.h"
#include "runtime/util/vertex_format.h"
#include "scene/display/quad_writers.h"
#include "ui/text/font.h"
#include "ui/text/font_manager.h"

namespace qor::gfxt {

namespace {

constexpr float kEpsilon = 1.1920929e-7f;

bool LineEnd(char16_t c) { return c == 0 || c == u'\r' || c == u'\n'; }

void SetRgba(uint8_t out[4], uint32_t rgba) {
  for (int i = 0; i < 4; ++i) out[i] = uint8_t(rgba >> (24 - 8 * i));
}

void ToFloats(const uint8_t c[4], float out[4]) {
  // A quarter above the byte so that the writers' truncation gives the byte back.
  for (int i = 0; i < 4; ++i) out[i] = (float(c[i]) + 0.25f) / 255.0f;
}

void CopyColor(uint8_t out[4], const uint8_t in[4]) { std::copy(in, in + 4, out); }

}  // namespace

TextObject::TextObject() { Reset(nullptr); }

TextObject::~TextObject() { Release(); }

void TextObject::Init(Font* font, memory::AllocatorBase* allocator) {
  allocator_ = allocator;
  TextRenderer* r = TextRenderer::Get();
  if (r != nullptr && r->batch_a() != nullptr) {
    batch_ = r->batch_a();
    shader_id_ = TextRenderer::kTextShader;
    Reset(font);
    return;
  }
  InitWithCapacity(font, 256, allocator);
}

void TextObject::InitWithCapacity(Font* font, uint32_t quads, memory::AllocatorBase* allocator) {
  allocator_ = allocator;
  batch_ = nullptr;
  private_ = std::make_unique<DynamicMesh>();
  if (!private_->Create(shader_id_, DynamicGeometryBuffer::kQuads, quads, TextBatch::kVertexFormat, 0, allocator)) {
    private_->geometry().Create(DynamicGeometryBuffer::kQuads, quads, TextBatch::kVertexFormat, 0, allocator);
  }
  private_cursor_ = 0;
  Reset(font);
}

void TextObject::Reset(Font* font) {
  TextStyleRecord s;
  s.pixel_size = font != nullptr ? int32_t(font->GetCellWidth(false)) : 10;
  SetRgba(s.color0, 0xFFFFFFFFu);
  SetRgba(s.color1, 0xFFFFFFFFu);
  SetRgba(s.strong_color0, 0xFF0000FFu);
  SetRgba(s.strong_color1, 0xFF0000FFu);
  SetRgba(s.outline_color, 0x000000FFu);
  s.tab_width = 4;
  s.ruby_scale = 0.5f;
  s.trim_factor = 1.0f;
  style_ = s;
  SetFont(font);
}

void TextObject::SetFont(Font* font) {
  if (font != font_) {
    Clear();
    font_ = font;
  }
  RecomputeScale();
}

void TextObject::SetScale(float x, float y) {
  base_scale_x_ = x;
  base_scale_y_ = y;
  if (ruby_) ruby_->SetScale(x, y);
  RecomputeScale();
}

void TextObject::SetGlyphWidth(float width) {
  style_.glyph_width = width;
  if (font_ != nullptr && font_->GetCellWidth(false) > 0.0f) {
    style_.glyph_height = font_->GetCellHeight(false) * width / font_->GetCellWidth(false);
  }
  RecomputeScale();
}

void TextObject::SetOutlineMode(uint8_t mode) {
  if (font_ == nullptr || (font_->border() == 0 && font_->kind() != Font::kOutline)) return;
  style_.outline_mode = mode;
  shader_id_ = mode == 0 ? TextRenderer::kTextShader : TextRenderer::kOutlineShader;
}

void TextObject::SetShaderById(uint32_t id) {
  shader_id_ = id;
  if (private_ && !private_->SetShaderSet(id)) private_->SetShaderSet(TextRenderer::kTextShader);
}

void TextObject::SetBlendMode(uint32_t index) {
  blend_mode = index;
  if (ruby_) ruby_->SetBlendMode(index);
}

void TextObject::SetAlpha(float alpha) {
  alpha_ = alpha;
  if (ruby_) ruby_->SetAlpha(alpha);
}

void TextObject::RecomputeScale() {
  if (font_ == nullptr) return;
  const float cw = font_->GetCellWidth(false), ch = font_->GetCellHeight(false);
  if (cw <= 0.0f || ch <= 0.0f) return;
  const float w = style_.glyph_width > 0.0f ? style_.glyph_width : cw;
  const float h = style_.glyph_height > 0.0f ? style_.glyph_height : ch * w / cw;
  scale_x_ = w / cw * base_scale_x_;
  scale_y_ = h / ch * base_scale_y_;
}

void TextObject::ApplyFontSettings() {
  RestoreFontSettings();
  RecomputeScale();
}

void TextObject::RestoreFontSettings() {
  font_->SetStrong(uint8_t((style_.flags & kStrongGlyphs) != 0));
  font_->SetPixelSize(style_.pixel_size);
  font_->SetBorder(style_.border_width);
  CacheFontConstants();
}

void TextObject::CacheFontConstants() { font_->GetCellWidthsAndSideOffsets(cell_width_, side_offset_); }

float TextObject::IconAspect(const TextIconTable::Icon& icon) {
  const gfx::PixelBuffer* t = icon.texture;
  return t != nullptr && t->width > 0 && t->height > 0 ? float(t->width) / float(t->height) : 1.0f;
}

void TextObject::ApplyTextStyle(const TextStyleRecord* style) {
  if (style == nullptr) return;
  if (style->font_id != style_.font_id && FontManager::Get() != nullptr) {
    SetFont(FontManager::Get()->Find(style->font_id));
  }
  style_ = *style;
  if (style_.ruby_style_id != TextStyleRecord::kNoRubyStyle) {
    flags |= kRubyStyleSet;
  } else {
    flags &= ~kRubyStyleSet;
  }
  if (ruby_ && (flags & kRubyStyleSet) != 0) {
    TextRenderer* r = TextRenderer::Get();
    ruby_->ApplyTextStyle(r != nullptr ? r->styles().Find(style_.ruby_style_id) : nullptr);
  }
  RecomputeScale();
}

bool TextObject::ApplyTextStyleById(uint32_t style_id) {
  TextRenderer* r = TextRenderer::Get();
  const TextStyleRecord* s = r != nullptr ? r->styles().Find(style_id) : nullptr;
  if (s == nullptr) return false;
  ApplyTextStyle(s);
  return true;
}

float TextObject::GetLineHeight(bool first_line, bool unscaled) {
  if (font_ == nullptr) return 0.0f;
  float h = font_->GetCellHeight(OutlineBorder());
  if (!first_line) h += style_.line_spacing;
  return unscaled ? h : h * scale_y_;
}

float TextObject::GetSpaceWidth() {
  if (font_ == nullptr) return 0.0f;
  const bool ob = OutlineBorder();
  return font_->GetCellWidth(ob) + font_->GetSideOffset(ob) + style_.char_spacing + style_.space_extra;
}

float TextObject::GetTabWidth() {
  if (font_ == nullptr) return 0.0f;
  const bool ob = OutlineBorder();
  return (font_->GetCellWidth(ob) + font_->GetSideOffset(ob) + style_.char_spacing) * 0.5f * float(style_.tab_width);
}

TextObject::Rect TextObject::TransformRect(const Rect& r) const {
  return Rect{r.x * transform[0][0] + transform[0][3], r.y * transform[1][1] + transform[1][3], r.w * transform[0][0],
              r.h * transform[1][1]};
}

uint32_t TextObject::quad_count() const {
  if (private_) return private_cursor_ / 4;
  uint32_t n = 0;
  for (const TextSpan* s : spans_) n += s->count / 4;
  return n;
}

DynamicGeometryBuffer* TextObject::geometry() const {
  if (private_) return &private_->geometry();
  return batch_ != nullptr ? &batch_->geometry() : nullptr;
}

TextObject* TextObject::CreateRubyObject() {
  if (ruby_) return ruby_.get();
  ruby_ = std::make_unique<TextObject>();
  if (batch_ != nullptr) {
    ruby_->batch_ = batch_;
    ruby_->allocator_ = allocator_;
    ruby_->Reset(font_);
  } else {
    ruby_->InitWithCapacity(font_, private_ ? private_->geometry().max_vertices / 4 : 256, allocator_);
  }
  ruby_->SetScale(base_scale_x_, base_scale_y_);
  std::copy(&transform[0][0], &transform[0][0] + 12, &ruby_->transform[0][0]);
  ruby_->alpha_ = alpha_;
  flags |= kOwnsRuby;
  TextRenderer* r = TextRenderer::Get();
  if ((flags & kRubyStyleSet) != 0 && r != nullptr) ruby_->ApplyTextStyle(r->styles().Find(style_.ruby_style_id));
  return ruby_.get();
}

void TextObject::Clear() {
  if (font_ != nullptr) font_->Lock();
  if (font_ != nullptr && pending_size_ > 0) {
    font_->SetStrong(pending_strong_);
    font_->SetPixelSize(pending_size_);
    font_->SetBorder(pending_border_);
    pending_size_ = 0;
  }
  private_cursor_ = 0;
  if (private_) private_->geometry().SetDrawCount(0);
  if (batch_ != nullptr) {
    for (TextSpan* s : spans_) batch_->FreeSpan(s);
  }
  spans_.clear();
  pen_x = pen_y = 0;
  bounds_ = Rect{};
  glyph_count_ = ruby_glyph_count_ = 0;
  flags |= kAtLineStart;
  visible_count = -1;
  TextRenderer* r = TextRenderer::Get();
  if (r != nullptr) {
    r->ReturnIconRecords(uint32_t(icons_.size()));
    if (char_head_ != nullptr && r->serial() == char_renderer_) r->ReleaseCharRecords(font_, char_head_);
  }
  char_head_ = char_tail_ = nullptr;
  icons_.clear();
  if (font_ != nullptr) font_->Unlock();
  if ((flags & kRubyDetached) == 0 && (flags & kRubyStyleSet) != 0 && ruby_) ruby_->Clear();
}

void TextObject::Release() {
  Clear();
  font_ = nullptr;
  ruby_.reset();
  flags &= ~kOwnsRuby;
  private_.reset();
  batch_ = nullptr;
}

// Measuring -----------------------------------------------------------------------------

float TextObject::MeasureChar(const char16_t* p, bool extra_flag, float extra, float sx) {
  const int ob = OutlineBorder() ? 1 : 0;
  const bool fixed = (style_.flags & kFixedPitch) != 0;
  const char16_t c = *p;
  float w;
  Font::GlyphLayout g;
  bool looked_up = false;
  if (c == u' ') {
    w = CachedSpaceWidth(ob) * (fixed ? 1.0f : 0.5f);
  } else if (c == u'\x3000') {
    w = CachedSpaceWidth(ob);
  } else if (c == u'\t') {
    w = CachedTabWidth(ob);
  } else if (fixed) {
    w = cell_width_[ob];
  } else {
    font_->GetGlyphLayoutHeld(c, ob != 0, &g);
    looked_up = true;
    w = g.advance;
  }
  const bool last = LineEnd(p[1]);
  if (extra_flag) {
    if (!last) w += extra;
  } else {
    const float side = side_offset_[ob] + style_.char_spacing;
    if (!fixed) {
      // Spaces and tabs take the trims the font answers for them as well.
      if (!looked_up) font_->GetGlyphLayoutHeld(c, ob != 0, &g);
      w += side - style_.trim_factor * (g.left + g.right);
    } else {
      w += side;
    }
    if (last) w -= side;
  }
  return w * sx;
}

// Width of one line from p; *end is where it stopped (at CR, LF or NUL).
float TextObject::RubyReadingWidth(const char16_t* reading) {
  if ((flags & kRubyStyleSet) != 0 && ruby_ && ruby_->font_ != nullptr) {
    const float w = ruby_->MeasureLineWidth(reading);
    RestoreFontSettings();
    return w;
  }
  const char16_t* e = nullptr;
  return MeasureRun(reading, &e) * style_.ruby_scale;
}

float TextObject::MeasureRun(const char16_t* p, const char16_t** end) {
  float width = 0, sx = scale_x_;
  float overhang = 0, last_reading_end = -1e30f;
  bool extra_flag = false;
  float extra = 0;
  bool first_item = true;
  TextRenderer* r = TextRenderer::Get();
  while (!LineEnd(*p)) {
    const bool markup = (flags & kMarkupOff) == 0;
    if (markup && ((p[0] == u'<' && p[1] == u'<') || (p[0] == u'>' && p[1] == u'>'))) {
      const char16_t one[2] = {p[0], p[2]};
      width += MeasureChar(one, extra_flag, extra, sx);
      p += 2;
      first_item = false;
      continue;
    }
    if (markup && *p == u'<') {
      // Only these tags' parameters change a width.
      TextTag tag;
      const char16_t* next = SkipTextTag(p, &tag);
      if (tag.closing == 0 && (tag.index == kTextTagSpace || tag.index == kTextTagScale || tag.index == kTextTagSize ||
                               tag.index == kTextTagRuby || tag.index == kTextTagIcon)) {
        next = ParseTextTagWithParameters(p, &tag);
      }
      p = next;
      switch (tag.index) {
        case kTextTagSpace:
          extra_flag = tag.closing == 0;
          extra = tag.closing == 0 && tag.count > 0 ? tag.decimal[0] : 0.0f;
          break;
        case kTextTagScale:
          sx = tag.closing == 0 && tag.count > 0 ? tag.decimal[0] : scale_x_;
          break;
        case kTextTagSize:
          sx = tag.closing == 0 && tag.count > 0 && font_->GetCellWidth(false) > 0 ? tag.decimal[0] / font_->GetCellWidth(false)
                                                                                   : scale_x_;
          break;
        case kTextTagRuby:
          if (tag.closing == 0 && tag.count > 0) {
            const char16_t* e = nullptr;
            const float k = sx / std::max(scale_x_, kEpsilon);
            const float base = MeasureRun(tag.text[0], &e) * k;
            const float reading = RubyReadingWidth(tag.count >= 2 ? tag.text[1] : u"") * k;
            // With no overlap the base moves right until its reading clears the last one.
            const float start = width + (base - reading) * 0.5f;
            if ((flags & kRubyNoOverlap) != 0 && start < last_reading_end) {
              width += last_reading_end - start;
              if (!first_item) width += GetSpaceWidth() * 0.5f * sx * style_.ruby_scale;
            }
            // A reading wider than its base overhangs it by half the difference on each side.
            last_reading_end = width + (base + reading) * 0.5f;
            overhang = std::max(overhang, last_reading_end);
            width += base;
            first_item = false;
          }
          break;
        case kTextTagIcon: {
          const TextIconTable::Icon* icon = r != nullptr && tag.count > 0 ? r->icons().Find(tag.number[0]) : nullptr;
          if (icon != nullptr && tag.closing == 0) {
            if (!first_item) width += icon_margin * sx;
            width += GetLineHeight(true, false) * IconAspect(*icon) * icon->scale * sx / std::max(scale_x_, kEpsilon) +
                     icon_margin * sx;
            first_item = false;
          }
          break;
        }
        default:
          break;
      }
      continue;
    }
    width += MeasureChar(p, extra_flag, extra, sx);
    first_item = false;
    ++p;
  }
  *end = p;
  return std::max(width, overhang);
}

float TextObject::MeasureLineWidth(const char16_t* text) {
  if (font_ == nullptr || text == nullptr) return 0.0f;
  font_->Lock();
  ApplyFontSettings();
  const char16_t* end = nullptr;
  const float w = MeasureRun(text, &end);
  font_->Unlock();
  return w;
}

float TextObject::MeasureTextWidth(const char16_t* text) {
  if (font_ == nullptr || text == nullptr) return 0.0f;
  font_->Lock();
  ApplyFontSettings();
  float widest = 0;
  const char16_t* p = text;
  for (;;) {
    const char16_t* end = nullptr;
    widest = std::max(widest, MeasureRun(p, &end));
    while (*end == u'\r') ++end;
    if (*end != u'\n') break;
    p = end + 1;
  }
  font_->Unlock();
  return widest;
}

float TextObject::RubyCellHeight() {
  // The ruby object's font answers in the ruby object's settings, and this object's are
  // put back: the two may share one font at different sizes.
  ruby_->RestoreFontSettings();
  const float h = ruby_->font_->GetCellHeight(ruby_->OutlineBorder());
  RestoreFontSettings();
  return h;
}

float TextObject::RubyHeight() {
  if ((flags & kRubyStyleSet) != 0 && ruby_ && ruby_->font_ != nullptr) return RubyCellHeight();
  return font_->GetCellHeight(OutlineBorder()) * style_.ruby_scale;
}

float TextObject::MeasureLineHeight(const char16_t* text, bool* has_ruby, float* total) {
  if (font_ == nullptr) return 0.0f;
  font_->Lock();
  ApplyFontSettings();
  const float first = MeasureLineHeightApplied(text, has_ruby, total);
  font_->Unlock();
  return first;
}

float TextObject::MeasureLineHeightApplied(const char16_t* text, bool* has_ruby, float* total) {
  float first = 0, sum = 0;
  bool first_ruby = false;
  const char16_t* p = text;
  TextRenderer* r = TextRenderer::Get();
  for (int line = 0;; ++line) {
    float factor = std::max(scale_y_, saved_scale_y_);
    float icon_h = 0;
    bool ruby = false;
    // With tag effects off the layout drops the tags: none of them changes the height.
    const bool effects = (flags & kTagEffectsOff) == 0;
    while (!LineEnd(*p)) {
      if ((flags & kMarkupOff) == 0 && *p == u'<' && p[1] != u'<') {
        // Only these tags' parameters change a height.
        TextTag tag;
        const char16_t* next = SkipTextTag(p, &tag);
        if (effects && tag.closing == 0 &&
            (tag.index == kTextTagScale || tag.index == kTextTagSize || tag.index == kTextTagIcon)) {
          next = ParseTextTagWithParameters(p, &tag);
        }
        p = next;
        if (!effects || tag.closing != 0) continue;
        if (tag.index == kTextTagScale && tag.count == 2) factor = std::max(factor, tag.decimal[1]);
        if (tag.index == kTextTagSize && tag.count > 0 && font_->GetCellHeight(true) > 0) {
          factor = std::max(factor, tag.decimal[tag.count >= 2 ? 1 : 0] / font_->GetCellHeight(true));
        }
        if (tag.index == kTextTagRuby) ruby = true;
        if (tag.index == kTextTagIcon && r != nullptr && tag.count > 0) {
          if (const TextIconTable::Icon* icon = r->icons().Find(tag.number[0])) {
            icon_h = std::max(icon_h, GetLineHeight(true, true) * icon->scale);
          }
        }
        continue;
      }
      p += (p[0] == u'<' || p[0] == u'>') && p[1] == p[0] && (flags & kMarkupOff) == 0 ? 2 : 1;
    }
    float h = (font_->GetCellHeight(OutlineBorder()) + style_.line_height_override) * factor;
    if (ruby && std::fabs(style_.line_height_override) <= kEpsilon) {
      const float rh = RubyHeight() * factor, o = style_.ruby_offset * factor;
      if (o + rh > 0) {
        h += o + rh;
      } else if (o < -h) {
        h = -o;
      }
    }
    if ((flags & kIconsEnlargeLines) != 0) h = std::max(h, (style_.line_height_override + icon_h) * factor);
    if (line == 0) {
      first = h;
      first_ruby = ruby;
    }
    sum += h;
    while (*p == u'\r') ++p;
    if (total == nullptr || *p != u'\n' || p[1] == 0) break;
    sum += style_.line_spacing;
    ++p;
  }
  if (has_ruby != nullptr && first_ruby) *has_ruby = true;
  if (total != nullptr) *total = sum;
  return first;
}

// Layout --------------------------------------------------------------------------------

void TextObject::BeginLine(const char16_t* text, bool has_ruby, bool continuing) {
  // The remaining lines' height matters only to a vertical alignment or pivot.
  const bool need_total = (alignment & 0x3300u) != 0;
  float total = 0;
  // A text's first line is measured right after AppendText put the settings on the font.
  const float lh = continuing ? MeasureLineHeight(text, &has_ruby, need_total ? &total : nullptr)
                              : MeasureLineHeightApplied(text, &has_ruby, need_total ? &total : nullptr);
  // Likewise the line's width matters only to a horizontal alignment or pivot.
  const float lw = (alignment & 0x33u) != 0 ? MeasureLineWidth(text) : 0.0f;
  if ((flags & kAtLineStart) != 0) {
    if ((style_.flags & kHalfSpacingAbove) != 0) pen_y += style_.line_spacing * 0.5f * scale_y_;
    if (std::fabs(style_.line_height_override) > kEpsilon) {
      pen_y += style_.line_height_override * scale_y_;
    } else {
      const float own = GetLineHeight(true, false);
      if (lh != own) {
        float d = (lh - own) * 0.5f;
        if (has_ruby) {
          const float ruby_h = (flags & kRubyStyleSet) != 0 && ruby_ && ruby_->font_ != nullptr
                                   ? RubyCellHeight() * ruby_->scale_y_ + scale_y_ * style_.ruby_offset
                                   : own * style_.ruby_scale + scale_y_ * style_.ruby_offset;
          d = std::max(d, ruby_h);
        }
        pen_y += d;
      }
    }
    last_ruby_end_ = pen_x;
    tallest_icon_ = 0;
  }
  float x = pen_x;
  if ((alignment & 0x20u) != 0) {
    x -= lw;
  } else if ((alignment & 0x10u) != 0) {
    x -= lw * 0.5f;
  }
  float y = pen_y;
  if ((alignment & 0x2000u) != 0) {
    y -= total;
  } else if ((alignment & 0x1000u) != 0) {
    y -= total * 0.5f;
  }
  if ((alignment & 3u) == 2) {
    pen_x = x + box_width - lw;
  } else if ((alignment & 3u) == 1) {
    pen_x = x + (box_width - lw) * 0.5f;
  }
  if (!continuing) {
    if ((alignment & 0x300u) == 0x200u) {
      pen_y = y + box_height - total;
    } else if ((alignment & 0x300u) == 0x100u) {
      pen_y = y + (box_height - total) * 0.5f;
    }
  }
}

void TextObject::NewLine(const char16_t* rest) {
  pen_x = line_start_x;
  if ((flags & kIconsEnlargeLines) != 0) {
    pen_y += std::max(GetLineHeight(true, false), tallest_icon_) + style_.line_spacing;
  } else {
    pen_y += GetLineHeight(false, false);
  }
  if ((style_.flags & kHalfSpacingAbove) != 0) pen_y -= style_.line_spacing * 0.5f * scale_y_;
  flags |= kAtLineStart;
  if (*rest != 0) BeginLine(rest, false, true);
}

float TextObject::AppendText(const char16_t* text) {
  if (font_ == nullptr || text == nullptr) return 0.0f;
  font_->Lock();
  ApplyFontSettings();
  uint32_t glyphs = 0;
  const char16_t* text_end = text;
  for (; *text_end != 0; ++text_end) glyphs += *text_end != u' ' && *text_end != u'\x3000' && *text_end != u'\t';
  TextSpan* span = nullptr;
  TextRenderer* r = TextRenderer::Get();
  if (batch_ != nullptr) {
    span = glyphs > 0 ? batch_->ReserveSpan(glyphs, r != nullptr ? r->CurrentFrame() : 0) : nullptr;
    // Without a span the text is laid out (pen, bounds, counts) but writes no quads.
    target_ = span != nullptr ? &batch_->geometry() : nullptr;
    cursor_ = span != nullptr ? batch_->cursor() : 0;
    limit_ = span != nullptr ? batch_->limit() : 0;
  } else if (private_) {
    target_ = &private_->geometry();
    cursor_ = private_cursor_;
    limit_ = private_->geometry().max_vertices;
  } else {
    target_ = nullptr;
    cursor_ = limit_ = 0;
  }
  if (r != nullptr) {
    pending_strong_ = uint8_t((style_.flags & kStrongGlyphs) != 0);
    pending_size_ = style_.pixel_size;
    pending_border_ = style_.border_width;
    if (char_head_ != nullptr && r->serial() != char_renderer_) char_head_ = char_tail_ = nullptr;
    TextCharRecord* tail = r->AddCharRecord(font_, text, char_tail_, uint64_t(text_end - text));
    if (tail != char_tail_) {
      if (char_head_ == nullptr) char_head_ = tail;
      char_tail_ = tail;
      char_renderer_ = r->serial();
    }
  }
  OpenQuadSink();
  line_height_ = font_->GetCellHeight(OutlineBorder());
  if ((flags & kAtLineStart) != 0 && glyph_count_ == 0) line_start_x = pen_x;
  const float before = pen_x;
  BeginLine(text, false, false);
  const char16_t* p = text;
  while (*p != 0) p = ProcessRun(p);
  if (color_override_ != 0 || strong_active_ != 0) {
    CopyColor(style_.color0, saved_color0_);
    CopyColor(style_.color1, saved_color1_);
    color_override_ = strong_active_ = 0;
  }
  if (batch_ != nullptr && span != nullptr) {
    while (batch_->cursor() < cursor_) batch_->Advance(cursor_ - batch_->cursor());
    if (TextSpan* kept = batch_->FinishSpan(span)) spans_.push_back(kept);
  } else if (private_) {
    private_cursor_ = cursor_;
    private_->geometry().SetDrawCount(private_cursor_);
  }
  target_ = nullptr;
  font_->Unlock();
  return pen_x - before;
}

const char16_t* TextObject::ProcessRun(const char16_t* p) {
  if (*p == u'\r') return p + 1;
  if (*p == u'\n') {
    NewLine(p + 1);
    return p + 1;
  }
  if ((flags & kMarkupOff) != 0) {
    AddGlyph(*p, scale_x_, scale_y_, 0);
    return p + 1;
  }
  if ((p[0] == u'<' || p[0] == u'>') && p[1] == p[0]) {
    AddGlyph(*p, scale_x_, scale_y_, 0);
    return p + 2;
  }
  if (*p == u'<') {
    TextTag tag;
    const char16_t* next = ParseTextTagWithParameters(p, &tag);
    if ((flags & kTagEffectsOff) == 0) {
      RunTag(tag);
    } else if (tag.index == kTextTagRuby && tag.closing == 0 && tag.count > 0) {
      for (const char16_t* b = tag.text[0]; *b != 0; ++b) AddGlyph(*b, scale_x_, scale_y_, 0);
    }
    return next;
  }
  AddGlyph(*p, scale_x_, scale_y_, 0);
  return p + 1;
}

void TextObject::OpenQuadSink() {
  sink_ = QuadSink{};
  if (target_ == nullptr || target_->max_vertices == 0) return;
  const uint32_t n = QuadVertexCount(target_->topology);
  if (n == 0) return;
  const uint32_t half = target_->write_half();
  sink_.position = target_->Element(0, half, 0);
  sink_.colour = target_->Element(2, half, 0);
  sink_.uv = target_->Element(3, half, 0);
  sink_.stride = target_->stride();
  sink_.position_size =
      sink_.position != nullptr ? std::min<uint32_t>(util::VertexStreamElementSize(0, target_->vertex_format), 12) : 0;
  sink_.uv_size = sink_.uv != nullptr ? std::min<uint32_t>(util::VertexStreamElementSize(3, target_->vertex_format), 8) : 0;
  sink_.order = QuadCornerOrder(target_->topology);
  sink_.vertices = n;
  sink_.standard = target_->topology == DynamicGeometryBuffer::kQuads && sink_.position != nullptr &&
                   sink_.colour != nullptr && sink_.uv != nullptr && sink_.position_size == 12 && sink_.uv_size == 8;
}

// Inlined into AddGlyph, its only caller: the glyph's values stay in registers.
[[gnu::always_inline]] inline void TextObject::WriteQuad(float x, float y, float w, float h, const Font::GlyphRect& t) {
  const uint32_t n = sink_.vertices;
  // Past the span or the private buffer the glyph is laid out without a quad.
  if (n == 0 || uint64_t(cursor_) + n > limit_) return;
  // Corners 0 top-left, 1 top-right, 2 bottom-right, 3 bottom-left.
  const float corners[4][3] = {{x, y, 0}, {x + w, y, 0}, {x + w, y + h, 0}, {x, y + h, 0}};
  const float uv[4][2] = {{t.u, t.v}, {t.u + t.du, t.v}, {t.u + t.du, t.v + t.dv}, {t.u, t.v + t.dv}};
  uint32_t c0 = 0, c1 = 0;
  std::memcpy(&c0, style_.color0, 4);
  std::memcpy(&c1, style_.color1, 4);
  if (!packed_valid_ || c0 != packed_from_[0] || c1 != packed_from_[1] || style_.gradient_mode != packed_from_[2]) {
    float f0[4], f1[4];
    ToFloats(style_.color0, f0);
    ToFloats(style_.color1, f1);
    const uint32_t p0 = PackQuadColour(f0), p1 = PackQuadColour(f1);
    packed_[0] = packed_[1] = packed_[2] = packed_[3] = p0;
    if (style_.gradient_mode == 1) {
      packed_[1] = packed_[3] = p1;
    } else if (style_.gradient_mode == 2) {
      packed_[1] = packed_[2] = p1;
    }
    packed_from_[0] = c0;
    packed_from_[1] = c1;
    packed_from_[2] = style_.gradient_mode;
    packed_valid_ = true;
  }
  const uint64_t base = uint64_t(cursor_) * sink_.stride;
  if (sink_.standard) {
    // Interleaved quad vertices with every stream: corners 0, 3, 1, 2.
    const uint64_t s = sink_.stride;
    uint8_t* p = sink_.position + base;
    uint8_t* c = sink_.colour + base;
    uint8_t* u = sink_.uv + base;
    constexpr uint8_t kOrder[4] = {0, 3, 1, 2};
    for (uint32_t i = 0; i < 4; ++i) {
      std::memcpy(p + i * s, corners[kOrder[i]], 12);
      std::memcpy(c + i * s, &packed_[kOrder[i]], 4);
      std::memcpy(u + i * s, uv[kOrder[i]], 8);
    }
    target_->flags |= DynamicGeometryBuffer::kSwapPending;
    cursor_ += 4;
    return;
  }
  for (uint32_t i = 0; i < n; ++i) {
    const uint8_t corner = sink_.order[i];
    const uint64_t at = base + uint64_t(i) * sink_.stride;
    if (sink_.position_size == 12) {
      std::memcpy(sink_.position + at, corners[corner], 12);
    } else if (sink_.position != nullptr) {
      std::memcpy(sink_.position + at, corners[corner], sink_.position_size);
    }
    if (sink_.colour != nullptr) std::memcpy(sink_.colour + at, &packed_[corner], 4);
    if (sink_.uv_size == 8) {
      std::memcpy(sink_.uv + at, uv[corner], 8);
    } else if (sink_.uv != nullptr) {
      std::memcpy(sink_.uv + at, uv[corner], sink_.uv_size);
    }
  }
  if (sink_.position != nullptr || sink_.colour != nullptr || sink_.uv != nullptr) {
    target_->flags |= DynamicGeometryBuffer::kSwapPending;
  }
  cursor_ += n;
}

void TextObject::AddGlyph(char16_t code, float sx, float sy, float vertical_offset) {
  // The bounds take in the pen: x here, y before the glyph grows them (the two are
  // independent; reading the pen's x and y apart also spares a stall on the pen just stored).
  const bool first = glyph_count_ == 0;
  if (first) {
    bounds_.x = pen_x;
  } else if (pen_x < bounds_.x) {
    bounds_.w += bounds_.x - pen_x;
    bounds_.x = pen_x;
  }
  const auto take_pen_y = [this, first] {
    if (first) {
      bounds_.y = pen_y;
    } else if (pen_y < bounds_.y) {
      bounds_.h += bounds_.y - pen_y;
      bounds_.y = pen_y;
    }
  };
  if (substitute != 0 && font_->IsSubstituted(code)) code = u'?';
  const int ob = OutlineBorder() ? 1 : 0;
  const bool fixed = (style_.flags & kFixedPitch) != 0;
  // Spaces and tabs advance by their own widths, untrimmed, and write no quad.
  if (code == u' ') {
    take_pen_y();
    pen_x += CachedSpaceWidth(ob) * sx * (fixed ? 1.0f : 0.5f);
    return;
  }
  if (code == u'\x3000') {
    take_pen_y();
    pen_x += CachedSpaceWidth(ob) * sx;
    return;
  }
  if (code == u'\t') {
    take_pen_y();
    pen_x += CachedTabWidth(ob) * sx;
    return;
  }
  const float side = side_offset_[ob] + style_.char_spacing;
  float after = side;
  Font::GlyphLayout g;
  font_->GetGlyphLayoutHeld(code, ob != 0, &g);
  if (!fixed) {
    pen_x -= style_.trim_factor * g.left * sx;
    after = side - style_.trim_factor * g.right;
  }
  const float a = g.advance;
  const float cw = cell_width_[ob];
  const float lh = line_height_;
  const float dw = cw * sx, dh = lh * sy;
  float x = pen_x - (dw - cw) * anchor_x + (fixed ? (cw - a) * 0.5f : 0.0f);
  float y = pen_y - (dh - lh) * anchor_y + vertical_offset + g.top * sy;
  if (pixel_snap != 0) {
    x = std::round(x);
    y = std::round(y);
  }
  WriteQuad(x, y, dw, dh, g.rect);
  take_pen_y();
  pen_x += ((fixed ? cw : a) + after) * sx;
  bounds_.w = std::max(bounds_.w, pen_x - side * sx - bounds_.x);
  bounds_.h = std::max(bounds_.h, pen_y + lh * sy - bounds_.y);
  ++glyph_count_;
  flags &= ~kAtLineStart;
}

// Tags ----------------------------------------------------------------------------------

void TextObject::ColorTag(const TextTag& tag, const uint8_t c0[4], const uint8_t c1[4]) {
  if (tag.closing != 0) {
    CopyColor(style_.color0, saved_color0_);
    CopyColor(style_.color1, saved_color1_);
    style_.gradient_mode = saved_gradient_;
    color_override_ = 0;
    return;
  }
  CopyColor(saved_color0_, style_.color0);
  CopyColor(saved_color1_, style_.color1);
  saved_gradient_ = style_.gradient_mode;
  CopyColor(style_.color0, c0);
  if (c1 != nullptr) CopyColor(style_.color1, c1);
  color_override_ = 1;
}

void TextObject::RunTag(const TextTag& tag) {
  const bool open = tag.closing == 0;
  switch (tag.index) {
    case kTextTagColor: {
      uint8_t c0[4] = {}, c1[4] = {};
      if (open) {
        if (tag.count == 0) return;
        SetRgba(c0, tag.number[0]);
        if (tag.count >= 2) SetRgba(c1, tag.number[1]);
      }
      ColorTag(tag, c0, open && tag.count >= 2 ? c1 : nullptr);
      return;
    }
    case kTextTagColorIndex: {
      uint8_t c[2][4] = {};
      if (open) {
        TextRenderer* r = TextRenderer::Get();
        const std::vector<float>* palette = r != nullptr ? &r->palette() : nullptr;
        const uint32_t entries = palette != nullptr ? uint32_t(palette->size() / 4) : 0;
        if (tag.count == 0) return;
        for (uint32_t k = 0; k < std::min<uint32_t>(tag.count, 2); ++k) {
          // An index outside the palette ignores the tag.
          if (tag.number[k] >= entries) return;
          for (int i = 0; i < 4; ++i) c[k][i] = uint8_t(std::clamp((*palette)[tag.number[k] * 4 + uint32_t(i)], 0.0f, 1.0f) * 255.0f);
        }
      }
      ColorTag(tag, c[0], open && tag.count >= 2 ? c[1] : nullptr);
      return;
    }
    case kTextTagHeight:
      if (open) {
        saved_line_spacing_ = style_.line_spacing;
        style_.line_spacing = tag.count > 0 ? tag.decimal[0] : 0.0f;
      } else {
        style_.line_spacing = saved_line_spacing_;
        saved_line_spacing_ = 0;
      }
      return;
    case kTextTagSpace:
      if (open) {
        saved_char_spacing_ = style_.char_spacing;
        style_.char_spacing = tag.count > 0 ? tag.decimal[0] : 0.0f;
      } else {
        style_.char_spacing = saved_char_spacing_;
      }
      return;
    case kTextTagScale:
      if (open) {
        saved_scale_x_ = scale_x_;
        saved_scale_y_ = scale_y_;
        if (tag.count == 0) return;
        scale_x_ = tag.decimal[0];
        scale_y_ = tag.count >= 2 ? tag.decimal[1] : tag.decimal[0];
      } else {
        scale_x_ = saved_scale_x_;
        scale_y_ = saved_scale_y_;
        saved_scale_x_ = saved_scale_y_ = 0;
      }
      return;
    case kTextTagSize:
      if (open) {
        saved_scale_x_ = scale_x_;
        saved_scale_y_ = scale_y_;
        if (tag.count >= 2) {
          style_.glyph_width = tag.decimal[0];
          style_.glyph_height = tag.decimal[1];
          RecomputeScale();
        } else if (tag.count == 1) {
          SetGlyphWidth(tag.decimal[0]);
        }
      } else {
        scale_x_ = saved_scale_x_;
        scale_y_ = saved_scale_y_;
        // Measuring takes the saved scale of an open tag only: a closed one saves none.
        saved_scale_x_ = saved_scale_y_ = 0;
      }
      return;
    case kTextTagRuby:
      if (open && tag.count > 0) RubyTag(tag);
      return;
    case kTextTagIcon:
      if (open && tag.count > 0) IconTag(tag);
      return;
    case kTextTagStrong:
      if (open) {
        CopyColor(saved_color0_, style_.color0);
        CopyColor(saved_color1_, style_.color1);
        CopyColor(style_.color0, style_.strong_color0);
        CopyColor(style_.color1, style_.strong_color1);
        strong_active_ = 1;
      } else {
        CopyColor(style_.color0, saved_color0_);
        CopyColor(style_.color1, saved_color1_);
        strong_active_ = 0;
      }
      return;
    case kTextTagUser:
      if (user_tag != nullptr) user_tag(tag, user_data);
      return;
    default:
      return;
  }
}

void TextObject::IconTag(const TextTag& tag) {
  TextRenderer* r = TextRenderer::Get();
  const TextIconTable::Icon* icon = r != nullptr ? r->icons().Find(tag.number[0]) : nullptr;
  if (icon == nullptr || !r->TakeIconRecord()) return;
  const bool ob = OutlineBorder();
  IconRecord rec;
  rec.icon = *icon;
  rec.glyph_index = glyph_count_++;
  const float h = GetLineHeight(true, false) * icon->scale;
  float w = IconAspect(*icon) * font_->GetCellHeight(ob) * scale_y_ * icon->scale;
  float x = pen_x;
  const float y = pen_y + (font_->GetCellHeight(ob) * scale_y_ - h) * 0.5f;
  const float side = font_->GetSideOffset(ob) + style_.char_spacing;
  if (side < 0) {
    x -= side * 0.5f;
    w += side * 0.5f;
  }
  if ((flags & kAtLineStart) == 0) x += icon_margin * scale_x_;
  rec.rect = Rect{x, y, w, h};
  if ((flags & (kIconsEnlargeLines | kIconsInBounds)) != 0) {
    if (bounds_.w == 0 && bounds_.h == 0 && glyph_count_ == 1) {
      bounds_ = rec.rect;
    } else {
      const float x1 = std::max(bounds_.x + bounds_.w, x + w), y1 = std::max(bounds_.y + bounds_.h, y + h);
      bounds_.x = std::min(bounds_.x, x);
      bounds_.y = std::min(bounds_.y, y);
      bounds_.w = x1 - bounds_.x;
      bounds_.h = y1 - bounds_.y;
    }
  }
  pen_x = x + w + (side + icon_margin) * scale_x_;
  tallest_icon_ = std::max(tallest_icon_, y - pen_y + h);
  icons_.push_back(rec);
  flags &= ~kAtLineStart;
}

void TextObject::RubyTag(const TextTag& tag) {
  const bool ob = OutlineBorder();
  const char16_t* base = tag.text[0];
  const char16_t* reading = tag.count >= 2 ? tag.text[1] : u"";
  const char16_t* end = nullptr;
  const float bw = MeasureRun(base, &end);
  const bool styled = (flags & kRubyStyleSet) != 0 && ruby_ && ruby_->font_ != nullptr;
  // The ruby object may share the font: RubyReadingWidth puts this object's settings back.
  const float rw = RubyReadingWidth(reading);
  if ((flags & kRubyNoOverlap) != 0) {
    const float start = pen_x + (bw - rw) * 0.5f;
    if (start < last_ruby_end_) {
      pen_x += last_ruby_end_ - start;
      if ((flags & kAtLineStart) == 0) pen_x += GetSpaceWidth() * 0.5f * scale_x_ * style_.ruby_scale;
    }
  }
  const float base_x = pen_x, base_y = pen_y;
  for (const char16_t* b = base; *b != 0; ++b) AddGlyph(*b, scale_x_, scale_y_, 0);
  const float base_end = pen_x;
  const float rx = base_x + (bw - rw) * 0.5f;
  float reading_bottom = base_y;
  if (!styled) {
    const float rs = style_.ruby_scale;
    pen_x = rx;
    pen_y = base_y - rs * font_->GetCellHeight(ob) * scale_y_ - style_.ruby_offset * scale_y_;
    const uint32_t before = glyph_count_;
    for (const char16_t* c = reading; *c != 0; ++c) AddGlyph(*c, scale_x_ * rs, scale_y_ * rs, 0);
    ruby_glyph_count_ += glyph_count_ - before;
    reading_bottom = pen_y + font_->GetCellHeight(ob) * scale_y_ * rs;
  } else {
    ruby_->pen_x = rx;
    const float ruby_cell = RubyCellHeight();
    ruby_->pen_y = base_y - ruby_cell * ruby_->scale_y_ -
                   style_.ruby_offset * scale_y_;
    ruby_->flags &= ~kAtLineStart;
    if (strong_active_ != 0) {
      CopyColor(ruby_->style_.color0, style_.strong_color0);
      CopyColor(ruby_->style_.color1, style_.strong_color1);
    }
    const float ry = ruby_->pen_y;
    ruby_->AppendText(reading);
    RestoreFontSettings();
    const float rh = ruby_cell * ruby_->scale_y_;
    const float x1 = std::max(bounds_.x + bounds_.w, rx + rw), y0 = std::min(bounds_.y, ry);
    bounds_.w = x1 - bounds_.x;
    bounds_.h += bounds_.y - y0;
    bounds_.y = y0;
    reading_bottom = ry + rh;
  }
  last_ruby_end_ = styled ? ruby_->pen_x : pen_x;
  pen_x = base_end;
  pen_y = base_y;
  if (std::fabs(style_.line_height_override) <= kEpsilon) {
    const float line_bottom = base_y + line_height_ * scale_y_;
    if (reading_bottom > line_bottom) pen_y += reading_bottom - line_bottom;
  }
}

}  // namespace qor::gfxt

namespace qor::gfxt {

namespace {

gfx::BlendStateSlot* BlendOf(uint32_t mode) {
  switch (mode) {
    case 0:
      return gfx::BlendOpaque();
    case 2:
      return gfx::BlendAdditive();
    case 3:
      return gfx::BlendMultiply();
    case 4:
      return gfx::BlendPremultiplied();
    default:
      return gfx::BlendAlpha();
  }
}

// Transform, colour constant and outline colour (bytes / 255) of the block. The colour
// constant is white, or the outline colour on a private mesh in an outline mode, with the
// object's alpha.
void SetConstants(DynamicMesh& mesh, const float transform[3][4], float alpha, const uint8_t outline[4],
                  bool outline_colour) {
  float* v = mesh.material_data().values;
  std::copy(&transform[0][0], &transform[0][0] + 12, v);
  for (int i = 0; i < 3; ++i) v[24 + i] = outline_colour ? float(outline[i]) / 255.0f : 1.0f;
  v[27] = alpha;
  for (int i = 0; i < 4; ++i) v[28 + i] = float(outline[i]) / 255.0f;
}

}  // namespace

void TextObject::Draw(gfx::CommandContext** context) {
  if ((flags & kHidden) != 0 || visible_count == 0 || alpha_ < 0.01f || font_ == nullptr) return;
  uint64_t quads = UINT64_MAX;
  if (visible_count > 0) {
    uint32_t icons_before = 0;
    for (const IconRecord& r : icons_) icons_before += r.glyph_index < uint32_t(visible_count);
    quads = uint64_t(visible_count) - icons_before;
  }
  gfx::BlendStateSlot* blend = BlendOf(blend_mode);
  // Two-pass outline text draws the outline pass under the text; other modes draw once.
  const uint32_t two_pass[2] = {TextRenderer::kOutlinePassShader, TextRenderer::kTextShader};
  const uint32_t one_pass[1] = {shader_id_};
  const bool twice = style_.outline_mode == 2;
  const uint32_t* passes = twice ? two_pass : one_pass;
  const int pass_count = twice ? 2 : 1;
  if (private_) {
    DynamicMesh& mesh = *private_;
    SetConstants(mesh, transform, alpha_, style_.outline_color, style_.outline_mode != 0);
    mesh.textures[0] = font_->page(0);
    mesh.PrepareFrame(context);
    const uint64_t count = std::min<uint64_t>(private_cursor_, quads == UINT64_MAX ? UINT64_MAX : quads * 4);
    for (int p = 0; p < pass_count && count > 0; ++p) {
      if (!mesh.SetShaderSet(passes[p])) mesh.SetShaderSet(TextRenderer::kTextShader);
      mesh.DrawWithStates(context, 0, uint32_t(count), nullptr, blend, nullptr, nullptr);
    }
  } else if (batch_ != nullptr && !spans_.empty()) {
    DynamicMesh& mesh = batch_->mesh();
    SetConstants(mesh, transform, alpha_, style_.outline_color, false);
    mesh.textures[0] = font_->page(0);
    mesh.geometry().SetDrawCount(uint32_t(batch_->high_water()));
    mesh.PrepareFrame(context);
    for (int p = 0; p < pass_count; ++p) {
      if (!mesh.SetShaderSet(passes[p])) mesh.SetShaderSet(TextRenderer::kTextShader);
      uint64_t left = quads == UINT64_MAX ? UINT64_MAX : quads * 4;
      for (TextSpan* s : spans_) {
        if (left == 0) break;
        const uint32_t n = uint32_t(std::min<uint64_t>(s->count, left));
        mesh.DrawWithStates(context, s->first, n, nullptr, blend, nullptr, nullptr);
        s->drawn = 1;
        left -= n;
      }
    }
    // The batch is shared: the next object starts from the text set.
    mesh.SetShaderSet(TextRenderer::kTextShader);
  }
  if ((flags & kRubyDetached) == 0 && (flags & kRubyStyleSet) != 0 && ruby_) ruby_->Draw(context);
  DrawIcons(context, blend);
}

void TextObject::DrawIcons(gfx::CommandContext** context, gfx::BlendStateSlot* blend) {
  TextRenderer* r = TextRenderer::Get();
  DynamicMesh* mesh = r != nullptr ? r->icon_mesh() : nullptr;
  if (mesh == nullptr) return;
  for (const IconRecord& icon : icons_) {
    if (visible_count >= 0 && icon.glyph_index >= uint32_t(visible_count)) continue;
    if (icon.icon.texture == nullptr) continue;
    Rect q = TransformRect(icon.rect);
    if (pixel_snap != 0) {
      q.x = std::round(q.x);
      q.y = std::round(q.y);
    }
    // The unit square scaled to the icon's rectangle.
    float* v = mesh->material_data().values;
    const float place[12] = {q.w, 0, 0, q.x, 0, q.h, 0, q.y, 0, 0, 1, transform[2][3]};
    std::copy(place, place + 12, v);
    v[24] = v[25] = v[26] = 1.0f;
    v[27] = alpha_;
    mesh->textures[0] = icon.icon.texture;
    mesh->PrepareFrame(context);
    mesh->DrawWithStates(context, 0, 4, nullptr, blend, nullptr, nullptr);
  }
}

}  // namespace qor::gfxt
