// Seed inputs of the font fuzz target, written with the "qFNT" writer: control bytes (page
// size, six character codes), then the image.
#include "formats/dds_writer.h"
#include "formats/qfnt_writer.h"
#include "formats/qtex_writer.h"
#include "formats/text_style_writer.h"
#include "support/seed_writer.h"

namespace {

std::vector<uint8_t> Controls() { return {0x01, 'A', 0, 'B', 0, 'C', 0, '~', 0, ' ', 0, 0x42, 0x30}; }

formats::QfntDesc Bitmap(uint8_t bits, bool two, bool compressed) {
  formats::QfntDesc d;
  d.bitmap = true;
  d.bits_per_pixel = bits;
  d.two_channels = two;
  d.compressed = compressed;
  d.cell_width = 5;
  d.cell_height = 4;
  d.border = 1;
  d.ranges = {{'A', 'C', 0}, {'~', '~', 3}};
  d.has_widths = true;
  d.widths = {{0, 4, 1, 5}, {1, 3, 1, 5}};
  d.has_substitutions = true;
  d.substitutions = {'~'};
  for (int g = 0; g < 4; ++g) {
    formats::QfntGlyph glyph;
    for (int i = 0; i < 30; ++i) {
      glyph.fill.push_back(uint8_t((i + g) % 4));
      glyph.border.push_back(uint8_t(i % 3));
    }
    d.glyphs.push_back(glyph);
  }
  return d;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) return 2;
  fuzz::SeedWriter out(argv[1]);
  const char* names[8] = {"bitmap_1x2",  "bitmap_1x2_rle", "bitmap_1x4",  "bitmap_1x4_rle",
                          "bitmap_2x2", "bitmap_2x2_rle", "bitmap_2x4", "bitmap_2x4_rle"};
  int k = 0;
  for (bool two : {false, true}) {
    for (uint8_t bits : {uint8_t(2), uint8_t(4)}) {
      for (bool rle : {false, true}) {
        out.Add("qfnt_font_fuzz", names[k++], fuzz::SeedWriter::Prefixed(Controls(), formats::BuildQfntImage(Bitmap(bits, two, rle))));
      }
    }
  }
  formats::QfntDesc pages;
  pages.cell_width = 7;
  pages.cells_per_row = 2;
  pages.ranges = {{'A', 'D', 0}};
  formats::QtexImageDesc q;
  q.width = q.height = 16;
  formats::DdsImageDesc dds;
  dds.width = dds.height = 16;
  const std::vector<uint8_t> page = formats::BuildQtexImage(q, formats::BuildDdsImage(dds, formats::DdsChainBytes(16, 16, 1, 1, 1, 32)));
  pages.pages = {page, page};
  out.Add("qfnt_font_fuzz", "texture_pages", fuzz::SeedWriter::Prefixed(Controls(), formats::BuildQfntImage(pages)));
  // Style tables: control bytes (capacity, register twice), then the table.
  std::vector<formats::TextStyleDesc> styles(3);
  styles[0].style_id = 1;
  styles[1].style_id = 2;
  styles[1].ruby_style_id = 1;
  styles[2].style_id = 1;
  out.Add("text_style_fuzz", "three_styles", fuzz::SeedWriter::Prefixed({4, 1}, formats::BuildTextStyleTable(styles)));
  out.Add("text_style_fuzz", "empty", fuzz::SeedWriter::Prefixed({1, 0}, formats::BuildTextStyleTable({})));
  return out.Result();
}
