#include <gtest/gtest.h>

#include <vector>

#include "host/ui/testing.h"
#include "platform/game_window.h"
#include "platform/input_devices.h"
#include "window_fixture.h"

namespace qor::system {
namespace {

namespace ui = host::ui;
using ui::testing::Inject;
using ui::testing::InjectKey;

class DeviceSetTest : public test::GameWindowFixture {
 protected:
  void SetUp() override {
    GameWindowFixture::SetUp();
    setenv("HOST_CLIENT", "off", 1);
    CreateInputDevices();
    RegisterRawKeyboard(false);
  }
  void TearDown() override {
    ReleaseInputDevices();
    unsetenv("HOST_CLIENT");
    GameWindowFixture::TearDown();
  }
  static void Frame() {
    PumpMessages();
    UpdateInputDevices();
    LatchInputDevices();
  }
};

TEST_F(DeviceSetTest, PauseAndRightCtrlLandOnTheirMapEntries) {
  InjectKey(0x1D, ui::kKeyE1, 0x13);
  InjectKey(0x45, 0, 0xFF);
  InjectKey(0x1D, ui::kKeyE0, 0x11);
  InjectKey(0x1E, 0, 'A');
  Frame();
  KeyboardState* k = GetKeyboardState();
  EXPECT_EQ(k->Raw(kKeyPause), 1);
  EXPECT_TRUE(k->IsPressed(kKeyPause));
  EXPECT_TRUE(k->IsHeld(256 + 0x1D));
  EXPECT_TRUE(k->IsHeld(0x1E));
  EXPECT_FALSE(k->IsHeld(0x45)) << "the filler record is no key";
  InjectKey(0x1E, ui::kKeyBreak, 'A');
  Frame();
  EXPECT_TRUE(k->IsReleased(0x1E));
  EXPECT_FALSE(k->IsHeld(0x1E));
  EXPECT_TRUE(k->IsHeld(256 + 0x1D));
  EXPECT_FALSE(k->IsPressed(256 + 0x1D)) << "pressed only on the first frame";
}

TEST_F(DeviceSetTest, KeyCodesBeyondTheMapAreIgnored) {
  KeyboardState* k = GetKeyboardState();
  for (uint32_t code : {512u, 600u, 0xFFFFu, 0xFFFFFFFFu}) {
    EXPECT_FALSE(k->IsHeld(code));
    EXPECT_FALSE(k->IsPressed(code));
    EXPECT_EQ(k->Key(code), nullptr);
    EXPECT_EQ(k->Raw(code), 0);
  }
  EXPECT_NE(k->Key(511), nullptr);
  EXPECT_EQ(KeyboardState::IndexOf(kScanPrefixE1 | 0x45), kKeyMapSize) << "other E1 codes are not mapped";
}

TEST_F(DeviceSetTest, InputMethodCompositionBlocksTheKeyboard) {
  KeyboardState* k = GetKeyboardState();
  InjectKey(0x1E, 0, 'A');
  Inject(ui::MsgKind::kImeStart);
  Frame();
  EXPECT_TRUE(k->blocked());
  EXPECT_FALSE(k->IsHeld(0x1E));
  Frame();
  Inject(ui::MsgKind::kImeEnd);
  std::vector<bool> held;
  for (int update = 0; update < 10; ++update) {
    Frame();
    held.push_back(k->IsHeld(0x1E));
    if (update < 9) {
      EXPECT_TRUE(k->blocked()) << update;
    }
  }
  EXPECT_EQ(held, (std::vector<bool>{false, false, false, false, false, false, false, false, false, true}));
  EXPECT_TRUE(k->IsPressed(0x1E)) << "still held after the block: pressed on the first update";
  EXPECT_FALSE(k->blocked());
}

TEST_F(DeviceSetTest, MouseButtonsRepeatAndTheWheelShowsForOneFrame) {
  MouseState* m = GetMouseState(0);
  Inject(ui::MsgKind::kLButtonDown, ui::kKeyStateLeft, ui::PackPoint(10, 20));
  Inject(ui::MsgKind::kMouseWheel, ui::PackWord(ui::kKeyStateLeft, 120), 0);
  std::vector<int> repeated;
  for (int frame = 0; frame < 22; ++frame) {
    Frame();
    if (frame == 0) {
      EXPECT_EQ(m->buttons(), kMouseLeft | kMouseWheelUp);
      EXPECT_EQ(m->wheel(), 1);
    } else {
      EXPECT_EQ(m->buttons(), kMouseLeft) << frame;
      EXPECT_EQ(m->wheel(), 0);
    }
    if (m->pressed_or_repeated() & kMouseLeft) repeated.push_back(frame);
  }
  EXPECT_EQ(repeated, (std::vector<int>{0, 16, 21}));
  Inject(ui::MsgKind::kMouseWheel, ui::PackWord(0, -240), 0);
  Frame();
  EXPECT_TRUE(m->buttons() & kMouseWheelDown);
  EXPECT_EQ(m->wheel(), -2);
  EXPECT_EQ(GetMouseState(1)->buttons(), 0u) << "only mouse 0 is fed";
}

TEST_F(DeviceSetTest, ClearingTheDeviceStatesZeroesMouseAndKeyboard) {
  MouseState* m = GetMouseState(0);
  Inject(ui::MsgKind::kLButtonDown, ui::kKeyStateLeft, ui::PackPoint(10, 20));
  Inject(ui::MsgKind::kMouseWheel, ui::PackWord(ui::kKeyStateLeft, 120), 0);
  Frame();
  ASSERT_NE(m->buttons(), 0u);
  ASSERT_NE(m->wheel(), 0);
  ClearInputDeviceStates();
  EXPECT_EQ(m->buttons(), 0u);
  EXPECT_EQ(m->pressed(), 0u);
  EXPECT_EQ(m->wheel(), 0);
  EXPECT_EQ(m->x(), 0);
  EXPECT_EQ(m->y(), 0);
}

TEST_F(DeviceSetTest, MousePositionMappingAndMovementReference) {
  MouseState* m = GetMouseState(0);
  m->SetOrigin(4, 8);
  m->SetScale(0.5f);
  Inject(ui::MsgKind::kMouseMove, 0, ui::PackPoint(24, 28));
  Frame();
  EXPECT_EQ(m->x(), 10);
  EXPECT_EQ(m->y(), 10);
  Inject(ui::MsgKind::kMouseMove, 0, ui::PackPoint(44, 8));
  Frame();
  EXPECT_EQ(m->x(), 20);
  EXPECT_EQ(m->reference_x(), 10) << "movement measured from the last frame";
  Inject(ui::MsgKind::kRButtonDown, ui::kKeyStateRight, ui::PackPoint(64, 8));
  Frame();
  EXPECT_EQ(m->reference_x(), m->x()) << "a press restarts the movement";
  EXPECT_EQ(m->pressed(), kMouseRight);
}

TEST_F(DeviceSetTest, DeviceChangeAsksBothPadsToDetectAgain) {
  Inject(ui::MsgKind::kDeviceChange);
  PumpMessages();
  EXPECT_TRUE(GetInputDevice(0)->detection_pending());
  EXPECT_TRUE(GetInputDevice(1)->detection_pending());
  EXPECT_EQ(GetInputDevice(2), nullptr);
}

}  // namespace
}  // namespace qor::system
