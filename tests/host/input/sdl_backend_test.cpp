#include <SDL.h>
#include <gtest/gtest.h>

#include "host/input/backend.h"
#include "host/input/testing.h"

namespace host::input {
namespace {

// SDL's virtual joysticks stand in for real devices.
class SdlBackendTest : public ::testing::Test {
 protected:
  void SetUp() override {
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_JOYSTICK | SDL_INIT_GAMECONTROLLER), 0) << SDL_GetError();
  }
  void TearDown() override {
    for (int index : attached_) SDL_JoystickDetachVirtual(index);
    GetJoyCaps(0, nullptr);  // let the backend notice the removals
  }

  int Attach(SDL_JoystickType type, Uint16 vendor, Uint16 product, int axes, int buttons, int hats) {
    SDL_VirtualJoystickDesc desc;
    SDL_zero(desc);
    desc.version = SDL_VIRTUAL_JOYSTICK_DESC_VERSION;
    desc.type = static_cast<Uint16>(type);
    desc.naxes = static_cast<Uint16>(axes);
    desc.nbuttons = static_cast<Uint16>(buttons);
    desc.nhats = static_cast<Uint16>(hats);
    desc.vendor_id = vendor;
    desc.product_id = product;
    desc.name = "virtual";
    const int index = SDL_JoystickAttachVirtualEx(&desc);
    EXPECT_GE(index, 0) << SDL_GetError();
    attached_.push_back(index);
    return index;
  }

  std::vector<int> attached_;
};

TEST_F(SdlBackendTest, GenericJoystickReportsRangesButtonsAndHat) {
  const int index = Attach(SDL_JOYSTICK_TYPE_UNKNOWN, 0x05B8, 0x1004, 4, 12, 1);
  ASSERT_GE(index, 0);
  JoyCaps caps;
  ASSERT_EQ(GetJoyCaps(0, &caps), kJoyOk);
  EXPECT_EQ(caps.vendor, 0x05B8);
  EXPECT_EQ(caps.product, 0x1004);
  EXPECT_EQ(caps.x_max, 65535u);
  EXPECT_EQ(caps.buttons, 12u);
  EXPECT_TRUE(caps.has_pov);

  SDL_Joystick* j = SDL_JoystickFromInstanceID(SDL_JoystickGetDeviceInstanceID(index));
  ASSERT_NE(j, nullptr);
  SDL_JoystickSetVirtualAxis(j, 0, -32768);
  SDL_JoystickSetVirtualAxis(j, 1, 32767);
  SDL_JoystickSetVirtualButton(j, 3, SDL_PRESSED);
  SDL_JoystickSetVirtualHat(j, 0, SDL_HAT_LEFTDOWN);
  SDL_JoystickUpdate();
  JoyPos pos;
  ASSERT_EQ(GetJoyPos(0, &pos), kJoyOk);
  EXPECT_EQ(pos.x, 0u);
  EXPECT_EQ(pos.y, 65535u);
  EXPECT_EQ(pos.z, 32768u) << "centred";
  EXPECT_EQ(pos.buttons, 0x8u);
  EXPECT_EQ(pos.pov, 22500u);
  EXPECT_NE(GetJoyPos(1, &pos), kJoyOk);
  PadState pad;
  EXPECT_EQ(GetPadState(0, &pad), kNotConnected) << "a generic joystick is no pad";
}

TEST_F(SdlBackendTest, GameControllerReadsAsAPad) {
  const int index = Attach(SDL_JOYSTICK_TYPE_GAMECONTROLLER, 0x1234, 0x5678, SDL_CONTROLLER_AXIS_MAX,
                           SDL_CONTROLLER_BUTTON_MAX, 0);
  ASSERT_GE(index, 0);
  ASSERT_TRUE(SDL_IsGameController(index));
  PadState pad;
  ASSERT_EQ(GetPadState(0, &pad), kOk);
  SDL_Joystick* j = SDL_JoystickFromInstanceID(SDL_JoystickGetDeviceInstanceID(index));
  ASSERT_NE(j, nullptr);
  SDL_JoystickSetVirtualButton(j, SDL_CONTROLLER_BUTTON_A, SDL_PRESSED);
  SDL_JoystickSetVirtualButton(j, SDL_CONTROLLER_BUTTON_DPAD_LEFT, SDL_PRESSED);
  SDL_JoystickSetVirtualAxis(j, SDL_CONTROLLER_AXIS_LEFTY, -32768);  // pushed up
  SDL_JoystickSetVirtualAxis(j, SDL_CONTROLLER_AXIS_TRIGGERRIGHT, 32767);
  SDL_JoystickUpdate();
  const uint32_t before = pad.packet;
  ASSERT_EQ(GetPadState(0, &pad), kOk);
  EXPECT_EQ(pad.buttons, kPadA | kPadLeft);
  EXPECT_EQ(pad.ly, 32767) << "up is positive";
  EXPECT_EQ(pad.right_trigger, 255);
  EXPECT_NE(pad.packet, before);
  EXPECT_EQ(SetPadVibration(0, 65535, 0), kOk);
  EXPECT_EQ(SetPadVibration(1, 1, 1), kNotConnected);
}

// One device unplugged and another plugged in between two polls: the count stays the
// same, yet the new device is the one read.
TEST_F(SdlBackendTest, DeviceSwappedBetweenPollsIsSeen) {
  ASSERT_EQ(Attach(SDL_JOYSTICK_TYPE_UNKNOWN, 0x1111, 0x0001, 2, 4, 0), 0);
  JoyCaps caps;
  ASSERT_EQ(GetJoyCaps(0, &caps), kJoyOk);
  EXPECT_EQ(caps.vendor, 0x1111);
  ASSERT_EQ(SDL_JoystickDetachVirtual(0), 0) << SDL_GetError();
  attached_.clear();
  ASSERT_EQ(Attach(SDL_JOYSTICK_TYPE_UNKNOWN, 0x2222, 0x0002, 2, 6, 0), 0);
  ASSERT_EQ(GetJoyCaps(0, &caps), kJoyOk);
  EXPECT_EQ(caps.vendor, 0x2222);
  EXPECT_EQ(caps.buttons, 6u);
}

TEST(FakeBackend, InstallsForAScopeAndRecordsVibration) {
  {
    testing::ScopedFakeBackend fake;
    PadState s;
    s.buttons = kPadB;
    fake->SetPad(1, s);
    PadState got;
    ASSERT_EQ(GetPadState(1, &got), kOk);
    EXPECT_EQ(got.buttons, kPadB);
    EXPECT_EQ(GetPadState(0, &got), kNotConnected);
    EXPECT_EQ(SetPadVibration(1, 3, 4), kOk);
    ASSERT_EQ(fake->vibrations().size(), 1u);
    EXPECT_EQ(fake->vibrations()[0].right, 4);
    EXPECT_EQ(CurrentBackend(), &fake.fake());
  }
  EXPECT_EQ(CurrentBackend(), SdlBackend());
}

}  // namespace
}  // namespace host::input
