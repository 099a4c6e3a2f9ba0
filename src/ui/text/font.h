#pragma once
// A font loaded from one file image the caller keeps alive: a texture-page font (glyphs
// pre-rendered into texture pages), a bitmap font (packed glyph bitmaps decoded into one
// shared page on demand) or an outline font (a FreeType face rasterised on demand, with a
// glow border, into one render-target page). The first two are "qFNT" images; anything
// else is handed to FreeType. Every query and setting takes the font's re-entrant lock.
#include <atomic>
#include <cstdint>

#include "runtime/async/critical_section.h"
#include "runtime/memory/allocator.h"
#include "ui/text/font_block.h"
#include "ui/text/glyph_slot_table.h"

namespace qor::gfx {
class CommandContext;
class PixelBuffer;
}  // namespace qor::gfx

namespace qor::gfxt {

class FreeTypeFace;

class Font {
 public:
  enum Kind : uint32_t { kTexturePage = 0, kBitmap = 1, kOutline = 2 };
  static constexpr uint32_t kPageSize = 2048;
  static constexpr int32_t kMaxPixelSize = 105;
  static constexpr int32_t kMaxBorderWidth = 15;
  static constexpr int32_t kStoredCell = 135;  // largest glyph bitmap an outline font keeps

  struct Range {
    uint16_t first_code;
    uint16_t last_code;
    uint16_t first_glyph;
  };
  struct WidthEntry {
    uint8_t left_trim;
    uint8_t width;
    uint8_t right_trim;
    uint8_t advance;
  };
  struct GlyphRect {
    float u, v, du, dv;
  };
  // What laying out one glyph reads, answered by one look-up: GetAdvance, GetGlyphMetrics'
  // trims and width, GetGlyphTopOffset and GetGlyphRect of the same code.
  struct GlyphLayout {
    float advance = 0, left = 0, width = 0, right = 0, top = 0;
    GlyphRect rect{0, 0, 0, 0};
  };
  // Outline font, one per glyph slot: left bearing - 1, bitmap width, right bearing
  // (advance - left bearing - width + 1), top offset (ascender - bitmap top). The top
  // offset is signed and wider than a byte: a bitmap reaching above the ascender (accented
  // capitals) has a negative one, and glyphs below the baseline at large sizes pass 127.
  struct GlyphMetrics {
    int8_t left;
    uint8_t width;
    int8_t right;
    int16_t top;
  };
  class FontTextureManager;

  Font();
  ~Font();
  Font(const Font&) = delete;
  Font& operator=(const Font&) = delete;

  // Loads the image and answers the first page; null when the image is malformed or a
  // page cannot be made, with the font left unloaded. An outline face FreeType refuses
  // still loads: every glyph of it is missing.
  gfx::PixelBuffer* Load(const void* image, uint64_t size, uint32_t page_width, uint32_t page_height,
                         memory::AllocatorBase* allocator);
  void Unload();

  int32_t FindGlyphIndex(uint16_t code);
  float GetAdvance(uint16_t code, bool include_border);
  float GetGlyphMetrics(uint16_t code, float* left, float* width, float* right, bool include_border);
  float GetGlyphTopOffset(uint16_t code);
  GlyphRect GetGlyphRect(uint16_t code, bool include_border);
  void GetGlyphLayout(uint16_t code, bool include_border, GlyphLayout* out);
  // GetGlyphLayout for a caller that already holds the font's lock (a layout does).
  void GetGlyphLayoutHeld(uint16_t code, bool include_border, GlyphLayout* out) {
    if (kind_ == kOutline && slot_table_ != nullptr && glyph_metrics_.data() != nullptr) {
      const uint32_t packed = (KeyBits() | code) | (include_border ? 0x80000000u : 0u);
      const RememberedLayout& memo = remembered_layouts_[(packed ^ packed >> 13) & (kRememberedSlots - 1)];
      if (memo.generation == slot_table_->generation() && memo.key == packed) {
        *out = memo.layout;
        return;
      }
    }
    LookUpGlyphLayout(code, include_border, out);
  }
  float GetCellWidth(bool include_border);
  float GetCellHeight(bool include_border);
  float GetSideOffset(bool include_border);
  // GetCellWidth and GetSideOffset without (index 0) and with (1) the border, in one call.
  void GetCellWidthsAndSideOffsets(float cell_width[2], float side_offset[2]);
  bool IsSubstituted(uint16_t code);
  void SetPixelSize(int32_t size);
  void SetBorder(int32_t border);
  void SetStrong(uint8_t strong);

  // Places every character of the NUL-terminated text in the page (a reference each),
  // rasterising or decoding those not yet there; measure-only records outline metrics
  // without rasterising. ReleaseGlyphs drops the references again.
  void CacheGlyphs(const char16_t* text, bool measure_only = false);
  void ReleaseGlyphs(const char16_t* text);

  // The rendering thread's per-frame pass (under the lock): clears a fresh outline page,
  // retires staging records, draws pending glyphs into the page; writes a bitmap font's
  // changed CPU page into its texture. True when it bound the page as the render target.
  bool FlushGlyphUploads(gfx::CommandContext** context, uint32_t frame);

  void Lock() { lock_.Enter(); }
  void Unlock() { lock_.Leave(); }

  bool loaded() const { return loaded_ != 0; }
  uint32_t kind() const { return kind_; }
  uint8_t page_count() const { return page_count_; }
  gfx::PixelBuffer* page(uint32_t i) const { return i < page_count_ ? pages_[i] : nullptr; }
  GlyphSlotTable* slot_table() const { return slot_table_; }
  FontTextureManager* glyph_renderer() const { return glyph_renderer_; }
  const uint8_t* cpu_page() const { return cpu_page_; }
  int32_t pixel_size() const { return pixel_size_; }
  int32_t border_width() const { return border_width_; }
  uint16_t border() const { return border_; }
  uint16_t cell_width() const { return cell_width_; }
  uint16_t cell_height() const { return cell_height_; }
  uint32_t cells_per_row() const { return cells_per_row_; }
  uint8_t strong() const { return strong_; }
  uint8_t page_changed() const { return page_changed_; }
  bool has_face() const { return face_ != nullptr; }
  // FreeType size requests made so far (SetPixelSize asks only on a change).
  uint32_t size_requests() const { return size_requests_; }
  const GlyphMetrics& metrics(int32_t slot) const { return glyph_metrics_[uint64_t(slot)]; }

 private:
  friend class FontTextureManager;

  bool LoadHeader(const uint8_t* image, uint64_t size);
  bool LoadPages(const uint8_t* image, uint64_t size, uint32_t page_width, uint32_t page_height);
  bool SetUpOutline(const uint8_t* image, uint64_t size, uint32_t page_width, uint32_t page_height);
  void ResetFields();
  GlyphSlotTable::Key KeyOf(uint16_t code) const {
    if (kind_ != kOutline) return GlyphSlotTable::Key{code, 0, 0, 0};
    return GlyphSlotTable::Key{code, uint8_t(pixel_size_), uint8_t(border_width_), uint8_t(strong_ != 0)};
  }
  int32_t GlyphOrZero(uint16_t code);
  // Outline lookups: the slot of the character, caching it measure-only when absent;
  // slot 0 when it cannot be cached.
  int32_t MeasuredSlot(uint16_t code);
  // The slot FindGlyphSlot answers for the key, remembered while the slot table's
  // generation stands; -1 when the key has no slot.
  int32_t FoundSlot(GlyphSlotTable::Key key) { return FoundSlot(PackKey(key), key.code); }
  // The same for the code whose packed key (PackKey of KeyOf(code)) is given.
  int32_t FoundSlot(uint32_t packed, uint16_t code) {
    RememberedSlot& r = remembered_[(packed ^ packed >> 13) & (kRememberedSlots - 1)];
    const uint32_t generation = slot_table_->generation();
    if (r.generation == generation && r.key == packed) return r.slot;
    const int32_t slot = slot_table_->FindGlyphSlot(KeyOf(code));
    // Only hits are remembered: a missing key may find a slot later without a new generation.
    if (slot >= 0) r = RememberedSlot{packed, generation, slot};
    return slot;
  }
  // PackKey(KeyOf(code)) is code | KeyBits(): the settings' part of every key.
  uint32_t KeyBits() const { return kind_ == kOutline ? PackKey(KeyOf(0)) : 0; }
  static uint32_t PackKey(const GlyphSlotTable::Key& k) {
    return uint32_t{k.code} | uint32_t{k.pixel_size} << 16 | uint32_t(k.border & 0x3F) << 24 |
           uint32_t(k.strong != 0) << 30;
  }
  GlyphRect OutlineRect(int32_t slot, bool include_border) const;
  void LookUpGlyphLayout(uint16_t code, bool include_border, GlyphLayout* out);
  void ForgetSlots();
  void CacheBitmapGlyph(uint16_t code, int32_t slot);
  void CacheOutlineGlyph(uint16_t code, int32_t slot, bool measure_only);
  bool UploadBitmapPage(gfx::CommandContext** context);

  memory::AllocatorBase* allocator_ = nullptr;
  gfx::PixelBuffer** pages_ = nullptr;
  uint8_t page_count_ = 0;
  uint8_t* cpu_page_ = nullptr;  // bitmap font: width x height x 2, from the global allocator
  uint32_t page_width_ = 0;
  uint32_t page_height_ = 0;
  async::CriticalSection lock_{4000};
  uint8_t loaded_ = 0;
  uint16_t cell_width_ = 0;
  uint16_t cell_height_ = 0;
  uint32_t cells_per_row_ = 0;
  uint16_t border_ = 0;
  uint32_t kind_ = kTexturePage;
  FontBlock<Range> ranges_;
  const WidthEntry* widths_ = nullptr;
  uint32_t width_count_ = 0;
  const uint8_t* substitutions_ = nullptr;  // u16 codes, little-endian
  uint32_t substitution_count_ = 0;
  float inverse_page_width_ = 0.0f;
  float inverse_page_height_ = 0.0f;
  float side_offset_ = 0.0f;
  float side_offset_border_ = 0.0f;
  const uint8_t* bitmap_data_ = nullptr;
  uint64_t bitmap_size_ = 0;
  uint32_t glyph_count_ = 0;  // bitmap font: glyphs the data area holds
  uint32_t bits_per_pixel_ = 0;
  uint8_t two_channels_ = 0;
  uint8_t compressed_ = 0;
  uint32_t padded_row_width_ = 0;
  uint32_t padding_ = 0;
  uint32_t bytes_per_glyph_ = 0;
  FontBlock<uint8_t> decode_buffer_;
  GlyphSlotTable* slot_table_ = nullptr;
  FreeTypeFace* face_ = nullptr;
  FontBlock<GlyphMetrics> glyph_metrics_;
  FontBlock<uint8_t> glow_scratch_;
  int32_t pixel_size_ = 0;
  int32_t border_width_ = 0;
  uint8_t strong_ = 0;
  FontTextureManager* glyph_renderer_ = nullptr;
  uint8_t page_clear_pending_ = 0;
  uint8_t uploaded_this_frame_ = 0;
  uint8_t page_changed_ = 0;
  uint32_t last_upload_frame_ = 0xFFFFFFFFu;
  uint32_t size_requests_ = 0;
  // Slots found for recent keys (direct-mapped): layout asks for each glyph several times.
  struct RememberedSlot {
    uint32_t key;
    uint32_t generation;  // 0: empty
    int32_t slot;
  };
  static constexpr uint32_t kRememberedSlots = 256;
  RememberedSlot remembered_[kRememberedSlots] = {};
  struct RememberedLayout {
    uint32_t key;  // the slot key, bit 31: with the border
    uint32_t generation;
    GlyphLayout layout;
  };
  RememberedLayout remembered_layouts_[kRememberedSlots] = {};
};

}  // namespace qor::gfxt
