// Cursor links: neighbours by band and distance, rings, first focus, the 100-button cap
// and merged columns whose wrap would circle.
#include "interactive_test_support.h"
#include "ui/controls/cursor_links.h"

namespace ui_test {
namespace {

using ext::ui::ButtonControl;
using ext::ui::ButtonInput;

enum { kUp = 0, kDown = 1, kLeft = 2, kRight = 3 };

class CursorLinksTest : public InteractiveTest {};

TEST_F(CursorLinksTest, ColumnLinksAndClosesIntoARing) {
  ButtonControl* a = AddButton("a", 200, 100);
  ButtonControl* b = AddButton("b", 200, 200);
  ButtonControl* c = AddButton("c", 200, 300);
  ext::ui::BuildCursorLinks(Root(), false);
  EXPECT_EQ(a->neighbour(kDown), b);
  EXPECT_EQ(b->neighbour(kDown), c);
  EXPECT_EQ(c->neighbour(kUp), b);
  EXPECT_EQ(b->neighbour(kUp), a);
  EXPECT_EQ(a->neighbour(kUp), c);
  EXPECT_EQ(c->neighbour(kDown), a);
  EXPECT_EQ(a->neighbour(kLeft), nullptr);
  EXPECT_EQ(a->pending_press(), uint32_t(ButtonInput::kInternal));  // top-left-most
  EXPECT_EQ(b->pending_press(), 0u);
}

TEST_F(CursorLinksTest, BandAndTieBreaks) {
  ButtonControl* top = AddButton("top", 200, 100);
  AddButton("out", 300, 150);             // nearer, but outside the 150..250 band
  ButtonControl* far_x = AddButton("far", 240, 200);
  ButtonControl* near_x = AddButton("near", 180, 200);  // same dy, nearer in x
  ext::ui::BuildCursorLinks(Root(), true);
  EXPECT_EQ(top->neighbour(kDown), near_x);
  (void)far_x;

  ButtonControl* l = AddButton("l", 600, 500);
  ButtonControl* r1 = AddButton("r1", 700, 510);
  ButtonControl* r2 = AddButton("r2", 700, 495);  // same dx, smaller |dy|
  ext::ui::BuildCursorLinks(Root(), true);
  EXPECT_EQ(l->neighbour(kRight), r2);
  (void)r1;
  for (ButtonControl* b : {top, far_x, near_x, l, r1, r2}) EXPECT_EQ(b->pending_press(), 0u);  // keepFocus
}

TEST_F(CursorLinksTest, FirstFocusSkipsTouchStyleAndRefusingButtons) {
  ButtonControl* touch = AddButton("touch", 10, 10);
  touch->SetFlagsA(ButtonControl::kTouchStyle, true);
  ButtonControl* refuses = AddButton("refuses", 20, 20);
  refuses->SetFlagsB(ButtonControl::kDisableFocus, true);
  ButtonControl* below = AddButton("below", 20, 120);
  ext::ui::BuildCursorLinks(Root(), false);
  EXPECT_EQ(touch->pending_press(), 0u);
  EXPECT_EQ(touch->neighbour(kDown), nullptr);
  EXPECT_EQ(refuses->pending_press(), 0u);
  EXPECT_EQ(refuses->neighbour(kDown), below);  // linked but never chosen
  EXPECT_EQ(below->pending_press(), uint32_t(ButtonInput::kInternal));
  // A second run while a button asks for the focus asks no other.
  ext::ui::BuildCursorLinks(Root(), false);
  EXPECT_EQ(refuses->pending_press(), 0u);
}

TEST_F(CursorLinksTest, RootWithAnotherIdGetsNoLinks) {
  ButtonControl* a = AddButton("a", 200, 100);
  ButtonControl* b = AddButton("b", 200, 200);
  Root()->SetId(5);
  ext::ui::BuildCursorLinks(Root(), false);
  EXPECT_EQ(a->neighbour(kDown), nullptr);
  EXPECT_EQ(a->pending_press(), 0u);
  (void)b;
}

TEST_F(CursorLinksTest, OnlyTheFirstHundredButtonsAreCollected) {
  std::vector<ButtonControl*> column;
  for (int k = 0; k < 120; ++k) column.push_back(AddButton("b", 200, float(10 * k)));
  ext::ui::BuildCursorLinks(Root(), false);
  EXPECT_EQ(column[98]->neighbour(kDown), column[99]);
  EXPECT_EQ(column[99]->neighbour(kDown), column[0]);  // the ring closes within the hundred
  EXPECT_EQ(column[0]->neighbour(kUp), column[99]);
  for (int k = 100; k < 120; ++k) {
    for (int d = 0; d < 4; ++d) EXPECT_EQ(column[k]->neighbour(d), nullptr) << k;
  }
}

TEST_F(CursorLinksTest, MergedColumnsThatCircleStopTheWrapWalk) {
  ButtonControl* a = AddButton("a", 200, 100);
  ButtonControl* b = AddButton("b", 260, 100);
  ButtonControl* c = AddButton("c", 230, 200);  // both a and b take c as down
  // A script-made circle below c.
  ButtonControl* d = AddButton("d", 900, 600);
  d->SetHitRect(0, 0, 0, 0);
  c->SetNeighbour(kDown, d);
  d->SetNeighbour(kDown, c);
  ext::ui::BuildCursorLinks(Root(), true);
  EXPECT_EQ(a->neighbour(kDown), c);
  EXPECT_EQ(b->neighbour(kDown), c);
  EXPECT_NE(a->neighbour(kUp), nullptr);  // the walk ended instead of circling
  EXPECT_NE(b->neighbour(kUp), nullptr);
}

}  // namespace
}  // namespace ui_test
