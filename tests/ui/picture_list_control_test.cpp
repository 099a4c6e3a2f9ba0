// Bars and frames: cap and stretch layouts, mirrored texture layouts, take-width sizes,
// nine-slice visibility, relayout only on a change, rotation handed to the parts, the
// colour spread; and the scissor control's rectangles.
#include "ui/drawn/picture_list_control.h"

#include <gtest/gtest.h>

#include <cmath>

#include "ui/drawn/scissor_control.h"
#include "ui/drawn_test_support.h"

namespace ui_test {
namespace {

using ext::ui::BaseControl;
using ext::ui::Colour;
using ext::ui::ControlType;
using ext::ui::HorizontalBar5Control;
using ext::ui::HorizontalBarControl;
using ext::ui::PictureControl;
using ext::ui::ScissorControl;
using ext::ui::Vec2;
using ext::ui::VerticalBarControl;
using ext::ui::Window4Control;
using ext::ui::Window9Control;

class PictureListTest : public DrawnTest {
 protected:
  void SetUp() override {
    DrawnTest::SetUp();
    MakeRenderer();
    root_ = Root();
  }
  BaseControl* root_ = nullptr;
};

struct Placed {
  float x, width, scale;
  bool drawn;
};

void ExpectParts(const ext::ui::PictureListControl& list, std::initializer_list<Placed> want) {
  uint32_t i = 0;
  for (const Placed& w : want) {
    const PictureControl* p = list.part(i);
    EXPECT_FLOAT_EQ(p->trans().x, w.x) << "part " << i;
    EXPECT_FLOAT_EQ(p->size().x, w.width) << "part " << i;
    EXPECT_FLOAT_EQ(p->scale().x, w.scale) << "part " << i;
    EXPECT_EQ(p->draw() != 0, w.drawn) << "part " << i;
    ++i;
  }
}

TEST_F(PictureListTest, ThreePartBarStretchesTheMiddleOrShrinksTheCaps) {
  auto* bar = Create<HorizontalBarControl>(ControlType::kHorizontalBar, root_);
  EXPECT_STREQ(bar->part(2)->name(), "window2");
  EXPECT_EQ(bar->part(0)->owner(), bar);
  // A 100-pixel texture cut at 20 and 70: caps of 20 and 30 pixels.
  bar->SetTexture(MakeTexture(100, 10), 0, 0.2f, 0.7f, false, false, false);
  bar->SetSize({100, 10});
  ExpectParts(*bar, {{-40, 20, 1, true}, {-5, 50, 1, true}, {35, 30, 1, true}});
  EXPECT_EQ(bar->part(1)->size().y, 10.0f);
  bar->SetSize({40, 10});
  ExpectParts(*bar, {{-8, 20, 0.8f, true}, {-5, 50, 1, false}, {12, 30, 0.8f, true}});
  // The inner edges meet at 0.
  EXPECT_FLOAT_EQ(bar->part(0)->trans().x + 0.8f * 10, 0.0f);
  // Setting the size it has does not lay it out again.
  bar->part(0)->SetTrans({99, 0});
  bar->SetSize({40, 10});
  EXPECT_EQ(bar->part(0)->trans().x, 99.0f);
}

TEST_F(PictureListTest, TextureLayoutsAndTakeWidth) {
  auto* bar = Create<HorizontalBarControl>(ControlType::kHorizontalBar, root_);
  const qor::gfx::PixelBuffer* tex = MakeTexture(40, 12);
  bar->SetTexture(tex, 0, 0.4f, 0.6f, true, true, false);  // pieces of 16, 8 and 16 pixels
  EXPECT_FLOAT_EQ(bar->size().x, 40);
  EXPECT_FLOAT_EQ(bar->size().y, 12);
  bar->SetTexture(tex, 1, 0.4f, 0.6f, false, false, false);
  // Layout 1: the right cap is the left cap mirrored.
  const float* r = bar->part(2)->texture_rect();
  EXPECT_FLOAT_EQ(r[0], 0.4f);
  EXPECT_FLOAT_EQ(r[2], 0.0f);
  EXPECT_EQ(bar->part(2)->texture(), tex);
  auto* v = Create<VerticalBarControl>(ControlType::kVerticalBar, root_);
  v->SetTexture(MakeTexture(10, 50), 0, 0.2f, 0.8f, true, true, false);
  EXPECT_FLOAT_EQ(v->size().y, 50);
  EXPECT_FLOAT_EQ(v->size().x, 10);
  EXPECT_FLOAT_EQ(v->part(0)->trans().y, -20);
  EXPECT_FLOAT_EQ(v->part(0)->texture_rect()[3], 0.2f);
}

TEST_F(PictureListTest, FivePartBarHidesItsStretchesWhenTooNarrow) {
  auto* bar = Create<HorizontalBar5Control>(ControlType::kHorizontalBar5, root_);
  // Caps of 10, centre of 20 from a 100-pixel texture: 0-0.1, 0.1-0.4, 0.4-0.6, 0.6-0.9, 0.9-1.
  bar->SetTexture(MakeTexture(100, 10), 0, 0.1f, 0.4f, 0.6f, 0.9f, false, false, false);
  bar->SetSize({100, 10});
  ExpectParts(*bar, {{-45, 10, 1, true}, {-25, 30, 1, true}, {0, 20, 1, true}, {25, 30, 1, true}, {45, 10, 1, true}});
  bar->SetSize({20, 10});  // below 2 x 10 + 20: k = 0.5
  EXPECT_FLOAT_EQ(bar->part(0)->scale().x, 0.5f);
  EXPECT_FLOAT_EQ(bar->part(2)->scale().x, 0.5f);
  EXPECT_FLOAT_EQ(bar->part(0)->trans().x, -7.5f);
  EXPECT_EQ(bar->part(1)->draw(), 0);
  EXPECT_EQ(bar->part(3)->draw(), 0);
}

TEST_F(PictureListTest, NineSliceShowsItsMiddlesOnlyWhenLarger) {
  auto* frame = Create<Window9Control>(ControlType::kWindow9, root_);
  // 30 x 30 texture cut at thirds: every piece 10 x 10, reference size 20 x 20.
  frame->SetTexture(MakeTexture(30, 30), 0, Vec2{1.0f / 3, 1.0f / 3}, Vec2{2.0f / 3, 2.0f / 3}, true, true, false);
  EXPECT_FLOAT_EQ(frame->reference_size().x, 20);
  EXPECT_FLOAT_EQ(frame->size().x, 30);  // three columns of 10
  frame->SetSize({20, 20});
  for (uint32_t i : {1u, 3u, 4u, 5u, 7u}) EXPECT_EQ(frame->part(i)->draw(), 0) << i;
  frame->SetSize({30, 20});
  EXPECT_EQ(frame->part(1)->draw(), 1);
  EXPECT_EQ(frame->part(7)->draw(), 1);
  EXPECT_EQ(frame->part(3)->draw(), 0);
  EXPECT_EQ(frame->part(4)->draw(), 0);
  EXPECT_FLOAT_EQ(frame->part(1)->size().x, 10);
  EXPECT_FLOAT_EQ(frame->part(0)->trans().x, -10);
  EXPECT_FLOAT_EQ(frame->part(2)->trans().x, 10);
  // Layout 2 mirrors the right column and the bottom row.
  frame->SetTexture(frame->texture(), 2, Vec2{1.0f / 3, 1.0f / 3}, Vec2{2.0f / 3, 2.0f / 3}, false, false, false);
  EXPECT_FLOAT_EQ(frame->part(8)->texture_rect()[2], 0.0f);
  EXPECT_FLOAT_EQ(frame->part(8)->texture_rect()[3], 0.0f);
  auto* clone = static_cast<Window9Control*>(frame->Clone());
  ASSERT_NE(clone, nullptr);
  Own(clone);
  EXPECT_FLOAT_EQ(clone->reference_size().y, 20);
  EXPECT_EQ(clone->part(4)->owner(), clone);
}

TEST_F(PictureListTest, FourQuartersMeetAtTheCentre) {
  auto* frame = Create<Window4Control>(ControlType::kWindow4, root_);
  for (uint32_t i = 0; i < 4; ++i) frame->part(i)->SetSize({10, 10});
  frame->SetReferenceSize({20, 20});
  frame->SetSize({40, 20});
  EXPECT_FLOAT_EQ(frame->part(0)->trans().x, -10);
  EXPECT_FLOAT_EQ(frame->part(0)->trans().y, -5);
  EXPECT_FLOAT_EQ(frame->part(3)->scale().x, 2);
}

TEST_F(PictureListTest, PartsTurnWithTheListAndShareItsGradient) {
  auto* bar = Create<HorizontalBarControl>(ControlType::kHorizontalBar, root_);
  bar->SetTrans({400, 300});
  bar->SetCornerColour(0, Colour{1, 0, 0, 1});
  bar->SetCornerColour(1, Colour{0, 0, 1, 1});
  bar->SetCornerColour(2, Colour{0, 0, 1, 1});
  bar->SetCornerColour(3, Colour{1, 0, 0, 1});
  bar->SetTexture(MakeTexture(100, 10), 0, 0.2f, 0.7f, false, false, false);
  bar->SetSize({100, 10});
  // Left cap spans u 0..0.2 of the whole bar.
  EXPECT_FLOAT_EQ(bar->part(0)->colour(1).r, 0.8f);
  EXPECT_FLOAT_EQ(bar->part(2)->colour(0).b, 0.7f);
  // A state colour record spreads its own gradient into every part's look for the state.
  ext::ui::PictureListControl::StatusColour record;
  record.colours[0] = record.colours[3] = Colour{0, 1, 0, 1};
  record.colours[1] = record.colours[2] = Colour{0, 0, 0, 1};
  record.flags = 1;
  bar->SetStateColourRecord(3, record);
  bar->SpreadColours();
  const PictureControl::StatusLook* look = bar->part(0)->state_look(3);
  ASSERT_NE(look, nullptr);
  EXPECT_FLOAT_EQ(look->colours[1].g, 0.8f);
  EXPECT_EQ(look->multiply[1], 0);
  bar->SetStatus(3);
  ext::ui::UpdateTree(root_, 1.0f);
  EXPECT_FLOAT_EQ(bar->part(2)->effective_colour(0).g, 0.3f);
  bar->SetStatus(0);
  bar->SetRotateAnchor({0, 0});
  bar->SetRotate(0.3f);
  ext::ui::UpdateTree(root_, 1.0f);
  for (uint32_t i = 0; i < 3; ++i) EXPECT_FLOAT_EQ(bar->part(i)->world_rotate(), 0.3f) << i;
  EXPECT_FLOAT_EQ(bar->part(0)->rotate_anchor().x, 40);  // about the list's anchor
  Frame();
  // The right cap's corner 0 turned about the list's centre.
  const QuadCorner c = Corner(renderer_->textured_mesh(), 2, 0);
  const float x = 20, y = -5;
  EXPECT_NEAR(c.x, 400 + x * std::cos(0.3f) - y * std::sin(0.3f), 1e-3);
  EXPECT_NEAR(c.y, 300 + x * std::sin(0.3f) + y * std::cos(0.3f), 1e-3);
}

TEST_F(PictureListTest, AListThatSpansNothingSpreadsNoNaN) {
  auto* bar = Create<HorizontalBarControl>(ControlType::kHorizontalBar, root_);
  bar->SetCornerColour(1, Colour{0, 0, 0, 1});
  bar->SpreadColours();
  for (uint32_t i = 0; i < 3; ++i) {
    EXPECT_EQ(bar->part(i)->colour(2).r, 1.0f) << i;
  }
}

struct ScissorCase {
  Vec2 centre, size, scale;
  float rotate;
  ext::ui::Rect want;
};

TEST_F(PictureListTest, ScissorControlsNarrowTheInheritedRectangle) {
  const ScissorCase cases[] = {
      {{400, 300}, {200, 100}, {1, 1}, 0, {300, 250, 500, 350}},
      {{400, 300}, {200, 100}, {0.5f, 0.5f}, 0, {350, 275, 450, 325}},
      {{400, 300}, {200, 100}, {1, 1}, 0.7f, {300, 250, 500, 350}},  // rotation is ignored
  };
  for (const ScissorCase& c : cases) {
    auto* s = Create<ScissorControl>(ControlType::kScissor, root_);
    s->SetTrans(c.centre);
    s->SetSize(c.size);
    s->SetScale(c.scale);
    s->SetRotate(c.rotate);
    BaseControl* child = Create(ControlType::kNull, s);
    ext::ui::UpdateTree(root_, 1.0f);
    EXPECT_TRUE(child->world_flags() & BaseControl::kClipping);
    const ext::ui::Rect r = child->clip_rect();
    EXPECT_FLOAT_EQ(r.x0, c.want.x0);
    EXPECT_FLOAT_EQ(r.y0, c.want.y0);
    EXPECT_FLOAT_EQ(r.x1, c.want.x1);
    EXPECT_FLOAT_EQ(r.y1, c.want.y1);
    ext::ui::DestroyChildren(s);
  }
  EXPECT_FALSE(root_->world_flags() & BaseControl::kClipping);
  // Nested: the intersection; an inner rectangle larger than the outer keeps the outer.
  auto* outer = Create<ScissorControl>(ControlType::kScissor, root_);
  outer->SetTrans({400, 300});
  outer->SetSize({200, 100});
  auto* inner = Create<ScissorControl>(ControlType::kScissor, outer);
  inner->SetTrans({100, 0});
  inner->SetSize({100, 400});
  auto* big = Create<ScissorControl>(ControlType::kScissor, outer);
  big->SetSize({1000, 1000});
  auto* far = Create<ScissorControl>(ControlType::kScissor, outer);
  far->SetTrans({500, 0});
  far->SetSize({10, 10});
  auto* pic = Create<PictureControl>(ControlType::kPicture, far);
  pic->SetSize({10, 10});
  ext::ui::UpdateTree(root_, 1.0f);
  EXPECT_FLOAT_EQ(inner->clip_rect().x0, 450);
  EXPECT_FLOAT_EQ(inner->clip_rect().x1, 500);
  EXPECT_FLOAT_EQ(inner->clip_rect().y0, 250);
  EXPECT_FLOAT_EQ(big->clip_rect().x0, 300);
  EXPECT_FLOAT_EQ(big->clip_rect().y1, 350);
  EXPECT_LE(far->clip_rect().x1 - far->clip_rect().x0, 0.0f);
  // A picture under a scissor that misses its parent's draws with an empty device rectangle.
  host::gpu::testing::SetCapture(true);
  Frame(true);
  const std::vector<host::gpu::CapturedCall> draws = Draws();
  ASSERT_EQ(draws.size(), 1u);
  EXPECT_EQ(draws[0].state->scissor.right - draws[0].state->scissor.left, 0);
  auto* copy = static_cast<ScissorControl*>(outer->Clone());
  EXPECT_EQ(copy->scissor_flags(), ScissorControl::kClipping);
  Own(copy);
}

}  // namespace
}  // namespace ui_test
