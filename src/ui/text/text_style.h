#pragma once
// Text styles: 92-byte records of font, size, colours, spacing and ruby settings that a
// text object takes as a whole, and the fixed-size store of registered styles. A style
// table image holds a u16 record count at byte 8 and the records from byte 12 on.
#include <cstdint>
#include <utility>
#include <vector>

namespace qor::gfxt {

struct TextStyleRecord {
  static constexpr uint32_t kNoRubyStyle = 0x7F9000CFu;
  uint32_t style_id = 0;
  uint32_t font_id = 0;
  int32_t pixel_size = 0;
  int32_t border_width = 0;
  float glyph_width = 0.0f;   // 0: the font's
  float glyph_height = 0.0f;  // 0: derived from the width
  uint8_t color0[4] = {};
  uint8_t color1[4] = {};
  uint8_t strong_color0[4] = {};
  uint8_t strong_color1[4] = {};
  uint8_t unused[12] = {};
  uint8_t gradient_mode = 0;
  uint8_t outline_mode = 0;
  uint8_t tab_width = 0;  // half cells
  uint8_t flags = 0;      // bit 0 fixed pitch, bit 1 half line spacing above lines, bit 2 strong
  uint8_t outline_color[4] = {};
  float ruby_offset = 0.0f;
  float ruby_scale = 0.0f;
  uint32_t ruby_style_id = kNoRubyStyle;
  float line_spacing = 0.0f;
  float line_height_override = 0.0f;
  float char_spacing = 0.0f;
  float trim_factor = 0.0f;
  float space_extra = 0.0f;
};
static_assert(sizeof(TextStyleRecord) == 92, "style records are stored 92 bytes each");

constexpr uint64_t kTextStyleTableHeader = 12;

// The record count of a style table image, or -1 when the image is shorter than its header
// or its records run past its end.
int64_t TextStyleTableCount(const void* image, uint64_t size);

class TextStyleStore {
 public:
  struct Entry {
    uint32_t owner_tag = 0;   // the first registration's tag
    uint32_t references = 0;  // all tags together
    TextStyleRecord style;
    std::vector<std::pair<uint32_t, uint32_t>> holders;  // {owner tag, references}
  };

  // capacity records, all free; drops whatever was registered.
  void Init(uint32_t capacity);
  // Registers every record of the table in order: an id already registered gains a reference
  // from this tag (the first registration's record stays in force); a new id takes a free
  // record, and is left out when none is free. False (nothing registered) for a malformed
  // table; true otherwise, also when some styles found no free record.
  bool Register(const void* image, uint64_t size, uint32_t owner_tag);
  // One reference less, for every style, of those the tag holds; a style no tag holds any
  // more returns to the free records.
  void Unregister(uint32_t owner_tag);
  const TextStyleRecord* Find(uint32_t style_id) const;

  uint32_t capacity() const { return uint32_t(storage_.size()); }
  uint32_t registered() const { return uint32_t(order_.size()); }
  const Entry& entry(uint32_t i) const { return storage_[order_[i]]; }

 private:
  std::vector<Entry> storage_;
  std::vector<uint32_t> free_;   // indices into storage_
  std::vector<uint32_t> order_;  // registration order
};

}  // namespace qor::gfxt
