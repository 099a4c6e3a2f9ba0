// The tutorial's input restriction word of the saved game, as the player step reads it.
#include <gtest/gtest.h>

#include "control/manager/player_control.h"
#include "game_data/param_disc.h"
#include "hero_fixture.h"
#include "host/os/testing.h"
#include "platform/input_device.h"

namespace {

using app::game::action::PlayerControl;

qor::system::PadRawState g_raw;
void ReadFake(qor::system::InputDevice*, qor::system::PadRawState* raw) { *raw = g_raw; }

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
    return fixture_.sa().input_bits;
  }

  host::os::testing::ScopedManualClock clock_;
  qor::system::InputDevice pad_{0};
  control_test::HeroFixture fixture_;
  app::game::action::PlayerHero& hero_ = fixture_.hero;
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
  EXPECT_EQ(fixture_.sa().move_amount, 0.0f) << "no movement";
  Step(0, 0);
  EXPECT_FLOAT_EQ(fixture_.sa().move_amount, 1.0f);
  Step(R::kLimiterFlag | R::kNoAttackStates, 0);
  EXPECT_FALSE(fixture_.limiter().limiter_enabled);
  EXPECT_TRUE(fixture_.limiter().attack_restricted);
}

}  // namespace
