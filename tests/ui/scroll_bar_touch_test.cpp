// Touch areas (drag threshold, flick onto the grid, eased scrolls, degenerate axes) and
// scroll bars following and driving their lists.
#include <cmath>

#include "interactive_test_support.h"
#include "ui/controls/list_control.h"
#include "ui/controls/scroll_bar_control.h"
#include "ui/controls/touch_control.h"

namespace ui_test {
namespace {

using ext::ui::ButtonControl;
using ext::ui::ButtonInput;
using ext::ui::ListControl;
using ext::ui::ScrollBarControl;
using ext::ui::TouchControl;

class TouchTest : public InteractiveTest {
 protected:
  TouchControl* MakeTouch() {
    auto* t = Add<TouchControl>(4, Root());
    t->SetTrans({200, 200});
    t->SetArea(-100, -100, 200, 200);
    t->SetTouchFlag(TouchControl::kEnabled, true);
    t->SetRange({-1000, 0}, {1000, 0});  // y is degenerate
    return t;
  }
};

TEST_F(TouchTest, PressBecomesADragAtTheThreshold) {
  TouchControl* t = MakeTouch();
  Frame();
  Mouse(200, 200, 1);
  Frame();
  EXPECT_TRUE(t->pressed());
  EXPECT_EQ(ext::ui::s_touchCapture, t);
  Mouse(204, 230, 1);  // 4 on x; y never moves
  Frame();
  EXPECT_FALSE(t->dragging());
  Mouse(205, 230, 1);
  Frame();
  EXPECT_TRUE(t->dragging());
  EXPECT_FLOAT_EQ(t->value().y, 0.0f);
  Mouse(2000, 230, 1);  // past the maximum
  Frame();
  EXPECT_FLOAT_EQ(t->value().x, 1000.0f);
}

TEST_F(TouchTest, FlickEndsOnTheNextGridPoint) {
  TouchControl* t = MakeTouch();
  t->SetSnapUnit({100, 0});
  t->SetTouchFlag(TouchControl::kSnap, true);
  Frame();
  Mouse(100, 200, 1);
  Frame();
  Mouse(110, 200, 1);  // 10: past the threshold
  Frame();
  Mouse(120, 200, 1);  // dragging: value 10, release velocity 10
  Frame();
  ASSERT_FLOAT_EQ(t->value().x, 10.0f);
  t->SetValueX(0);
  Mouse(120, 200, 0);
  Frame();
  EXPECT_NEAR(t->velocity().x, 1000.0f / 55 - 100.0f / 55, 1e-3);  // moved once already
  for (int k = 0; k < 40 && t->dragging(); ++k) Frame();
  EXPECT_FALSE(t->dragging());
  EXPECT_NEAR(t->value().x, 100.0f, 1e-3);
  Frame();
  EXPECT_EQ(ext::ui::s_touchCapture, nullptr);
}

TEST_F(TouchTest, EasedScrollsCoverTheDistanceAndZeroFramesIsOneStep) {
  TouchControl* t = MakeTouch();
  t->ScrollToX(55, 10);
  EXPECT_EQ(ext::ui::s_touchCapture, t);
  std::vector<float> steps;
  float last = 0;
  while (t->scrolling()) {
    Frame();
    steps.push_back(t->value().x - last);
    last = t->value().x;
  }
  EXPECT_FLOAT_EQ(t->value().x, 55.0f);
  EXPECT_NEAR(steps.front(), 10.0f, 1e-4);
  t->ScrollToX(5000, 0);  // clamped, one frame
  Frame();
  EXPECT_FLOAT_EQ(t->value().x, 1000.0f);
  EXPECT_FALSE(t->scrolling());
  t->ScrollToY(50, 5);  // a degenerate axis never moves
  Frame(6);
  EXPECT_FLOAT_EQ(t->value().y, 0.0f);
}

class ScrollBarTest : public InteractiveTest {
 protected:
  void SetUp() override {
    InteractiveTest::SetUp();
    list_ = Add<ListControl>(12, Root());
    list_->SetTrans({300, 300});
    ext::ui::BaseControl* item = ext::ui::CreateControl(0, 0, nullptr, nullptr, &alloc_);
    auto* b = dynamic_cast<ButtonControl*>(ext::ui::CreateControl(1, 0, nullptr, &words_, &alloc_));
    b->SetLabel("item");
    b->SetFlagsB(ButtonControl::kHitFollowsSize, true);
    b->SetSize({100, 20});
    ext::ui::ScriptUIAppendChild(item, b);
    list_->SetItemTemplate(item);
    list_->SetItemCount(1, 20);
    list_->SetItemAlign(0, 1);
    list_->SetItemSize({100, 20});
    list_->SetDisplayCount(1, 5);
    list_->SetSize({100, 100});
    list_->Setup();
    bar_ = Add<ScrollBarControl>(17, Root());
    bar_->SetTrans({400, 300});
    bar_->SetSize({10, 200});
    bar_->SetBarFlags(ScrollBarControl::kTouchInput, true);
    bar_->SetLever(ext::ui::CreateControl(0, 0, nullptr, nullptr, &alloc_));
    bar_->lever()->SetSize({10, 10});
    bar_->SetTargetList(list_);
    list_->EnableScroll();
  }
  ListControl* list_ = nullptr;
  ScrollBarControl* bar_ = nullptr;
};

TEST_F(ScrollBarTest, LeverShowsTheWindowsShareAndPlace) {
  EXPECT_EQ(list_->scroll_bar(1), bar_);
  EXPECT_EQ(list_->scroll_bar(0), nullptr);
  Frame();
  EXPECT_FLOAT_EQ(bar_->lever()->size().y, 50.0f);
  EXPECT_FLOAT_EQ(bar_->touch().maximum().y, 150.0f);
  EXPECT_FLOAT_EQ(bar_->lever()->trans().y, -75.0f);
  list_->MoveInItem(19);
  Frame();
  EXPECT_FLOAT_EQ(bar_->lever()->trans().y, 75.0f);
}

TEST_F(ScrollBarTest, PressBelowTheLeverPagesAndMovesTheCursor) {
  auto* item0 = dynamic_cast<ButtonControl*>(ext::ui::FindButtonByLabel(list_, "item", 0));
  item0->RequestFocus(ButtonInput::kInternal);
  Frame();
  Mouse(400, 380, 1);  // below the lever (which spans 200..250 on screen)
  Frame(2);            // the touch takes the press; the bar reads it at its next update
  EXPECT_EQ(list_->scroll_command(), 12u);
  EXPECT_EQ(list_->cursor_request().index, 5);
  Mouse(400, 380, 0);
  for (int k = 0; k < 60; ++k) Frame();
  EXPECT_EQ(list_->top_row(), 5u);
  EXPECT_EQ(ext::ui::s_currentButton, ext::ui::FindButtonByLabel(list_, "item", 5));
}

TEST_F(ScrollBarTest, ReleasedLeverReturnsToNormalAndTheListSnaps) {
  Frame();
  Mouse(400, 225, 1);  // on the lever
  Frame(2);
  EXPECT_TRUE(bar_->lever_dragging());
  EXPECT_EQ(bar_->lever()->status(), 4u);
  Mouse(400, 245, 1);
  Frame();
  Mouse(400, 262, 1);
  Frame(3);
  EXPECT_LT(list_->scroll_offset().y, 0.0f);
  Mouse(400, 262, 0);
  for (int k = 0; k < 80; ++k) Frame();
  EXPECT_FALSE(bar_->lever_dragging());
  EXPECT_EQ(bar_->lever()->status(), 0u);
  const float rows = -list_->scroll_offset().y / 20.0f;
  EXPECT_FLOAT_EQ(rows, std::round(rows));
  EXPECT_GT(rows, 0.0f);
}

TEST_F(ScrollBarTest, ABarWithNothingToScrollShowsAFullLeverOrHides) {
  list_->SetItemCount(1, 3);
  list_->EnableScroll();
  Frame();
  EXPECT_FLOAT_EQ(bar_->lever()->size().y, 200.0f);
  EXPECT_TRUE(bar_->visible());
  bar_->SetBarFlags(ScrollBarControl::kHideWhenNotNeeded, true);
  Frame();
  EXPECT_FALSE(bar_->visible());
  // Destroying the list leaves the bar without it.
  ext::ui::DestroyChildren(list_);
  EXPECT_EQ(bar_->list(), nullptr);
  Frame();
}

}  // namespace
}  // namespace ui_test
