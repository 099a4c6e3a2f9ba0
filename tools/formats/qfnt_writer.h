#pragma once
// Builds "qFNT" font images: texture-page fonts (qtex pages back to back) and bitmap fonts
// (glyph bitmaps of 2 or 4 bits per pixel, one or two channels, optionally run-length
// compressed behind a u32 offset table), with the optional width table and substitution
// list. Offsets and counts are computed; tests that need malformed images patch the result.
#include <cstdint>
#include <vector>

namespace formats {

struct QfntRange {
  uint16_t first_code = 0;
  uint16_t last_code = 0;
  uint16_t first_glyph = 0;
};

struct QfntWidth {
  uint8_t left_trim = 0;
  uint8_t width = 0;
  uint8_t right_trim = 0;
  uint8_t advance = 0;
};

// One bitmap glyph: (cell width + border) x (cell height + border) stored levels, row by
// row, each 0 .. 2^bits - 1; `border` is read only by two-channel fonts. Short vectors
// count as zeros.
struct QfntGlyph {
  std::vector<uint8_t> fill;
  std::vector<uint8_t> border;
};

struct QfntDesc {
  bool bitmap = false;
  bool compressed = false;
  bool two_channels = false;
  bool narrow_sides = false;
  bool has_widths = false;
  bool has_substitutions = false;
  uint8_t bits_per_pixel = 4;  // bitmap font: 2 or 4
  uint8_t cell_width = 8;
  uint8_t cell_height = 0;  // 0: same as the width
  uint8_t cells_per_row = 16;
  int8_t border = 0;
  std::vector<QfntRange> ranges;
  std::vector<QfntWidth> widths;
  std::vector<uint16_t> substitutions;
  std::vector<std::vector<uint8_t>> pages;  // texture-page font: qtex images
  std::vector<QfntGlyph> glyphs;            // bitmap font
};

std::vector<uint8_t> BuildQfntImage(const QfntDesc& desc);
// The stored bytes of one glyph (rows padded as the format asks).
std::vector<uint8_t> PackQfntGlyph(const QfntDesc& desc, const QfntGlyph& glyph);
// Runs of 2..256 equal bytes become b b (n - 1); other bytes stay as they are.
std::vector<uint8_t> EncodeRunLength(const std::vector<uint8_t>& bytes);

}  // namespace formats
