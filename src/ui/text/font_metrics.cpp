// Font metrics and settings, each under the font's lock.
#include <algorithm>

#include "ui/text/font.h"
#include "ui/text/freetype_face.h"

namespace qor::gfxt {

int32_t Font::FindGlyphIndex(uint16_t code) {
  async::ScopedCriticalSection hold(lock_);
  int64_t low = 0, high = int64_t(ranges_.size()) - 1;
  while (low <= high) {
    const int64_t middle = (low + high) / 2;
    const Range& r = ranges_[uint64_t(middle)];
    if (code > r.last_code) {
      low = middle + 1;
    } else if (code < r.first_code) {
      high = middle - 1;
    } else {
      return int32_t(r.first_glyph) + (code - r.first_code);
    }
  }
  return -1;
}

int32_t Font::GlyphOrZero(uint16_t code) {
  const int32_t g = FindGlyphIndex(code);
  return g < 0 ? 0 : g;
}

void Font::ForgetSlots() {
  for (RememberedSlot& r : remembered_) r.generation = 0;
  for (RememberedLayout& r : remembered_layouts_) r.generation = 0;
}

int32_t Font::MeasuredSlot(uint16_t code) {
  if (slot_table_ == nullptr) return 0;
  const GlyphSlotTable::Key key = KeyOf(code);
  int32_t slot = FoundSlot(key);
  if (slot < 0) {
    const char16_t text[2] = {char16_t(code), 0};
    CacheGlyphs(text, true);
    slot = FoundSlot(key);
    if (slot >= 0) slot_table_->ReleaseGlyphSlot(key);
  }
  return slot < 0 ? 0 : slot;
}

float Font::GetAdvance(uint16_t code, bool include_border) {
  async::ScopedCriticalSection hold(lock_);
  if (kind_ == kOutline) {
    if (glyph_metrics_.data() == nullptr) return 0.0f;
    const GlyphMetrics& m = glyph_metrics_[uint64_t(MeasuredSlot(code))];
    return float(m.width) + (include_border ? float(border_) : 0.0f);
  }
  const int32_t g = GlyphOrZero(code);
  if (widths_ != nullptr && uint32_t(g) < width_count_) {
    return float(widths_[g].advance) + (include_border ? float(border_) : 0.0f);
  }
  return GetCellWidth(include_border);
}

float Font::GetGlyphMetrics(uint16_t code, float* left, float* width, float* right, bool include_border) {
  async::ScopedCriticalSection hold(lock_);
  if (kind_ == kOutline) {
    if (glyph_metrics_.data() == nullptr) return 0.0f;
    const GlyphMetrics& m = glyph_metrics_[uint64_t(MeasuredSlot(code))];
    const float w = float(m.width) + (include_border ? float(border_) : 0.0f);
    if (left != nullptr) *left = -float(m.left);
    if (width != nullptr) *width = w;
    if (right != nullptr) *right = -float(m.right);
    return w;
  }
  const int32_t g = GlyphOrZero(code);
  const bool has = widths_ != nullptr && uint32_t(g) < width_count_;
  if (left != nullptr) *left = has ? float(widths_[g].left_trim) : 0.0f;
  if (width != nullptr) *width = has ? float(widths_[g].width) : 0.0f;
  if (right != nullptr) *right = has ? float(widths_[g].right_trim) : 0.0f;
  return GetAdvance(code, include_border);
}

float Font::GetGlyphTopOffset(uint16_t code) {
  async::ScopedCriticalSection hold(lock_);
  if (kind_ != kOutline || glyph_metrics_.data() == nullptr) return 0.0f;
  return float(glyph_metrics_[uint64_t(MeasuredSlot(code))].top);
}

Font::GlyphRect Font::OutlineRect(int32_t slot, bool include_border) const {
  const float b = include_border ? 0.0f : float(border_);
  const GlyphSlotTable::Slot& s = slot_table_->slot(slot);
  // Outline tables are always 204 slots wide: a division by a constant.
  const int32_t r = slot / GlyphSlotTable::kOutlineGrid, column = slot - r * GlyphSlotTable::kOutlineGrid;
  const GlyphSlotTable::Row& row = slot_table_->row(r);
  const float c = float(s.pixel_size) + 1.0f + 2.0f * float(s.flags & GlyphSlotTable::kBorderMask);
  return GlyphRect{(float(row.size_class) * float(column) + b / 2) * inverse_page_width_,
                   (float(row.y) + b / 2) * inverse_page_height_, (c - b) * inverse_page_width_,
                   (c - b) * inverse_page_height_};
}

Font::GlyphRect Font::GetGlyphRect(uint16_t code, bool include_border) {
  async::ScopedCriticalSection hold(lock_);
  const float b = include_border ? 0.0f : float(border_);
  if (!loaded_) return GlyphRect{0, 0, 0, 0};
  if (kind_ == kOutline) {
    if (slot_table_ == nullptr) return GlyphRect{0, 0, 0, 0};
    const int32_t slot = FoundSlot(KeyOf(code));
    return OutlineRect(slot < 0 ? 0 : slot, include_border);
  }
  int32_t slot = 0;
  if (kind_ == kTexturePage) {
    slot = GlyphOrZero(code);
  } else {
    slot = slot_table_->FindGlyphSlot(KeyOf(code));
    if (slot < 0) slot = 0;
  }
  const float w = float(cell_width_) - b, h = float(cell_height_) - b;
  const uint32_t column = uint32_t(slot) % cells_per_row_, row = uint32_t(slot) / cells_per_row_;
  return GlyphRect{(float(cell_width_ + 1) * float(column) + b / 2) * inverse_page_width_,
                   (float(cell_height_ + 1) * float(row) + b / 2) * inverse_page_height_, w * inverse_page_width_,
                   h * inverse_page_height_};
}

void Font::GetGlyphLayout(uint16_t code, bool include_border, GlyphLayout* out) {
  async::ScopedCriticalSection hold(lock_);
  GetGlyphLayoutHeld(code, include_border, out);
}

void Font::LookUpGlyphLayout(uint16_t code, bool include_border, GlyphLayout* out) {
  *out = GlyphLayout{};
  if (kind_ != kOutline) {
    const int32_t g = GlyphOrZero(code);
    if (widths_ != nullptr && uint32_t(g) < width_count_) {
      const WidthEntry& e = widths_[g];
      out->left = float(e.left_trim);
      out->width = float(e.width);
      out->right = float(e.right_trim);
      out->advance = float(e.advance) + (include_border ? float(border_) : 0.0f);
    } else {
      out->advance = GetCellWidth(include_border);
    }
    out->rect = GetGlyphRect(code, include_border);
    return;
  }
  if (glyph_metrics_.data() == nullptr) {
    out->rect = GetGlyphRect(code, include_border);
    return;
  }
  if (slot_table_ == nullptr) {
    const GlyphMetrics& m = glyph_metrics_[0];
    out->advance = float(m.width) + (include_border ? float(border_) : 0.0f);
    out->left = -float(m.left);
    out->width = out->advance;
    out->right = -float(m.right);
    out->top = float(m.top);
    return;
  }
  // A glyph's answers change only when its slot does, which takes a new generation: a
  // remembered answer for the key is what the look-ups below would give.
  const uint32_t packed = KeyBits() | code;
  const uint32_t packed_border = packed | (include_border ? 0x80000000u : 0u);
  RememberedLayout& memo = remembered_layouts_[(packed_border ^ packed_border >> 13) & (kRememberedSlots - 1)];
  if (memo.generation == slot_table_->generation() && memo.key == packed_border) {
    *out = memo.layout;
    return;
  }
  // The slot the metrics come from is the one the rectangle's look-up finds: measuring
  // leaves the glyph in the table. A remembered slot is what MeasuredSlot's look-up answers.
  const RememberedSlot& r = remembered_[(packed ^ packed >> 13) & (kRememberedSlots - 1)];
  const int32_t slot = r.generation == slot_table_->generation() && r.key == packed ? r.slot : MeasuredSlot(code);
  const GlyphMetrics& m = glyph_metrics_[uint64_t(slot)];
  out->advance = float(m.width) + (include_border ? float(border_) : 0.0f);
  out->left = -float(m.left);
  out->width = out->advance;
  out->right = -float(m.right);
  out->top = float(m.top);
  if (loaded_) out->rect = OutlineRect(slot, include_border);
  // Only a glyph that has its slot is remembered (slot 0 stands in for one that has none).
  if (r.generation == slot_table_->generation() && r.key == packed) {
    memo = RememberedLayout{packed_border, slot_table_->generation(), *out};
  }
}

float Font::GetCellWidth(bool include_border) {
  async::ScopedCriticalSection hold(lock_);
  const float w = kind_ == kOutline ? float(pixel_size_ + border_) : float(cell_width_);
  return include_border ? w : w - float(border_);
}

float Font::GetCellHeight(bool include_border) {
  async::ScopedCriticalSection hold(lock_);
  const float h = kind_ == kOutline ? float(pixel_size_ + border_) : float(cell_height_);
  return include_border ? h : h - float(border_);
}

void Font::GetCellWidthsAndSideOffsets(float cell_width[2], float side_offset[2]) {
  async::ScopedCriticalSection hold(lock_);
  const float w = kind_ == kOutline ? float(pixel_size_ + border_) : float(cell_width_);
  cell_width[0] = w - float(border_);
  cell_width[1] = w;
  side_offset[0] = side_offset_;
  side_offset[1] = side_offset_border_;
}

float Font::GetSideOffset(bool include_border) {
  async::ScopedCriticalSection hold(lock_);
  return include_border ? side_offset_border_ : side_offset_;
}

bool Font::IsSubstituted(uint16_t code) {
  async::ScopedCriticalSection hold(lock_);
  for (uint32_t i = 0; i < substitution_count_; ++i) {
    if (uint16_t(substitutions_[2 * i] | substitutions_[2 * i + 1] << 8) == code) return true;
  }
  return false;
}

void Font::SetPixelSize(int32_t size) {
  async::ScopedCriticalSection hold(lock_);
  if (kind_ != kOutline) return;
  size = std::clamp(size, 1, kMaxPixelSize);
  if (size == pixel_size_) return;
  // Without a face every glyph is missing and FreeType is never called.
  if (face_ != nullptr) {
    ++size_requests_;
    if (!face_->RequestSize(size)) return;
  }
  pixel_size_ = size;
}

void Font::SetBorder(int32_t border) {
  async::ScopedCriticalSection hold(lock_);
  if (kind_ != kOutline) return;
  border = std::clamp(border, 0, kMaxBorderWidth);
  if (border == border_width_) return;
  border_width_ = border;
  border_ = uint16_t(2 * border);
  side_offset_border_ = -float(border);
}

void Font::SetStrong(uint8_t strong) {
  async::ScopedCriticalSection hold(lock_);
  strong_ = strong;
}

}  // namespace qor::gfxt
