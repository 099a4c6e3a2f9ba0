// Lists: cursor movement over the grid, scroll commands, wheel steps, layout and counts.
#include "interactive_test_support.h"
#include "ui/controls/list_control.h"

namespace ui_test {
namespace {

using ext::ui::ButtonControl;
using ext::ui::ButtonInput;
using ext::ui::ListControl;

constexpr uint32_t kDown = 0x200, kUpBit = 0x100;

class ListTest : public InteractiveTest {
 protected:
  // A list of columns x rows items of 100 x 20 showing `shown` rows, built as a screen
  // script builds it (window from the count, top alignment, step duration 2 replaced by 10).
  ListControl* MakeList(uint32_t columns, uint32_t rows, uint32_t shown) {
    auto* list = Add<ListControl>(12, Root());
    list->SetTrans({300, 300});
    ext::ui::BaseControl* item = ext::ui::CreateControl(0, 0, nullptr, nullptr, &alloc_);
    auto* b = dynamic_cast<ButtonControl*>(ext::ui::CreateControl(1, 0, nullptr, &words_, &alloc_));
    b->SetLabel("item");
    b->SetFlagsB(ButtonControl::kHitFollowsSize, true);
    b->SetSize({100, 20});
    ext::ui::ScriptUIAppendChild(item, b);
    list->SetItemTemplate(item);
    list->SetItemCount(columns, rows);
    list->SetItemAlign(0, 1);
    list->SetItemSize({100, 20});
    list->SetDisplayCount(columns, shown);
    list->SetSize({100.0f * columns, 20.0f * shown});
    list->Setup();
    list->EnableScroll();
    return list;
  }
  ButtonControl* Item(ListControl* list, int32_t n) {
    return dynamic_cast<ButtonControl*>(ext::ui::FindButtonByLabel(list, "item", n));
  }
  // Frames until the scroll and the cursor request are done.
  void Settle(ListControl* list) {
    for (int k = 0; k < 200 && (list->scroll_in_motion() || list->touch().InMotion() || list->cursor_request().index >= 0 ||
                                list->scroll_command() != 0);
         ++k) {
      Frame();
    }
    Frame(2);
  }
};

TEST_F(ListTest, DownPastTheWindowScrollsOneRowAndWrapsOnlyOnAPress) {
  ListControl* list = MakeList(1, 10, 4);
  Item(list, 3)->RequestFocus(ButtonInput::kInternal);
  Frame();
  ASSERT_EQ(ext::ui::s_currentButton, Item(list, 3));
  Tap(kDown);
  Frame();
  EXPECT_EQ(list->scroll_command(), 8u);
  EXPECT_EQ(list->scroll_param(), 1.0f);
  EXPECT_EQ(list->cursor_request().index, 4);
  Settle(list);
  EXPECT_EQ(list->top_row(), 1u);
  EXPECT_EQ(ext::ui::s_currentButton, Item(list, 4));
  EXPECT_EQ(Item(list, 3)->status(), 0u);

  list->MoveInItem(9);
  EXPECT_EQ(list->top_row(), 6u);
  Item(list, 9)->RequestFocus(ButtonInput::kInternal);
  Frame(2);
  ASSERT_EQ(ext::ui::s_currentButton, Item(list, 9));
  Pad(kDown, kDown, 0);  // a held repeat does not wrap
  Frame();
  EXPECT_EQ(list->cursor_request().index, -1);
  EXPECT_EQ(list->scroll_command(), 0u);
  Tap(kDown);
  Frame();
  EXPECT_EQ(list->scroll_command(), 3u);
  EXPECT_EQ(list->cursor_request().index, 0);
  Settle(list);
  EXPECT_EQ(list->top_row(), 0u);
  EXPECT_EQ(ext::ui::s_currentButton, Item(list, 0));
}

TEST_F(ListTest, ItemsThatRefuseTheFocusAreSkipped) {
  ListControl* list = MakeList(1, 10, 4);
  Item(list, 1)->SetFlagsB(ButtonControl::kDisableFocus, true);
  Item(list, 0)->RequestFocus(ButtonInput::kInternal);
  Frame();
  Tap(kDown);
  Frame();
  EXPECT_EQ(list->cursor_request().index, 2);
  Settle(list);
  EXPECT_EQ(ext::ui::s_currentButton, Item(list, 2));
  Tap(kUpBit);
  Frame();
  EXPECT_EQ(list->cursor_request().index, 0);
}

// A wrap onto a visible far end that refuses the focus walks on in the direction of travel.
TEST_F(ListTest, AWrapSkipsFarEndItemsThatRefuseTheFocus) {
  ListControl* list = MakeList(1, 4, 4);
  struct Case {
    uint32_t bit;
    int32_t from, refusing, expected;
  };
  for (const Case& c : {Case{kUpBit, 0, 3, 2}, Case{kDown, 3, 0, 1}}) {
    for (int32_t n = 0; n < 4; ++n) Item(list, n)->SetFlagsB(ButtonControl::kDisableFocus, n == c.refusing);
    Item(list, c.from)->RequestFocus(ButtonInput::kInternal);
    Frame();
    ASSERT_EQ(ext::ui::s_currentButton, Item(list, c.from));
    Tap(c.bit);
    Frame();
    EXPECT_EQ(list->cursor_request().index, c.expected) << c.from;
    EXPECT_EQ(list->scroll_command(), 0u) << c.from;
    Settle(list);
    EXPECT_EQ(ext::ui::s_currentButton, Item(list, c.expected)) << c.from;
  }
}

TEST_F(ListTest, MoveInItemCentresWhereTheGridAllows) {
  ListControl* list = MakeList(1, 20, 4);
  struct Case {
    uint32_t index, top;
  };
  for (const Case& c : {Case{7, 5}, Case{19, 16}, Case{1, 0}}) {
    list->MoveInItem(c.index);
    EXPECT_EQ(list->top_row(), c.top) << c.index;
    EXPECT_FLOAT_EQ(list->scroll_offset().y, -20.0f * float(c.top)) << c.index;
  }
}

TEST_F(ListTest, TopRowRoundsHalfPitchesAwayFromZero) {
  ListControl* list = MakeList(1, 20, 4);
  int events = 0;
  list->SetEventCallback(ext::ui::ListCallback([&](ListControl*, ext::ui::ListEvent) { ++events; }));
  list->SetScrollCommand(2, -30.0f);  // 1.5 pitches
  Frame();
  EXPECT_EQ(list->top_row(), 2u);
  EXPECT_EQ(events, 1);
  list->SetScrollCommand(2, -1000.0f);  // clamped to the last window
  Frame();
  EXPECT_FLOAT_EQ(list->scroll_offset().y, -320.0f);
  EXPECT_EQ(list->top_row(), 16u);
}

TEST_F(ListTest, OneWheelNotchScrollsTwoRowsOverSixteenFrames) {
  ListControl* list = MakeList(1, 20, 4);
  Item(list, 0)->RequestFocus(ButtonInput::kInternal);
  Frame();
  Mouse(-100, -100, 0, -1);
  Frame();
  Mouse(-100, -100, 0, 0);
  EXPECT_EQ(list->scroll_command(), 16u);
  EXPECT_EQ(list->scroll_param(), 2.0f);
  int frames = 0;
  Frame();
  while (list->touch().scrolling() && frames < 100) {
    Frame();
    ++frames;
  }
  EXPECT_EQ(frames, 16);
  EXPECT_FLOAT_EQ(list->touch().value().y, -40.0f);
  Frame();
  EXPECT_EQ(list->top_row(), 2u);
}

TEST_F(ListTest, SizeRecomputesTheWindowOnlyWhenItChanges) {
  ListControl* list = MakeList(1, 20, 4);
  list->SetFlags(ListControl::kAutoDisplayCount, true);
  list->SetSize({100, 80});
  EXPECT_EQ(list->display_rows(), 4u);
  list->SetSize({100, 100});
  EXPECT_EQ(list->display_rows(), 5u);
  EXPECT_FLOAT_EQ(list->touch().minimum().y, -300.0f);
}

TEST_F(ListTest, ZeroCountsAndPitchScrollNothing) {
  auto* list = Add<ListControl>(12, Root());
  list->SetItemCount(0, 0);
  list->SetDisplayCount(0, 0);
  EXPECT_EQ(list->columns(), 1u);
  EXPECT_EQ(list->rows(), 1u);
  EXPECT_EQ(list->display_rows(), 1u);
  list->SetItemCount(1, 10);
  list->SetItemSize({0, 0});
  list->SetFlags(ListControl::kAutoDisplayCount, true);
  list->SetSize({100, 100});
  list->EnableScroll();
  EXPECT_EQ(list->display_rows(), 1u);
  list->SetScrollCommand(2, -30.0f);
  Frame();
  list->SetScrollCommand(8, 1.0f);
  Frame(3);
  EXPECT_EQ(list->top_row(), 0u);
  EXPECT_EQ(list->GetScrollRatioY(), 0.0f);
  list->MoveInItem(9);
  EXPECT_EQ(list->top_row(), 0u);

  // A grid that fits its window switches the touch off and pad scrolling stops.
  ListControl* fits = MakeList(1, 3, 4);
  fits->SetPadScroll(true);
  EXPECT_FALSE(fits->touch().enabled());
  Pad(0x400000, 0x400000, 0x400000);
  Frame();
  EXPECT_EQ(fits->scroll_command(), 0u);
}

}  // namespace
}  // namespace ui_test
