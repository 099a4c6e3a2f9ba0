#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "actor_fixture.h"
#include "runtime/math/math_types.h"
#include "runtime/math/quaternion.h"

namespace app::actor {
namespace {

using qor::math::kTwoPi;

class TurnTest : public testing::ActorFixture {};

TEST_F(TurnTest, TimedTurns) {
  struct Case {
    const char* name;
    float start, target, duration, scale;
    int frames;
    float expected;
    bool turning;
    float restart_target = 0.0f;  // a second StartTurn after the frames when not 0
    int restart_frames = 0;
  };
  const float over_zero = qor::math::WrapAngle(6.0f + 0.5f * (0.3f + kTwoPi - 6.0f));
  const Case cases[] = {
      // The turn sweeps target - start as given, never folded to the short way.
      {"6.0 to 0.3 sweeps down through pi", 6.0f, 0.3f, 10, 1.0f, 5, 3.15f, true},
      {"6.0 to 0.3 + 2 pi goes up over 2 pi", 6.0f, 0.3f + kTwoPi, 10, 1.0f, 5, over_zero, true},
      {"0.2 to 6.1 sweeps up, not down over 0", 0.2f, 6.1f, 10, 1.0f, 5, 3.15f, true},
      {"0.2 to 6.1 arrives at 6.1", 0.2f, 6.1f, 10, 1.0f, 10, 6.1f, false},
      {"0.2 to -0.1 goes down over 0", 0.2f, -0.1f, 10, 1.0f, 5, qor::math::WrapAngle(0.05f), true},
      {"eases: a quarter of the time is 14.6 percent", 1.0f, 2.0f, 8, 1.0f, 2,
       1.0f + (0.5f - 0.5f * std::cos(qor::math::kPi * 0.25f)), true},
      {"one frame before arrival", 1.0f, 2.0f, 10, 1.0f, 9, 1.0f + (0.5f - 0.5f * std::cos(qor::math::kPi * 0.9f)),
       true},
      {"arrival", 1.0f, 2.0f, 10, 1.0f, 10, 2.0f, false},
      {"duration 0 completes at once", 1.0f, 2.0f, 0, 1.0f, 0, 2.0f, false},
      {"duration -1 completes at once", 1.0f, 2.0f, -1, 1.0f, 0, 2.0f, false},
      {"scale 0.5 takes twice the frames", 1.0f, 2.0f, 10, 0.5f, 10, 1.5f, true},
      {"restart finishes the running turn first", 1.0f, 2.0f, 10, 1.0f, 5, 2.5f, true, 3.0f, 5},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Actor actor("turn");
    Run(actor, Idle());
    actor.time_scale = c.scale;
    actor.SetYaw(c.start);
    actor.StartTurn(c.target, c.duration);
    for (int f = 0; f < c.frames; ++f) Frame(actor);
    if (c.restart_target != 0.0f) {
      actor.StartTurn(c.restart_target, 10);
      EXPECT_FLOAT_EQ(actor.root_yaw(), c.target);
      for (int f = 0; f < c.restart_frames; ++f) Frame(actor);
    }
    EXPECT_NEAR(actor.root_yaw(), c.expected, 1e-5f);
    EXPECT_EQ(actor.IsTurning(), c.turning);
    EXPECT_GE(actor.root_yaw(), 0.0f);
    EXPECT_LT(actor.root_yaw(), kTwoPi);
  }
}

TEST_F(TurnTest, StopAndBodyTurns) {
  Actor actor("body");
  Run(actor, Idle());
  actor.StartTurnFrom(0.5f, 1.5f, 4);
  Frame(actor);
  const float held = actor.root_yaw();
  actor.StopTurn();
  Frame(actor);
  EXPECT_FALSE(actor.IsTurning());
  EXPECT_FLOAT_EQ(actor.root_yaw(), held);

  actor.StartBodyPitchTurn(0.4f, 4);
  EXPECT_TRUE(actor.IsTurning());
  for (int f = 0; f < 4; ++f) Frame(actor);
  EXPECT_FALSE(actor.IsTurning());
  EXPECT_FLOAT_EQ(actor.body_angles[0], 0.4f);
  actor.SetBodyRotation(0.4f, 0.2f, 0.1f);
  actor.ResetBodyTilt(2.0f / 60.0f);  // two frames
  Frame(actor);
  EXPECT_TRUE(actor.IsTurning());
  Frame(actor);
  EXPECT_EQ(actor.body_angles[0], 0.0f);
  EXPECT_EQ(actor.body_angles[1], 0.0f);
  EXPECT_EQ(actor.body_angles[2], 0.0f);
  actor.SetBodyPitch(0.3f);
  actor.ResetBodyTilt(0.0f);
  EXPECT_EQ(actor.body_angles[0], 0.0f);
  EXPECT_FALSE(actor.IsTurning());
}

TEST_F(TurnTest, TurnTowardAddYawAndNonFiniteAngles) {
  Actor actor("toward");
  actor.SetYaw(0.1f);
  EXPECT_NEAR(actor.TurnToward(6.0f, 0.1f), -(0.1f + kTwoPi - 6.0f - 0.1f), 1e-5f);
  EXPECT_NEAR(actor.root_yaw(), 0.0f, 1e-5f);
  EXPECT_NEAR(actor.TurnToward(6.0f, 1.0f), 0.0f, 1e-5f);
  EXPECT_NEAR(actor.root_yaw(), 6.0f, 1e-5f);
  actor.AddYaw(0.5f);
  EXPECT_NEAR(actor.root_yaw(), 6.5f - kTwoPi, 1e-5f);

  const float nan = std::numeric_limits<float>::quiet_NaN();
  const float inf = std::numeric_limits<float>::infinity();
  const float before = actor.root_yaw();
  SetActorYaw(&actor, nan);
  actor.AddYaw(inf);
  EXPECT_EQ(actor.TurnToward(nan, 0.1f), 0.0f);
  actor.TurnToward(1.0f, inf);
  actor.StartTurn(nan, 10);
  actor.StartTurnFrom(inf, 1.0f, 10);
  EXPECT_EQ(actor.root_yaw(), before);
  EXPECT_FALSE(actor.IsTurning());
}

}  // namespace
}  // namespace app::actor
