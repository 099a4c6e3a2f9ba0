#include "platform/game_window.h"

#include <gtest/gtest.h>

#include "host/os/named_mutex.h"
#include "host/ui/cursor.h"
#include "host/ui/testing.h"
#include "platform/input_devices.h"
#include "window_fixture.h"

namespace qor::system {
namespace {

namespace ui = host::ui;
using ui::testing::Inject;
using ui::testing::InjectKey;

class GameWindowTest : public test::GameWindowFixture {};

void Wheel(int delta) { Inject(ui::MsgKind::kMouseWheel, ui::PackWord(0, delta), 0); }

int HeldCount() {
  int n = 0;
  for (const HeldKey& k : GetWindowState().held_keys) n += k.scan != 0;
  return n;
}

TEST_F(GameWindowTest, WheelNotchesKeepTheRemainderUntilTheDirectionTurns) {
  WindowState& s = GetWindowState();
  Wheel(60);
  Wheel(60);
  Pump();
  EXPECT_EQ(s.wheel_notches, 1);
  EXPECT_EQ(s.wheel_remainder, 0);
  CreateInputDevices();
  UpdateMouseAndInputMethod();  // the frame's notches are handed over and cleared
  EXPECT_EQ(s.wheel_notches, 0);
  Wheel(60);
  Wheel(-60);
  Pump();
  EXPECT_EQ(s.wheel_notches, 0);
  EXPECT_EQ(s.wheel_remainder, -60) << "the turn dropped the +60 remainder";
  Wheel(-250);
  Pump();
  EXPECT_EQ(s.wheel_notches, -2);
  EXPECT_EQ(s.wheel_remainder, -70);
  ReleaseInputDevices();
}

TEST_F(GameWindowTest, HeldKeyTableFromRawRecords) {
  InjectKey(0x1E, 0, 'A');
  Pump();
  EXPECT_EQ(HeldCount(), 0) << "raw keyboard not yet registered";
  RegisterRawKeyboard(false);
  EXPECT_FALSE(ui::testing::State().ime_attached);

  InjectKey(0x1E, ui::kKeyBreak, 'A');  // a release that was never pressed
  Pump();
  EXPECT_EQ(HeldCount(), 0);
  InjectKey(0x1D, ui::kKeyE0, 0x11);
  InjectKey(0x1D, ui::kKeyE0, 0x11);  // key repeat
  Pump();
  ASSERT_EQ(HeldCount(), 1);
  EXPECT_EQ(GetWindowState().held_keys[0].scan, 0xE01D);
  EXPECT_EQ(GetWindowState().held_keys[0].vkey, 0xA3);
  InjectKey(0x1D, ui::kKeyE0 | ui::kKeyBreak, 0x11);
  Pump();
  EXPECT_EQ(HeldCount(), 0);

  for (uint16_t code = 0x10; code < 0x10 + 33; ++code) InjectKey(code, 0, 'Q');
  Pump();
  EXPECT_EQ(HeldCount(), 32) << "the 33rd key finds no free slot";
  Inject(ui::MsgKind::kKillFocus);
  Pump();
  EXPECT_EQ(HeldCount(), 0) << "focus loss empties the table";
}

TEST_F(GameWindowTest, KeyCodesOfRawRecords) {
  struct Row {
    ui::RawKeyRecord record;
    bool kept;
    HeldKey key;
    const char* layout;
  } rows[] = {
      {{0x1E, 0, 0}, false, {}, "00000409"},
      {{0x45, 0, 0xFF}, false, {}, "00000409"},
      {{0x1D, 0, 0x11}, true, {0x1D, 0xA2}, "00000409"},
      {{0x1D, ui::kKeyE1, 0x13}, true, {0xE11D, 0x13}, "00000409"},
      {{0x48, 0, 0x68}, true, {0x48, 0x68}, "00000409"},   // numpad 8 keeps its key
      {{0x48, 0, 0x26}, true, {0x48, 0x26}, "00000409"},   // NumLock off: the layout's key
      {{0x1E, 0, 0x20}, true, {0x1E, 'A'}, "00000409"},    // the layout decides
      {{0x7D, 0, 0xDC}, true, {0x7D, 0xDC}, "00000409"},   // no layout key: the record's
      {{0x29, 0, 0xF3}, false, {}, "00000411"},
      {{0x3A, 0, 0xF0}, false, {}, "00000411"},
      {{0x70, 0, 0xF2}, false, {}, "00000411"},
      {{0x29, 0, 0xC0}, true, {0x29, 0xC0}, "00000409"},
  };
  for (const Row& r : rows) {
    setenv("HOST_KEYBOARD_LAYOUT", r.layout, 1);
    HeldKey key{};
    EXPECT_EQ(MakeKeyCode(r.record, &key), r.kept) << std::hex << r.record.make_code;
    if (r.kept) {
      EXPECT_EQ(key.scan, r.key.scan) << std::hex << r.record.make_code;
      EXPECT_EQ(key.vkey, r.key.vkey) << std::hex << r.record.make_code;
    }
  }
}

TEST_F(GameWindowTest, MouseButtonsCaptureUntilTheLastIsReleased) {
  WindowState& s = GetWindowState();
  SetCursorMapping({100, 50, 400, 300}, {0.5f, 2.0f});
  Inject(ui::MsgKind::kLButtonDown, ui::kKeyStateLeft, ui::PackPoint(131, 60));
  Inject(ui::MsgKind::kRButtonDown, ui::kKeyStateLeft | ui::kKeyStateRight, ui::PackPoint(131, 60));
  Pump();
  EXPECT_EQ(s.button_left, 1);
  EXPECT_EQ(s.cursor_x, 15);
  EXPECT_EQ(s.cursor_y, 20);
  EXPECT_TRUE(ui::HasCapture());
  Inject(ui::MsgKind::kLButtonUp, ui::kKeyStateRight, ui::PackPoint(-40, 900));  // released outside
  Pump();
  EXPECT_EQ(s.button_left, 0);
  EXPECT_TRUE(ui::HasCapture()) << "the right button is still down";
  Inject(ui::MsgKind::kXButtonDown, ui::PackWord(ui::kKeyStateRight | ui::kKeyStateX2, 2), 0);
  Pump();
  EXPECT_EQ(s.button_extra2, 1);
  // A move whose key state lacks a button clears its byte.
  Inject(ui::MsgKind::kMouseMove, ui::kKeyStateX2, ui::PackPoint(0, 0));
  Pump();
  EXPECT_EQ(s.button_right, 0);
  EXPECT_EQ(s.button_extra2, 1);
  Inject(ui::MsgKind::kXButtonUp, ui::PackWord(0, 2), 0);
  Pump();
  EXPECT_FALSE(ui::HasCapture());
}

TEST_F(GameWindowTest, WindowModesRestoreThePlacement) {
  SetClientSize(30, 40, 320, 200, true);
  const ui::Placement windowed = ui::GetPlacement(GetWindowState().window);
  SetWindowMode(2);
  EXPECT_EQ(ui::GetStyle(GetWindowState().window), ui::kStyleBorderless);
  const ui::Rect monitor = ui::MonitorRect(GetWindowState().window, ui::MonitorPick::kNearest);
  EXPECT_EQ(ui::FrameRect(GetWindowState().window),
            (ui::Rect{monitor.left, monitor.top, monitor.left + 320, monitor.top + 200}));
  SetWindowMode(0);
  EXPECT_EQ(ui::GetStyle(GetWindowState().window), ui::kStyleWindowed);
  EXPECT_EQ(ui::GetPlacement(GetWindowState().window), windowed);
  SetWindowMode(7);  // unknown modes change nothing else
  EXPECT_EQ(ui::GetPlacement(GetWindowState().window), windowed);
}

TEST_F(GameWindowTest, ClientSizeShrunkByTheSystemKeepsTheAspect) {
  WindowState& s = GetWindowState();
  ui::testing::LimitClientSize(800, 500);
  struct Row {
    uint32_t w, h, expect_w, expect_h;
  } rows[] = {
      {1000, 600, 800, 480},  // both short: the width decides
      {700, 600, 583, 500},   // only the height short
      {1000, 400, 800, 320},  // only the width short
      {640, 480, 640, 480},   // fits
  };
  for (const Row& r : rows) {
    SetClientSize(0, 0, r.w, r.h, false);
    EXPECT_EQ(s.client_width, r.expect_w) << r.w << "x" << r.h;
    EXPECT_EQ(s.client_height, r.expect_h) << r.w << "x" << r.h;
    EXPECT_EQ(ui::ClientSize(s.window), (ui::Size{r.expect_w, r.expect_h}));
  }
}

TEST_F(GameWindowTest, ConfinementFocusLossAndDisplayChange) {
  SetCursorConfinement(true);
  Inject(ui::MsgKind::kLButtonDown, ui::kKeyStateLeft, 0);
  Pump();
  EXPECT_TRUE(GetWindowState().cursor_clipped);
  ui::Rect clip;
  ASSERT_TRUE(ui::GetClipCursor(&clip));
  EXPECT_EQ(clip.width(), 640);
  Inject(ui::MsgKind::kKillFocus);
  Inject(ui::MsgKind::kDisplayChange);
  Pump();
  EXPECT_FALSE(GetWindowState().cursor_clipped);
  EXPECT_FALSE(ui::GetClipCursor(&clip));
  EXPECT_EQ(GetWindowState().button_left, 0);
  EXPECT_TRUE(TakeDisplayChanged());
  EXPECT_FALSE(TakeDisplayChanged());
}

TEST_F(GameWindowTest, CloseReleasesTheGuardAndEndsTheLoop) {
  const std::u16string name = SingleInstanceMutexName(title_);
  EXPECT_TRUE(host::os::NamedMutex::Exists(name));
  Inject(ui::MsgKind::kClose);
  Pump();
  EXPECT_FALSE(IsWindowAlive());
  EXPECT_TRUE(IsQuitRequested());
  EXPECT_FALSE(host::os::NamedMutex::Exists(name));
}

TEST(SingleInstanceName, TitleCutAt63AndHashOfTheWholeTitle) {
  const std::u16string title(70, u'x');
  const std::u16string name = SingleInstanceMutexName(title);
  EXPECT_EQ(name.size(), 7u + 63u + 8u);
  EXPECT_EQ(name.substr(0, 7), u"Global\\");
  EXPECT_NE(SingleInstanceMutexName(title + u"y").substr(70), name.substr(70)) << "hash covers every character";
  EXPECT_EQ(SingleInstanceMutexName(u"").substr(7), u"00000000");
}

}  // namespace
}  // namespace qor::system
