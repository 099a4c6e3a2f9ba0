#include <gtest/gtest.h>

#include <ft2build.h>
#include FT_FREETYPE_H

#include <cmath>
#include <random>

#include "runtime/async/task_scheduler.h"
#include "ui/text/font.h"
#include "ui/text/font_texture_manager.h"
#include "ui/text/glyph_glow.h"
#include "ui/text/glyph_slot_table.h"
#include "ui_test_support.h"

namespace ui_test {
namespace {

using qor::gfxt::Font;
using qor::gfxt::GlyphSlotTable;
using Key = GlyphSlotTable::Key;

Key KeyOf(const Font& f, char16_t c) {
  return Key{uint16_t(c), uint8_t(f.pixel_size()), uint8_t(f.border_width()), uint8_t(f.strong() != 0)};
}

TEST_F(FontTest, OutlineGlyphsAreSharedByReferenceAndKeptWhenFree) {
  Font* f = LoadOutline(512);
  f->SetPixelSize(20);
  f->SetBorder(0);
  GlyphSlotTable& t = *f->slot_table();
  f->CacheGlyphs(u"AAB");
  const int32_t a = t.FindGlyphSlot(KeyOf(*f, u'A')), b = t.FindGlyphSlot(KeyOf(*f, u'B'));
  ASSERT_GE(a, 0);
  ASSERT_GE(b, 0);
  EXPECT_NE(a, b);
  EXPECT_EQ(t.slot(a).count, 2);
  EXPECT_EQ(t.slot(b).count, 1);
  EXPECT_EQ(f->glyph_renderer()->pending_count(), 2u);
  // Blanks never take a slot.
  f->CacheGlyphs(u" \t\n\r\x3000");
  EXPECT_EQ(f->glyph_renderer()->pending_count(), 2u);
  f->ReleaseGlyphs(u"AAB");
  EXPECT_EQ(t.slot(a).count, 0);
  EXPECT_EQ(t.slot(b).count, 0);
  f->CacheGlyphs(u"A");
  EXPECT_EQ(t.FindGlyphSlot(KeyOf(*f, u'A')), a);
  EXPECT_EQ(t.slot(a).count, 1);
  EXPECT_EQ(f->glyph_renderer()->pending_count(), 2u);  // not rasterised again

  // Changing only the strong flag caches a second copy under the same code.
  f->SetStrong(1);
  f->CacheGlyphs(u"A");
  const int32_t strong = t.FindGlyphSlot(KeyOf(*f, u'A'));
  EXPECT_NE(strong, a);
  EXPECT_EQ(t.slot(strong).code, u'A');
  EXPECT_EQ(f->glyph_renderer()->pending_count(), 3u);
}

TEST_F(FontTest, MeasuredGlyphIsRasterisedOnceWhenFirstDrawn) {
  Font* f = LoadOutline(512);
  f->SetPixelSize(24);
  f->SetBorder(2);
  const float advance = f->GetAdvance(u'W', false);  // measures without rasterising
  EXPECT_GT(advance, 10.0f);
  EXPECT_EQ(f->GetAdvance(u'W', true), advance + 4.0f);
  EXPECT_EQ(f->glyph_renderer()->pending_count(), 0u);
  const int32_t slot = f->slot_table()->FindGlyphSlot(KeyOf(*f, u'W'));
  ASSERT_GE(slot, 0);
  EXPECT_EQ(f->slot_table()->slot(slot).count, 0);  // the measuring reference was dropped
  EXPECT_NE(f->slot_table()->slot(slot).flags & GlyphSlotTable::kMeasuredOnly, 0);
  f->CacheGlyphs(u"W", true);
  EXPECT_EQ(f->glyph_renderer()->pending_count(), 0u);
  f->CacheGlyphs(u"W");
  EXPECT_EQ(f->glyph_renderer()->pending_count(), 1u);
  f->CacheGlyphs(u"W");
  EXPECT_EQ(f->glyph_renderer()->pending_count(), 1u);
  EXPECT_EQ(f->slot_table()->FindGlyphSlot(KeyOf(*f, u'W')), slot);
  EXPECT_EQ(f->slot_table()->slot(slot).flags & GlyphSlotTable::kMeasuredOnly, 0);
  EXPECT_GT(f->GetGlyphTopOffset(u'W'), 0.0f);
}

TEST_F(FontTest, GlyphsGoIntoRowsOfTheirSizeClass) {
  Font* f = LoadOutline();
  struct Case {
    int32_t size, border;
    int32_t cls;
  };
  const Case cases[] = {{40, 15, 73}, {8, 0, 10}, {9, 0, 10}, {10, 0, 31}, {105, 15, 136}, {60, 2, 73}};
  for (const Case& c : cases) {
    f->SetPixelSize(c.size);
    f->SetBorder(c.border);
    f->CacheGlyphs(u"HI");
    const int32_t h = f->slot_table()->FindGlyphSlot(KeyOf(*f, u'H'));
    const int32_t i = f->slot_table()->FindGlyphSlot(KeyOf(*f, u'I'));
    ASSERT_GE(h, 0);
    EXPECT_EQ(f->slot_table()->RowClass(h), c.cls) << c.size << "/" << c.border;
    EXPECT_EQ(i, h + 1);  // next along the row
    const Font::GlyphRect r = f->GetGlyphRect(u'I', true);
    EXPECT_FLOAT_EQ(r.u * 2048, float(c.cls * (i % 204)));
    EXPECT_FLOAT_EQ(r.du * 2048, float(1 + c.size + 2 * c.border));
  }
  // A row of 73-pixel cells holds 28 glyphs (H and I of two sizes are there already); the 29th starts
  // the next free row, below the rows the other classes took.
  f->SetPixelSize(40);
  f->SetBorder(15);
  std::u16string text;
  for (char16_t c = u'a'; c < u'a' + 27; ++c) text += c;
  f->CacheGlyphs(text.c_str());
  const GlyphSlotTable& t = *f->slot_table();
  const int32_t first = t.FindGlyphSlot(KeyOf(*f, u'H'));
  const int32_t filled = t.FindGlyphSlot(KeyOf(*f, char16_t(u'a' + 23)));
  const int32_t next = t.FindGlyphSlot(KeyOf(*f, char16_t(u'a' + 24)));
  EXPECT_EQ(filled, first + 27);
  EXPECT_EQ(next % 204, 0);
  EXPECT_GT(next / 204, first / 204);
  EXPECT_EQ(t.RowClass(next), 73);
  EXPECT_EQ(t.RowY(next), 73 + 10 + 31 + 136);  // below the rows of classes 73, 10, 31, 136
}

TEST_F(FontTest, FullBitmapTableReusesOnlyFreedSlots) {
  formats::QfntDesc d = BitmapDesc(4, false, false, 8);
  Font* f = LoadFont(formats::BuildQfntImage(d), 22);  // 2 x 3 cells of 11 x 7
  ASSERT_NE(f, nullptr);
  GlyphSlotTable& t = *f->slot_table();
  ASSERT_EQ(t.slot_count(), 6);
  f->CacheGlyphs(u"ABCDEF");
  EXPECT_FALSE(t.full());
  f->CacheGlyphs(u"G");
  EXPECT_TRUE(t.full());
  EXPECT_EQ(t.FindGlyphSlot({u'G'}), -1);
  f->ReleaseGlyphs(u"AC");
  f->CacheGlyphs(u"G");
  EXPECT_EQ(t.FindGlyphSlot({u'G'}), 2);  // the last free slot
  EXPECT_EQ(t.FindGlyphSlot({u'C'}), -1);
  EXPECT_EQ(f->cpu_page()[(7 * 22 + 0) * 2], 7 * 17);  // G's fill overwrote C's
  f->CacheGlyphs(u"H");
  EXPECT_EQ(t.FindGlyphSlot({u'H'}), 0);
  f->CacheGlyphs(u"B");  // still held: found without a new slot
  EXPECT_EQ(t.slot(1).count, 2);
  f->ReleaseGlyphs(u"D");
  f->CacheGlyphs(u"AE");
  EXPECT_EQ(t.FindGlyphSlot({u'A'}), 3);
  EXPECT_EQ(t.FindGlyphSlot({u'E'}), 4);
}

// Border texel expected at distance d of a dot of coverage 255 with radius b.
uint8_t DotBorder(const uint8_t* curve, float d, int b) { return uint8_t(curve[int(d * (255.0f / b))] * 255 / 256); }

TEST(GlyphGlowTest, CurvesAndTheGlowOfADot) {
  const uint8_t* normal = qor::gfxt::GlowNormalCurve();
  const uint8_t* strong = qor::gfxt::GlowStrongCurve();
  const std::pair<int, int> normal_points[] = {{0, 255}, {63, 255}, {128, 239}, {192, 174}, {224, 104}, {255, 0}};
  const std::pair<int, int> strong_points[] = {{0, 255},   {32, 247},  {64, 225}, {96, 191}, {128, 149},
                                               {160, 105}, {192, 63}, {224, 29}, {255, 8}};
  for (auto [i, v] : normal_points) EXPECT_EQ(normal[i], v) << i;
  for (auto [i, v] : strong_points) EXPECT_EQ(strong[i], v) << i;
  for (int i = 1; i < 256; ++i) {
    EXPECT_LE(normal[i], normal[i - 1]);
    EXPECT_LE(strong[i], strong[i - 1]);
  }
  const uint8_t dot = 255;
  for (bool is_strong : {false, true}) {
    SCOPED_TRACE(is_strong ? "strong" : "normal");
    const uint8_t* curve = is_strong ? strong : normal;
    const int b = 4, side = 32, ox = 10, oy = 12;
    std::vector<uint8_t> texels(side * side * 2, 0);
    std::vector<uint8_t> scratch(qor::gfxt::GlowScratchBytes());
    qor::gfxt::RenderGlyphTexels({&dot, 1, 1, 1}, {texels.data(), side, ox, oy}, b, is_strong, scratch.data(), false);
    const auto border = [&](int dx, int dy) { return texels[((oy + dy) * side + ox + dx) * 2 + 1]; };
    EXPECT_EQ(texels[(oy * side + ox) * 2], 255);
    EXPECT_EQ(border(0, 0), 255);
    for (int n = 1; n <= b; ++n) {
      EXPECT_EQ(border(n, 0), DotBorder(curve, float(n), b)) << n;
      EXPECT_EQ(border(-n, 0), border(n, 0));
      EXPECT_EQ(border(0, n), border(n, 0));
      EXPECT_EQ(border(0, -n), border(n, 0));
    }
    EXPECT_EQ(border(2, 2), DotBorder(curve, std::sqrt(8.0f), b));
    EXPECT_EQ(border(-3, 2), DotBorder(curve, std::sqrt(13.0f), b));
    EXPECT_EQ(border(b + 1, 0), 0);
    EXPECT_EQ(border(3, 3), 0);  // 4.24 is beyond the radius
    int written = 0;
    for (int i = 0; i < side * side; ++i) written += texels[2 * i] != 0;
    EXPECT_EQ(written, 1);  // only the dot has fill
  }
}

// The glow is the same whether its rows run on the scheduler or in order.
TEST(GlyphGlowTest, ParallelRowsGiveTheSameTexels) {
  qor::async::TaskScheduler scheduler(4);
  std::vector<uint8_t> glyph(40 * 30);
  std::mt19937 random(5);
  for (uint8_t& v : glyph) v = random() % 3 == 0 ? uint8_t(random()) : 0;
  std::vector<uint8_t> a(96 * 96 * 2, 0), b(96 * 96 * 2, 0);
  std::vector<uint8_t> scratch(40 * 30 * qor::gfxt::GlowScratchBytes());
  qor::gfxt::RenderGlyphTexels({glyph.data(), 40, 40, 30}, {a.data(), 96, 9, 8}, 8, false, scratch.data(), false);
  qor::gfxt::RenderGlyphTexels({glyph.data(), 40, 40, 30}, {b.data(), 96, 9, 8}, 8, false, scratch.data(), true);
  EXPECT_EQ(a, b);
}

TEST_F(FontTest, UnborderedGlyphEqualsFreeTypesBitmap) {
  Font* f = LoadOutline();
  f->SetPixelSize(32);
  f->SetBorder(0);
  f->CacheGlyphs(u"A");
  const Font::FontTextureManager::FontTexture* t = f->glyph_renderer()->first_pending();
  ASSERT_NE(t, nullptr);
  EXPECT_EQ(t->cell_size, 33);
  EXPECT_EQ(t->allocation_size, 64);  // class 52: min(34, 52) rounded up to 32s

  FT_Library library;
  FT_Face face;
  ASSERT_EQ(FT_Init_FreeType(&library), 0);
  ASSERT_EQ(FT_New_Memory_Face(library, DejaVu().data(), FT_Long(DejaVu().size()), 0, &face), 0);
  FT_Size_RequestRec request{};
  request.type = FT_SIZE_REQUEST_TYPE_CELL;
  request.height = 32 * 64;
  ASSERT_EQ(FT_Request_Size(face, &request), 0);
  ASSERT_EQ(FT_Load_Glyph(face, FT_Get_Char_Index(face, 'A'), FT_LOAD_NO_BITMAP), 0);
  ASSERT_EQ(FT_Render_Glyph(face->glyph, FT_RENDER_MODE_NORMAL), 0);
  const FT_Bitmap& bm = face->glyph->bitmap;
  ASSERT_GT(bm.width, 10u);
  const int a = t->allocation_size;
  int differing = 0;
  for (int y = 0; y < a; ++y) {
    for (int x = 0; x < a; ++x) {
      const int i = x - 1, j = y;
      int want = 0;
      if (i >= 0 && j < int(bm.rows) && i < int(bm.width)) {
        const int v = bm.buffer[j * bm.pitch + i];
        want = v > 15 ? v : 0;
      }
      differing += t->pixels[uint64_t(y * a + x) * 2] != want || t->pixels[uint64_t(y * a + x) * 2 + 1] != want;
    }
  }
  EXPECT_EQ(differing, 0);
  const Font::GlyphMetrics& m = f->metrics(f->slot_table()->FindGlyphSlot(KeyOf(*f, u'A')));
  EXPECT_EQ(m.width, bm.width);
  EXPECT_EQ(m.left, face->glyph->bitmap_left - 1);
  FT_Done_Face(face);
  FT_Done_FreeType(library);
}

// The top offset is FreeType's ascender in pixels minus the bitmap's top, whatever its
// sign: an accented capital above the ascender has a negative one.
TEST_F(FontTest, TopOffsetsKeepTheirSign) {
  const std::vector<uint8_t> image = ReadFace(kMathFacePath);
  ASSERT_FALSE(image.empty());
  Font* f = LoadFont(image, Font::kPageSize);
  ASSERT_NE(f, nullptr);
  FT_Library library;
  FT_Face face;
  ASSERT_EQ(FT_Init_FreeType(&library), 0);
  ASSERT_EQ(FT_New_Memory_Face(library, image.data(), FT_Long(image.size()), 0, &face), 0);
  bool negative = false;
  for (int32_t size : {32, 64, Font::kMaxPixelSize}) {
    f->SetPixelSize(size);
    f->SetBorder(0);
    FT_Size_RequestRec request{};
    request.type = FT_SIZE_REQUEST_TYPE_CELL;
    request.height = size * 64;
    ASSERT_EQ(FT_Request_Size(face, &request), 0);
    const int32_t ascender = int32_t(int64_t{face->size->metrics.y_ppem} * face->ascender / face->units_per_EM);
    for (char16_t code : {u'\u00C9', u'\u00C5', u'A', u'g', u'_'}) {
      const char16_t text[2] = {code, 0};
      f->CacheGlyphs(text);
      ASSERT_EQ(FT_Load_Glyph(face, FT_Get_Char_Index(face, code), FT_LOAD_NO_BITMAP), 0);
      ASSERT_EQ(FT_Render_Glyph(face->glyph, FT_RENDER_MODE_NORMAL), 0);
      const int32_t want = ascender - face->glyph->bitmap_top;
      negative |= want < 0;
      const int32_t slot = f->slot_table()->FindGlyphSlot(KeyOf(*f, code));
      ASSERT_GE(slot, 0);
      EXPECT_EQ(f->metrics(slot).top, want) << size << " " << int(code);
      EXPECT_FLOAT_EQ(f->GetGlyphTopOffset(code), float(want)) << size << " " << int(code);
    }
  }
  EXPECT_TRUE(negative) << "the face has a glyph above its ascender";
  FT_Done_Face(face);
  FT_Done_FreeType(library);
}

TEST_F(FontTest, LargestGlyphsStayInsideTheirStagingBuffer) {
  Font* f = LoadOutline();
  f->SetPixelSize(105);
  f->SetBorder(15);
  f->CacheGlyphs(u"W@\x2031\x1671");  // glyphs wider than the buffer leaves room for
  for (const auto* t = f->glyph_renderer()->first_pending(); t != nullptr; t = t->next()) {
    EXPECT_EQ(t->allocation_size, 160);
    EXPECT_EQ(t->cell_size, 136);
    // Glyph and spread end before the last rows and columns.
    for (int k = 0; k < 160; ++k) {
      EXPECT_EQ(t->pixels[uint64_t(159 * 160 + k) * 2 + 1], 0);
      EXPECT_EQ(t->pixels[uint64_t(k * 160 + 159) * 2 + 1], 0);
    }
  }
  EXPECT_EQ(f->glyph_renderer()->pending_count(), 4u);
  // A character the face lacks is a hollow box the size of '9'.
  f->SetBorder(0);
  f->SetPixelSize(30);
  f->CacheGlyphs(u"\xE000");
  const auto* box = f->glyph_renderer()->first_pending();
  while (box->next() != nullptr) box = box->next();
  EXPECT_EQ(box->pixels[uint64_t(1 * box->allocation_size + 2) * 2], 255);  // the top edge
  EXPECT_EQ(box->pixels[uint64_t(10 * box->allocation_size + 9) * 2], 0);   // hollow inside
}

TEST(GlyphSlotTableTest, IndexAnswersWhatAScanFinds) {
  for (bool outline : {true, false}) {
    SCOPED_TRACE(outline ? "outline" : "bitmap");
    GlyphSlotTable t;
    ASSERT_TRUE(outline ? t.CreateOutline(2048, 2048, qor::memory::GlobalAllocator())
                        : t.CreateBitmap(2048, 2048, 20, 20, qor::memory::GlobalAllocator()));
    std::mt19937 random(99);
    std::vector<Key> held;
    for (int op = 0; op < 10000; ++op) {
      Key k;
      k.code = uint16_t('!' + random() % 300);
      if (outline) {
        k.pixel_size = uint8_t(1 + random() % 105);
        k.border = uint8_t(random() % 16);
        k.strong = uint8_t(random() % 2);
        if (random() % 2) k.pixel_size = uint8_t(10 + random() % 3);  // many keys of a few sizes
      }
      if (!held.empty() && random() % 3 == 0) {
        const size_t i = random() % held.size();
        t.ReleaseGlyphSlot(held[i]);
        held.erase(held.begin() + long(i));
      } else {
        bool found = false, reused = false;
        if (t.AllocGlyphSlot(k, &found, &reused, random() % 4 == 0) >= 0) held.push_back(k);
      }
      const Key probe = held.empty() || random() % 2 ? k : held[random() % held.size()];
      ASSERT_EQ(t.FindGlyphSlot(probe), t.FindGlyphSlotByScan(probe)) << op;
    }
  }
}

}  // namespace
}  // namespace ui_test
