// Text controls with DejaVu Sans: squeeze and scroll, alignment origins, numbers, filters,
// state styles, relayout only on a change, the 511-unit cut, hiding and cloning.
#include "ui/drawn/text_control.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "renderer/math_operations.h"
#include "ui/drawn_test_support.h"
#include "ui/text/font.h"
#include "ui/text/text_object.h"
#include "ui/ui_test_support.h"

namespace ui_test {
namespace {

using ext::ui::BaseControl;
using ext::ui::Colour;
using ext::ui::ControlType;
using ext::ui::TextControl;

constexpr const char16_t* kText = u"Sailing west";

class TextControlTest : public DrawnTest {
 protected:
  void SetUp() override {
    DrawnTest::SetUp();
    MakeRenderer(500, 200, 12, 8, 500);
    ASSERT_NE(font_.Load(DejaVu().data(), DejaVu().size(), 512, 512, nullptr), nullptr);
    style_.pixel_size = 20;
    for (int i = 0; i < 4; ++i) style_.color0[i] = style_.color1[i] = style_.unused[i] = 255;
    style_.trim_factor = 1.0f;
    style_.ruby_style_id = qor::gfxt::TextStyleRecord::kNoRubyStyle;
    root_ = Root();
  }
  void TearDown() override {
    destroy_.clear();
    renderer_->DetachTextFonts();
    renderer_.reset();
    font_.Unload();
    DrawnTest::TearDown();
  }
  TextControl* Text(float w, float h) {
    auto* t = Create<TextControl>(ControlType::kText, root_);
    t->SetTrans({400, 300});
    t->SetSize({w, h});
    t->SetFont(&font_);
    t->SetStyle(&style_);
    return t;
  }
  // The width the text object gives the text alone.
  float NaturalWidth(const char16_t* text) {
    qor::gfxt::TextObject o;
    o.Init(&font_, qor::memory::GlobalAllocator());
    o.ApplyTextStyle(&style_);
    o.AppendText(text);
    return o.bounds().w;
  }
  void Step() {
    ext::ui::UpdateTree(root_, 1.0f);
    Frame();
  }

  qor::gfxt::Font font_;
  qor::gfxt::TextStyleRecord style_;
  BaseControl* root_ = nullptr;
};

TEST_F(TextControlTest, LongTextIsSqueezedOrScrolls) {
  const float w = NaturalWidth(kText);
  ASSERT_GT(w, 50.0f);
  struct Case {
    float box;
    uint8_t fit;
    float shrink;
    bool scrolls;
  };
  const Case cases[] = {
      {w / 1.2f, 0x1, (w / 1.2f) / w, false},                   // within 1/0.7: squeezed
      {w / 1.5f, 0x1 | TextControl::kScrollX, 1.0f, true},      // beyond, scrolling allowed
      {w / 1.5f, 0x1, (w / 1.5f) / w, false},                   // beyond, no scrolling
      {w * 2, 0x1, 1.0f, false},                                // fits
      {w / 1.5f, 0, 1.0f, false},                               // no fit mode
  };
  for (const Case& c : cases) {
    TextControl* t = Text(c.box, 60);
    t->SetFitMode(c.fit);
    t->SetText(kText, false, true);
    EXPECT_FLOAT_EQ(t->shrink().x, c.shrink) << c.box;
    EXPECT_EQ(t->scroll_extent().x > 0, c.scrolls) << c.box;
    if (c.scrolls) {
      EXPECT_FLOAT_EQ(t->scroll_extent().x, w);
    }
    ext::ui::DestroyChildren(t);
  }
  TextControl* t = Text(w / 1.5f, 60);
  t->SetFitMode(0x1 | TextControl::kScrollX);
  t->SetText(kText, false, true);
  EXPECT_FLOAT_EQ(t->wrap_distance().x, font_.GetCellWidth(false) * 5 + w);
  for (int i = 0; i < 120; ++i) Step();
  EXPECT_EQ(t->scroll_offset(), 0.0f);  // 120 frames of pause
  Step();
  EXPECT_FLOAT_EQ(t->scroll_offset(), -1.5f);
  Step();
  EXPECT_FLOAT_EQ(t->scroll_offset(), -3.0f);
  // While scrolling the text is clipped to its rectangle and drawn a second time one wrap
  // distance further on.
  ASSERT_EQ(renderer_->command_count(), 1u);
  const ext::ui::DrawCommand& cmd = renderer_->command(0);
  EXPECT_FLOAT_EQ(cmd.offset_x, t->wrap_distance().x);
  ASSERT_NE(cmd.scissor, nullptr);
  EXPECT_FLOAT_EQ(cmd.scissor->v[0], 400 - w / 3);
  EXPECT_FLOAT_EQ(cmd.scissor->v[2], w / 1.5f);
}

TEST_F(TextControlTest, OriginsFollowAlignmentAndShrink) {
  const float w = NaturalWidth(kText);
  struct Case {
    uint32_t h;
    float origin;
  };
  // A box of half the text's width: squeezed by 0.5.
  const Case cases[] = {{0, 400 - w / 4}, {1, 400 - 0.5f * (w / 2) / 2}, {2, 400}};
  for (const Case& c : cases) {
    TextControl* t = Text(w / 2, 60);
    t->SetFitMode(0x1);
    t->SetAlignment(c.h, 1);
    t->SetText(kText, false, true);
    Step();
    EXPECT_FLOAT_EQ(t->shrink().x, 0.5f);
    EXPECT_EQ(t->text_object()->transform[0][3], mirra::RoundHalfAwayFromZero(c.origin)) << c.h;
    EXPECT_FLOAT_EQ(t->text_object()->transform[0][0], 0.5f);
    ext::ui::DestroyChildren(t);
  }
}

TEST_F(TextControlTest, NumbersFiltersAndTheCut) {
  TextControl* t = Text(200, 40);
  t->SetNumber(-42, false, true);
  EXPECT_EQ(std::u16string(t->stored_text()), u"-42");
  t->SetNumber(7, false, true);
  EXPECT_EQ(std::u16string(t->current_text()), u"7");
  t->SetNumber(INT32_MIN, false, true);
  EXPECT_EQ(std::u16string(t->stored_text()), u"-2147483648");
  bool replace = false;
  t->SetTextFilter([&replace](TextControl*, char16_t* out, const char16_t*) {
    out[0] = u'X';
    out[1] = 0;
    return replace;
  });
  t->SetText(u"abc", false, true);
  EXPECT_EQ(std::u16string(t->current_text()), u"abc");
  replace = true;
  t->Reapply(false, true);
  EXPECT_EQ(std::u16string(t->current_text()), u"X");
  EXPECT_EQ(std::u16string(t->stored_text()), u"abc");
  const std::u16string long_text(600, u'a');
  t->SetText(long_text.c_str(), false, false);  // pending until the next update
  EXPECT_EQ(std::u16string(t->stored_text()).size(), 511u);
  EXPECT_TRUE(t->flags_a() & TextControl::kTextPending);
  Step();
  EXPECT_FALSE(t->flags_a() & TextControl::kTextPending);
}

TEST_F(TextControlTest, StateStylesFallBack) {
  TextControl* t = Text(200, 40);
  qor::gfxt::TextStyleRecord red = style_;
  red.color0[1] = red.color0[2] = 0;
  qor::gfxt::TextStyleRecord blue = style_;
  blue.color0[0] = blue.color0[1] = 0;
  t->SetStateStyle(4, red);
  t->SetStateStyle(13 + 2, blue);  // event status 2
  struct Case {
    uint32_t state, event;
    uint8_t r, g, b;
  };
  const Case cases[] = {
      {5, 0, 254, 0, 0},      // state 5 has no style: state 4's
      {0, 2, 0, 0, 254},      // the event status style
      {6, 0, 254, 254, 254},  // neither: the control's own style
  };
  for (const Case& c : cases) {
    t->SetStatus(c.state);
    t->SetEventStatus(c.event);
    Step();
    const uint8_t* got = t->text_object()->style().color0;
    EXPECT_EQ(got[0], c.r) << c.state;
    EXPECT_EQ(got[1], c.g) << c.state;
    EXPECT_EQ(got[2], c.b) << c.state;
  }
}

TEST_F(TextControlTest, SizeChangesRelayoutAndHidingClearsTheText) {
  TextControl* t = Text(200, 40);
  t->SetText(kText, false, true);
  Step();
  ASSERT_EQ(renderer_->command_count(), 1u);
  EXPECT_FALSE(t->flags_b() & TextControl::kPushText);
  EXPECT_GT(t->text_object()->glyph_count(), 0u);
  t->SetSize({200, 40});
  EXPECT_FALSE(t->flags_b() & TextControl::kPushText);  // the same size: nothing laid out again
  t->SetSize({210, 40});
  EXPECT_TRUE(t->flags_b() & TextControl::kPushText);
  Step();
  t->SetDraw(false);
  Step();  // the draw clears the text object
  EXPECT_TRUE(t->registered());
  EXPECT_EQ(t->text_object()->glyph_count(), 0u);
  Step();  // the following update leaves the draw list
  EXPECT_FALSE(t->registered());
  t->SetDraw(true);
  Step();
  EXPECT_TRUE(t->registered());
  EXPECT_GT(t->text_object()->glyph_count(), 0u);
  auto* copy = static_cast<TextControl*>(t->Clone());
  ASSERT_NE(copy, nullptr);
  Own(copy);
  EXPECT_NE(copy->text_object(), t->text_object());
  EXPECT_EQ(std::u16string(copy->stored_text()), kText);
}

TEST_F(TextControlTest, VectorGlyphsFollowTheLayoutScale) {
  TextControl* t = Text(200, 40);
  t->SetText(kText, false, true);
  Step();
  EXPECT_EQ(t->text_object()->style().pixel_size, 20);
  const float unscaled = t->text_object()->bounds().w;
  root_->SetScale({2, 2});
  Step();  // laid out again at twice the size, then drawn at half the transform scale
  EXPECT_EQ(t->text_object()->style().pixel_size, 40);
  EXPECT_FLOAT_EQ(t->text_object()->transform[0][0], 1.0f);
  EXPECT_NEAR(t->text_object()->bounds().w, 2 * unscaled, 2.0f);
  // Auto width measures at the style's own size.
  t->SetAutoSize(true, false);
  t->SetText(kText, false, true);
  EXPECT_NEAR(t->size().x, unscaled, 1.0f);
}

}  // namespace
}  // namespace ui_test
