// One recorded input trace over a screen of 3 x 3 buttons beside a 1 x 20 list and its
// vertical bar: a pad and the keyboard through the remapped pad, the pointer and the wheel
// through the mouse, all landed devices fed by their test seams. The events are golden.
#include <string>
#include <vector>

#include "interactive_test_support.h"
#include "platform/game_window.h"
#include "ui/controls/cursor_links.h"
#include "ui/controls/list_control.h"
#include "ui/controls/remapped_pad_device.h"
#include "ui/controls/scroll_bar_control.h"

namespace ui_test {
namespace {

using ext::ui::ButtonControl;
using ext::ui::ListControl;

inline qor::system::PadRawState g_trace_pad;
void ReadTracePad(qor::system::InputDevice*, qor::system::PadRawState* raw) { *raw = g_trace_pad; }

struct Step {
  uint32_t pad = 0;       // source pad buttons held
  uint16_t key = 0;       // scan code held
  int x = -100, y = -100;  // pointer
  uint32_t mouse = 0;
  int wheel = 0;
  int frames = 1;
};

class InputTraceTest : public InteractiveTest {
 protected:
  void SetUp() override {
    InteractiveTest::SetUp();
    g_trace_pad = {};
    source_.SetCustomReader(&ReadTracePad);
    pad_.AssignKey(0x2, 0x1C, false);  // Enter decides
    pad_.SetKeysEnabled(true);
    qor::system::GetWindowState().raw_keyboard_registered = true;
  }
  void TearDown() override {
    InteractiveTest::TearDown();
    qor::system::ResetWindowState();
  }

  void Build() {
    static const char* kNames[9] = {"b00", "b01", "b02", "b10", "b11", "b12", "b20", "b21", "b22"};
    for (int k = 0; k < 9; ++k) AddButton(kNames[k], 200.0f + 120.0f * float(k % 3), 100.0f + 60.0f * float(k / 3));
    list_ = Add<ListControl>(12, Root());
    list_->SetTrans({700, 300});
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
    ext::ui::SetButtonCallbackRecursive(list_, log_.Callback());
    list_->SetEventCallback(ext::ui::ListCallback([this](ListControl* l, ext::ui::ListEvent) {
      log_.lines.push_back("top:" + std::to_string(l->top_row()));
    }));
    auto* bar = Add<ext::ui::ScrollBarControl>(17, Root());
    bar->SetTrans({780, 300});
    bar->SetSize({10, 100});
    bar->SetBarFlags(ext::ui::ScrollBarControl::kTouchInput, true);
    bar->SetLever(ext::ui::CreateControl(0, 0, nullptr, nullptr, &alloc_));
    bar->SetTargetList(list_);
    list_->EnableScroll();
    ext::ui::BuildCursorLinks(Root(), false);
  }

  void Run(const Step& s) {
    for (int k = 0; k < s.frames; ++k) {
      g_trace_pad.buttons = s.pad;
      qor::system::GetWindowState().held_keys[0].scan = s.key;
      Mouse(s.x, s.y, s.mouse, k == 0 ? s.wheel : 0);
      source_.Poll();
      source_.Latch();
      qor::system::KeyboardState* keys = qor::system::GetKeyboardState();
      keys->Poll();
      keys->Latch();
      pad_.Update();
      words_.words[13] = pad_.buttons();
      words_.words[14] = pad_.pressed_or_repeated();
      words_.words[15] = pad_.pressed();
      qor::system::MouseState* m = qor::system::GetMouseState(0);
      m->Poll();
      m->Latch();
      ext::ui::UpdateTree(Root(), 1.0f);
      ext::ui::DispatchInputTree(Root(), 1.0f);
      const auto* now = dynamic_cast<const ButtonControl*>(ext::ui::s_currentButton);
      if (now != current_) {
        current_ = now;
        log_.lines.push_back(std::string("cur:") + (now != nullptr ? now->GetLabel() : "-") +
                             (now != nullptr && now->id() >= 0 ? std::to_string(now->id()) : ""));
      }
    }
  }

  qor::system::InputDevice source_{1};
  RemappedPadDevice pad_{&source_, 2};
  ListControl* list_ = nullptr;
  const ButtonControl* current_ = nullptr;
};

TEST_F(InputTraceTest, RecordedTraceGivesTheGoldenEvents) {
  Build();
  constexpr uint32_t kRight = 0x800, kDown = 0x200, kUp = 0x100;
  const std::vector<Step> trace = {
      {},                                   // first focus
      {kRight}, {},                         // b00 -> b01
      {kDown}, {},                          // -> b11
      {0, 0x1C}, {}, {},                    // Enter decides b11
      {kUp}, {}, {kUp}, {},                 // -> b01, then wraps to b21
      {0, 0, 700, 260, 1}, {0, 0, 700, 260, 0},  // pointer takes item 0 of the list
      {kDown}, {}, {kDown}, {}, {kDown}, {}, {kDown}, {},  // items 1-4
      {kDown}, {0, 0, -100, -100, 0, 0, 14},               // item 5: the list scrolls a row
      {0, 0, -100, -100, 0, -1, 20},                       // one wheel notch: two rows
      {0, 0, 780, 345, 1, 0, 2}, {0, 0, 780, 345, 0, 0, 40},  // press below the lever: a page
      {0, 0, 200, 100, 1}, {0, 0, 200, 100, 0},               // pointer focuses b00
      {0, 0, 200, 100, 1}, {0, 0, 200, 100, 0}, {},           // and decides it
  };
  for (const Step& s : trace) Run(s);
  EXPECT_EQ(log_.Take(),
            "b00:Focus:4 cur:b00 b01:Focus:2 cur:b01 b11:Focus:2 cur:b11 b11:Decide:2 b11:Decided:0 "
            "b01:Focus:2 cur:b01 b21:Focus:2 cur:b21 "
            "item:Focus:1 cur:item0 item:Focus:2 cur:item1 item:Focus:2 cur:item2 item:Focus:2 cur:item3 "
            "item:Focus:2 cur:item4 cur:- top:1 item:Focus:2 cur:item5 "
            "top:2 top:3 "
            "cur:- top:4 top:5 top:6 top:7 top:8 item:Focus:1 cur:item10 "
            "b00:Focus:1 cur:b00 b00:TouchDown:1 b00:Decide:1 b00:Decided:0");
}

}  // namespace
}  // namespace ui_test
