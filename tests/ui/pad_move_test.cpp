// The pad-move control (eased clicks, sticks, scripted moves) and the remapped pad.
#include <vector>

#include "interactive_test_support.h"
#include "platform/game_window.h"
#include "ui/controls/pad_move_control.h"
#include "ui/controls/remapped_pad_device.h"

namespace ui_test {
namespace {

using ext::ui::PadMoveControl;
using ext::ui::Vec2;

inline qor::system::PadRawState g_pad;
void ReadScriptedPad(qor::system::InputDevice*, qor::system::PadRawState* raw) { *raw = g_pad; }

class PadMoveTest : public InteractiveTest {
 protected:
  void SetUp() override {
    InteractiveTest::SetUp();
    g_pad = {};
    pad_.SetCustomReader(&ReadScriptedPad);
    // The control reads the pad its input words come from.
    words_.pad = &pad_;
    control_ = Add<PadMoveControl>(21, Root());
    control_->SetTrans({400, 300});
    control_->SetTouchRect({-300, -300}, {600, 600});
    control_->SetFlagsA(PadMoveControl::kPointerInput, true);
  }
  void PadFrame() {
    pad_.Poll();
    pad_.Latch();
    Frame();
  }
  qor::system::InputDevice pad_{1};
  PadMoveControl* control_ = nullptr;
};

TEST_F(PadMoveTest, ClickEasesWithLinearlyFallingStepsThenSnaps) {
  Frame();
  Mouse(400 - 210, 300, 1);  // the clicked point comes to the centre: target x 210
  Frame();
  Mouse(400 - 210, 300, 0);
  ASSERT_TRUE(control_->easing());
  EXPECT_EQ(ext::ui::s_padMoveCapture, control_);
  std::vector<float> steps;
  float last = control_->GetValue().x;
  for (int k = 0; k < 30 && control_->easing(); ++k) {
    Frame();
    steps.push_back(control_->GetValue().x - last);
    last = control_->GetValue().x;
  }
  ASSERT_EQ(steps.size(), 20u);
  for (int k = 0; k < 19; ++k) EXPECT_NEAR(steps[k], 20.0f - float(k), 1e-3) << k;
  EXPECT_NEAR(steps[19], 1.0f, 1e-3);
  EXPECT_FLOAT_EQ(control_->GetValue().x, 210.0f);
  EXPECT_EQ(ext::ui::s_padMoveCapture, nullptr);
}

TEST_F(PadMoveTest, StickMovesClampsAndCancelsAnEase) {
  control_->SetValue({4000, 0});
  g_pad.left_x = 1.0f;
  PadFrame();
  EXPECT_FLOAT_EQ(control_->GetValue().x, 4000.0f);
  g_pad.left_x = -1.0f;
  PadFrame();
  EXPECT_FLOAT_EQ(control_->GetValue().x, 3996.0f);

  g_pad = {};
  PadFrame();
  Mouse(100, 300, 1);
  Frame();
  Mouse(100, 300, 0);
  Frame(2);
  ASSERT_TRUE(control_->easing());
  g_pad.buttons = 1u << 21;  // up in the second group
  PadFrame();
  EXPECT_FALSE(control_->easing());
  EXPECT_EQ(ext::ui::s_padMoveCapture, nullptr);
}

TEST_F(PadMoveTest, ZeroStepJumpsAndExclusiveMovesHoldTheCapture) {
  control_->SetValue({0, 0});
  Mouse(300, 300, 1);
  qor::system::GetMouseState(0)->Poll();
  qor::system::GetMouseState(0)->Latch();
  ext::ui::UpdateTree(Root(), 1.0f);
  control_->HandleInput(0.0f);
  EXPECT_FALSE(control_->easing());
  EXPECT_FLOAT_EQ(control_->GetValue().x, 100.0f);
  Mouse(300, 300, 0);

  control_->MoveTo({130, 0}, true);
  EXPECT_EQ(ext::ui::s_padMoveCapture, control_);
  Frame();
  EXPECT_FLOAT_EQ(control_->GetValue().x, 110.0f);
  Frame(3);
  EXPECT_FLOAT_EQ(control_->GetValue().x, 130.0f);
  EXPECT_EQ(ext::ui::s_padMoveCapture, nullptr);
}

class RemappedPadTest : public ::testing::Test {
 protected:
  void SetUp() override {
    g_pad = {};
    source_.SetCustomReader(&ReadScriptedPad);
    qor::system::CreateInputDevices();
  }
  void TearDown() override {
    qor::system::ResetWindowState();
    qor::system::ReleaseInputDevices();
  }
  void Poll() {
    source_.Poll();
    source_.Latch();
    pad_.Update();
  }
  qor::system::InputDevice source_{1};
  RemappedPadDevice pad_{&source_, 2};
};

TEST_F(RemappedPadTest, SwappingDirectionGroupsSwapsTheSticks) {
  EXPECT_EQ(pad_.layout_a(), 0);
  EXPECT_EQ(pad_.layout_b(), 1);
  for (uint32_t k = 0; k < 4; ++k) pad_.RemapButton(0x20000u << k, 0x2000000u << k, true);
  EXPECT_EQ(pad_.layout_a(), 1);
  EXPECT_EQ(pad_.layout_b(), 0);
  g_pad.right_x = 0.5f;
  g_pad.left_y = -0.25f;
  g_pad.buttons = 0x1;
  Poll();
  EXPECT_FLOAT_EQ(pad_.sticks().left_x, 0.5f);
  EXPECT_FLOAT_EQ(pad_.sticks().right_y, -0.25f);
  EXPECT_NE(pad_.buttons() & 0x1, 0u);
  // Any other remap of a group drops its stick.
  pad_.RemapButton(0x20000, 0x1, false);
  EXPECT_EQ(pad_.layout_a(), -1);
  Poll();
  EXPECT_FLOAT_EQ(pad_.sticks().left_x, 0.0f);
  EXPECT_NE(pad_.buttons() & 0x20000, 0u);  // face button 1 now also reads as up
}

TEST_F(RemappedPadTest, KeysSwapAndCodesPastTheKeyboardReadUp) {
  pad_.AssignKey(0x1, 30, false);
  pad_.AssignKey(0x2, 40, false);
  pad_.AssignKey(0x2, 30, true);
  EXPECT_EQ(pad_.key_entry(0), 40u);
  EXPECT_EQ(pad_.key_entry(1), 30u);
  pad_.AssignKey(0x4, 30u + 512u, false);  // a saved code past the key map
  pad_.SetKeysEnabled(true);
  qor::system::WindowState& w = qor::system::GetWindowState();
  w.raw_keyboard_registered = true;
  w.held_keys[0].scan = 0x1E;  // map index 30
  qor::system::KeyboardState* keys = qor::system::GetKeyboardState();
  keys->Poll();
  keys->Latch();
  ASSERT_TRUE(keys->IsHeld(30));
  Poll();
  EXPECT_EQ(pad_.buttons() & 0x7, 0x2u);
}

}  // namespace
}  // namespace ui_test
