#include <gtest/gtest.h>

#include <cmath>

#include "animation_fixture.h"

namespace core::testing {
namespace {

using Layer = EntityAnimation::AnimationLayer;

constexpr uint32_t kWalk = 10, kWave = 20, kRows = 30, kRowsNoDefault = 31, kBlend = 40, kCarry = 50, kExtract = 60;
constexpr uint32_t kParam = 0xAAA0;

// Clip 1 (1 s): the root slides 2 along x, the arm 1 along x. Clip 2 (0.5 s): the arm
// held at y 5. Clip 3 (1 s): the arm along z.
std::vector<formats::MotionClipDesc> Clips() {
  return {{1, 1.0f, {NodeChannel(EntityFigure::kMoveHash, {Ramp("tx", 1.0f, 0.0f, 2.0f)}),
                     NodeChannel(kArmId, {Ramp("tx", 1.0f, 0.0f, 1.0f)})}},
          {2, 0.5f, {NodeChannel(kArmId, {Constant("ty", 5.0f)})}},
          {3, 1.0f, {NodeChannel(kArmId, {Ramp("tz", 1.0f, 0.0f, 3.0f)})}}};
}

formats::MotionPack Pack() {
  formats::MotionPack pack;
  pack.param_names = {kParam};
  formats::MotionPackMotion rows = Simple(kRows, 2, true);
  rows.rows = {{0, 0.5f, 4}, {kWalk, 0.25f, 8}};
  formats::MotionPackMotion no_default = Simple(kRowsNoDefault, 2, true);
  no_default.rows = {{kWalk, 0.25f, 8}};
  formats::MotionPackMotion blend;
  blend.id = kBlend;
  blend.loop = true;
  blend.params = {{0, 0, 10000}};
  blend.clips = {{1, {{0.0f, 0.5f, 1.0f, 1.0f, 1.0f, 1.0f}}}, {3, {{0.5f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f}}}};
  pack.variants = {{Simple(kWalk, 1), Simple(kWave, 2, true), rows, no_default, blend, Simple(kCarry, 1, false, 2),
                    Simple(kExtract, 2, false, 1)}};
  return pack;
}

class LayerTest : public AnimationFixture {
 protected:
  void SetUp() override {
    AnimationFixture::SetUp();
    Build(Clips(), Pack(), 3, 2, 2, 1);
  }
  bool Play(uint32_t id, bool force = false, uint32_t transition = 0, float fade = 0.0f, float start = 0.0f,
            uint32_t on = 0) {
    const bool played = animation_->PlayLayer(on, id, force, transition, 0, fade, start);
    Start();
    return played;
  }
};

TEST_F(LayerTest, ThePlayingMotionIsReplayedOnlyWhenForced) {
  ASSERT_TRUE(Play(kWalk));
  Frames(30);
  const float at = layer(0)->position;
  EXPECT_NEAR(at, 0.5f, 1e-5f);
  EXPECT_FALSE(Play(kWalk, false, 0, 0.0f, 0.9f));
  EXPECT_EQ(layer(0)->position, at);
  ASSERT_TRUE(Play(kWalk, true, 0, 10.0f, 0.25f));
  EXPECT_EQ(layer(0)->position, 0.25f);
  EXPECT_EQ(layer(0)->cross_fade_duration, 10.0f);
  Frame();
  // The cross-fade starts from the motion's own last output (arm x 0.5) towards 0.25's.
  const float target = 0.25f + 1.0f / 60.0f;
  EXPECT_NEAR(node(kArm).position[0], 0.5f + (target - 0.5f) * 0.1f, 1e-4f);
}

TEST_F(LayerTest, TransitionRowsChooseFadeAndStart) {
  struct Case {
    uint32_t before, motion, flags;
    float fade, start;
  } cases[] = {
      {kWalk, kRows, 3, 8.0f, 0.25f},           // the row of the previous motion
      {kWave, kRows, 3, 4.0f, 0.5f},            // no row: the default row 0
      {kWalk, kRows, 1, 8.0f, 0.75f},           // fade only
      {kWalk, kRows, 2, 2.0f, 0.25f},           // start only
      {kWalk, kRows, 0, 2.0f, 0.75f},           // no flags: the caller's values
      {kWave, kRowsNoDefault, 3, 2.0f, 0.75f},  // no match, no default: the caller's values
  };
  for (const Case& c : cases) {
    ASSERT_TRUE(Play(c.before, true));
    Frame();
    ASSERT_TRUE(Play(c.motion, true, c.flags, 2.0f, 0.75f));
    EXPECT_EQ(layer(0)->cross_fade_duration, c.fade) << c.before << " " << c.flags;
    EXPECT_EQ(layer(0)->position, c.start) << c.before << " " << c.flags;
  }
}

TEST_F(LayerTest, NegativeStartKeepsThePositionOfTheReplacedMotion) {
  ASSERT_TRUE(Play(kWave, false, 0, 0.0f, -1.0f));
  EXPECT_EQ(layer(0)->position, 0.0f);  // nothing played before
  EXPECT_EQ(layer(0)->cross_fade_duration, 0.0f);
  Frames(12);
  const float at = layer(0)->position;
  ASSERT_TRUE(Play(kWalk, false, 0, 0.0f, -1.0f));
  EXPECT_EQ(layer(0)->position, at);
}

TEST_F(LayerTest, AMotionThatDoesNotLoopHoldsItsLastPose) {
  ASSERT_TRUE(Play(kWalk));
  Frames(75);
  EXPECT_EQ(layer(0)->position, 1.0f);
  EXPECT_NE(layer(0)->flags & Layer::kEnded, 0);
  EXPECT_NEAR(node(kArm).position[0], 1.0f, 1e-5f);
  Frame();
  EXPECT_NEAR(node(kArm).position[0], 1.0f, 1e-5f);
}

TEST_F(LayerTest, MaxLoopsEndsTheMotionAfterItsLastPass) {
  ASSERT_TRUE(Play(kWave));
  layer(0)->max_loops = 2;
  Frames(31);  // 30 frames a pass
  EXPECT_EQ(layer(0)->loop_count, 1);
  EXPECT_NE(layer(0)->flags & Layer::kLoop, 0);
  Frames(30);
  EXPECT_EQ(layer(0)->loop_count, 2);
  EXPECT_EQ(layer(0)->flags & Layer::kLoop, 0);
  EXPECT_LT(layer(0)->position, 0.1f);
  Frames(35);
  EXPECT_EQ(layer(0)->position, 1.0f);
  EXPECT_NE(layer(0)->flags & Layer::kEnded, 0);
}

// A fade-out the owner schedules at the motion's end starts so that it ends with the
// motion; one as long as the motion or longer starts at once (its start position is 0).
TEST_F(LayerTest, AScheduledFadeOutEndsWithTheMotion) {
  struct Case {
    float frames;
    int before_start;  // frames of the 60-frame motion before the fade-out starts
  } cases[] = {{20.0f, 40}, {60.0f, 1}, {120.0f, 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.frames);
    ASSERT_TRUE(Play(kWalk, true));
    layer(0)->fade_out_duration = c.frames;
    Frames(c.before_start);
    EXPECT_EQ(layer(0)->fade, 1.0f);
    Frames(2);
    EXPECT_LT(layer(0)->fade_duration, 0.0f);
    EXPECT_LT(layer(0)->fade, 1.0f);
  }
}

TEST_F(LayerTest, TenFrameFadeInCrossFadesInTenthSteps) {
  ASSERT_TRUE(Play(kWalk));
  Frame();
  ASSERT_TRUE(Play(kWave, false, 0, 10.0f));
  for (int k = 1; k <= 11; ++k) {
    Frame();
    const float t = std::min(k, 10) / 10.0f;
    EXPECT_NEAR(node(kArm).position[1], 1.0f + 4.0f * t, 1e-5f) << k;
    if (k < 10) {
      EXPECT_FLOAT_EQ(layer(0)->cross_fade_elapsed, static_cast<float>(k));
    }
  }
  EXPECT_EQ(layer(0)->cross_fade_duration, 0.0f);
}

TEST_F(LayerTest, BlendSpaceClipsEnterAndLeaveWithTheParameter) {
  float value = 0.2f;
  animation_->BindParameter(0, kParam, &value);
  ASSERT_TRUE(Play(kBlend));
  Frames(3);
  Layer& l = *layer(0);
  EXPECT_EQ(l.player_clips[0].clip, 0);
  EXPECT_EQ(l.players[0].clip_id, 1u);
  EXPECT_EQ(l.clip_states[0], Layer::kClipPlaying);
  EXPECT_EQ(l.clip_states[1], Layer::kClipFree);
  value = 0.8f;
  Frame();
  EXPECT_EQ(l.clip_states[0], Layer::kClipFree);
  EXPECT_EQ(l.clip_states[1], Layer::kClipPlaying);
  EXPECT_EQ(l.player_clips[0].clip, 1);
  EXPECT_EQ(l.players[0].clip_id, 3u);
  EXPECT_EQ(l.player_clips[1].clip, -1);
  EXPECT_NEAR(l.players[0].clock.time, l.position * 1.0f, 1e-6f);
  EXPECT_NEAR(node(kArm).position[2], 3.0f * l.position, 1e-4f);
}

TEST_F(LayerTest, RootModesExtractOrCarryTheRootTranslation) {
  // Mode 1: the root stays at its base while the entity moves.
  ASSERT_TRUE(Play(kWalk));
  Frames(30);
  EXPECT_NEAR(entity_->control_node.position[0], 1.0f, 1e-4f);
  EXPECT_EQ(node(kRoot).position[0], 0.0f);
  // Mode 2: the root moves in the pose; the next motion hands its offset over at once.
  ASSERT_TRUE(Play(kCarry, true));
  Frames(15);
  EXPECT_NEAR(node(kRoot).position[0], 0.5f, 1e-4f);
  EXPECT_NEAR(entity_->control_node.position[0], 1.0f, 1e-4f);
  ASSERT_TRUE(Play(kExtract));
  Frame();
  EXPECT_NEAR(entity_->control_node.position[0], 1.5f, 1e-4f);
  EXPECT_EQ(node(kRoot).position[0], 0.0f);
  Frames(5);
  EXPECT_NEAR(entity_->control_node.position[0], 1.5f, 1e-4f);
}

// The set's fallback mode decides for motions that name none, from their next play on.
TEST_F(LayerTest, TheDefaultRootModeTakesEffectAtTheNextPlay) {
  struct Step {
    uint32_t mode;
    float entity_x, root_x;  // after half of the walk
  };
  const Step steps[] = {{3, 0.0f, 1.0f}, {1, 1.0f, 0.0f}};
  for (const Step& s : steps) {
    ASSERT_TRUE(animation_->SetDefaultRootMode(s.mode));
    entity_->control_node.position[0] = 0.0f;
    ASSERT_TRUE(Play(kWalk, true));
    Frames(30);
    EXPECT_NEAR(entity_->control_node.position[0], s.entity_x, 1e-4f) << s.mode;
    EXPECT_NEAR(node(kRoot).position[0], s.root_x, 1e-4f) << s.mode;
  }
  // A motion naming its own mode keeps it under fallback 1.
  ASSERT_TRUE(Play(kCarry, true));
  EXPECT_EQ(layer(0)->root_mode, 2u);
  ASSERT_TRUE(animation_->SetDefaultRootMode(3));
  EXPECT_EQ(layer(0)->root_mode, 2u) << "the playing motion keeps its mode";
}

}  // namespace
}  // namespace core::testing
