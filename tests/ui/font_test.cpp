#include "ui/text/font.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>

#include "ui/text/font_manager.h"
#include "ui/text/font_texture_manager.h"
#include "ui_test_support.h"

namespace ui_test {
namespace {

using qor::gfxt::Font;
using qor::gfxt::FontManager;

TEST_F(FontTest, ManagerCountsReferencesAndHoldsSixteenFonts) {
  FontManager* m = FontManager::Create(nullptr);
  ASSERT_NE(m, nullptr);
  EXPECT_EQ(FontManager::Create(nullptr), m);
  const std::vector<uint8_t> image = formats::BuildQfntImage(BitmapDesc(4, false, false));
  Font* a = m->Acquire(7, image.data(), image.size());
  ASSERT_NE(a, nullptr);
  EXPECT_TRUE(a->loaded());
  EXPECT_EQ(m->Acquire(7, nullptr, 0), a);  // a second holder
  m->Release(7);
  EXPECT_EQ(m->Find(7), a);
  EXPECT_TRUE(a->loaded());
  m->Release(7);
  EXPECT_EQ(m->Find(7), nullptr);
  EXPECT_FALSE(a->loaded());
  m->Release(7);  // unknown ids are ignored

  // Without an image the slot is filled and the caller loads the font.
  for (uint32_t id = 1; id <= FontManager::kSlotCount; ++id) {
    Font* f = m->Acquire(id, nullptr, 0);
    ASSERT_NE(f, nullptr);
    EXPECT_FALSE(f->loaded());
  }
  EXPECT_EQ(m->Acquire(100, nullptr, 0), nullptr);
  EXPECT_EQ(m->Acquire(101, image.data(), image.size()), nullptr);
  m->Release(3);
  EXPECT_NE(m->Acquire(100, image.data(), image.size()), nullptr);
  // A bad image leaves the slot free.
  m->Release(4);
  EXPECT_EQ(m->Acquire(102, image.data(), 10), nullptr);
  EXPECT_EQ(m->Find(102), nullptr);
  FontManager::Destroy();
  EXPECT_EQ(FontManager::Get(), nullptr);
}

TEST_F(FontTest, OutlineSettingsClampAndRequestSizesOnlyOnChange) {
  Font* f = LoadOutline(512);
  ASSERT_TRUE(f->loaded() && f->has_face());
  EXPECT_EQ(f->kind(), Font::kOutline);
  EXPECT_EQ(f->pixel_size(), 105);
  EXPECT_EQ(f->border_width(), 15);
  EXPECT_EQ(f->size_requests(), 1u);
  struct Case {
    int32_t size, border;
    int32_t want_size, want_border;
    uint32_t requests;
  };
  const Case cases[] = {
      {0, -3, 1, 0, 2}, {1, 0, 1, 0, 2}, {200, 40, 105, 15, 3}, {105, 15, 105, 15, 3}, {32, 4, 32, 4, 4},
  };
  for (const Case& c : cases) {
    f->SetPixelSize(c.size);
    f->SetBorder(c.border);
    EXPECT_EQ(f->pixel_size(), c.want_size) << c.size;
    EXPECT_EQ(f->border_width(), c.want_border) << c.border;
    EXPECT_EQ(f->border(), 2 * c.want_border);
    EXPECT_EQ(f->size_requests(), c.requests) << c.size;
  }
  EXPECT_EQ(f->GetSideOffset(true), -4.0f);
  EXPECT_EQ(f->GetCellWidth(true), 40.0f);
  EXPECT_EQ(f->GetCellWidth(false), 32.0f);
}

TEST_F(FontTest, HeaderFieldsGiveCellsSidesAndSquareCells) {
  formats::QfntDesc d = BitmapDesc(4, false, false);
  d.cell_height = 0;  // square
  d.border = 2;
  d.narrow_sides = true;
  d.glyphs.clear();
  Font* f = LoadFont(formats::BuildQfntImage(d));
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(f->GetCellWidth(true), 12.0f);
  EXPECT_EQ(f->GetCellHeight(true), 12.0f);
  EXPECT_EQ(f->GetCellHeight(false), 10.0f);
  EXPECT_EQ(f->GetSideOffset(false), -1.0f);
  EXPECT_EQ(f->GetSideOffset(true), -2.0f);
  // A negative border byte counts as none.
  d.border = -5;
  d.narrow_sides = false;
  Font* g = LoadFont(formats::BuildQfntImage(d));
  ASSERT_NE(g, nullptr);
  EXPECT_EQ(g->border(), 0);
  EXPECT_EQ(g->GetCellWidth(true), 10.0f);
  EXPECT_EQ(g->GetSideOffset(true), 0.0f);
}

TEST_F(FontTest, RangesWidthsAndSubstitutions) {
  formats::QfntDesc d;
  d.cells_per_row = 4;
  d.cell_width = 8;
  d.ranges = {{'0', '9', 0}, {'A', 'C', 10}, {'a', 'a', 13}};
  d.has_widths = true;
  d.widths.assign(12, formats::QfntWidth{1, 5, 2, 6});
  d.widths[0].advance = 9;
  d.widths[11] = {3, 4, 1, 7};
  d.has_substitutions = true;
  d.substitutions = {'?', 0x3042};
  d.pages = {QtexPage(64), QtexPage(64)};
  Font* f = LoadFont(formats::BuildQfntImage(d));
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(f->kind(), Font::kTexturePage);
  EXPECT_EQ(f->page_count(), 2);
  struct Case {
    char16_t code;
    int32_t glyph;
    float advance;
  };
  const Case cases[] = {
      {u'0', 0, 9}, {u'9', 9, 6}, {u'A', 10, 6}, {u'B', 11, 7}, {u'C', 12, 8}, {u'a', 13, 8}, {u'5', 5, 6},
      {u'=', -1, 9},  // between ranges: glyph 0's advance
      {u'z', -1, 9}, {u'\0', -1, 9},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(f->FindGlyphIndex(c.code), c.glyph) << char(c.code);
    EXPECT_EQ(f->GetAdvance(c.code, false), c.advance) << char(c.code);  // no width entry: the cell width
  }
  float left = -1, width = -1, right = -1;
  EXPECT_EQ(f->GetGlyphMetrics(u'B', &left, &width, &right, false), 7.0f);
  EXPECT_EQ(left, 3.0f);
  EXPECT_EQ(width, 4.0f);
  EXPECT_EQ(right, 1.0f);
  EXPECT_EQ(f->GetGlyphMetrics(u'C', &left, &width, &right, false), 8.0f);
  EXPECT_EQ(width, 0.0f);
  EXPECT_TRUE(f->IsSubstituted(0x3042));
  EXPECT_FALSE(f->IsSubstituted('!'));
  // Glyph 13 sits in cell (1, 3) of 9 x 9 texel cells on a 64-texel page.
  const Font::GlyphRect r = f->GetGlyphRect(u'a', true);
  EXPECT_FLOAT_EQ(r.u, 9.0f / 64);
  EXPECT_FLOAT_EQ(r.v, 27.0f / 64);
  EXPECT_FLOAT_EQ(r.du, 8.0f / 64);

  d.ranges.clear();  // N = 0 finds nothing
  Font* empty = LoadFont(formats::BuildQfntImage(d));
  ASSERT_NE(empty, nullptr);
  EXPECT_EQ(empty->FindGlyphIndex(u'A'), -1);
  EXPECT_EQ(empty->FindGlyphIndex(0), -1);
}

// Expected page texels of glyph g of BitmapDesc.
void ExpectCell(const Font& f, uint32_t page, uint32_t x0, uint32_t y0, uint8_t fill, uint8_t border, bool two) {
  const uint8_t* p = f.cpu_page();
  for (uint32_t y = 0; y < 6; ++y) {
    for (uint32_t x = 0; x < 10; ++x) {
      const uint8_t* t = p + ((y0 + y) * page + x0 + x) * 2;
      ASSERT_EQ(t[0], fill) << x << "," << y;
      ASSERT_EQ(t[1], two ? border : 0) << x << "," << y;
    }
    // The column after the cell is not written: padding pixels stay out of the page.
    EXPECT_EQ(p[((y0 + y) * page + x0 + 10) * 2], 0);
  }
}

TEST_F(FontTest, BitmapGlyphsDecodeIntoThePageInEveryStoredLayout) {
  struct Case {
    uint8_t bits;
    bool two, compressed;
    uint32_t padded, glyph_bytes;
  };
  const Case cases[] = {
      {2, false, false, 12, 18}, {2, false, true, 12, 18}, {4, false, false, 10, 30}, {4, false, true, 10, 30},
      {2, true, false, 10, 30},  {2, true, true, 10, 30},  {4, true, false, 10, 60},  {4, true, true, 10, 60},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << int(c.bits) << " bits, two " << c.two << ", compressed " << c.compressed);
    formats::QfntDesc d = BitmapDesc(c.bits, c.two, c.compressed);
    EXPECT_EQ(formats::PackQfntGlyph(d, d.glyphs[0]).size(), c.glyph_bytes);
    if (!c.two && c.bits == 2) {
      // Rows of 12 stored pixels (3 bytes): padding set too, and never reaching the page.
      for (formats::QfntGlyph& g : d.glyphs) g.fill.assign(72, 3);
      d.cell_width = 10;
    }
    Font* f = LoadFont(formats::BuildQfntImage(d), 64);
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(f->cells_per_row(), 64u / 11);
    f->CacheGlyphs(u"BAB");
    EXPECT_EQ(f->page_changed(), 2);
    const uint32_t scale = c.bits == 2 ? 85 : 17;
    const auto level = [&](uint32_t v) { return uint8_t((v & ((1u << c.bits) - 1)) * scale); };
    if (!c.two && c.bits == 2) {
      ExpectCell(*f, 64, 0, 0, 255, 0, false);
      ExpectCell(*f, 64, 11, 0, 255, 0, false);
    } else {
      ExpectCell(*f, 64, 0, 0, level(2), level(1), c.two);  // 'B' took slot 0
      ExpectCell(*f, 64, 11, 0, level(1), level(0), c.two);
    }
  }
}

TEST_F(FontTest, MalformedImagesFailToLoad) {
  const std::vector<uint8_t> good = formats::BuildQfntImage(BitmapDesc(4, true, true));
  formats::QfntDesc tp;
  tp.pages = {QtexPage(16)};
  tp.has_widths = tp.has_substitutions = true;
  tp.widths.resize(2);
  tp.substitutions = {1};
  tp.ranges = {{'A', 'B', 0}};
  const std::vector<uint8_t> page_font = formats::BuildQfntImage(tp);
  ASSERT_NE(LoadFont(good), nullptr);
  ASSERT_NE(LoadFont(page_font), nullptr);
  struct Case {
    const char* name;
    const std::vector<uint8_t>* base;
    size_t size;  // 0: whole
    std::vector<std::pair<size_t, uint8_t>> patches;
  };
  const size_t tables = 18 + 6;  // page font: width count at 24, substitutions after
  const Case cases[] = {
      {"header cut", &good, 17, {}},
      {"ranges past the end", &good, 0, {{16, 0xFF}, {17, 0x7F}}},
      {"range backwards", &good, 0, {{18, 'Z'}}},
      {"width table past the end", &page_font, 0, {{tables, 0xFF}, {tables + 1, 0xFF}}},
      {"substitutions past the end", &page_font, 0, {{tables + 2 + 8, 0xFF}, {tables + 2 + 9, 0xFF}}},
      {"data start past the end", &page_font, 100, {}},
      {"three bits per pixel", &good, 0, {{11, 3}}},
      {"empty cell", &good, 0, {{12, 0}, {13, 0}}},
      {"no cells per row", &page_font, 0, {{14, 0}}},
      {"no pages", &page_font, 0, {{11, 0}}},
      {"more pages than images", &page_font, 0, {{11, 2}}},
      {"page size past the end", &page_font, 0, {{128 + 4, 0xFF}, {128 + 5, 0xFF}}},
      {"page size below a header", &page_font, 0, {{128 + 4, 8}, {128 + 5, 0}, {128 + 6, 0}, {128 + 7, 0}}},
  };
  for (const Case& c : cases) {
    std::vector<uint8_t> bytes = *c.base;
    if (c.size != 0) bytes.resize(c.size);
    for (auto [at, value] : c.patches) bytes[at] = value;
    Font* f = NewFont();
    images_.push_back(std::make_unique<std::vector<uint8_t>>(bytes));
    EXPECT_EQ(f->Load(images_.back()->data(), bytes.size(), 64, 64, nullptr), nullptr) << c.name;
    EXPECT_FALSE(f->loaded()) << c.name;
    EXPECT_EQ(f->slot_table(), nullptr) << c.name;
    f->CacheGlyphs(u"AB");  // harmless on an unloaded font
    EXPECT_EQ(f->FindGlyphIndex('A'), -1) << c.name;
  }
}

// Glyph streams and glyphs the image declares but does not hold decode as empty cells,
// never from outside the image.
TEST_F(FontTest, BadGlyphStreamsDecodeAsEmptyCells) {
  formats::QfntDesc d = BitmapDesc(4, true, true, 2);
  std::vector<uint8_t> bytes = formats::BuildQfntImage(d);
  bytes[128] = 0xF0;  // glyph 0's stream starts after its end
  Font* f = LoadFont(bytes, 64);
  ASSERT_NE(f, nullptr);
  f->CacheGlyphs(u"AB");
  ExpectCell(*f, 64, 0, 0, 0, 0, true);
  ExpectCell(*f, 64, 11, 0, 2 * 17, 1 * 17, true);
  d = BitmapDesc(4, true, false, 2);
  d.ranges = {{'A', 'D', 0}};  // glyphs 2 and 3 are beyond the data
  Font* g = LoadFont(formats::BuildQfntImage(d), 64);
  ASSERT_NE(g, nullptr);
  g->CacheGlyphs(u"ACD");
  ExpectCell(*g, 64, 0, 0, 17, 0, true);
  ExpectCell(*g, 64, 11, 0, 0, 0, true);
  ExpectCell(*g, 64, 22, 0, 0, 0, true);
}

TEST_F(FontTest, MutatedImagesLoadOrFailCleanly) {
  std::vector<std::vector<uint8_t>> bases;
  bases.push_back(formats::BuildQfntImage(BitmapDesc(2, false, true)));
  bases.push_back(formats::BuildQfntImage(BitmapDesc(4, true, false)));
  formats::QfntDesc tp;
  tp.pages = {QtexPage(16)};
  tp.ranges = {{'A', 'C', 0}};
  tp.has_widths = true;
  tp.widths.resize(3);
  bases.push_back(formats::BuildQfntImage(tp));
  std::mt19937 random(1234);
  int loaded = 0;
  for (int round = 0; round < 600; ++round) {
    std::vector<uint8_t> bytes = bases[size_t(round) % bases.size()];
    const int edits = 1 + int(random() % 4);
    for (int e = 0; e < edits; ++e) {
      const size_t at = random() % std::min<size_t>(bytes.size(), 200);
      bytes[at] = uint8_t(random());
    }
    if (random() % 4 == 0) bytes.resize(random() % bytes.size());
    auto font = std::make_unique<Font>();
    if (font->Load(bytes.data(), bytes.size(), 64, 64, nullptr) == nullptr) {
      EXPECT_FALSE(font->loaded());
      continue;
    }
    ++loaded;
    font->CacheGlyphs(u"ABC?~");
    for (char16_t c : std::u16string(u"ABCZ")) {
      font->GetAdvance(c, true);
      font->GetGlyphMetrics(c, nullptr, nullptr, nullptr, false);
      font->GetGlyphRect(c, false);
    }
    font->ReleaseGlyphs(u"ABC?~");
  }
  EXPECT_GT(loaded, 0);
}

TEST_F(FontTest, AFaceThatFailsToOpenHasEveryGlyphMissing) {
  std::vector<uint8_t> junk(4096, 0x5A);
  std::memcpy(junk.data(), "OTTO", 4);
  Font* f = LoadFont(junk, 512);
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(f->kind(), Font::kOutline);
  EXPECT_FALSE(f->has_face());
  f->SetPixelSize(20);
  EXPECT_EQ(f->size_requests(), 0u);
  f->CacheGlyphs(u"AB");
  EXPECT_EQ(f->glyph_renderer()->pending_count(), 0u);
  EXPECT_EQ(f->GetAdvance(u'A', false), 0.0f);
  EXPECT_EQ(f->slot_table()->FindGlyphSlot({u'A', 20, 15, 0}), -1);
}

}  // namespace
}  // namespace ui_test
