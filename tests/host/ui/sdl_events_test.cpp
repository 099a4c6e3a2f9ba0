#include <SDL.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <vector>

#include "host/ui/cursor.h"
#include "host/ui/message_box.h"
#include "host/ui/power.h"
#include "host/ui/testing.h"
#include "host/ui/window.h"

namespace host::ui {
namespace {

std::vector<Message> g_seen;

int64_t Recorder(WindowHandle window, const Message& m) {
  g_seen.push_back(m);
  return DefaultHandling(window, m);
}

class SdlWindowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    setenv("SDL_VIDEODRIVER", "dummy", 0);
    setenv("HOST_MESSAGEBOX", "auto", 1);
    setenv("HOST_KEYBOARD_LAYOUT", "00000409", 1);
    g_seen.clear();
    WindowClassDesc desc;
    desc.name = u"test-class";
    desc.proc = &Recorder;
    ASSERT_TRUE(RegisterWindowClass(desc));
    window_ = CreateWindow(u"test-class", u"Test", kStyleWindowed, 100, 50, 640, 480);
    ASSERT_NE(window_, nullptr);
    Show(window_, ShowCmd::kDefault);
    SDL_FlushEvents(SDL_FIRSTEVENT, SDL_LASTEVENT);
  }
  void TearDown() override { testing::Reset(); }

  std::vector<Message> Drain() {
    std::vector<Message> out;
    Message m;
    while (PeekAndRemove(&m)) {
      // Window-manager chatter of the driver is not what these tests look at.
      if (m.kind == MsgKind::kSize || m.kind == MsgKind::kMove || m.kind == MsgKind::kSetFocus) continue;
      out.push_back(m);
    }
    return out;
  }

  WindowHandle window_ = nullptr;
};

SDL_Event Key(SDL_Scancode sc, bool down, Uint16 mod = 0) {
  SDL_Event e{};
  e.type = down ? SDL_KEYDOWN : SDL_KEYUP;
  e.key.state = down ? SDL_PRESSED : SDL_RELEASED;
  e.key.keysym.scancode = sc;
  e.key.keysym.mod = mod;
  return e;
}

Message Raw(uint16_t make, uint16_t flags, uint16_t vk) {
  Message m;
  m.kind = MsgKind::kRawInput;
  m.key = {make, flags, vk};
  return m;
}

TEST_F(SdlWindowTest, SdlEventsBecomeTheMessagesTheGameHandles) {
  ASSERT_TRUE(RegisterRawKeyboard(window_));
  SDL_Event wheel{};
  wheel.type = SDL_MOUSEWHEEL;
  wheel.wheel.y = 1;
  wheel.wheel.preciseY = 1.0f;
  SDL_Event half_wheel = wheel;
  half_wheel.wheel.y = 0;
  half_wheel.wheel.preciseY = -0.5f;
  SDL_Event focus{};
  focus.type = SDL_WINDOWEVENT;
  focus.window.event = SDL_WINDOWEVENT_FOCUS_LOST;
  SDL_Event move{};
  move.type = SDL_MOUSEMOTION;
  move.motion.x = 12;
  move.motion.y = -3;
  move.motion.state = SDL_BUTTON_LMASK | SDL_BUTTON_X2MASK;
  SDL_Event x1{};
  x1.type = SDL_MOUSEBUTTONDOWN;
  x1.button.button = SDL_BUTTON_X1;
  x1.button.x = 7;
  x1.button.y = 8;
  SDL_Event added{};
  added.type = SDL_JOYDEVICEADDED;
  SDL_Event editing{};
  editing.type = SDL_TEXTEDITING;
  std::snprintf(editing.edit.text, sizeof(editing.edit.text), "ka");
  SDL_Event committed{};
  committed.type = SDL_TEXTINPUT;
  SDL_Event quit{};
  quit.type = SDL_QUIT;

  struct Row {
    const char* what;
    SDL_Event event;
    std::vector<Message> expected;
  } rows[] = {
      {"right Ctrl", Key(SDL_SCANCODE_RCTRL, true), {Raw(0x1D, kKeyE0, 0x11)}},
      {"right Ctrl up", Key(SDL_SCANCODE_RCTRL, false), {Raw(0x1D, kKeyE0 | kKeyBreak, 0x11)}},
      {"Pause", Key(SDL_SCANCODE_PAUSE, true), {Raw(0x1D, kKeyE1, 0x13), Raw(0x45, 0, 0xFF)}},
      {"numpad 8, NumLock on", Key(SDL_SCANCODE_KP_8, true, KMOD_NUM), {Raw(0x48, 0, 0x68)}},
      {"numpad 8, NumLock off", Key(SDL_SCANCODE_KP_8, true), {Raw(0x48, 0, 0x26)}},
      {"numpad Enter", Key(SDL_SCANCODE_KP_ENTER, true), {Raw(0x1C, kKeyE0, 0x0D)}},
      {"Print Screen", Key(SDL_SCANCODE_PRINTSCREEN, true), {Raw(0x2A, kKeyE0, 0xFF), Raw(0x37, kKeyE0, 0x2C)}},
      {"wheel notch", wheel, {Message{MsgKind::kMouseWheel, PackWord(0, 120), PackPoint(100, 50), {}}}},
      {"half notch back", half_wheel, {Message{MsgKind::kMouseWheel, PackWord(0, -60), PackPoint(100, 50), {}}}},
      {"focus lost", focus, {Message{MsgKind::kKillFocus, 0, 0, {}}}},
      {"mouse move", move,
       {Message{MsgKind::kMouseMove, kKeyStateLeft | kKeyStateX2, PackPoint(12, -3), {}}}},
      {"extra button 1", x1,
       {Message{MsgKind::kXButtonDown, PackWord(kKeyStateLeft | kKeyStateX2 | kKeyStateX1, 1), PackPoint(7, 8), {}}}},
      {"pad arrival", added, {Message{MsgKind::kDeviceChange, 0, 0, {}}}},
      {"composition", editing, {Message{MsgKind::kImeStart, 0, 0, {}}}},
      {"composition done", committed, {Message{MsgKind::kImeEnd, 0, 0, {}}}},
      {"window manager close", quit, {Message{MsgKind::kClose, 0, 0, {}}}},
  };
  for (Row& r : rows) {
    SDL_PushEvent(&r.event);
    EXPECT_EQ(Drain(), r.expected) << r.what;
  }
  EXPECT_FALSE(IsForeground(window_)) << "focus lost";
}

TEST_F(SdlWindowTest, KeysNeedRawRegistrationAndCompositionNeedsAnAttachedInputMethod) {
  SDL_Event down = Key(SDL_SCANCODE_A, true);
  SDL_PushEvent(&down);
  EXPECT_TRUE(Drain().empty());
  DetachInputMethod(window_);
  SDL_Event editing{};
  editing.type = SDL_TEXTEDITING;
  std::snprintf(editing.edit.text, sizeof(editing.edit.text), "ka");
  SDL_PushEvent(&editing);
  EXPECT_TRUE(Drain().empty());
}

TEST_F(SdlWindowTest, CloseDestroysTheWindowAndTheQuitComesLast) {
  PostQuit(3);
  testing::Inject(MsgKind::kClose);
  Message m;
  ASSERT_TRUE(PeekAndRemove(&m));
  EXPECT_EQ(m.kind, MsgKind::kClose);
  Dispatch(m);  // default handling destroys the window, which sends kDestroy
  EXPECT_FALSE(IsAlive(window_));
  ASSERT_FALSE(g_seen.empty());
  EXPECT_EQ(g_seen.back().kind, MsgKind::kDestroy);
  ASSERT_TRUE(PeekAndRemove(&m));
  EXPECT_EQ(m.kind, MsgKind::kQuit);
  EXPECT_EQ(m.w, 3u);
  EXPECT_FALSE(PeekAndRemove(&m));
}

TEST_F(SdlWindowTest, GeometryPlacementAndStyle) {
  EXPECT_EQ(ClientSize(window_), (Size{640, 480}));
  const Placement before = GetPlacement(window_);
  SetStyle(window_, kStyleBorderless);
  EXPECT_EQ(GetStyle(window_), kStyleBorderless);
  SetFramePos(window_, 0, 0, 800, 600, kPosNoZOrder);
  EXPECT_EQ(FrameRect(window_), (Rect{0, 0, 800, 600}));
  SetFramePos(window_, 5, 5, 0, 0, kPosNoSize);
  EXPECT_EQ(FrameRect(window_), (Rect{5, 5, 805, 605}));
  SetPlacement(window_, before);
  EXPECT_EQ(GetPlacement(window_), before);
  const Rect monitor = MonitorRect(window_, MonitorPick::kPrimary);
  EXPECT_GT(monitor.width(), 0);
  EXPECT_EQ(ClientToScreen(window_, {1, 2}), (Point{before.normal.left + 1, before.normal.top + 2}));
}

TEST_F(SdlWindowTest, CursorCounterClipCaptureAndMessageBoxes) {
  EXPECT_EQ(ShowCursor(false), -1);
  EXPECT_EQ(ShowCursor(false), -2);
  EXPECT_EQ(ShowCursor(true), -1);
  const Rect clip{110, 60, 300, 200};
  ClipCursor(&clip);
  Rect got;
  ASSERT_TRUE(GetClipCursor(&got));
  EXPECT_EQ(got, clip);
  ClipCursor(nullptr);
  EXPECT_FALSE(GetClipCursor(&got));
  Capture(window_);
  EXPECT_TRUE(HasCapture());
  ReleaseCapture();
  EXPECT_FALSE(HasCapture());
  SetExecutionState(kExecutionContinuous | kExecutionDisplayRequired);
  EXPECT_EQ(testing::State().execution_state, kExecutionContinuous | kExecutionDisplayRequired);

  EXPECT_EQ(ShowMessageBox(nullptr, u"text\nline", u""), kMessageBoxOk);
  const auto boxes = testing::MessageBoxes();
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].text, u"text\nline");
}

TEST_F(SdlWindowTest, OnlyOneWindowAndOnlyRegisteredClasses) {
  EXPECT_EQ(CreateWindow(u"test-class", u"Second", kStyleWindowed, 0, 0, 10, 10), nullptr);
  DestroyWindow(window_);
  EXPECT_EQ(CreateWindow(u"no-class", u"X", kStyleWindowed, 0, 0, 10, 10), nullptr);
  WindowClassDesc dup;
  dup.name = u"test-class";
  dup.proc = &Recorder;
  EXPECT_FALSE(RegisterWindowClass(dup));
  WindowHandle again = CreateWindow(u"test-class", u"Again", kStyleWindowed, 0, 0, 10, 10);
  ASSERT_NE(again, nullptr);
  EXPECT_FALSE(IsAlive(window_)) << "an old handle stays dead";
  EXPECT_TRUE(IsAlive(again));
}

}  // namespace
}  // namespace host::ui
