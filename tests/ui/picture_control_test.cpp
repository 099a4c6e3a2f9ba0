// Pictures: registration by visibility, corners under flips and rotation, pie fills,
// tiling, masks, per-state looks and what is never queued.
#include "ui/drawn/picture_control.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "ui/drawn_test_support.h"

namespace ui_test {
namespace {

using ext::ui::BaseControl;
using ext::ui::Colour;
using ext::ui::ControlType;
using ext::ui::PictureControl;

class PictureTest : public DrawnTest {
 protected:
  void SetUp() override {
    DrawnTest::SetUp();
    MakeRenderer();
    root_ = Root();
  }
  PictureControl* Picture(float x, float y, float w, float h, uint32_t priority = 0) {
    auto* p = Create<PictureControl>(ControlType::kPicture, root_, priority);
    p->SetTrans({x, y});
    p->SetSize({w, h});
    return p;
  }
  // One update of the tree and one frame.
  void Step() {
    ext::ui::UpdateTree(root_, 1.0f);
    Frame();
  }
  uint32_t TexturedQuads() { return Quads(renderer_->textured_mesh()); }
  uint32_t ColourQuads() { return Quads(renderer_->colour_mesh()); }

  BaseControl* root_ = nullptr;
};

TEST_F(PictureTest, VisibilityDecidesRegistration) {
  PictureControl* a = Picture(100, 100, 10, 10, 4);
  PictureControl* b = Picture(200, 100, 10, 10, 4);
  EXPECT_FALSE(a->registered());
  Step();
  EXPECT_EQ(renderer_->head(), a);
  a->SetDraw(false);
  Step();
  EXPECT_FALSE(a->registered());
  EXPECT_EQ(renderer_->head(), b);
  EXPECT_EQ(ColourQuads(), 1u);
  a->SetDraw(true);
  Step();
  EXPECT_EQ(renderer_->head(), b);  // back after the control of equal priority
  EXPECT_EQ(b->next(), a);
}

TEST_F(PictureTest, CornersFollowFlipsAndTurnAboutTheAnchor) {
  PictureControl* p = Picture(400, 300, 100, 50);
  p->SetTexture(MakeTexture(16, 16), false, false);
  p->SetFlipX(true);
  Step();
  ASSERT_EQ(TexturedQuads(), 1u);
  QuadCorner c0 = Corner(renderer_->textured_mesh(), 0, 0), c1 = Corner(renderer_->textured_mesh(), 0, 1);
  EXPECT_EQ(c0.x, 450.0f);  // corner 0 moved to the right edge, still u = 0
  EXPECT_EQ(c0.u, 0.0f);
  EXPECT_EQ(c1.x, 350.0f);  // the left corners carry u = 1
  EXPECT_EQ(c1.u, 1.0f);
  EXPECT_EQ(c0.y, 275.0f);

  p->SetFlipX(false);
  p->SetScale({2, 2});
  p->SetRotateAnchor({10, 0});
  p->SetRotate(0.5f);
  Step();
  // The pivot is 20 pixels right of the centre: every corner keeps its distance to it, and
  // the centre itself turns about it.
  const float px = 420, py = 300;
  float sx = 0, sy = 0;
  const float unturned[4][2] = {{300, 250}, {500, 250}, {500, 350}, {300, 350}};
  for (uint32_t k = 0; k < 4; ++k) {
    const QuadCorner c = Corner(renderer_->textured_mesh(), 0, k);
    sx += c.x / 4, sy += c.y / 4;
    EXPECT_NEAR(std::hypot(c.x - px, c.y - py), std::hypot(unturned[k][0] - px, unturned[k][1] - py), 1e-3) << k;
  }
  EXPECT_NEAR(sx, px - 20 * std::cos(0.5f), 1e-3);
  EXPECT_NEAR(sy, py - 20 * std::sin(0.5f), 1e-3);
}

TEST_F(PictureTest, PieFillsClockwiseFromTheTop) {
  PictureControl* p = Picture(100, 100, 40, 40);
  struct Case {
    float rate;
    uint32_t quads;
  };
  const Case cases[] = {{1.0f, 1}, {2.0f, 1}, {std::numeric_limits<float>::quiet_NaN(), 1}, {0.5f, 2},
                        {0.1f, 1}, {0.3f, 1}, {0.7f, 2},  {0.9f, 3},
                        {0.0f, 0}, {-1.0f, 0}};
  for (const Case& c : cases) {
    p->SetPieRate(c.rate);
    Step();
    EXPECT_EQ(ColourQuads(), c.quads) << c.rate;
  }
  p->SetPieRate(0.5f);
  Step();
  // (T, c1, R, C), then the sector from R to B: (C, R, c2, B).
  auto at = [&](uint32_t q, uint32_t k) {
    const QuadCorner c = Corner(renderer_->colour_mesh(), q, k);
    return std::pair<float, float>(c.x, c.y);
  };
  using P = std::pair<float, float>;
  EXPECT_EQ(at(0, 0), P(100, 80));
  EXPECT_EQ(at(0, 1), P(120, 80));
  EXPECT_EQ(at(0, 2), P(120, 100));
  EXPECT_EQ(at(0, 3), P(100, 100));
  EXPECT_EQ(at(1, 0), P(100, 100));
  EXPECT_EQ(at(1, 1), P(120, 100));
  EXPECT_EQ(at(1, 2), P(120, 120));
  EXPECT_EQ(at(1, 3), P(100, 120));
}

TEST_F(PictureTest, TilingRoundsTheTileCount) {
  PictureControl* p = Picture(300, 300, 200, 130);
  p->SetTexture(MakeTexture(64, 64), false, false);
  struct Case {
    float width;
    uint32_t tiling, quads;
  };
  const Case cases[] = {{200, 1, 3}, {20, 1, 1}, {200, 2, 2}, {200, 3, 6}, {200, 0, 1}};
  for (const Case& c : cases) {
    p->SetSize({c.width, 130});
    p->SetTiling(c.tiling);
    Step();
    EXPECT_EQ(TexturedQuads(), c.quads) << c.width << " " << c.tiling;
  }
  p->SetTiling(1);
  Step();
  // Three tiles across the 200 pixels, each with the whole texture rectangle.
  EXPECT_NEAR(Corner(renderer_->textured_mesh(), 1, 0).x, 200 + 200.0f / 3, 1e-3);
  EXPECT_EQ(Corner(renderer_->textured_mesh(), 1, 0).u, 0.0f);
  EXPECT_EQ(Corner(renderer_->textured_mesh(), 1, 1).u, 1.0f);
}

TEST_F(PictureTest, MaskNeedsATexture) {
  PictureControl* p = Picture(100, 100, 20, 20);
  p->SetMaskTexture(MakeTexture(8, 8), false, false);
  Step();
  EXPECT_EQ(ColourQuads(), 1u);
  EXPECT_EQ(Quads(renderer_->dual_mesh()), 0u);
  p->SetTexture(MakeTexture(8, 8), true, false);
  p->SetMaskRotation(3.14159265f / 2);
  Step();
  EXPECT_EQ(p->size().x, 8.0f);
  ASSERT_EQ(Quads(renderer_->dual_mesh()), 1u);
  EXPECT_EQ(renderer_->command(0).second_texture, p->mask_texture());
  // The mask coordinates turned a quarter about the rectangle's centre: corner 0 takes (1, 0).
  const uint8_t* uv2 = renderer_->dual_mesh().geometry().Element(4, renderer_->dual_mesh().geometry().read_half(), 0);
  float m[2];
  std::memcpy(m, uv2, 8);
  EXPECT_NEAR(m[0], 1.0f, 1e-5);
  EXPECT_NEAR(m[1], 0.0f, 1e-5);
}

TEST_F(PictureTest, StateLooksFallBackAndWinOverEventLooks) {
  PictureControl* p = Picture(100, 100, 20, 20);
  const qor::gfx::PixelBuffer *base = MakeTexture(4, 4), *two = MakeTexture(4, 4), *event = MakeTexture(4, 4);
  p->SetTexture(base, false, false);
  p->SetStatusTexture(2, two);
  p->SetEventStatusTexture(1, event);
  p->SetStatusColour(2, Colour{0.5f, 0.5f, 0.5f, 1}, true);
  p->SetColours(Colour{1, 0, 1, 1});
  struct Case {
    uint32_t state, event;
    const qor::gfx::PixelBuffer* texture;
  };
  const Case cases[] = {
      {3, 0, two},     // no look of its own: state 2's
      {0, 1, event},   // state 0: the event status look
      {2, 1, two},     // a state look wins
      {7, 1, event},   // a state without any look: the event look
      {20, 9, base},   // outside the ranges: no look at all
      {0, 0, base},
  };
  for (const Case& c : cases) {
    p->SetStatus(c.state);
    p->SetEventStatus(c.event);
    Step();
    EXPECT_EQ(p->effective_texture(), c.texture) << c.state << " " << c.event;
  }
  p->SetStatus(2);
  Step();
  EXPECT_EQ(p->effective_colour(0).r, 0.5f);  // multiplied
  EXPECT_EQ(p->effective_colour(0).g, 0.0f);
  p->SetStatusTexture(2, nullptr);  // removes the whole look
  p->SetTexture(base, false, false);
  Step();
  EXPECT_EQ(p->effective_texture(), base);
  EXPECT_EQ(p->effective_colour(0).r, 1.0f);
}

TEST_F(PictureTest, InvisibleOrOffScreenPicturesQueueNothing) {
  PictureControl* p = Picture(100, 100, 20, 20);
  struct Case {
    float x, alpha;
    Colour colour;
    uint32_t quads;
  };
  const Case cases[] = {
      {100, 1, {1, 1, 1, 1}, 1},  {100, 0, {1, 1, 1, 1}, 0},  {100, 1, {1, 1, 1, 0}, 0},
      {-20, 1, {1, 1, 1, 1}, 0},  {-5, 1, {1, 1, 1, 1}, 1},   {1300, 1, {1, 1, 1, 1}, 0},
  };
  for (const Case& c : cases) {
    p->SetTrans({c.x, 100});
    p->SetAlpha(c.alpha);
    p->SetColours(c.colour);
    p->ResetAppliedLook();
    Step();
    EXPECT_EQ(ColourQuads(), c.quads) << c.x << " " << c.alpha;
  }
  p->SetAlpha(0.5f);
  p->SetTrans({100, 100});
  p->SetColours(Colour{1, 1, 1, 1});
  p->ResetAppliedLook();
  Step();
  EXPECT_EQ(Corner(renderer_->colour_mesh(), 0, 0).rgba[3], 127);
}

}  // namespace
}  // namespace ui_test
