#include "formats/qfnt_writer.h"

#include <algorithm>
#include <cstring>

namespace formats {

namespace {

void Put16(std::vector<uint8_t>& out, uint32_t v) {
  out.push_back(uint8_t(v));
  out.push_back(uint8_t(v >> 8));
}

void Put32(std::vector<uint8_t>& out, uint32_t v) {
  for (int i = 0; i < 4; ++i) out.push_back(uint8_t(v >> (8 * i)));
}

uint8_t Level(const std::vector<uint8_t>& v, size_t i) { return i < v.size() ? v[i] : 0; }

}  // namespace

std::vector<uint8_t> EncodeRunLength(const std::vector<uint8_t>& bytes) {
  std::vector<uint8_t> out;
  size_t i = 0;
  while (i < bytes.size()) {
    size_t run = 1;
    while (i + run < bytes.size() && bytes[i + run] == bytes[i]) ++run;
    size_t left = run;
    while (left >= 2) {
      const size_t n = std::min<size_t>(left, 256);
      out.push_back(bytes[i]);
      out.push_back(bytes[i]);
      out.push_back(uint8_t(n - 1));
      left -= n;
    }
    if (left == 1) out.push_back(bytes[i]);
    i += run;
  }
  return out;
}

std::vector<uint8_t> PackQfntGlyph(const QfntDesc& d, const QfntGlyph& g) {
  const int border = std::max<int>(d.border, 0);
  const uint32_t w = d.cell_width + border;
  const uint32_t h = (d.cell_height != 0 ? d.cell_height : d.cell_width) + border;
  const bool two = d.two_channels;
  const uint32_t bits = d.bits_per_pixel;
  uint32_t padded = 0, row_bytes = 0;
  if (!two && bits == 2) {
    padded = (w + 3) / 4 * 4;
    row_bytes = padded / 4;
  } else if (!two || bits == 2) {
    padded = (w + 1) / 2 * 2;
    row_bytes = padded / 2;
  } else {
    padded = w;
    row_bytes = w;
  }
  std::vector<uint8_t> out(size_t(row_bytes) * h, 0);
  for (uint32_t y = 0; y < h; ++y) {
    uint8_t* row = out.data() + size_t(y) * row_bytes;
    for (uint32_t x = 0; x < w; ++x) {
      const uint8_t f = Level(g.fill, size_t(y) * w + x), b = Level(g.border, size_t(y) * w + x);
      if (!two && bits == 2) {
        row[x / 4] = uint8_t(row[x / 4] | (f & 3) << (2 * (x % 4)));
      } else if (!two) {
        row[x / 2] = uint8_t(row[x / 2] | (f & 15) << (4 * (x % 2)));
      } else if (bits == 2) {
        row[x / 2] = uint8_t(row[x / 2] | ((f & 3) | (b & 3) << 2) << (4 * (x % 2)));
      } else {
        row[x] = uint8_t((f & 15) | (b & 15) << 4);
      }
    }
  }
  return out;
}

std::vector<uint8_t> BuildQfntImage(const QfntDesc& d) {
  std::vector<uint8_t> out = {'q', 'F', 'N', 'T', 0, 0, 0, 0, 0};
  uint8_t flags = 0;
  if (d.bitmap) flags |= 0x01;
  if (d.bitmap && d.compressed) flags |= 0x02;
  if (d.two_channels) flags |= 0x04;
  if (d.has_widths) flags |= 0x08;
  if (d.has_substitutions) flags |= 0x10;
  if (d.narrow_sides) flags |= 0x20;
  out.push_back(flags);
  out.push_back(0);
  out.push_back(d.bitmap ? d.bits_per_pixel : uint8_t(d.pages.size()));
  out.push_back(d.cell_width);
  out.push_back(d.cell_height);
  out.push_back(d.cells_per_row);
  out.push_back(uint8_t(d.border));
  Put16(out, uint32_t(d.ranges.size()));
  for (const QfntRange& r : d.ranges) {
    Put16(out, r.first_code);
    Put16(out, r.last_code);
    Put16(out, r.first_glyph);
  }
  if (d.has_widths) {
    Put16(out, uint32_t(d.widths.size()));
    for (const QfntWidth& w : d.widths) {
      out.push_back(w.left_trim);
      out.push_back(w.width);
      out.push_back(w.right_trim);
      out.push_back(w.advance);
    }
  }
  if (d.has_substitutions) {
    Put16(out, uint32_t(d.substitutions.size()));
    for (uint16_t c : d.substitutions) Put16(out, c);
  }
  out.resize((out.size() + 127) / 128 * 128, 0);
  if (!d.bitmap) {
    for (const std::vector<uint8_t>& page : d.pages) out.insert(out.end(), page.begin(), page.end());
    return out;
  }
  if (!d.compressed) {
    for (const QfntGlyph& g : d.glyphs) {
      const std::vector<uint8_t> packed = PackQfntGlyph(d, g);
      out.insert(out.end(), packed.begin(), packed.end());
    }
    return out;
  }
  std::vector<std::vector<uint8_t>> streams;
  for (const QfntGlyph& g : d.glyphs) streams.push_back(EncodeRunLength(PackQfntGlyph(d, g)));
  uint32_t at = uint32_t(4 * (streams.size() + 1));
  for (const std::vector<uint8_t>& s : streams) {
    Put32(out, at);
    at += uint32_t(s.size());
  }
  Put32(out, at);
  for (const std::vector<uint8_t>& s : streams) out.insert(out.end(), s.begin(), s.end());
  return out;
}

}  // namespace formats
