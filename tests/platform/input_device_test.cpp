#include "platform/input_device.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <vector>

#include "host/client/testing.h"
#include "host/input/testing.h"
#include "host/os/testing.h"
#include "host/ui/power.h"
#include "host/ui/testing.h"
#include "platform/game_window.h"
#include "platform/platform_client.h"
#include "window_fixture.h"

namespace qor::system {
namespace {

using host::input::testing::ScopedFakeBackend;

constexpr int kEnumerationFrames = 30;

class PadTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = folder_.path();
    setenv("HOST_CLIENT_DIR", dir_.c_str(), 1);
    unsetenv("HOST_CLIENT");
    ResetWindowState();
    // A joystick that reads makes the pad connected (pads also show up there).
    host::input::JoyCaps caps;
    caps.x_max = caps.y_max = caps.z_max = caps.r_max = 65535;
    fake_->SetJoystick(0, caps, host::input::JoyPos{});
  }
  void TearDown() override {
    ShutdownPlatformClient();
    host::client::testing::Reset();
    host::ui::testing::Reset();
  }

  // Frames until the controller enumeration after detection has run.
  static void Settle(InputDevice& pad) {
    for (int i = 0; i < kEnumerationFrames + 1 && pad.enumeration_countdown() > 0; ++i) pad.Poll();
  }
  void SetPad(const host::input::PadState& s) { fake_->SetPad(0, s); }

  test_support::ScratchFolder folder_;
  std::string dir_;
  host::os::testing::ScopedManualClock clock_{1000000000};
  ScopedFakeBackend fake_;
};

TEST_F(PadTest, WithoutTheControllerInterfaceNoPadIsRead) {
  setenv("HOST_CLIENT", "off", 1);
  CreatePlatformClient();
  host::input::PadState s;
  s.buttons = host::input::kPadA;
  SetPad(s);
  InputDevice pad(0);
  for (int i = 0; i < kEnumerationFrames + 2; ++i) pad.Poll();
  EXPECT_EQ(pad.raw().buttons, 0u);
  EXPECT_EQ(fake_->pad_reads(), 0);
}

TEST_F(PadTest, ButtonsTriggersAndDeadZone) {
  CreatePlatformClient();
  InputDevice pad(0);
  Settle(pad);
  struct Row {
    const char* what;
    uint16_t buttons;
    uint8_t left_trigger;
    int16_t lx, ly, rx, ry;
    uint32_t expect_buttons;
    float expect_lx, expect_ly, expect_rx;
  } rows[] = {
      {"both axes inside the dead zone", 0, 0, 6553, 6553, 0, 0, 0, 0.0f, 0.0f, 0.0f},
      {"one axis outside", 0, 0, 6553, 9830, 0, 0, 0, 0.2f, 0.3f, 0.0f},
      {"a trigger of 1", 0, 1, 0, 0, 0, 0, kPadLeftTrigger, 0, 0, 0},
      {"face and shoulder buttons", host::input::kPadB | host::input::kPadY | host::input::kPadRightShoulder, 0, 0, 0,
       -32768, 0, kPadFaceRight | kPadFaceTop | kPadRightShoulder, 0, 0, -1.0f},
      {"thumbs and pad", host::input::kPadLeftThumb | host::input::kPadRight | host::input::kPadBack, 0, 0, 0, 0, 0,
       kPadLeftStickPress | kPadRight | kPadBack, 0, 0, 0},
  };
  for (const Row& r : rows) {
    host::input::PadState s;
    s.buttons = r.buttons;
    s.left_trigger = r.left_trigger;
    s.lx = r.lx, s.ly = r.ly, s.rx = r.rx, s.ry = r.ry;
    SetPad(s);
    pad.Poll();
    EXPECT_TRUE(pad.read()) << r.what;
    EXPECT_EQ(pad.raw().buttons, r.expect_buttons) << r.what;
    EXPECT_NEAR(pad.raw().left_x, r.expect_lx, 1e-4) << r.what;
    EXPECT_NEAR(pad.raw().left_y, r.expect_ly, 1e-4) << r.what;
    EXPECT_NEAR(pad.raw().right_x, r.expect_rx, 1e-4) << r.what;
  }
  EXPECT_EQ(host::ui::ExecutionState(), host::ui::kExecutionSystemRequired | host::ui::kExecutionDisplayRequired);
}

TEST_F(PadTest, ClearingStatesZeroesButtonsEdgesAndSticks) {
  CreatePlatformClient();
  InputDevice pad(0);
  Settle(pad);
  host::input::PadState s;
  s.buttons = host::input::kPadB;
  s.lx = -32768;
  SetPad(s);
  pad.Poll();
  pad.Latch();
  ASSERT_NE(pad.buttons(), 0u);
  ASSERT_NE(pad.pressed(), 0u);
  ASSERT_NE(pad.raw().left_x, 0.0f);
  pad.ClearStates();
  EXPECT_EQ(pad.buttons(), 0u);
  EXPECT_EQ(pad.pressed(), 0u);
  EXPECT_EQ(pad.pressed_or_repeated(), 0u);
  EXPECT_EQ(pad.raw().buttons, 0u);
  EXPECT_EQ(pad.raw().left_x, 0.0f);
  EXPECT_EQ(pad.sticks().left_x, 0.0f);
}

TEST_F(PadTest, VibrationLevelsAndDurations) {
  CreatePlatformClient();
  SetPad({});
  InputDevice pad(0);
  Settle(pad);
  pad.SetFeedback(0, 255, 0);
  pad.SetFeedback(1, 1, 2);
  pad.Poll();
  ASSERT_FALSE(fake_->vibrations().empty());
  EXPECT_EQ(fake_->vibrations().back().left, 65535);
  EXPECT_EQ(fake_->vibrations().back().right, 32896) << "257 sent in the client's upper half";
  pad.Poll();  // the second frame ends the 2-frame motor
  EXPECT_EQ(fake_->vibrations().back().right, 0);
  EXPECT_FALSE(pad.motor(1).active);
  pad.SetFeedback(0, 0, 0);
  pad.SetFeedback(5, 200, 0);  // no such motor
  pad.Poll();
  EXPECT_EQ(fake_->vibrations().back().left, 0);
}

TEST_F(PadTest, ControllersReportedButNoneForThisPad) {
  host::client::testing::SetControllers(1);
  CreatePlatformClient();
  host::input::PadState s;
  s.buttons = host::input::kPadA;
  fake_->SetPad(0, s);
  fake_->SetPad(1, s);
  host::input::JoyCaps caps;
  fake_->SetJoystick(1, caps, host::input::JoyPos{});
  InputDevice pad0(0), pad1(1);
  Settle(pad0);
  Settle(pad1);
  EXPECT_NE(pad0.controller_handle(), 0u);
  EXPECT_EQ(pad1.controller_count(), 1);
  EXPECT_EQ(pad1.controller_handle(), 0u);
  pad0.Poll();
  pad1.Poll();
  EXPECT_EQ(pad0.raw().buttons, kPadFaceBottom);
  EXPECT_EQ(pad1.raw().buttons, 0u);
}

TEST_F(PadTest, KnownJoysticksMapButtonsHatAndAxes) {
  CreatePlatformClient();
  host::input::JoyCaps caps;
  caps.vendor = 0x054C;
  caps.product = 0x0268;
  caps.x_min = 1000, caps.x_max = 3000;
  caps.y_min = 0, caps.y_max = 65535;
  caps.z_min = caps.z_max = 500;  // a degenerate range reads centred
  caps.r_min = 0, caps.r_max = 65535;
  host::input::JoyPos pos;
  pos.x = 3000;
  pos.y = 0;
  pos.z = 500;
  pos.r = 65535;
  pos.buttons = 0x2 | 0x10;
  pos.pov = 13500;
  fake_->SetJoystick(0, caps, pos);
  InputDevice pad(0);  // no pad of the pad interface: the joystick is read
  Settle(pad);
  pad.Poll();
  EXPECT_TRUE(pad.read());
  EXPECT_EQ(pad.raw().buttons, kPadFaceRight | kPadLeftTrigger | kPadDown | kPadRight);
  EXPECT_FLOAT_EQ(pad.raw().left_x, 1.0f) << "the minimum counts";
  EXPECT_FLOAT_EQ(pad.raw().left_y, 1.0f) << "y is negated";
  EXPECT_FLOAT_EQ(pad.raw().right_x, 0.0f);
  EXPECT_FLOAT_EQ(pad.raw().right_y, -1.0f);

  caps.vendor = 0x1234;  // unknown devices are not read
  fake_->SetJoystick(0, caps, pos);
  InputDevice other(0);
  Settle(other);
  other.Poll();
  EXPECT_FALSE(other.read());
  EXPECT_EQ(other.raw().buttons, 0u);
}

TEST(JoystickAxis, ScalesOverItsRange) {
  struct Row {
    uint32_t v, min, max;
    float expected;
  } rows[] = {
      {0, 0, 65535, -1.0f}, {65535, 0, 65535, 1.0f}, {2000, 1000, 3000, 0.0f},
      {1000, 1000, 3000, -1.0f}, {7, 7, 7, 0.0f}, {5, 9, 3, 0.0f},
  };
  for (const Row& r : rows) EXPECT_FLOAT_EQ(ScaleJoystickAxis(r.v, r.min, r.max), r.expected) << r.v;
}

TEST_F(PadTest, DetectionRetriesOnceAfterASecond) {
  CreatePlatformClient();
  fake_->SetJoystick(0, std::nullopt, std::nullopt);
  InputDevice pad(0);
  EXPECT_TRUE(pad.not_connected());
  EXPECT_TRUE(pad.detection_pending());
  EXPECT_EQ(pad.detection_retries(), 1);
  host::input::JoyCaps caps;
  fake_->SetJoystick(0, caps, host::input::JoyPos{});
  host::os::testing::AdvanceClockMs(999);
  pad.Poll();
  EXPECT_TRUE(pad.not_connected()) << "waits a full second";
  host::os::testing::AdvanceClockMs(1);
  pad.Poll();
  EXPECT_FALSE(pad.not_connected());
  EXPECT_FALSE(pad.detection_pending());
  EXPECT_EQ(pad.detection_retries(), 0);
  EXPECT_EQ(pad.enumeration_countdown(), kEnumerationFrames);

  pad.RequestDetect();  // a device-change message
  EXPECT_TRUE(pad.not_connected());
  host::os::testing::AdvanceClockMs(1000);
  pad.Poll();
  EXPECT_FALSE(pad.not_connected());
}

TEST_F(PadTest, HeldButtonsRepeatAfterTheDelayThenEveryFifthFrame) {
  InputDevice pad(0);
  pad.SetCustomReader([](InputDevice*, PadRawState* raw) { raw->buttons = kPadFaceBottom; });
  std::vector<int> repeated;
  for (int frame = 0; frame < 32; ++frame) {
    pad.Poll();
    pad.Latch();
    if (frame == 0) EXPECT_EQ(pad.pressed(), kPadFaceBottom);
    else EXPECT_EQ(pad.pressed(), 0u);
    if (pad.pressed_or_repeated() & kPadFaceBottom) repeated.push_back(frame);
  }
  EXPECT_EQ(repeated, (std::vector<int>{0, 16, 21, 26, 31}));
  pad.SetCustomReader([](InputDevice*, PadRawState* raw) { raw->buttons = 0; });
  pad.Poll();
  pad.Latch();
  EXPECT_EQ(pad.released(), kPadFaceBottom);
}

TEST_F(PadTest, LatchDerivesStickAndCombinedDirections) {
  InputDevice pad(0);
  struct Row {
    const char* what;
    PadRawState raw;
    uint32_t expected;
  } rows[] = {
      {"pad up and down", {kPadUp | kPadDown, 0, 0, 0, 0}, kPadUp | kPadAnyUp},
      {"pad left, stick right", {kPadLeft, 0.9f, 0, 0, 0}, kPadLeft | kPadLeftStickRight | kPadAnyLeft},
      {"pad left and right", {kPadLeft | kPadRight, 0, 0, 0, 0}, kPadLeft | kPadAnyLeft},
      {"stick down-left", {0, -0.6f, 0, -0.6f, 0}, kPadLeftStickLeft | kPadLeftStickDown | kPadAnyLeft | kPadAnyDown},
      {"right stick up-right", {0, 0, 0.7f, 0, 0.7f}, kPadRightStickRight | kPadRightStickUp},
      {"at the threshold", {0, 0.5f, 0, 0.5f, 0}, 0},
  };
  for (const Row& r : rows) {
    static PadRawState next;
    next = r.raw;
    pad.SetCustomReader([](InputDevice*, PadRawState* raw) { *raw = next; });
    pad.Poll();
    pad.Latch();
    EXPECT_EQ(pad.buttons(), r.expected) << r.what;
  }
}

class KeyboardEmulationTest : public test::GameWindowFixture {};

TEST_F(KeyboardEmulationTest, HeldKeysDrivePadZero) {
  setenv("HOST_CLIENT", "off", 1);
  RegisterRawKeyboard(true);
  using host::ui::testing::InjectKey;
  InjectKey(0x1E, 0, 'A');          // A
  InjectKey(0x4B, 0, 0x64);         // numpad 4
  InjectKey(0x1D, host::ui::kKeyE0, 0x11);  // right Ctrl: the keypad moves the right stick
  InjectKey(0x48, host::ui::kKeyE0, 0x26);  // arrow up
  PumpMessages();
  ScopedFakeBackend fake;  // no joystick at all
  host::os::testing::ScopedManualClock clock(5000000000);
  InputDevice pad0(0), pad1(1);
  pad0.Poll();
  EXPECT_EQ(pad0.raw().buttons, 0u) << "the retried detection reads nothing";
  host::os::testing::AdvanceClockMs(1000);
  pad0.Poll();
  pad1.Poll();
  EXPECT_FALSE(pad0.detection_pending());
  pad0.Poll();
  pad1.Poll();
  EXPECT_EQ(pad0.raw().buttons, kPadFaceRight | kPadUp);
  EXPECT_FLOAT_EQ(pad0.raw().right_x, -1.0f);
  EXPECT_FLOAT_EQ(pad0.raw().left_x, 0.0f);
  EXPECT_EQ(pad1.raw().buttons, 0u) << "only pad 0 is emulated";
  pad0.SetKeyboardEmulationOff(true);
  pad0.Poll();
  EXPECT_EQ(pad0.raw().buttons, 0u);
}

}  // namespace
}  // namespace qor::system
