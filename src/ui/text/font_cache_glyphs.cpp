// Placing glyphs in a font's page: bitmap glyphs decoded into the CPU page copy, outline
// glyphs rasterised by FreeType with their glow into a staging record for the upload pass.
#include <algorithm>
#include <cstring>

#include "runtime/archive/run_length.h"
#include "ui/text/font.h"
#include "ui/text/font_texture_manager.h"
#include "ui/text/freetype_face.h"
#include "ui/text/glyph_glow.h"

namespace qor::gfxt {

namespace {

uint32_t U32(const uint8_t* p) { return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24; }

int8_t ClampI8(int32_t v) { return int8_t(std::clamp(v, -128, 127)); }
uint8_t ClampU8(int32_t v) { return uint8_t(std::clamp(v, 0, 255)); }

}  // namespace

void Font::CacheGlyphs(const char16_t* text, bool measure_only) {
  async::ScopedCriticalSection hold(lock_);
  if (!loaded_ || slot_table_ == nullptr || text == nullptr) return;
  if (kind_ == kOutline && face_ == nullptr) return;  // every glyph of a refused face is missing
  bool wrote = false;
  const uint32_t bits = KeyBits();
  const int32_t size_class = GlyphSlotTable::ClassFor(KeyOf(0));
  for (const char16_t* p = text; *p != 0; ++p) {
    const uint16_t code = uint16_t(*p);
    if (GlyphSlotTable::IsBlank(code)) continue;
    // A held glyph found through the remembered lowest slot only gains a reference.
    const int32_t head = FoundSlot(bits | code, code);
    if (head >= 0 && slot_table_->AddReferenceAt(head, size_class, measure_only)) continue;
    bool found = false, reused = false;
    const int32_t slot = slot_table_->AllocGlyphSlot(KeyOf(code), &found, &reused, measure_only);
    if (found || slot < 0) continue;
    if (kind_ == kBitmap) {
      CacheBitmapGlyph(code, slot);
      wrote = true;
    } else {
      CacheOutlineGlyph(code, slot, measure_only);
      wrote = wrote || !measure_only;
    }
  }
  if (wrote) page_changed_ = 2;
}

void Font::ReleaseGlyphs(const char16_t* text) {
  async::ScopedCriticalSection hold(lock_);
  if (slot_table_ == nullptr || text == nullptr) return;
  const uint32_t bits = KeyBits();
  for (const char16_t* p = text; *p != 0; ++p) {
    const uint16_t code = uint16_t(*p);
    if (GlyphSlotTable::IsBlank(code)) continue;
    // The lowest holder is the one released while it has references left.
    const int32_t head = FoundSlot(bits | code, code);
    if (head >= 0 && slot_table_->DropReferenceAt(head)) continue;
    slot_table_->ReleaseGlyphSlot(KeyOf(code));
  }
}

void Font::CacheBitmapGlyph(uint16_t code, int32_t slot) {
  const uint32_t w = cell_width_, h = cell_height_;
  const uint32_t column = uint32_t(slot) % cells_per_row_, row = uint32_t(slot) / cells_per_row_;
  const uint64_t x0 = uint64_t(column) * (w + 1), y0 = uint64_t(row) * (h + 1);
  // The cell is cleared first: a reused slot must not show its old glyph where the new one
  // has no data.
  for (uint32_t y = 0; y < h; ++y) std::memset(cpu_page_ + ((y0 + y) * page_width_ + x0) * 2, 0, w * 2);
  const uint32_t g = uint32_t(GlyphOrZero(code));
  if (g >= glyph_count_) return;
  const uint8_t* source = nullptr;
  if (compressed_) {
    const uint64_t begin = U32(bitmap_data_ + 4ull * g), end = U32(bitmap_data_ + 4ull * g + 4);
    if (begin > end || end > bitmap_size_) return;
    std::memset(decode_buffer_.data(), 0, bytes_per_glyph_);
    uint64_t size = bytes_per_glyph_;
    if (io::DecodeRunLength(bitmap_data_ + begin, end - begin, decode_buffer_.data(), &size, nullptr) == nullptr)
      return;
    source = decode_buffer_.data();
  } else {
    source = bitmap_data_ + uint64_t(g) * bytes_per_glyph_;
  }
  const uint32_t row_bytes = bytes_per_glyph_ / h;
  for (uint32_t y = 0; y < h; ++y) {
    const uint8_t* in = source + uint64_t(y) * row_bytes;
    uint8_t* out = cpu_page_ + ((y0 + y) * page_width_ + x0) * 2;
    for (uint32_t x = 0; x < w; ++x) {
      uint32_t fill = 0, border = 0;
      if (!two_channels_ && bits_per_pixel_ == 2) {
        fill = ((in[x / 4] >> (2 * (x % 4))) & 3) * 85;
      } else if (!two_channels_) {
        fill = ((in[x / 2] >> (4 * (x % 2))) & 15) * 17;
      } else if (bits_per_pixel_ == 2) {
        const uint32_t bits = in[x / 2] >> (4 * (x % 2));
        fill = (bits & 3) * 85;
        border = ((bits >> 2) & 3) * 85;
      } else {
        fill = (in[x] & 15) * 17;
        border = (in[x] >> 4) * 17;
      }
      out[2 * x] = uint8_t(fill);
      if (two_channels_) out[2 * x + 1] = uint8_t(border);
    }
  }
}

void Font::CacheOutlineGlyph(uint16_t code, int32_t slot, bool measure_only) {
  uint32_t index = face_->CharIndex(code);
  bool box = false;
  if (index == 0) {
    index = face_->CharIndex('9');
    box = true;
  }
  FreeTypeFace::Bitmap bm;
  if (!face_->Render(index, &bm)) bm = FreeTypeFace::Bitmap{};
  const int32_t ascender = face_->AscenderPixels();
  GlyphMetrics& m = glyph_metrics_[uint64_t(slot)];
  m.left = ClampI8(bm.left - 1);
  m.width = ClampU8(bm.width);
  m.right = ClampI8(bm.advance / 64 - bm.left - bm.width + 1);
  m.top = int16_t(std::clamp(ascender - bm.top, -32768, 32767));
  if (measure_only) return;

  const int32_t b = border_width_;
  const int32_t s = slot_table_->RowClass(slot);
  const auto x = uint16_t((slot % GlyphSlotTable::kOutlineGrid) * s);
  const auto y = uint16_t(slot_table_->RowY(slot));
  const auto c = uint16_t(1 + pixel_size_ + 2 * b);
  uploaded_this_frame_ = 0;
  FontTextureManager::FontTexture* t = glyph_renderer_->Take(x, y, c, s);
  if (t == nullptr) {
    // No staging record free: the glyph stays measured only and a later request draws it.
    slot_table_->slot(slot).flags |= GlyphSlotTable::kMeasuredOnly;
    return;
  }
  const int32_t a = t->allocation_size;
  // The glyph and its spread stay inside the A x A buffer.
  const int32_t limit = std::max(0, a - 2 * b - 2);
  const int32_t w = std::min({bm.width, kStoredCell, limit});
  const int32_t h = std::min({bm.rows, kStoredCell, limit});
  const GlowTarget target{t->pixels.data(), a, b == 0 ? 1 : 1 + b, b};
  if (box) {
    const int32_t thick = w / 15 + 2;
    for (int32_t j = 1; j < h; ++j) {
      for (int32_t i = 1; i < w; ++i) {
        if (!(i <= thick || i >= w - thick || j <= thick || j >= h - thick)) continue;
        const int32_t X = 1 + i, Y = b + j;
        if (X >= a || Y >= a) continue;
        uint8_t* texel = t->pixels.data() + (int64_t{Y} * a + X) * 2;
        texel[0] = texel[1] = 255;
      }
    }
  } else if (w > 0 && h > 0) {
    const GlowSource source{bm.pixels, bm.pitch, w, h};
    RenderGlyphTexels(source, target, b, strong_ != 0, glow_scratch_.data(), true);
  }
  if (!glyph_renderer_->Queue(t)) slot_table_->slot(slot).flags |= GlyphSlotTable::kMeasuredOnly;
}

}  // namespace qor::gfxt
