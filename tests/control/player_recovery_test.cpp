// The player step on a stage that has one: the fall below a special base stage's limit,
// the recovery onto the ground of the default base and the script's retire position.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "control/manager/player_control.h"
#include "game_data/param_disc.h"
#include "hero_fixture.h"
#include "support/fake_control_world_hooks.h"

namespace {

using app::game::action::kHeroRecoverToPoint;
using app::game::action::PlayerControl;

constexpr uint32_t kSpecial = 0x10, kOtherSpecial = 0x11, kDefault = 0x20, kNoOption = 0x30;
constexpr uint32_t kBelowLimit = 0x8000, kRetire = 0x10000;
constexpr float kNone = PlayerControl::kNoPosition;

// Two special stages high above the ground, the default base with its recovery option and
// an ordinary stage without it (the rest of each record is streaming data).
constexpr const char* kStageBase =
    "record 0x10\ni16 300 2000 -400\nu16 1 1 1\nu16 0 0 0 0 0 0\nu16 1 1 1\ni16 0\nu8 1 1 1\nu8 1 1 1\nu8 0\n"
    "record 0x11\ni16 0 900 0\nu16 1 1 1\nu16 0 0 0 0 0 0\nu16 1 1 1\ni16 0\nu8 1 1 1\nu8 1 1 1\nu8 0\n"
    "record 0x20\ni16 0 0 0\nu16 1 1 1\nu16 0 0 0 0 0 0\nu16 1 1 1\ni16 0\nu8 1 1 1\nu8 1 1 1\nu8 0\nu8 1\n"
    "record 0x30\ni16 0 0 0\nu16 1 1 1\nu16 0 0 0 0 0 0\nu16 1 1 1\ni16 0\nu8 1 1 1\nu8 1 1 1\nu8 0\nu8 0\n";

class RecoveryTest : public game_data_test::ParamDiscTest {
 protected:
  void SetUp() override {
    WriteResidentTables(0);
    WriteTable("game_system_param", std::string(game_data_test::kResidentTexts[0]) + "record 5\nu32 0x10 0x11 " +
                                         std::to_string(default_stage_) + "\n");
    WriteTable("stage_base_param", kStageBase);
    StartDatabase();
    db_->LoadParamTable(2);
    ASSERT_TRUE(FrameUntil([&] { return db_->loaded() && !db_->IsParamTableLoading(2); }));
    control_ = std::make_unique<PlayerControl>(db_.get());
    control_->SetCharacter(&fixture_.hero);
  }
  void TearDown() override {
    control_.reset();
    ParamDiscTest::TearDown();
  }
  uint32_t Step(uint32_t stage, float height) {
    hooks_.base_stage = stage;
    fixture_.character.SetActorPositionXYZ(5.0f, height, 7.0f);
    control_->Update(true, {}, 1.0f / 60.0f);
    return fixture_.sa().input_bits;
  }
  const float* point() const { return fixture_.hero.action_target()->destination_point; }

  uint32_t default_stage_ = kDefault;
  control_test::FakeControlWorldHooks hooks_;
  control_test::HeroFixture fixture_;
  std::unique_ptr<PlayerControl> control_;
};

TEST_F(RecoveryTest, FallingBelowASpecialStageSendsTheHeroToTheDefaultBaseOnce) {
  EXPECT_EQ(Step(kSpecial, 1930.0f) & kBelowLimit, 0u) << "75 under the height is the limit";
  EXPECT_EQ(hooks_.requested_base, 0u);
  EXPECT_EQ(point()[0], kNone);

  EXPECT_NE(Step(kSpecial, 1920.0f) & kBelowLimit, 0u);
  EXPECT_EQ(hooks_.requested_base, kDefault);
  EXPECT_EQ(point()[0], 300.0f);
  EXPECT_EQ(point()[1], 0.0f);
  EXPECT_EQ(point()[2], -400.0f);
  hooks_.requested_base = 0;
  EXPECT_NE(Step(kSpecial, 0.0f) & kBelowLimit, 0u) << "still below";
  EXPECT_EQ(hooks_.requested_base, 0u) << "requested when the flag is set, not every frame";

  // A special stage no higher than 1000 has no limit; other stages are never special.
  EXPECT_EQ(Step(kOtherSpecial, -500.0f) & kBelowLimit, 0u);
  EXPECT_EQ(Step(kNoOption, -5000.0f) & kBelowLimit, 0u);
  EXPECT_EQ(Step(0, -5000.0f) & kBelowLimit, 0u) << "no stage, no step";
  EXPECT_EQ(hooks_.requested_base, 0u);
  EXPECT_NE(Step(kSpecial, 0.0f) & kBelowLimit, 0u);
  EXPECT_EQ(hooks_.requested_base, kDefault) << "set again after it had cleared";
}

TEST_F(RecoveryTest, TheRecoveryConsumesThePointAndWarpsTheHeroToTheGroundThere) {
  struct Row {
    const char* what;
    uint32_t stage;
    bool recover_flag;
    bool terrain;
    float terrain_height;
    bool warped;
    float height;  // of the warp
  };
  const Row rows[] = {
      {"the ground's height under the point", kDefault, true, true, 12.5f, true, 12.5f},
      {"without ground: 100 above the point", kDefault, true, false, 0.0f, true, 108.0f},
      {"no recovery without the hero's flag", kDefault, false, true, 12.5f, false, 0.0f},
      {"no recovery on another base", kNoOption, true, true, 12.5f, false, 0.0f},
      {"nor on a special base", kSpecial, true, true, 12.5f, false, 0.0f},
  };
  for (const Row& row : rows) {
    auto* at = fixture_.hero.action_target();
    at->destination_point[0] = -30.0f, at->destination_point[1] = 8.0f, at->destination_point[2] = 40.0f;
    fixture_.hero.SetControlFlags(kHeroRecoverToPoint, row.recover_flag);
    hooks_.has_terrain = row.terrain;
    hooks_.terrain_height = row.terrain_height;
    hooks_.terrain_rays.clear();
    app::actor::SetActorYaw(&fixture_.character, 1.25f);
    Step(row.stage, 2500.0f);
    const float* p = fixture_.character.position();
    if (row.warped) {
      EXPECT_EQ(point()[0], kNone) << row.what << ": consumed";
      ASSERT_EQ(hooks_.terrain_rays.size(), 1u) << row.what;
      EXPECT_EQ(hooks_.terrain_rays[0][0], -30.0f) << row.what;
      EXPECT_EQ(hooks_.terrain_rays[0][1], 40.0f) << row.what;
      EXPECT_EQ(p[0], -30.0f) << row.what;
      EXPECT_EQ(p[1], row.height) << row.what;
      EXPECT_EQ(p[2], 40.0f) << row.what;
      EXPECT_FLOAT_EQ(fixture_.character.root_yaw(), 1.25f) << row.what << ": the hero's own yaw";
      EXPECT_EQ(fixture_.character.placement_blend, 0.5f) << row.what;
      // The point is gone: the flag alone warps nothing more.
      Step(row.stage, 2500.0f);
      EXPECT_EQ(fixture_.character.position()[1], 2500.0f) << row.what;
    } else {
      EXPECT_EQ(point()[0], -30.0f) << row.what << ": kept";
      EXPECT_TRUE(hooks_.terrain_rays.empty()) << row.what;
      EXPECT_EQ(p[1], 2500.0f) << row.what;
    }
  }
}

// A default base record without the recovery option never sets the hero down.
class RecoveryWithoutOptionTest : public RecoveryTest {
 protected:
  RecoveryWithoutOptionTest() { default_stage_ = kNoOption; }
};

TEST_F(RecoveryWithoutOptionTest, TheDefaultBaseNeedsItsRecoveryOption) {
  auto* at = fixture_.hero.action_target();
  at->destination_point[0] = -30.0f;
  fixture_.hero.SetControlFlags(kHeroRecoverToPoint, true);
  hooks_.has_terrain = true;
  Step(kNoOption, 2500.0f);
  EXPECT_EQ(point()[0], -30.0f);
  EXPECT_TRUE(hooks_.terrain_rays.empty());
  EXPECT_EQ(fixture_.character.position()[1], 2500.0f);
}

TEST_F(RecoveryTest, ARetirePositionBecomesThePointAndASpecialStageDropsIt) {
  const float retire[3] = {1.0f, 2.0f, 3.0f};
  control_->SetRetirePosition(retire);
  fixture_.hero.SetControlFlags(kHeroRecoverToPoint, true);
  hooks_.has_terrain = true;
  for (int frame = 0; frame < 2; ++frame) {
    const uint32_t bits = Step(kDefault, -5000.0f);
    EXPECT_EQ(bits & (kRetire | kBelowLimit), kRetire);
    EXPECT_EQ(point()[0], 1.0f);
    EXPECT_EQ(point()[2], 3.0f);
    EXPECT_TRUE(hooks_.terrain_rays.empty()) << "no recovery while a retire position is given";
  }
  EXPECT_NE(Step(kSpecial, 2000.0f) & kRetire, 0u) << "given once more on a special stage";
  fixture_.hero.SetControlFlags(kHeroRecoverToPoint, false);
  EXPECT_EQ(Step(kSpecial, 2000.0f) & kRetire, 0u) << "then cleared";
}

}  // namespace
