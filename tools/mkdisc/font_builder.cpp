#include "mkdisc/font_builder.h"

#include <ft2build.h>
#include FT_FREETYPE_H

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "formats/manifest_text.h"
#include "formats/qfnt_writer.h"

namespace mkdisc {

namespace {

bool ReadFace(const std::string& folder, const std::string& name, std::vector<uint8_t>* out) {
  std::filesystem::path path(name);
  if (path.is_relative()) path = std::filesystem::path(folder) / path;
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  out->assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  return !out->empty();
}

// Renders every code of the ranges into the description's glyphs.
bool RenderGlyphs(const std::vector<uint8_t>& face_bytes, uint32_t pixels, formats::QfntDesc* d, std::string* error) {
  FT_Library library = nullptr;
  FT_Face face = nullptr;
  if (FT_Init_FreeType(&library) != 0) {
    *error = "FreeType does not start";
    return false;
  }
  bool ok = FT_New_Memory_Face(library, face_bytes.data(), FT_Long(face_bytes.size()), 0, &face) == 0;
  FT_Size_RequestRec request{};
  request.type = FT_SIZE_REQUEST_TYPE_CELL;
  request.height = FT_Long(pixels) * 64;
  ok = ok && FT_Request_Size(face, &request) == 0;
  if (!ok) {
    *error = "the face cannot be opened at that size";
    if (face != nullptr) FT_Done_Face(face);
    FT_Done_FreeType(library);
    return false;
  }
  const int border = std::max<int>(d->border, 0);
  const int w = d->cell_width + border, h = d->cell_height + border;
  const int top_levels = (1 << d->bits_per_pixel) - 1;
  const int ascender = int(int64_t{face->size->metrics.y_ppem} * face->ascender / face->units_per_EM);
  for (const formats::QfntRange& r : d->ranges) {
    for (uint32_t code = r.first_code; code <= r.last_code; ++code) {
      formats::QfntGlyph g;
      g.fill.assign(size_t(w) * h, 0);
      g.border.assign(size_t(w) * h, 0);
      formats::QfntWidth width;
      if (FT_Load_Char(face, code, FT_LOAD_NO_BITMAP) == 0 && FT_Render_Glyph(face->glyph, FT_RENDER_MODE_NORMAL) == 0) {
        const FT_Bitmap& b = face->glyph->bitmap;
        const int x0 = border / 2 + std::max(0, int(face->glyph->bitmap_left));
        const int y0 = border / 2 + ascender - face->glyph->bitmap_top;
        for (int y = 0; y < int(b.rows); ++y) {
          for (int x = 0; x < int(b.width); ++x) {
            const int X = x0 + x, Y = y0 + y;
            if (X < 0 || Y < 0 || X >= w || Y >= h) continue;
            g.fill[size_t(Y) * w + X] = uint8_t(b.buffer[y * b.pitch + x] * top_levels / 255);
          }
        }
        width.left_trim = uint8_t(std::max(0, int(face->glyph->bitmap_left)));
        width.width = uint8_t(std::min<int>(int(b.width), w));
        width.advance = uint8_t(std::clamp<long>(face->glyph->advance.x / 64, 0, 255));
      }
      // The border channel: the fill dilated by half the border.
      const int radius = std::max(1, border / 2);
      for (int y = 0; y < h && d->two_channels; ++y) {
        for (int x = 0; x < w; ++x) {
          uint8_t m = 0;
          for (int dy = -radius; dy <= radius; ++dy) {
            for (int dx = -radius; dx <= radius; ++dx) {
              const int X = x + dx, Y = y + dy;
              if (X >= 0 && Y >= 0 && X < w && Y < h) m = std::max(m, g.fill[size_t(Y) * w + X]);
            }
          }
          g.border[size_t(y) * w + x] = m;
        }
      }
      d->glyphs.push_back(std::move(g));
      d->widths.push_back(width);
    }
  }
  FT_Done_Face(face);
  FT_Done_FreeType(library);
  return true;
}

}  // namespace

bool CompileFontManifest(const std::string& text, const std::string& folder, std::vector<uint8_t>* out,
                         std::string* error) {
  formats::QfntDesc d;
  d.bitmap = true;
  d.cell_width = d.cell_height = 16;
  std::string face_name;
  bool outline = false;
  uint32_t pixels = 16;
  size_t start = 0;
  int line_number = 0;
  while (start <= text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    const std::string line = text.substr(start, end - start);
    start = end + 1;
    ++line_number;
    const std::vector<std::string> t = formats::ManifestTokens(line);
    if (t.empty() || t[0][0] == '#') continue;
    uint32_t a = 0, b = 0;
    const bool one = t.size() == 2 && formats::ManifestNumber(t[1], &a);
    const bool two = t.size() == 3 && formats::ManifestNumber(t[1], &a) && formats::ManifestNumber(t[2], &b);
    bool ok = true;
    if ((t[0] == "outline" || t[0] == "bitmap") && t.size() == 2) {
      outline = t[0] == "outline";
      face_name = t[1];
    } else if (t[0] == "pixels" && one && a >= 1 && a <= 200) {
      pixels = a;
    } else if (t[0] == "cell" && two && a >= 1 && a <= 200 && b >= 1 && b <= 200) {
      d.cell_width = uint8_t(a);
      d.cell_height = uint8_t(b);
    } else if (t[0] == "border" && one && a <= 8) {
      d.border = int8_t(a);
    } else if (t[0] == "bits" && one && (a == 2 || a == 4)) {
      d.bits_per_pixel = uint8_t(a);
    } else if (t[0] == "channels" && one && (a == 1 || a == 2)) {
      d.two_channels = a == 2;
    } else if (t[0] == "compressed" && one && a <= 1) {
      d.compressed = a == 1;
    } else if (t[0] == "range" && two && a <= b && b <= 0xFFFF) {
      uint32_t next = 0;
      for (const formats::QfntRange& r : d.ranges) next += uint32_t(r.last_code - r.first_code) + 1;
      ok = (d.ranges.empty() || a > d.ranges.back().last_code) && next + (b - a) < 0x10000;
      d.ranges.push_back({uint16_t(a), uint16_t(b), uint16_t(next)});
    } else if (t[0] == "substitute" && one && a <= 0xFFFF) {
      d.has_substitutions = true;
      d.substitutions.push_back(uint16_t(a));
    } else {
      ok = false;
    }
    if (!ok) {
      *error = "line " + std::to_string(line_number) + ": bad directive: " + line;
      return false;
    }
  }
  std::vector<uint8_t> face;
  if (face_name.empty() || !ReadFace(folder, face_name, &face)) {
    *error = "cannot read the face file \"" + face_name + "\"";
    return false;
  }
  if (outline) {
    *out = std::move(face);
    return true;
  }
  if (d.ranges.empty()) {
    *error = "a bitmap font needs a range";
    return false;
  }
  if (int(d.cell_width) + d.border > 255 || int(d.cell_height) + d.border > 255) {
    *error = "cell too large";
    return false;
  }
  d.has_widths = true;
  if (!RenderGlyphs(face, pixels, &d, error)) return false;
  *out = formats::BuildQfntImage(d);
  return true;
}

}  // namespace mkdisc
