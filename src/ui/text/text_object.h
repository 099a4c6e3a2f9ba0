#pragma once
// A text object turns UTF-16 text into glyph quads once, when it is appended: lines break
// at line feeds only, aligned and pivoted in a layout box, with markup tags changing
// colour, spacing, size and scale and placing icons and ruby readings. The quads go into a
// span of the renderer's shared batch A, or into a private quad buffer without one. Used by
// one thread at a time; the font is locked across every layout.
#include <cstdint>
#include <memory>
#include <vector>

#include "graphics_device/command_context.h"
#include "scene/meshes/dynamic_mesh.h"
#include "ui/text/font.h"
#include "ui/text/text_markup.h"
#include "ui/text/text_renderer.h"
#include "ui/text/text_style.h"

namespace qor::gfxt {

class Font;

class TextObject {
 public:
  // Flags word.
  static constexpr uint32_t kHidden = 0x1;
  static constexpr uint32_t kAtLineStart = 0x10000;
  static constexpr uint32_t kRubyDetached = 0x80000;
  static constexpr uint32_t kOwnsRuby = 0x100000;
  static constexpr uint32_t kRubyStyleSet = 0x200000;
  static constexpr uint32_t kMarkupOff = 0x400000;
  static constexpr uint32_t kIconsEnlargeLines = 0x1000000;
  static constexpr uint32_t kIconsInBounds = 0x2000000;
  static constexpr uint32_t kTagEffectsOff = 0x4000000;
  static constexpr uint32_t kRubyNoOverlap = 0x8000000;
  // Style flag bits.
  static constexpr uint8_t kFixedPitch = 0x1;
  static constexpr uint8_t kHalfSpacingAbove = 0x2;
  static constexpr uint8_t kStrongGlyphs = 0x4;

  struct Rect {
    float x = 0, y = 0, w = 0, h = 0;
  };
  struct IconRecord {
    // A copy: the table may drop or replace the icon before the text is drawn.
    TextIconTable::Icon icon;
    uint32_t glyph_index = 0;
    Rect rect;
  };
  using UserTagCallback = void (*)(const TextTag& tag, void* user_data);

  TextObject();
  ~TextObject();
  TextObject(const TextObject&) = delete;
  TextObject& operator=(const TextObject&) = delete;

  // Batch A of the renderer when it exists, else a private buffer of 256 quads.
  void Init(Font* font, memory::AllocatorBase* allocator);
  void InitWithCapacity(Font* font, uint32_t quads, memory::AllocatorBase* allocator);
  // Style defaults, then SetFont.
  void Reset(Font* font);
  void SetFont(Font* font);
  void SetFontSize(int32_t size) { style_.pixel_size = size; }
  void SetBorderWidth(int32_t width) { style_.border_width = width; }
  void SetScale(float x, float y);
  void SetGlyphWidth(float width);
  void SetOutlineMode(uint8_t mode);
  void SetAlpha(float alpha);
  // The shader set the object draws with; a private mesh binds it at once (the text set
  // when the id names no loaded set).
  void SetShaderById(uint32_t id);
  // On this object and down the chain of ruby objects.
  void SetBlendMode(uint32_t index);
  // Copies the style (null keeps the current one); with a ruby style and a ruby object,
  // the ruby object takes that style.
  void ApplyTextStyle(const TextStyleRecord* style);
  bool ApplyTextStyleById(uint32_t style_id);

  // Lays the text out after what is there; the pen's advance in x.
  float AppendText(const char16_t* text);
  float MeasureLineWidth(const char16_t* text);
  float MeasureTextWidth(const char16_t* text);
  // Height of the first line; the height of all lines in *total when it is not null.
  float MeasureLineHeight(const char16_t* text, bool* has_ruby, float* total);
  float GetSpaceWidth();
  float GetTabWidth();
  float GetLineHeight(bool first_line, bool unscaled);
  Rect TransformRect(const Rect& r) const;
  void Clear();
  void Release();
  // A second text object for ruby readings, set in the ruby style.
  TextObject* CreateRubyObject();
  // Draws the laid-out quads (all, or the first visible_count glyphs) with the blend state
  // of the blend mode index; a shared batch draws this object's spans and marks them drawn.
  void Draw(gfx::CommandContext** context);
  uint32_t blend_mode = 1;

  // Placement and style settings read by the next layout.
  float transform[3][4] = {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}};
  uint32_t flags = kAtLineStart;
  uint32_t alignment = 0;
  float box_width = 0, box_height = 0;
  float pen_x = 0, pen_y = 0, line_start_x = 0;
  float anchor_x = 0, anchor_y = 0;
  float icon_margin = 0;
  uint8_t substitute = 0;
  uint8_t pixel_snap = 0;
  int32_t visible_count = -1;
  UserTagCallback user_tag = nullptr;
  void* user_data = nullptr;

  TextStyleRecord& style() { return style_; }
  const Rect& bounds() const { return bounds_; }
  uint32_t glyph_count() const { return glyph_count_; }
  uint32_t ruby_glyph_count() const { return ruby_glyph_count_; }
  // Quads written (a private buffer's cursor / 4, or the vertices of all spans / 4).
  uint32_t quad_count() const;
  float scale_x() const { return scale_x_; }
  float scale_y() const { return scale_y_; }
  Font* font() const { return font_; }
  TextObject* ruby_object() const { return ruby_.get(); }
  const std::vector<IconRecord>& icons() const { return icons_; }
  const std::vector<TextSpan*>& spans() const { return spans_; }
  TextBatch* batch() const { return batch_; }
  // The private buffer (null with a shared batch).
  DynamicGeometryBuffer* private_geometry() const { return private_ ? &private_->geometry() : nullptr; }
  // The geometry the quads are in and the first vertex of this object's quads.
  DynamicGeometryBuffer* geometry() const;
  uint32_t shader_id() const { return shader_id_; }
  float alpha() const { return alpha_; }

 private:
  void RecomputeScale();
  void ApplyFontSettings();
  // Puts this object's strong flag, size and border back on the font (after its ruby object
  // used the same font with its own), leaving the current scale as the tags set it.
  void RestoreFontSettings();
  // The icon image's width over its height (1 when the image has no size).
  static float IconAspect(const TextIconTable::Icon& icon);
  bool OutlineBorder() const { return style_.outline_mode != 0; }
  void BeginLine(const char16_t* text, bool has_ruby, bool continuing);
  // MeasureLineHeight with the font locked and this object's settings on it.
  float MeasureLineHeightApplied(const char16_t* text, bool* has_ruby, float* total);
  void NewLine(const char16_t* rest);
  const char16_t* ProcessRun(const char16_t* p);
  void AddGlyph(char16_t code, float sx, float sy, float vertical_offset);
  void RunTag(const TextTag& tag);
  void ColorTag(const TextTag& tag, const uint8_t c0[4], const uint8_t c1[4]);
  void IconTag(const TextTag& tag);
  void RubyTag(const TextTag& tag);
  float MeasureChar(const char16_t* p, bool extra_flag, float extra, float sx);
  float MeasureRun(const char16_t* p, const char16_t** end);
  float RubyHeight();
  float RubyCellHeight();
  // Width of a ruby reading: the ruby object's measure with a ruby style, else this
  // object's measure at the ruby scale.
  float RubyReadingWidth(const char16_t* reading);
  void WriteQuad(float x, float y, float w, float h, const Font::GlyphRect& t);
  void DrawIcons(gfx::CommandContext** context, gfx::BlendStateSlot* blend);
  // The font's cell sizes and side offsets (index 1: with the border) as this object's
  // settings make them, read once when the settings are put on the font.
  void CacheFontConstants();
  float CachedSpaceWidth(int ob) const {
    return cell_width_[ob] + side_offset_[ob] + style_.char_spacing + style_.space_extra;
  }
  float CachedTabWidth(int ob) const {
    return (cell_width_[ob] + side_offset_[ob] + style_.char_spacing) * 0.5f * float(style_.tab_width);
  }
  // Where the current layout's quads go: each stream's first element in the write half.
  void OpenQuadSink();
  struct QuadSink {
    uint8_t* position = nullptr;
    uint8_t* colour = nullptr;
    uint8_t* uv = nullptr;
    uint32_t stride = 0, position_size = 0, uv_size = 0, vertices = 0;
    const uint8_t* order = nullptr;
    bool standard = false;  // quads with 12-byte positions, colours and 8-byte texture corners
  };

  memory::AllocatorBase* allocator_ = nullptr;
  Font* font_ = nullptr;
  std::unique_ptr<DynamicMesh> private_;
  uint32_t private_cursor_ = 0;
  TextBatch* batch_ = nullptr;
  std::vector<TextSpan*> spans_;
  // Character records of the appended texts, taken from the renderer of that serial.
  TextCharRecord* char_head_ = nullptr;
  TextCharRecord* char_tail_ = nullptr;
  uint32_t char_renderer_ = 0;
  std::unique_ptr<TextObject> ruby_;
  std::vector<IconRecord> icons_;

  TextStyleRecord style_;
  float base_scale_x_ = 1, base_scale_y_ = 1;
  float scale_x_ = 1, scale_y_ = 1;
  float tallest_icon_ = 0, last_ruby_end_ = 0;
  uint8_t color_override_ = 0, strong_active_ = 0;
  uint8_t saved_color0_[4] = {}, saved_color1_[4] = {};
  uint8_t saved_gradient_ = 0;
  float saved_scale_x_ = 0, saved_scale_y_ = 0;
  float saved_line_spacing_ = 0, saved_char_spacing_ = 0;
  Rect bounds_;
  uint32_t glyph_count_ = 0, ruby_glyph_count_ = 0;
  float line_height_ = 0;
  uint32_t shader_id_ = TextRenderer::kTextShader;
  float alpha_ = 1;
  // Where the current layout writes: [cursor, limit) of the target geometry.
  DynamicGeometryBuffer* target_ = nullptr;
  uint32_t cursor_ = 0, limit_ = 0;
  QuadSink sink_;
  float cell_width_[2] = {}, side_offset_[2] = {};
  // Corner colours packed for the colours and gradient they were packed from.
  uint32_t packed_from_[3] = {};
  uint32_t packed_[4] = {};
  bool packed_valid_ = false;
  int32_t pending_size_ = 0, pending_border_ = 0;
  uint8_t pending_strong_ = 0;
};

}  // namespace qor::gfxt
