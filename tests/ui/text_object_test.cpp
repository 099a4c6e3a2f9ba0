// Text layout with DejaVu Sans at 32 px into private quad buffers and the shared batch.
#include "ui/text/text_object.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "ui/text/text_renderer.h"
#include "ui_test_support.h"

namespace {

using qor::gfxt::TextObject;
using qor::gfxt::TextRenderer;

struct Quad {
  float x, y, w, h;
  uint8_t colour[4][4];  // vertex order: top-left, bottom-left, top-right, bottom-right
  float u, v;
};

class TextLayoutTest : public ui_test::FontTest {
 protected:
  void SetUp() override {
    FontTest::SetUp();
    font_ = LoadOutline(512);
    ASSERT_NE(font_, nullptr);
  }
  void TearDown() override {
    objects_.clear();
    TextRenderer::Destroy();
    FontTest::TearDown();
  }
  TextObject* Make(uint32_t quads = 64) {
    objects_.push_back(std::make_unique<TextObject>());
    TextObject* t = objects_.back().get();
    if (TextRenderer::Get() != nullptr && TextRenderer::Get()->batch_a() != nullptr) {
      t->Init(font_, nullptr);
    } else {
      t->InitWithCapacity(font_, quads, nullptr);
    }
    t->SetFontSize(32);
    return t;
  }
  static Quad QuadAt(DynamicGeometryBuffer& g, uint32_t first) {
    Quad q{};
    const float* tl = reinterpret_cast<const float*>(g.Element(0, g.write_half(), first));
    const float* br = reinterpret_cast<const float*>(g.Element(0, g.write_half(), first + 3));
    q.x = tl[0];
    q.y = tl[1];
    q.w = br[0] - tl[0];
    q.h = br[1] - tl[1];
    for (uint32_t i = 0; i < 4; ++i) std::memcpy(q.colour[i], g.Element(2, g.write_half(), first + i), 4);
    const float* uv = reinterpret_cast<const float*>(g.Element(3, g.write_half(), first));
    q.u = uv[0];
    q.v = uv[1];
    return q;
  }
  Quad QuadOf(TextObject* t, uint32_t i) { return QuadAt(*t->private_geometry(), 4 * i); }

  qor::gfxt::Font* font_ = nullptr;
  std::vector<std::unique_ptr<TextObject>> objects_;
};

// A glyph reaching above the ascender is drawn that much higher than the line's top.
TEST_F(TextLayoutTest, AGlyphAboveTheAscenderIsDrawnHigher) {
  font_ = LoadFont(ui_test::ReadFace(ui_test::kMathFacePath), qor::gfxt::Font::kPageSize);
  ASSERT_NE(font_, nullptr);
  TextObject* t = Make();
  t->SetFontSize(64);
  t->AppendText(u"A\u00C9");
  ASSERT_EQ(t->quad_count(), 2u);
  const float top_a = font_->GetGlyphTopOffset(u'A'), top_e = font_->GetGlyphTopOffset(u'\u00C9');
  ASSERT_LT(top_e, 0.0f);
  EXPECT_FLOAT_EQ(QuadOf(t, 1).y - QuadOf(t, 0).y, (top_e - top_a) * t->scale_y());
  EXPECT_LT(QuadOf(t, 1).y, t->bounds().y) << "above the line's top";
}

TEST_F(TextLayoutTest, CountsAdvancesAndEscapes) {
  TextObject* t = Make();
  EXPECT_EQ(t->AppendText(u""), 0.0f);
  EXPECT_EQ(t->quad_count(), 0u);
  t->AppendText(u"a<<b>>c");
  EXPECT_EQ(t->glyph_count(), 5u);  // a < b > c
  t->Clear();
  t->flags |= TextObject::kMarkupOff;
  t->AppendText(u"a<<b");
  EXPECT_EQ(t->glyph_count(), 4u);
  t->Clear();
  t->flags &= ~TextObject::kMarkupOff;

  // Proportional spaces advance half the space width, fixed pitch a whole one; a tab with
  // tab width 4 two cells plus spacing; none writes a quad.
  const float space = t->GetSpaceWidth();
  EXPECT_FLOAT_EQ(t->AppendText(u" "), space * 0.5f);
  t->Clear();
  t->style().flags |= TextObject::kFixedPitch;
  EXPECT_FLOAT_EQ(t->AppendText(u" "), space);
  t->Clear();
  t->style().flags = 0;
  const float cell = font_->GetCellWidth(false), side = font_->GetSideOffset(false);
  EXPECT_FLOAT_EQ(t->AppendText(u"\t"), 2.0f * (cell + side));
  EXPECT_EQ(t->quad_count(), 0u);
  t->Clear();

  // Line feed: second line at line start x; a lone CR is skipped.
  t->pen_x = 5;
  t->AppendText(u"x\nx");
  const float line = t->GetLineHeight(false, false);
  EXPECT_EQ(t->glyph_count(), 2u);
  EXPECT_FLOAT_EQ(QuadOf(t, 1).x, QuadOf(t, 0).x);
  EXPECT_FLOAT_EQ(t->pen_x, 5.0f + t->MeasureLineWidth(u"x") + side);
  EXPECT_FLOAT_EQ(QuadOf(t, 1).y - QuadOf(t, 0).y, line);
  t->Clear();
  t->AppendText(u"x\ry");
  EXPECT_EQ(t->glyph_count(), 2u);
  EXPECT_FLOAT_EQ(QuadOf(t, 1).y, QuadOf(t, 0).y);
  EXPECT_GT(QuadOf(t, 1).x, QuadOf(t, 0).x);
}

TEST_F(TextLayoutTest, AlignmentAndPivots) {
  TextObject* t = Make();
  const float w = t->MeasureLineWidth(u"Hello");
  ASSERT_GT(w, 0.0f);
  struct Case {
    uint32_t alignment;
    float box;
    float start;  // pen x of the first glyph relative to the pen
  };
  const Case cases[] = {
      {0x01, 100, (100 - w) / 2}, {0x02, 100, 100 - w}, {0x20, 100, 0},  // a pivot alone does nothing
      {0x21, 100, (100 - w) / 2 - w}, {0x12, 100, 100 - w - w / 2},
  };
  for (const Case& c : cases) {
    t->Clear();
    t->alignment = c.alignment;
    t->box_width = c.box;
    t->pen_x = 10;
    t->pen_y = 0;
    TextObject probe;
    probe.InitWithCapacity(font_, 4, nullptr);
    probe.SetFontSize(32);
    probe.pen_x = 10;
    probe.AppendText(u"H");
    t->AppendText(u"Hello");
    EXPECT_NEAR(QuadOf(t, 0).x - QuadOf(&probe, 0).x, c.start, 1e-3) << c.alignment;
  }
  // Vertical alignment puts the text's total height at the box bottom.
  t->Clear();
  t->alignment = 0x200;
  t->box_height = 200;
  t->pen_x = t->pen_y = 0;
  bool ruby = false;
  float total = 0;
  t->MeasureLineHeight(u"a\nb", &ruby, &total);
  t->AppendText(u"a\nb");
  EXPECT_FLOAT_EQ(total, 2 * t->GetLineHeight(true, false));
  EXPECT_NEAR(t->bounds().y + t->bounds().h, 200.0f, 1.0f + font_->GetCellHeight(false));
}

TEST_F(TextLayoutTest, ColourScaleAndGradientTags) {
  TextObject* t = Make();
  t->AppendText(u"<color=0x008000FF>g</color>o<color=0xFF0000FF>x");
  const Quad g = QuadOf(t, 0), o = QuadOf(t, 1), x = QuadOf(t, 2);
  const uint8_t green[4] = {0x00, 0x80, 0x00, 0xFF}, white[4] = {255, 255, 255, 255}, clamped[4] = {0x7F, 0xFF, 0xFF, 0xFF};
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(0, std::memcmp(g.colour[i], green, 4));
    EXPECT_EQ(0, std::memcmp(o.colour[i], white, 4));
    EXPECT_EQ(0, std::memcmp(x.colour[i], clamped, 4));
  }
  // An open colour tag is closed at the end of the text.
  EXPECT_EQ(0, std::memcmp(t->style().color0, white, 4));

  t->Clear();
  t->AppendText(u"A<scale=2>A</scale><scale=2,1>A");
  const Quad a1 = QuadOf(t, 0), a2 = QuadOf(t, 1), a3 = QuadOf(t, 2);
  EXPECT_FLOAT_EQ(a2.w, 2 * a1.w);
  EXPECT_FLOAT_EQ(a2.h, 2 * a1.h);
  EXPECT_FLOAT_EQ(a3.w, 2 * a1.w);
  EXPECT_FLOAT_EQ(a3.h, a1.h);
  EXPECT_FLOAT_EQ(a1.u, a2.u);

  // Gradient corners: mode 1 colour 0 top-left and bottom-right, mode 2 colour 0 on the left.
  const uint8_t c0[4] = {1, 2, 3, 4}, c1[4] = {5, 6, 7, 8};
  for (uint8_t mode : {uint8_t(1), uint8_t(2)}) {
    t->Clear();
    std::memcpy(t->style().color0, c0, 4);
    std::memcpy(t->style().color1, c1, 4);
    t->style().gradient_mode = mode;
    t->AppendText(u"A");
    const Quad q = QuadOf(t, 0);
    const uint8_t* expect[2][4] = {{c0, c1, c1, c0}, {c0, c0, c1, c1}};
    for (int i = 0; i < 4; ++i) EXPECT_EQ(0, std::memcmp(q.colour[i], expect[mode - 1][i], 4)) << int(mode) << i;
  }
}

// With tag effects off the tags are dropped: a scale or ruby tag makes the line no taller
// and the glyphs stand where they stand without the tags.
TEST_F(TextLayoutTest, DroppedTagsLeaveTheLineHeight) {
  TextObject* t = Make();
  const char16_t* tagged = u"<scale=1,3>A</scale><ruby=B,b>";
  const float plain = t->MeasureLineHeight(u"A", nullptr, nullptr);
  bool ruby = false;
  EXPECT_GT(t->MeasureLineHeight(tagged, &ruby, nullptr), plain);
  EXPECT_TRUE(ruby);
  t->flags |= TextObject::kTagEffectsOff;
  ruby = false;
  EXPECT_FLOAT_EQ(t->MeasureLineHeight(tagged, &ruby, nullptr), plain);
  EXPECT_FALSE(ruby);
  t->AppendText(tagged);
  TextObject* reference = Make();
  reference->AppendText(u"AB");
  ASSERT_EQ(t->glyph_count(), 2u);
  for (uint32_t i = 0; i < 2; ++i) {
    EXPECT_FLOAT_EQ(QuadOf(t, i).y, QuadOf(reference, i).y) << i;
    EXPECT_FLOAT_EQ(QuadOf(t, i).h, QuadOf(reference, i).h) << i;
  }
}

// A closed size tag leaves no saved scale behind: the lines after it, and later texts, are
// measured at the scale their glyphs are drawn at.
TEST_F(TextLayoutTest, AClosedSizeTagLeavesNoScaleToMeasure) {
  TextObject* t = Make();
  t->AppendText(u"<size=16>a</size>\na");
  const Quad a = QuadOf(t, 0), b = QuadOf(t, 1);
  EXPECT_FLOAT_EQ(b.h, a.h) << "the glyph size stays changed";
  // The line feed advances at the scale the close restored (1); the second line's glyphs
  // are no taller than the first's, so nothing pushes them further down.
  EXPECT_FLOAT_EQ(b.y - a.y, font_->GetCellHeight(false));
  t->SetScale(0.25f, 0.25f);
  EXPECT_FLOAT_EQ(t->MeasureLineHeight(u"A", nullptr, nullptr), t->GetLineHeight(true, false));
}

TEST_F(TextLayoutTest, PaletteIndexOutOfRangeIsIgnored) {
  TextRenderer* r = TextRenderer::Create(1024, 32768, nullptr);
  r->palette() = {0, 1, 0, 1};
  TextObject* t = Make();
  t->AppendText(u"<colidx=0>a</colidx><colidx=1>b<colidx=4000000000>c");
  const uint8_t green[4] = {0, 255, 0, 255}, white[4] = {255, 255, 255, 255};
  EXPECT_EQ(0, std::memcmp(QuadOf(t, 0).colour[0], green, 4));
  EXPECT_EQ(0, std::memcmp(QuadOf(t, 1).colour[0], white, 4));
  EXPECT_EQ(0, std::memcmp(QuadOf(t, 2).colour[0], white, 4));
}

TEST_F(TextLayoutTest, PrivateBufferOverflowLaysOutWithoutWriting) {
  TextObject* wide = Make(8);
  const float full = wide->AppendText(u"abcd");
  TextObject* t = Make(2);
  EXPECT_FLOAT_EQ(t->AppendText(u"abcd"), full);
  EXPECT_EQ(t->glyph_count(), 4u);
  EXPECT_EQ(t->quad_count(), 2u);
  EXPECT_FLOAT_EQ(t->bounds().w, wide->bounds().w);
  EXPECT_EQ(t->private_geometry()->max_vertices, 8u);
}

TEST_F(TextLayoutTest, RubyWithAndWithoutStyle) {
  TextObject* t = Make();
  t->AppendText(u"<ruby=ab,xyz>c");
  EXPECT_EQ(t->glyph_count(), 6u);  // a b, x y z, c
  EXPECT_EQ(t->ruby_glyph_count(), 3u);
  const Quad a = QuadOf(t, 0), x = QuadOf(t, 2), c = QuadOf(t, 5);
  EXPECT_LT(x.y, a.y);  // the reading sits above its base
  EXPECT_FLOAT_EQ(x.h, a.h * 0.5f);
  EXPECT_FLOAT_EQ(c.y, a.y);  // back on the base line

  // Tag effects off: only the base text.
  t->Clear();
  t->flags |= TextObject::kTagEffectsOff;
  t->AppendText(u"<ruby=ab,xyz><color=0xFF>c");
  EXPECT_EQ(t->glyph_count(), 3u);
  t->flags &= ~TextObject::kTagEffectsOff;

  // A ruby style: the reading goes to the ruby object in that style.
  TextRenderer* r = TextRenderer::Create(1024, 32768, nullptr);
  r->styles().Init(4);
  std::vector<uint8_t> table(12 + 2 * 92, 0);
  table[8] = 2;
  qor::gfxt::TextStyleRecord base = t->style(), reading = t->style();
  base.style_id = 1;
  base.pixel_size = 32;
  base.ruby_style_id = 2;
  reading.style_id = 2;
  reading.pixel_size = 16;
  reading.ruby_style_id = qor::gfxt::TextStyleRecord::kNoRubyStyle;
  std::memcpy(table.data() + 12, &base, 92);
  std::memcpy(table.data() + 12 + 92, &reading, 92);
  ASSERT_TRUE(r->styles().Register(table.data(), table.size(), 0));
  TextObject* s = Make();
  TextObject* ruby = s->CreateRubyObject();
  ASSERT_TRUE(s->ApplyTextStyleById(1));
  EXPECT_EQ(ruby->style().pixel_size, 16);
  s->AppendText(u"<ruby=ab,xyz>");
  EXPECT_EQ(s->glyph_count(), 2u);
  EXPECT_EQ(ruby->glyph_count(), 3u);
  EXPECT_LT(ruby->bounds().y, s->pen_y);
  s->Clear();
  EXPECT_EQ(ruby->glyph_count(), 0u);
}

TEST_F(TextLayoutTest, SharedBatchSpansAndExhaustion) {
  TextRenderer* r = TextRenderer::Create(1024, 32768, nullptr);
  ASSERT_TRUE(r->InitBatches(2, 8, 0, 0));  // two span entries and records over 32 vertices
  TextObject* a = Make();
  ASSERT_EQ(a->batch(), r->batch_a());
  a->AppendText(u"ab cd");  // 4 glyphs, 16 vertices
  ASSERT_EQ(a->spans().size(), 1u);
  EXPECT_EQ(a->spans()[0]->count, 16u);
  EXPECT_EQ(r->batch_a()->high_water(), 16);  // split: 16 of 32
  DynamicGeometryBuffer& g = r->batch_a()->geometry();
  const Quad before = QuadAt(g, 12);

  // Too big for what is left: laid out, nothing written into a's vertices.
  TextObject* b = Make();
  b->AppendText(u"efghij");
  EXPECT_EQ(b->glyph_count(), 6u);
  EXPECT_TRUE(b->spans().empty());
  const Quad after = QuadAt(g, 12);
  EXPECT_EQ(0, std::memcmp(&before, &after, sizeof(Quad)));
  // Fits: with no empty entry for the rest the whole free entry is taken; then the span
  // records are gone.
  TextObject* c = Make();
  c->AppendText(u"e");
  EXPECT_EQ(c->spans().size(), 1u);
  TextObject* d = Make();
  d->AppendText(u"f");
  EXPECT_TRUE(d->spans().empty());
  EXPECT_EQ(r->batch_a()->high_water(), 32);

  // A drawn span is reused only after two aging frames.
  a->spans()[0]->drawn = 1;
  a->Clear();
  r->SetFrame(1);
  d->AppendText(u"ffff");
  EXPECT_TRUE(d->spans().empty());
  d->Clear();
  r->SetFrame(2);
  d->AppendText(u"ffff");
  EXPECT_EQ(d->spans().size(), 1u);
  EXPECT_EQ(d->spans()[0]->first, 0u);

  // Only spaces: nothing reserved.
  TextObject* e = Make();
  e->AppendText(u"   ");
  EXPECT_TRUE(e->spans().empty());

  // Character records: released with the text.
  const uint32_t records = r->char_records_free();
  c->Clear();
  EXPECT_EQ(r->char_records_free(), records + 1);
}

}  // namespace

namespace {

// Character records hold glyph references through their text copies in the first-fit
// heap; when records or heap bytes run out, texts still lay out but hold no references.
TEST_F(TextLayoutTest, CharacterRecordsAndTheirHeapRunOut) {
  TextRenderer* r = TextRenderer::Create(2, 512, nullptr);
  ASSERT_TRUE(r->char_heap().initialised());
  const auto refs = [&](char16_t c) {
    const int32_t slot = font_->slot_table()->FindGlyphSlot({uint16_t(c), 32, 0, 0});
    return slot < 0 ? 0 : int(font_->slot_table()->slot(slot).count);
  };
  TextObject* a = Make();
  a->AppendText(u"x");
  a->AppendText(u"xx");
  EXPECT_EQ(r->char_records_free(), 0u);
  EXPECT_EQ(refs(u'x'), 3);
  TextObject* b = Make();
  b->AppendText(u"xyz");  // no record left: laid out, nothing referenced
  EXPECT_EQ(b->quad_count(), 3u);
  EXPECT_EQ(refs(u'x'), 3);
  a->Clear();
  EXPECT_EQ(r->char_records_free(), 2u);
  EXPECT_EQ(refs(u'x'), 0);
  // A copy bigger than the heap: no record taken.
  const std::u16string long_text(400, u'w');
  b->Clear();
  b->AppendText(long_text.c_str());
  EXPECT_EQ(r->char_records_free(), 2u);
  EXPECT_EQ(b->glyph_count(), 400u);
  b->AppendText(u"w");
  EXPECT_EQ(r->char_records_free(), 1u);
  EXPECT_EQ(refs(u'w'), 1);
  b->Clear();
  EXPECT_EQ(refs(u'w'), 0);
  // Records of a renderer that is gone are not returned to the next one.
  b->AppendText(u"w");
  TextRenderer::Destroy();
  TextRenderer* next = TextRenderer::Create(2, 512, nullptr);
  b->Clear();
  EXPECT_EQ(next->char_records_free(), 2u);
}

}  // namespace
