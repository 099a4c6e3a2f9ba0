// The tutorial's input restriction word of the saved game, as the player step reads it.
#include <gtest/gtest.h>

#include "control/manager/player_control.h"
#include "game_data/param_disc.h"
#include "host/os/testing.h"
#include "platform/input_device.h"

namespace {

using app::game::action::PlayerControl;

qor::system::PadRawState g_raw;
void ReadFake(qor::system::InputDevice*, qor::system::PadRawState* raw) { *raw = g_raw; }

class RestrictedHero : public app::game::action::PlayerHero {
 public:
  uint32_t ControlLockWord() const override { return 0; }
  uint32_t ControlFlags() const override { return flags; }
  void SetControlFlags(uint32_t mask, bool on) override { flags = on ? flags | mask : flags & ~mask; }
  app::game::action::StandardActionInput* standard_action() override { return &sa; }
  app::game::action::ActionLimiterState* action_limiter() override { return &limiter; }
  void Position(float out[3]) const override { out[0] = out[1] = out[2] = 0.0f; }
  void Axes(float x[3], float y[3], float z[3]) const override {
    x[0] = 1, x[1] = 0, x[2] = 0, y[0] = 0, y[1] = 1, y[2] = 0, z[0] = 0, z[1] = 0, z[2] = 1;
  }
  uint32_t flags = app::game::action::kHeroDashAllowed | app::game::action::kHeroAimAllowed;
  app::game::action::StandardActionInput sa;
  app::game::action::ActionLimiterState limiter;
};

class RestrictionTest : public game_data_test::ParamDiscTest {
 protected:
  void SetUp() override {
    ParamDiscTest::SetUp();
    WriteResidentTables();
    StartDatabase();
    ASSERT_TRUE(FrameUntil([&] { return db_->loaded(); }));
    g_raw = {};
    pad_.SetCustomReader(&ReadFake);
    control_ = std::make_unique<PlayerControl>(db_.get());
    control_->SetDevices(&pad_, nullptr, nullptr);
    control_->SetCharacter(&hero_);
    host::os::testing::AdvanceClockMs(10000);
  }
  void TearDown() override {
    control_.reset();
    ParamDiscTest::TearDown();
  }
  // One frame with `buttons` held and the stick up, under restriction `bits`.
  uint32_t Step(uint32_t restriction, uint32_t buttons) {
    db_->save_data().slot_data().general.tutorial_input_restriction = restriction;
    g_raw.buttons = buttons;
    g_raw.left_y = 1.0f;
    pad_.Poll();
    pad_.Latch();
    host::os::testing::AdvanceClockMs(16);
    control_->Update(true, {}, 1.0f / 60.0f);
    return hero_.sa.input_bits;
  }

  host::os::testing::ScopedManualClock clock_;
  qor::system::InputDevice pad_{0};
  RestrictedHero hero_;
  std::unique_ptr<PlayerControl> control_;
};

TEST_F(RestrictionTest, EachRestrictionBitSilencesItsInput) {
  using R = PlayerControl;
  struct Row {
    const char* what;
    uint32_t restriction;
    uint32_t buttons;
    uint32_t bits_gone;  // input bits present without the restriction and absent with it
  };
  const Row rows[] = {
      {"action button A", R::kNoActionA, 0x1, 0x3},
      {"action button B", R::kNoActionB, 0x2, 0xC},
      {"action button C", R::kNoActionC, 0x20, 0x180},
      {"dash", R::kNoDash, 0x4000, 0x40},
      {"aim", R::kNoAim, 0x1000, 0x20200},
      {"limited action 1", R::kNoLimited1, 0x200, 0x400},
  };
  for (const Row& row : rows) {
    Step(0, 0);
    const uint32_t free = Step(0, row.buttons);
    Step(0, 0);
    hero_.SetControlFlags(app::game::action::kHeroDashing, false);
    const uint32_t restricted = Step(row.restriction, row.buttons);
    EXPECT_EQ(free & row.bits_gone, row.bits_gone) << row.what;
    EXPECT_EQ(restricted & row.bits_gone, 0u) << row.what;
  }
  Step(R::kNoMovement, 0);
  EXPECT_EQ(hero_.sa.magnitude, 0.0f) << "no movement";
  Step(0, 0);
  EXPECT_FLOAT_EQ(hero_.sa.magnitude, 1.0f);
  Step(R::kLimiterFlag | R::kNoAttackStates, 0);
  EXPECT_FALSE(hero_.limiter.limiter_enabled);
  EXPECT_TRUE(hero_.limiter.attack_restricted);
}

}  // namespace
