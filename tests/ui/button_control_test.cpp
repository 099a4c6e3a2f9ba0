// Buttons: the status machine, pad and pointer input, captures and option buttons.
#include <string>

#include "interactive_test_support.h"
#include "ui/controls/cursor_links.h"
#include "ui/controls/touch_control.h"
#include "ui/drawn/text_control.h"

namespace ui_test {
namespace {

using ext::ui::ButtonControl;
using ext::ui::ButtonInput;

constexpr uint32_t kUp = 0x100, kDecideBit = 2;

class ButtonTest : public InteractiveTest {};

TEST_F(ButtonTest, EmptyDecideMotionGoesThroughDecidedWithinOneDecide) {
  ButtonControl* a = AddButton("a", 100, 100);
  std::vector<uint32_t> status_at_event;
  a->SetButtonCallback(ext::ui::ButtonCallback([&](ButtonControl* b, ext::ui::ButtonEvent e, ButtonInput i) {
    status_at_event.push_back(b->status());
    log_.Callback()(b, e, i);
  }));
  a->RequestFocus(ButtonInput::kInternal);
  Frame();
  EXPECT_EQ(a->status(), 2u);
  EXPECT_EQ(ext::ui::s_currentButton, a);
  EXPECT_EQ(log_.Take(), "a:Focus:4");
  Tap(kDecideBit);
  Frame();
  EXPECT_EQ(log_.Take(), "a:Decide:2");
  EXPECT_EQ(status_at_event.back(), 6u);  // decided while the event is told
  EXPECT_EQ(a->status(), 2u);             // and back at once: the decide slot is empty
  EXPECT_EQ(ext::ui::s_captureControl, a);
  Frame();
  EXPECT_EQ(log_.Take(), "a:Decided:0");
  EXPECT_EQ(ext::ui::s_captureControl, nullptr);
}

TEST_F(ButtonTest, DisableAndEnableMoveToTheTwinWithoutFocusEvents) {
  ButtonControl* a = AddButton("a", 100, 100);
  a->RequestFocus(ButtonInput::kInternal);
  Frame();
  log_.Take();
  a->SetEnabled(false);
  Frame();
  EXPECT_EQ(a->status(), 3u);
  Tap(kDecideBit);
  Frame();
  EXPECT_EQ(log_.Take(), "a:Rejected:2");
  a->SetEnabled(true);
  Frame();
  EXPECT_EQ(a->status(), 2u);
  EXPECT_EQ(log_.Take(), "");
}

TEST_F(ButtonTest, WrapAroundOnlyOnTheFreshPress) {
  ButtonControl* top = AddButton("top", 200, 100);
  AddButton("mid", 200, 200);
  ButtonControl* bottom = AddButton("bottom", 200, 300);
  ext::ui::BuildCursorLinks(Root(), false);
  Frame();
  ASSERT_EQ(ext::ui::s_currentButton, top);
  log_.Take();
  Pad(kUp, kUp, 0);  // auto-repeat of a held up
  Frame(2);
  EXPECT_EQ(ext::ui::s_currentButton, top);
  Tap(kUp);
  Frame(2);
  EXPECT_EQ(ext::ui::s_currentButton, bottom);
  EXPECT_EQ(top->status(), 0u);
  EXPECT_EQ(log_.Take(), "bottom:Focus:2");
}

TEST_F(ButtonTest, TouchStyleButtonDraggedOffIsCancelled) {
  ButtonControl* a = AddButton("a", 100, 100);
  a->SetFlagsA(ButtonControl::kTouchStyle, true);
  Frame();
  Mouse(100, 100, 1);
  Frame();
  EXPECT_EQ(a->status(), 4u);
  EXPECT_EQ(log_.Take(), "a:TouchDown:1");
  Mouse(400, 100, 1);
  Frame();
  EXPECT_EQ(log_.Take(), "a:TouchCancel:1");
  EXPECT_EQ(a->status(), 5u);
  Mouse(400, 100, 0);
  Frame();
  EXPECT_EQ(a->status(), 0u);  // the empty cancel motion ended: the status is refreshed
  EXPECT_EQ(ext::ui::s_captureControl, nullptr);
}

TEST_F(ButtonTest, PointerPressFocusesThenReleaseInsideDecides) {
  ButtonControl* a = AddButton("a", 100, 100);
  Frame();
  Mouse(100, 100, 1);
  Frame();
  Mouse(100, 100, 0);
  Frame();
  EXPECT_EQ(log_.Take(), "a:Focus:1");
  EXPECT_EQ(ext::ui::s_captureControl, nullptr);
  Mouse(100, 100, 1);
  Frame();
  EXPECT_EQ(a->status(), 4u);
  Mouse(100, 100, 0);
  Frame();
  EXPECT_EQ(log_.Take(), "a:TouchDown:1 a:Decide:1");
  Frame();
  EXPECT_EQ(log_.Take(), "a:Decided:0");
}

TEST_F(ButtonTest, DisabledAndCapturedButtonsTakeNoPress) {
  ButtonControl* a = AddButton("a", 100, 100);
  a->SetFlagsA(ButtonControl::kTouchStyle, true);
  a->SetEnabled(false);
  Frame();
  Mouse(100, 100, 1);
  Frame();
  EXPECT_EQ(log_.Take(), "a:Rejected:1");
  Mouse(100, 100, 0);
  Frame();

  ButtonControl* b = AddButton("b", 400, 100);
  ext::ui::TouchControl other(&alloc_);
  ext::ui::s_touchCapture = &other;
  Mouse(400, 100, 1);
  Frame();
  EXPECT_EQ(b->status(), 0u);
  b->RequestDecide(ButtonInput::kShortcut);
  Frame();
  EXPECT_EQ(log_.Take(), "b:Rejected:3");
  ext::ui::s_touchCapture = nullptr;
}

TEST_F(ButtonTest, ShortcutTakesTheCursorAndDecides) {
  ButtonControl* a = AddButton("a", 100, 100);
  a->SetMasks(1, 2, 0x40, 0);
  Frame();
  Tap(0x40);
  Frame();
  EXPECT_EQ(log_.Take(), "a:Focus:3 a:Decide:3");
  EXPECT_EQ(ext::ui::s_currentButton, a);
}

TEST_F(ButtonTest, TabsSelectOneOfTheirGroupAndTogglesFlip) {
  auto* t1 = Add<ext::ui::TabButtonControl>(2, Root());
  auto* t2 = Add<ext::ui::TabButtonControl>(2, Root());
  t2->LinkAfter(t1);
  t1->SetSelected(true);
  t2->Decide(ButtonInput::kInternal);
  EXPECT_FALSE(t1->IsOn());
  EXPECT_TRUE(t2->IsOn());
  Frame();
  EXPECT_EQ(t1->status(), 0u);
  EXPECT_EQ(t2->status(), 9u);  // a decided button ends focused

  auto* toggle = Add<ext::ui::ToggleButtonControl>(3, Root());
  toggle->Decide(ButtonInput::kInternal);
  EXPECT_TRUE(toggle->IsOn());
  EXPECT_EQ(toggle->status(), 9u);  // the "on" focused status
  toggle->Decide(ButtonInput::kInternal);
  EXPECT_FALSE(toggle->IsOn());
}

// An option with arrow buttons in detached nodes and a text node.
class OptionTest : public ButtonTest {
 protected:
  void SetUp() override {
    ButtonTest::SetUp();
    option_ = Add<ext::ui::OptionButtonControl>(19, Root());
    option_->SetLabel("opt");
    option_->SetButtonCallback(log_.Callback());
    for (const char* name : {"prev", "next"}) {
      ext::ui::BaseControl* node = ext::ui::CreateControl(0, 0, nullptr, nullptr, &alloc_);
      auto* arrow = Add<ButtonControl>(1, node);
      arrow->SetLabel(name);
      if (name[0] == 'p') option_->SetPrevButton(node);
      else option_->SetNextButton(node);
    }
    ext::ui::BaseControl* text_node = ext::ui::CreateControl(0, 0, nullptr, nullptr, &alloc_);
    ext::ui::ScriptUIAppendChild(text_node, ext::ui::CreateControl(14, 0, nullptr, nullptr, &alloc_));
    option_->SetOptionCount(3);
    option_->SetTextNode(text_node);
    for (uint32_t i = 0; i < 3; ++i) option_->SetOptionText(i, (u"text" + std::u16string(1, char16_t(u'0' + i))).c_str());
  }
  std::u16string Shown() const { return option_->text_control()->stored_text(); }
  ext::ui::OptionButtonControl* option_ = nullptr;
};

TEST_F(OptionTest, ArrowsStepThroughTheTextsWithoutWrapping) {
  ASSERT_NE(option_->text_control(), nullptr);
  EXPECT_EQ(option_->option_index(), 0);
  EXPECT_EQ(Shown(), u"text0");
  EXPECT_FALSE(option_->prev_button()->enabled());
  option_->SetOptionIndex(2);
  EXPECT_FALSE(option_->next_button()->enabled());
  EXPECT_TRUE(option_->prev_button()->enabled());
  option_->prev_button()->Decide(ButtonInput::kPointer);
  EXPECT_EQ(option_->option_index(), 1);
  EXPECT_EQ(Shown(), u"text1");
  EXPECT_TRUE(option_->next_button()->enabled());
  EXPECT_EQ(ext::ui::s_currentButton, option_);
  EXPECT_EQ(log_.Take(), "opt:Focus:4 prev:Decide:1");

  // Outside the count nothing changes.
  option_->SetOptionIndex(3);
  option_->SetOptionIndex(-1);
  option_->SetOptionText(3, u"lost");
  EXPECT_EQ(option_->option_index(), 1);
  EXPECT_EQ(option_->option_text(3), nullptr);
}

TEST_F(OptionTest, GrowingTheCountKeepsTheTextsAndClearsTheRest) {
  option_->SetOptionIndex(2);
  option_->SetOptionCount(5);
  EXPECT_EQ(option_->option_index(), 2);
  for (uint32_t i = 0; i < 3; ++i) EXPECT_EQ(std::u16string(option_->option_text(i)), u"text" + std::u16string(1, char16_t(u'0' + i)));
  EXPECT_EQ(option_->option_text(3)[0], 0);
  EXPECT_EQ(option_->option_text(4)[0], 0);
  EXPECT_TRUE(option_->next_button()->enabled());
  std::u16string long_text(600, u'x');
  option_->SetOptionText(4, long_text.c_str());
  EXPECT_EQ(std::u16string(option_->option_text(4)).size(), 511u);

  // A clone steers its own arrows.
  auto* copy = static_cast<ext::ui::OptionButtonControl*>(ext::ui::CloneTree(option_));
  ASSERT_NE(copy, nullptr);
  copy->prev_button()->Decide(ButtonInput::kPointer);
  EXPECT_EQ(copy->option_index(), 1);
  EXPECT_EQ(option_->option_index(), 2);
  ext::ui::DestroyChildren(copy);
}

// A count past what the store holds is refused whole, at once (it used to allocate and fill
// a KiB per option, hanging on 0xFFFFFFFF).
TEST_F(OptionTest, ACountTheStoreCannotHoldIsRefused) {
  option_->SetOptionIndex(1);
  for (uint32_t n : {ext::ui::OptionButtonControl::kMaxOptionCount + 1, 0x80000000u, 0xFFFFFFFFu}) {
    option_->SetOptionCount(n);
    EXPECT_EQ(option_->option_count(), 3u) << n;
  }
  EXPECT_EQ(option_->option_index(), 1);
  EXPECT_EQ(std::u16string(option_->option_text(2)), u"text2");
  option_->SetOptionCount(ext::ui::OptionButtonControl::kMaxOptionCount);
  EXPECT_EQ(option_->option_count(), ext::ui::OptionButtonControl::kMaxOptionCount);
  EXPECT_EQ(std::u16string(option_->option_text(2)), u"text2");
  EXPECT_EQ(option_->option_text(ext::ui::OptionButtonControl::kMaxOptionCount - 1)[0], 0);
}

// Without a text control the count is kept but no store is made; the text control makes it,
// and a store kept from a detached text control follows a later count.
TEST_F(ButtonTest, OptionTextStoreWaitsForTheTextControl) {
  auto* option = Add<ext::ui::OptionButtonControl>(19, Root());
  option->SetOptionCount(4);
  EXPECT_EQ(option->option_count(), 4u);
  EXPECT_EQ(option->option_text(0), nullptr);
  option->SetOptionText(0, u"early");
  const auto text_node = [&] {
    ext::ui::BaseControl* node = ext::ui::CreateControl(0, 0, nullptr, nullptr, &alloc_);
    ext::ui::ScriptUIAppendChild(node, ext::ui::CreateControl(14, 0, nullptr, nullptr, &alloc_));
    return node;
  };
  option->SetTextNode(text_node());
  ASSERT_NE(option->option_text(3), nullptr);
  EXPECT_EQ(option->option_text(0)[0], 0);
  option->SetOptionText(3, u"last");
  option->SetTextNode(nullptr);
  option->SetOptionCount(8);
  option->SetOptionText(7, u"unkept");
  EXPECT_EQ(option->option_text(7), nullptr);
  option->SetTextNode(text_node());
  EXPECT_EQ(std::u16string(option->option_text(3)), u"last");
  ASSERT_NE(option->option_text(7), nullptr);
  EXPECT_EQ(option->option_text(7)[0], 0);
}

}  // namespace
}  // namespace ui_test
