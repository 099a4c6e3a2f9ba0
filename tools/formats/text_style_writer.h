#pragma once
// Text style archives from text: a "qARC" image with one style table per "table" line.
// A style table holds a u16 record count at byte 8 and 92-byte records from byte 12.
//
//   table <name>            starts a table (entry id NameHash(name))
//   style <id>              starts a record of the current table
//   font <id>  size <px>  border <px>  glyph <width> <height>
//   color0|color1|strong0|strong1|outline_color <0xRRGGBBAA>
//   gradient|outline|tab|flags <n>
//   ruby_offset|ruby_scale|line_spacing|line_height|char_spacing|trim|space_extra <decimal>
//   ruby_style <id>
// Ids and integers are decimal or 0x hexadecimal; "hash:<name>" is NameHash(name). A record
// starts with the defaults of a fresh text object (white colours, red strong colours, black
// outline, tab 4, ruby scale 0.5, trim 1, no ruby style). Blank and '#' lines are skipped.
#include <cstdint>
#include <string>
#include <vector>

namespace formats {

constexpr uint32_t kTextStyleRecordSize = 92;

// One record's bytes, as the layout reads them.
struct TextStyleDesc {
  uint32_t style_id = 0;
  uint32_t font_id = 0;
  int32_t pixel_size = 0;
  int32_t border_width = 0;
  float glyph_width = 0.0f;
  float glyph_height = 0.0f;
  uint32_t color0 = 0xFFFFFFFFu;  // 0xRRGGBBAA
  uint32_t color1 = 0xFFFFFFFFu;
  uint32_t strong0 = 0xFF0000FFu;
  uint32_t strong1 = 0xFF0000FFu;
  uint8_t gradient_mode = 0;
  uint8_t outline_mode = 0;
  uint8_t tab_width = 4;
  uint8_t flags = 0;
  uint32_t outline_color = 0x000000FFu;
  float ruby_offset = 0.0f;
  float ruby_scale = 0.5f;
  uint32_t ruby_style_id = 0x7F9000CFu;
  float line_spacing = 0.0f;
  float line_height_override = 0.0f;
  float char_spacing = 0.0f;
  float trim_factor = 1.0f;
  float space_extra = 0.0f;
};

std::vector<uint8_t> BuildTextStyleTable(const std::vector<TextStyleDesc>& styles);
// False with "line N: reason" in `error` on a bad line.
bool CompileTextStyles(const std::string& text, std::vector<uint8_t>* out, std::string* error);

}  // namespace formats
