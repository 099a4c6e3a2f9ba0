// Locomotion: the speed, gait, turn-rate and lean curves over the sample form, the ground
// behaviours' drives and turns, jumps, facing, the ceiling clamp, and the sample
// character walking, running, jumping and landing through its own machine.
#include <gtest/gtest.h>

#include <cmath>

#include "actors/actor_component.h"
#include "behaviours/action_world_link.h"
#include "behaviours/harness/locomotion_fixture.h"
#include "behaviours/locomotion/facing.h"
#include "behaviours/locomotion/ground_locomotion.h"
#include "behaviours/locomotion/jump_locomotion.h"
#include "behaviours/locomotion/locomotion_form.h"
#include "behaviours/locomotion/locomotion_steps.h"
#include "behaviours/locomotion/strafe_locomotion.h"
#include "characters/character_component.h"
#include "collision/collision_shape_mesh.h"
#include "formats/collision_mesh_writer.h"

namespace app::actor::testing {
namespace {

namespace b = behaviors;
constexpr float kPi = 3.14159265f;
constexpr float kTwoPi = 6.2831855f;
uint32_t H(const char* name) { return qor::util::NameHash(name); }

// The sample form: walk 1.5, jog 3.5, run 6, dash 9; move turn rates 6/5/4/3; lean
// angles 0.2..1.0 slow and 0.1..0.6 fast.
using LocomotionTest = LocomotionFixture;

TEST_F(LocomotionTest, SpeedGaitTurnAndLeanCurves) {
  Character& c = Load();
  c.move_speed_scale = 1.5f;  // run 9, dash 13.5
  struct GaitRow {
    float speed, gait;
  } gaits[] = {{1.0f, 0.0f}, {1.5f, 0.0f}, {2.5f, 0.125f}, {3.5f, 0.25f},
               {9.0f, 0.5f}, {11.25f, 0.75f}, {13.5f, 1.0f}, {20.0f, 1.0f}};
  for (const GaitRow& r : gaits) EXPECT_NEAR(b::GaitLevelForSpeed(&c, r.speed), r.gait, 1e-6f) << r.speed;
  struct LevelRow {
    float input, t;
  } levels[] = {{0.0f, 0.0f}, {0.4f, 0.0f}, {0.65f, 0.5f}, {0.9f, 1.0f}, {1.0f, 1.0f}};
  for (const LevelRow& r : levels) EXPECT_NEAR(b::InputLevelToSpeedLevel(r.input), r.t, 1e-6f) << r.input;
  EXPECT_FLOAT_EQ(b::MoveTurnRateForGait(&c, -1.0f), 6.0f);
  EXPECT_FLOAT_EQ(b::MoveTurnRateForGait(&c, 0.125f), 5.5f);
  EXPECT_FLOAT_EQ(b::MoveTurnRateForGait(&c, 0.75f), 3.5f);
  EXPECT_FLOAT_EQ(b::StepTurnRateForGait(&c, 1.0f), 1.5f);
  // Lean: upright inside the low angle, full outside the high one, signed by the turn.
  EXPECT_FLOAT_EQ(b::LocomotionLeanForGait(&c, 0.25f, 0.1f), 0.5f);
  EXPECT_FLOAT_EQ(b::LocomotionLeanForGait(&c, 0.25f, 0.6f), 0.25f);
  EXPECT_FLOAT_EQ(b::LocomotionLeanForGait(&c, 0.25f, -0.6f), 0.75f);
  EXPECT_FLOAT_EQ(b::LocomotionLeanForGait(&c, 1.0f, 0.7f), 0.0f);
  EXPECT_NEAR(b::LocomotionLeanForGait(&c, 0.75f, -0.4f), 0.5f + 0.5f * (0.4f - 0.15f) / (0.8f - 0.15f), 1e-6f);

  struct SpeedRow {
    const char* what;
    uint8_t mode;
    float t;
    bool dash;
    float speed, accel, brake;
  } speeds[] = {
      {"graded, t 0: walk", 0, 0.0f, false, 1.5f, 8.0f, 10.0f},
      {"graded, t 0.5: jog", 0, 0.5f, false, 3.5f, 10.0f, 12.0f},
      {"graded, t 1: run x scale", 3, 1.0f, false, 9.0f, 14.0f, 14.0f},
      {"graded dash", 0, 0.2f, true, 13.5f, 18.0f, 16.0f},
      {"walk only, full stick", 1, 1.0f, false, 1.5f, 8.0f, 10.0f},
      {"walk only walks when dashing", 1, 1.0f, true, 1.5f, 8.0f, 10.0f},
      {"run only, no stick", 2, 0.0f, false, 9.0f, 14.0f, 14.0f},
      {"run only dash", 2, 0.0f, true, 13.5f, 18.0f, 16.0f},
  };
  for (const SpeedRow& r : speeds) {
    SCOPED_TRACE(r.what);
    c.locomotion_mode = r.mode;
    b::SelectLocomotionSpeeds(&c, r.t, r.dash);
    EXPECT_FLOAT_EQ(c.max_speed, r.speed);
    EXPECT_FLOAT_EQ(c.acceleration, r.accel);
    EXPECT_FLOAT_EQ(c.deceleration, r.brake);
  }
}

TEST_F(LocomotionTest, MoveStartSetsTheInputSpeedsAtOnceAndFoldsItsTurn) {
  struct Row {
    float yaw, angle;
    float turn;  // the signed turn taken
    float input, speed, gait;
  } rows[] = {
      {6.2f, 3.0f, 3.0f, 0.9f, 6.0f, 0.5f},
      {6.2f, 3.5f, -2.7831855f, 0.4f, 1.5f, 0.0f},
      {0.0f, 0.5f, 0.5f, 0.65f, 3.5f, 0.25f},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.angle);
    Character& c = Load();
    SetActorYaw(&c, r.yaw);
    Stick(c, r.input, r.angle);
    Enter(c, "GROUND_LOCOMOTION_MOVE_START");
    EXPECT_FLOAT_EQ(c.max_speed, r.speed);
    EXPECT_FLOAT_EQ(c.gait_level, r.gait) << "straight: set at once";
    EXPECT_EQ(Move(c).acceleration_model, 3u);
    EXPECT_EQ(Move(c).steer_mode, 1u);
    EXPECT_TRUE(c.IsTurning());
    Stick(c, r.input, 0.0f);  // the loop steers by the input angle: hold it still
    for (int i = 0; i < 10; ++i) Frame(c);
    EXPECT_NEAR(b::FoldedDifference(r.yaw + r.turn, c.root_yaw()), 0.0f, 1e-4f);
  }
}

TEST_F(LocomotionTest, FullStickReachesTheRunSpeedAndReleasingBrakesToRest) {
  Character& c = Load();
  c.move_speed_scale = 1.2f;  // run 7.2
  Stick(c, 1.0f, 0.0f);
  Enter(c, "GROUND_LOCOMOTION_MOVE_START");
  for (int i = 0; i < 240; ++i) Frame(c);
  const float run = 6.0f * 1.2f;
  EXPECT_NEAR(HorizontalSpeed(c), run, 0.01f * run);
  for (int i = 0; i < 60; ++i) Frame(c);
  EXPECT_NEAR(HorizontalSpeed(c), run, 0.01f * run) << "and holds it";
  EXPECT_NEAR(c.gait_level, 0.5f, 1e-3f);
  EXPECT_NEAR(c.position()[1], 0.0f, 1e-3f) << "on the flat ground";

  Stick(c, 0.0f, 0.0f);
  Enter(c, "GROUND_LOCOMOTION_MOVE_STOP");
  EXPECT_EQ(Move(c).acceleration_model, 0u);
  EXPECT_FLOAT_EQ(Move(c).brake_rate[0], 20.0f) << "StopBrake";
  for (int i = 0; i < 120; ++i) Frame(c);
  EXPECT_LT(HorizontalSpeed(c), 1e-3f);
  EXPECT_FLOAT_EQ(c.gait_level, 0.0f);
}

TEST_F(LocomotionTest, LandingsDashAndBrake) {
  struct Row {
    const char* behavior;
    float input;
    uint32_t drive_mode;
    float brake, limit, gait_after;
  } rows[] = {
      {"GROUND_LOCOMOTION_LANDING_STOP", 1.0f, 0, 30.0f, 0.0f, 0.5f},
      {"GROUND_LOCOMOTION_LANDING_MOVE", 1.0f, 3, 8.0f, 6.0f, 0.5f},
      {"GROUND_LOCOMOTION_DASH_START", 0.1f, 3, 16.0f, 9.0f, 1.0f},
      {"GROUND_LOCOMOTION_BRAKE", 0.65f, 0, 20.0f, 0.0f, 0.25f},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.behavior);
    Character& c = Load();
    Stick(c, r.input, 1.0f);
    Enter(c, r.behavior);
    EXPECT_EQ(Move(c).acceleration_model, r.drive_mode);
    EXPECT_FLOAT_EQ(Move(c).max_speed[2], r.limit);
    Frame(c);
    EXPECT_FLOAT_EQ(Move(c).brake_rate[0], r.brake);
    EXPECT_NEAR(c.gait_level, r.gait_after, 1e-6f);
  }
  // The moving landing steers at LandingTurnRate (2 per second).
  Character& c = Load();
  Stick(c, 1.0f, 1.0f);
  Enter(c, "GROUND_LOCOMOTION_LANDING_MOVE");
  Frame(c);
  EXPECT_NEAR(c.root_yaw(), 2.0f * 0.016666666f, 1e-5f);
}

TEST_F(LocomotionTest, MoveTurnEasesTheGaitAndTakesThePendingTurnsDirection) {
  Character& c = Load();
  c.gait_level = 0.0f;
  c.pending_turn = -12.0f;  // 12 frames toward decreasing yaw
  Stick(c, 1.0f, 1.0f);
  Enter(c, "GROUND_LOCOMOTION_MOVE_TURN");
  EXPECT_FLOAT_EQ(c.lean_level, 0.5f);
  Frame(c);
  EXPECT_FLOAT_EQ(c.pending_turn, 0.0f);
  EXPECT_FLOAT_EQ(c.acceleration, 6.0f) << "TurnAccel";
  EXPECT_NEAR(c.gait_level, 0.5f * (0.016666666f / 0.29999998f), 1e-5f);
  for (int i = 0; i < 11; ++i) Frame(c);
  EXPECT_NEAR(b::FoldedDifference(c.root_yaw(), 1.0f), 0.0f, 1e-4f);

  // speedLocked leaves the speeds alone.
  Character& locked = Load();
  locked.speed_locked = 1;
  locked.max_speed = 0.25f;
  Stick(locked, 1.0f, 0.5f);
  Enter(locked, "GROUND_LOCOMOTION_MOVE_TURN");
  Frame(locked);
  EXPECT_FLOAT_EQ(locked.max_speed, 0.25f);
}

TEST_F(LocomotionTest, TimedTurnsGoTheWayTheirBehavioursAsk) {
  // MOVE_TURN with a negative pending turn turns toward decreasing yaw, here the long way
  // from 0 to 1: half way after 6 of 12 frames.
  Character& turn = Load();
  SetActorYaw(&turn, 0.0f);
  turn.pending_turn = -12.0f;
  Stick(turn, 1.0f, 1.0f);
  Enter(turn, "GROUND_LOCOMOTION_MOVE_TURN");
  for (int i = 0; i < 6; ++i) Frame(turn);
  EXPECT_NEAR(b::FoldedDifference(turn.root_yaw(), 0.5f * (1.0f - kTwoPi)), 0.0f, 1e-3f);

  // FaceActionTargetTimed from 0.1 toward a target at 2 pi - 0.1 sweeps through pi.
  Character& face = Load(5.0f);
  auto& aim = Component<ActorComponentForActionTarget>(face);
  aim.has_target = 1;
  aim.target_point[0] = face.position()[0] + 10.0f * std::sin(-0.1f);
  aim.target_point[2] = face.position()[2] + 10.0f * std::cos(-0.1f);
  SetActorYaw(&face, 0.1f);
  face.pending_turn = 10.0f;
  b::FaceActionTargetTimed(face.state_behavior());
  for (int i = 0; i < 5; ++i) face.AdvanceTurns(1.0f);
  EXPECT_NEAR(face.root_yaw(), kPi, 1e-3f);

  // GROUND_LOCOMOTION_TARGET_TURN faces its destination the short way, down through 0.
  Character& target = Load(-5.0f);
  Component<ActorComponentForStandardAction>(target).action_vector[2] = 1.0f;
  auto& where = Component<ActorComponentForActionTarget>(target);
  where.destination_point[0] = target.position()[0] + 10.0f * std::sin(-0.2f);
  where.destination_point[2] = target.position()[2] + 10.0f * std::cos(-0.2f);
  SetActorYaw(&target, 0.2f);
  Enter(target, "GROUND_LOCOMOTION_TARGET_TURN");
  for (int i = 0; i < 5; ++i) target.AdvanceTurns(1.0f);
  EXPECT_NEAR(b::FoldedDifference(target.root_yaw(), 0.0f), 0.0f, 1e-3f) << "half way, 0.2 to -0.2";
}

TEST_F(LocomotionTest, InvulnerableStayHoldsTheStatusInvulnerabilityUntilLeft) {
  Character& c = Load();
  CharacterStatus* s = c.character_status();
  ASSERT_NE(s, nullptr);
  const uint32_t word = s->flags_word;
  Enter(c, "COMMON_INVULNERABLE_STAY");
  EXPECT_EQ(s->invulnerable_mask(), b::kStatusInvulnerableFlag) << "the mask that switches the damage shapes off";
  EXPECT_EQ(s->flags_word, word) << "not the character's flag word";
  Frame(c);
  Enter(c, "GROUND_LOCOMOTION_MOVE_STOP");
  EXPECT_EQ(s->invulnerable_mask(), 0u);
}

// Standing to face the target clears the status's pending field and stops in place; a
// down phase under way (the pending-down flag) is not the stand's to end.
TEST_F(LocomotionTest, FaceTargetClearsThePendingFieldAndLeavesADownPhase) {
  Character& c = Load();
  CharacterStatus* s = c.character_status();
  ASSERT_NE(s, nullptr);
  s->pending = 5;
  s->StartDown();
  Enter(c, "GROUND_LOCOMOTION_FACE_TARGET");
  EXPECT_EQ(s->pending, 0);
  EXPECT_EQ(s->pending_down, 1);
  EXPECT_EQ(Move(c).acceleration_model, 0u) << "drive off";
  EXPECT_FLOAT_EQ(c.gait_level, 0.0f);
  EXPECT_FLOAT_EQ(c.lean_level, 0.5f);
}

TEST_F(LocomotionTest, LivingFaceTargetStopsAndTurnsToTheTargetActorAtTheLivingRate) {
  Character& c = Load();
  Character& other = Load(10.0f, 0.0f, 80.0f);  // due +x: yaw pi/2
  Stick(c, 1.0f, 0.0f);
  Enter(c, "GROUND_LOCOMOTION_MOVE_START");
  for (int i = 0; i < 20; ++i) Frame(c);
  ASSERT_GT(HorizontalSpeed(c), 1.0f);
  auto& target = Component<ActorComponentForActionTarget>(c);
  target.has_target = 1;
  target.target_actor_id = core::AcquireActorId(&other);
  SetActorYaw(&c, 0.0f);
  Enter(c, "COMMON_LIVING_FACE_TARGET");
  Frame(c);
  EXPECT_FLOAT_EQ(HorizontalSpeed(c), 0.0f) << "stopped dead";
  EXPECT_FLOAT_EQ(c.root_yaw(), 0.0f) << "no LivingAction: no turn";
  ASSERT_NE(c.state_behavior()->update_function, nullptr);

  // With a rate of 0 or without a target nothing turns.
  auto step = [&] { c.state_behavior()->update_function(c.state_behavior(), 1.0f / 60.0f); };
  auto& living = Component<CharacterComponentForLivingAction>(c);
  step();
  EXPECT_FLOAT_EQ(c.root_yaw(), 0.0f) << "rate 0";
  living.living_turn_rate = 0.1f;
  target.has_target = 0;
  step();
  EXPECT_FLOAT_EQ(c.root_yaw(), 0.0f) << "no target";
  target.has_target = 1;
  // 0.1 rad per 1/60 s: two frames of 1/60 s, then one of 1/30 s, then it arrives.
  step();
  step();
  EXPECT_NEAR(c.root_yaw(), 0.2f, 1e-5f);
  c.state_behavior()->update_function(c.state_behavior(), 2.0f / 60.0f);
  EXPECT_NEAR(c.root_yaw(), 0.4f, 1e-5f);
  for (int i = 0; i < 20; ++i) step();
  EXPECT_NEAR(c.root_yaw(), std::atan2(other.position()[0] - c.position()[0], other.position()[2] - c.position()[2]),
              1e-4f);
  target.target_actor_id = 0x7fff0000u;  // an id no actor has
  SetActorYaw(&c, 0.0f);
  step();
  EXPECT_FLOAT_EQ(c.root_yaw(), 0.0f);
}

TEST_F(LocomotionTest, CommonGroundMoveWaitsForTheSpeedLock) {
  Character& c = Load();
  c.speed_locked = 1;
  c.max_speed = 0.0f;
  Stick(c, 1.0f, 0.0f);
  Enter(c, "COMMON_GROUND_MOVE");
  auto* work = Behavior(c).BattleWorkAs<BehaviorWorkForGroundLocomotion>();
  ASSERT_NE(work, nullptr);
  for (int i = 0; i < 3; ++i) Frame(c);
  EXPECT_FLOAT_EQ(c.max_speed, 0.0f);
  EXPECT_EQ(work->flags & BehaviorWorkForGroundLocomotion::kFirst, 0);
  c.speed_locked = 0;
  Frame(c);
  EXPECT_FLOAT_EQ(c.max_speed, 6.0f);
  EXPECT_FLOAT_EQ(c.gait_level, 0.5f) << "the first frame's whole-second step snaps the blend";
  EXPECT_NE(work->flags & BehaviorWorkForGroundLocomotion::kFirst, 0);
}

TEST_F(LocomotionTest, JumpsLaunchKeepingTheHorizontalVelocityAndLandingsClearTheJumpBits) {
  struct Row {
    const char* behavior;
    float launch;
  } rows[] = {
      {"GROUND_LOCOMOTION_JUMP", 7.668f},
      {"GROUND_LOCOMOTION_HIGH_JUMP", 10.844f},
      {"GROUND_LOCOMOTION_CLIMB_JUMP_STOP", std::sqrt(2.0f * 9.8f * 0.5f)},
      {"GROUND_LOCOMOTION_CLIMB_JUMP_MOVE", std::sqrt(2.0f * 9.8f * 0.5f)},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.behavior);
    Character& c = Load();
    const float v[3] = {0.0f, 0.0f, 3.0f};
    Move(c).SetVelocity(v, false);
    Frame(c);
    Enter(c, r.behavior);
    EXPECT_EQ(Move(c).config_flags & b::kJumpBits, b::kJumpBits);
    EXPECT_NEAR(Move(c).requested_velocity[1], r.launch, 1e-4f);
    EXPECT_NEAR(Move(c).requested_velocity[2], 3.0f, 1e-4f) << "the horizontal velocity carries over";
    EXPECT_FLOAT_EQ(Move(c).brake_rate[0], 0.0f) << "no brakes while launching";
    Enter(c, "GROUND_LOCOMOTION_LANDING_STOP");
    EXPECT_EQ(Move(c).config_flags & b::kJumpBits, 0) << "the jump's exit clears the bits";
  }
  // The climbing jump's gravity along up is positive under a downward pull.
  Character& c = Load();
  EXPECT_FLOAT_EQ(b::GravityAlongUp(&c), 9.8f);
  EXPECT_NEAR(b::ClimbLaunchSpeed(9.8f, 2.0f), 6.26099f, 1e-4f);
  EXPECT_FLOAT_EQ(b::ClimbLaunchSpeed(-9.8f, 2.0f), 0.0f);
  Move(c).no_gravity = b::kHoverBit;
  EXPECT_FLOAT_EQ(b::GravityAlongUp(&c), 0.0f);
}

TEST_F(LocomotionTest, StepJumpUsesTheActionVectorOnceAndSteersToTheTarget) {
  Character& c = Load();
  auto& action = Component<ActorComponentForStandardAction>(c);
  action.action_vector[1] = 8.0f;
  action.action_vector_flag = 1;
  auto& target = Component<ActorComponentForActionTarget>(c);
  target.target_point[0] = b::kNoDirection;
  Enter(c, "STEP_JUMP_START");
  EXPECT_FLOAT_EQ(action.action_vector[1], 0.0f);
  EXPECT_EQ(action.action_vector_flag, 0) << "the flag goes with the vector";
  Move(c).Update(~uint64_t{0});
  EXPECT_NEAR(Move(c).local_velocity[1], 8.0f, 0.2f);
  EXPECT_FLOAT_EQ(c.root_yaw(), 0.0f) << "no target point: along the facing";
  Enter(c, "STEP_JUMP_START");
  Move(c).Update(~uint64_t{0});
  EXPECT_NEAR(Move(c).local_velocity[1], 5.0f, 0.2f) << "StepJumpSpeed without a new vector";
  target.target_point[0] = 10.0f, target.target_point[2] = c.position()[2];
  for (int i = 0; i < 30; ++i) Frame(c);
  EXPECT_GT(c.root_yaw(), 0.1f) << "steering toward +x";
}

TEST_F(LocomotionTest, FacingByRateAndByTimedTurn) {
  Character& c = Load();
  auto& target = Component<ActorComponentForActionTarget>(c);
  auto& action = Component<ActorComponentForStandardAction>(c);
  CharacterComponentForStateBehavior* component = c.state_behavior();
  // Target behind across the seam: at yaw 0.1 a target at yaw -2.9 (3.3832 wrapped).
  const float* p = c.position();
  target.has_target = 1;
  target.target_point[0] = p[0] + 10.0f * std::sin(-2.9f);
  target.target_point[2] = p[2] + 10.0f * std::cos(-2.9f);
  SetActorYaw(&c, 0.1f);

  action.turn_rate = 0.0f;
  c.pending_turn = 5.0f;
  b::FaceActionTarget(component, 0.016666666f, true);
  EXPECT_FLOAT_EQ(c.root_yaw(), 0.1f) << "by rate with a rate of 0: nothing";
  EXPECT_FLOAT_EQ(c.pending_turn, 5.0f);

  action.turn_rate = 0.05f;
  b::FaceActionTarget(component, 0.016666666f, true);
  EXPECT_NEAR(b::FoldedDifference(0.1f, c.root_yaw()), -0.05f, 1e-5f) << "the short way, down through 0";

  SetActorYaw(&c, 0.1f);
  b::FaceActionTarget(component, 0.016666666f, false);
  EXPECT_FLOAT_EQ(c.pending_turn, 0.0f) << "the timed turn consumes the request";
  for (int i = 0; i < 5; ++i) c.AdvanceTurns(1.0f);
  EXPECT_NEAR(b::FoldedDifference(c.root_yaw(), -2.9f), 0.0f, 1e-4f);

  // The timed facing clears the request also without a usable direction.
  target.target_point[0] = p[0], target.target_point[2] = p[2];
  c.pending_turn = 4.0f;
  const float yaw = c.root_yaw();
  b::FaceActionTargetTimed(component);
  EXPECT_FLOAT_EQ(c.pending_turn, 0.0f);
  EXPECT_FALSE(c.IsTurning());
  EXPECT_FLOAT_EQ(c.root_yaw(), yaw);
  // With a direction it turns over the request's frames and arrives at the target yaw.
  target.target_point[0] = p[0] - 10.0f;
  c.pending_turn = -6.0f;
  b::FaceActionTargetTimed(component);
  EXPECT_TRUE(c.IsTurning());
  for (int i = 0; i < 6; ++i) c.AdvanceTurns(1.0f);
  EXPECT_NEAR(b::FoldedDifference(c.root_yaw(), -kPi / 2), 0.0f, 1e-4f);
}

TEST_F(LocomotionTest, FacingAnActorAimsAtTheMiddleOfItsCapsule) {
  Character& c = Load();
  Character& t = Load(0.0f, 0.0f, 90.0f);
  Move(t).collision->worker.capsule_offset[0] = 3.0f;  // a capsule shifted aside
  auto& target = Component<ActorComponentForActionTarget>(c);
  target.has_target = 1;
  target.target_actor_id = core::AcquireActorId(&t);
  Component<ActorComponentForStandardAction>(c).turn_rate = 10.0f;
  b::FaceActionTarget(c.state_behavior(), 0.016666666f, true);
  EXPECT_NEAR(c.root_yaw(), std::atan2(3.0f, 10.0f), 1e-5f);
  target.target_shape_id = 12345;  // a shape that does not exist: nothing turns
  SetActorYaw(&c, 0.0f);
  b::FaceActionTarget(c.state_behavior(), 0.016666666f, true);
  EXPECT_FLOAT_EQ(c.root_yaw(), 0.0f);
}

TEST_F(LocomotionTest, RiseIsClampedUnderABakedCeiling) {
  // A ceiling facing down at height 6 over (0, 80).
  course::Source s;
  const float q[4][3] = {{-3, 6, 77}, {3, 6, 77}, {3, 6, 83}, {-3, 6, 83}};
  const float down[3] = {0, -1, 0};
  s.Quad(q, down);
  formats::CollisionMeshSource src;
  src.vertices = s.v;
  src.indices = s.i;
  std::vector<uint8_t> image = formats::BuildCollisionMeshImage(src);
  zk::CollisionShapeMesh mesh(course::kGround, image.data(), image.size());
  mesh.SetEnabled(true);
  mesh.RefreshTransform();
  CollisionMeshItem item(&mesh);
  ASSERT_TRUE(GetTerrainCollisionWorld()->InsertTerrain(&item));

  Character& c = Load();
  const core::EntityMoveCollision& col = *Move(c).collision;
  const float h = 2.0f * col.worker.radius + col.worker.height;
  struct Row {
    float wanted, clamped;
  } rows[] = {{10.0f, 6.0f - h}, {1.0f, 1.0f}, {0.0f, 0.0f}};
  for (const Row& r : rows) {
    float value = r.wanted;
    b::ClampRiseToCeiling(c.state_behavior(), &value);
    EXPECT_NEAR(value, r.clamped, 1e-3f) << r.wanted;
  }
  Character& away = Load(10.0f, 0.0f, 80.0f);
  float value = 10.0f;
  b::ClampRiseToCeiling(away.state_behavior(), &value);
  EXPECT_FLOAT_EQ(value, 10.0f) << "no ceiling overhead";
  {
    zk::ReaderWriterLock::WriteScope write(GetTerrainCollisionWorld()->lock());
    GetTerrainCollisionWorld()->RemoveTerrain(&item);
  }
}

// The move's fall limit comes from the form: the base form has none, the swift form falls
// no faster than 12; each form change applies its own.
TEST_F(LocomotionTest, AFallKeepsToTheFormsSpeedLimitAndAFormChangeReappliesIt) {
  Character& c = Load(0.0f, 2000.0f, 80.0f);  // far above the course
  core::EntityMove& m = Move(c);
  auto fall = [&](int frames) {
    float fastest = 0.0f;
    for (int i = 0; i < frames; ++i) {
      Step(c);
      fastest = std::fmax(fastest, -m.world_velocity[1]);
    }
    return fastest;
  };
  EXPECT_EQ(m.terminal_fall_speed, 0.0f) << "the base form gives no limit";
  EXPECT_GT(fall(300), 20.0f) << "so the fall speeds up freely";

  ASSERT_TRUE(c.ChangeForm(1));
  EXPECT_FLOAT_EQ(m.terminal_fall_speed, 12.0f);
  EXPECT_FLOAT_EQ(m.fall_approach, 0.5f);
  // Above the limit the vertical brake takes it down step by step, then the fall keeps to it.
  fall(120);
  const float fastest = fall(120);
  EXPECT_LE(fastest, 12.0f + 1e-3f);
  EXPECT_GT(fastest, 11.0f);

  ASSERT_TRUE(c.ChangeForm(0));
  EXPECT_EQ(m.terminal_fall_speed, 0.0f) << "the change back takes the base form's values";
  EXPECT_EQ(m.fall_approach, 0.0f);
}

// The sample character through its own machine: walk, run, jump from the run, land, stop.
TEST_F(LocomotionTest, SampleCharacterWalksRunsJumpsAndLandsThroughItsMachine) {
  DrivenCharacter& c = Load();
  MachineFrame(c);
  EXPECT_EQ(Behaviour(c), H("GROUND_LOCOMOTION_MOVE_STOP"));

  Stick(c, 0.5f, 0.0f);  // a walk
  c.inputs = {H("move")};
  MachineFrame(c);
  EXPECT_EQ(Behaviour(c), H("GROUND_LOCOMOTION_MOVE_START"));
  c.inputs = {H("TURN_FINISHED")};
  MachineFrame(c);
  EXPECT_EQ(Behaviour(c), H("GROUND_LOCOMOTION_MOVE_LOOP"));
  for (int i = 0; i < 120; ++i) MachineFrame(c);
  const float walk = 1.5f + (3.5f - 1.5f) * 2.0f * (0.1f / 0.49999997f);
  EXPECT_NEAR(HorizontalSpeed(c), walk, 0.01f * walk);

  Stick(c, 1.0f, 0.0f);  // full stick: run
  for (int i = 0; i < 180; ++i) MachineFrame(c);
  EXPECT_NEAR(HorizontalSpeed(c), 6.0f, 0.06f);
  const float z_before = c.position()[2];

  c.inputs = {H("jump")};
  MachineFrame(c);
  EXPECT_EQ(Behaviour(c), H("GROUND_LOCOMOTION_JUMP"));
  c.inputs.clear();
  float top = 0.0f;
  int frames = 0;
  for (; frames < 120; ++frames) {
    MachineFrame(c);
    top = std::max(top, c.position()[1]);
    if (frames > 5 && (Move(c).move_flags & core::EntityMove::kGrounded) != 0) break;
  }
  EXPECT_NEAR(top, 7.668f * 7.668f / (2.0f * 9.8f), 0.1f) << "the launch's height";
  EXPECT_LT(frames, 120) << "it comes down";
  EXPECT_NEAR(c.position()[1], 0.0f, 0.02f);
  EXPECT_GT(c.position()[2], z_before + 5.0f) << "carried forward by the run";
  c.inputs = {H("landed")};
  MachineFrame(c);
  EXPECT_EQ(Behaviour(c), H("GROUND_LOCOMOTION_LANDING_STOP"));
  EXPECT_EQ(Move(c).config_flags & b::kJumpBits, 0);
  EXPECT_EQ(Move(c).no_gravity & b::kHoverBit, 0);
  c.inputs = {H("MOVE_STOPPED")};
  MachineFrame(c);
  EXPECT_EQ(Behaviour(c), H("GROUND_LOCOMOTION_MOVE_STOP"));
  c.inputs.clear();
  Stick(c, 0.0f, 0.0f);
  for (int i = 0; i < 120; ++i) MachineFrame(c);
  EXPECT_LT(HorizontalSpeed(c), 1e-3f);
}

}  // namespace
}  // namespace app::actor::testing

namespace app::actor::testing {
namespace {

using StrafeTest = LocomotionFixture;
using Strafe = BehaviorWorkForStrafeLocomotion;

// The sample form's strafe: speed 2.5, accel 7, brake 11; low jump 4, step jump 5, air
// jump 6.
TEST_F(StrafeTest, GroundStrafeDrivesAlongTheInputAndCarriesTheDirectionInTheLean) {
  struct Row {
    float angle, lean;
  } rows[] = {{-qor::math::kPi / 2, 0.75f}, {qor::math::kPi / 2, 0.25f}, {0.0f, 0.0f}, {qor::math::kPi, 0.5f}};
  for (const Row& r : rows) {
    SCOPED_TRACE(r.angle);
    Character& c = Load();
    c.gait_level = 0.0f;
    Stick(c, 0.0f, r.angle);  // a zero level still drives on the ground
    Enter(c, "STRAFE_GROUND_LOCOMOTION_MOVE_START");
    EXPECT_FLOAT_EQ(c.lean_level, r.lean);
    EXPECT_FLOAT_EQ(c.gait_level, 1.0f) << "snapped on entry";
    auto* work = static_cast<Strafe*>(c.state_behavior()->primary_work);
    ASSERT_TRUE(work->IsA(&Strafe::kTypeTag));
    EXPECT_EQ(work->freeFacing, 1) << "the enter flag";
    for (int i = 0; i < 120; ++i) Frame(c);
    EXPECT_FLOAT_EQ(c.gait_level, 1.0f);
    EXPECT_FLOAT_EQ(c.root_yaw(), 0.0f) << "free facing never turns";
    const float* v = Move(c).world_velocity;
    EXPECT_NEAR(v[0], 2.5f * std::sin(r.angle), 0.03f);
    EXPECT_NEAR(v[2], 2.5f * std::cos(r.angle), 0.03f);
  }
}

TEST_F(StrafeTest, AirStartsAndJumpsChooseTheirLaunchAndTheWorkCarriesOver) {
  Character& c = Load();
  auto& action = Component<ActorComponentForStandardAction>(c);
  auto& limiter = Component<CharacterComponentForActionLimiter>(c);
  struct Row {
    const char* what;
    const char* behavior;
    float vector[3];
    uint32_t flag_word;
    int32_t count, count_after;
    float launch[3];
  } rows[] = {
      {"the action vector, used once", "STRAFE_AERIAL_LOCOMOTION_START", {1, 8, 0}, 0, 2, 2, {1, 8, 0}},
      {"start: low jump", "STRAFE_AERIAL_LOCOMOTION_START", {0, 0, 0}, 0, 2, 2, {0, 4, 0}},
      {"start with the rise flag: step jump", "STRAFE_AERIAL_LOCOMOTION_START", {0, 0, 0}, 0x8, 2, 2, {0, 5, 0}},
      {"air jump spends a count", "STRAFE_AERIAL_LOCOMOTION_JUMP", {0, 0, 0}, 0, 2, 1, {0, 6, 0}},
      {"air jump at count 0 still jumps", "STRAFE_AERIAL_LOCOMOTION_JUMP", {0, 0, 0}, 0, 0, 0, {0, 6, 0}},
      {"unlimited count stays unlimited", "STRAFE_AERIAL_LOCOMOTION_JUMP", {0, 0, 0}, 0, -1, -1, {0, 6, 0}},
  };
  Strafe* first = nullptr;
  for (const Row& r : rows) {
    SCOPED_TRACE(r.what);
    for (int i = 0; i < 3; ++i) action.action_vector[i] = r.vector[i];
    action.action_vector_flag = 1;
    action.flag_word = r.flag_word;
    limiter.remaining[5] = r.count;
    Stick(c, 0.0f, 0.0f);
    Enter(c, r.behavior);
    for (int i = 0; i < 3; ++i) EXPECT_FLOAT_EQ(Move(c).requested_velocity[i], r.launch[i]);
    EXPECT_FLOAT_EQ(action.action_vector[1], 0.0f);
    EXPECT_EQ(action.action_vector_flag, r.vector[1] != 0.0f ? 0 : 1) << "cleared with a used vector only";
    EXPECT_EQ(limiter.remaining[5], r.count_after);
    EXPECT_FLOAT_EQ(c.acceleration, 0.0f) << "no stick in the air: no drive";
    auto* work = static_cast<Strafe*>(c.state_behavior()->primary_work);
    if (first == nullptr) first = work;
    EXPECT_EQ(work, first) << "every strafe enter reuses the work";
    EXPECT_EQ(work->freeFacing, 0);
  }
}

TEST_F(StrafeTest, LookJobFollowsTheCameraWhileStrafingWithCameraFacing) {
  Character& c = Load();
  auto& action = Component<ActorComponentForStandardAction>(c);
  action.look_at_job_kind = qor::util::NameHash("look_at");
  ActorPhysics::Job* job = c.physics_jobs.Add(std::make_unique<ActorPhysics::Job>(action.look_at_job_kind));
  job->Disable(1, 0.0f);
  Stick(c, 1.0f, 0.0f);
  Enter(c, "STRAFE_GROUND_LOCOMOTION_MOVE");
  auto* work = static_cast<Strafe*>(c.state_behavior()->primary_work);
  EXPECT_EQ(work->lookJob, job);
  EXPECT_EQ(job->disable_bits & 1u, 0u);
  EXPECT_EQ(job->ik_target, &b::CameraLookCallback);
  float out[3];
  EXPECT_FALSE(job->ik_target(job->ik_context, out)) << "an unbound camera gives no look direction";
  struct Camera : ActionWorldLink {
    Character* GetPlayer() override { return nullptr; }
    void SetTimeScaleRequest(uint32_t, float, float, float) override {}
    void ClearTimeScaleRequest(uint32_t) override {}
    void SetActorLock(Actor*) override {}
    void ClearActorLock(Actor*) override {}
    void ResetWorldStateSlot() override {}
    uint32_t GetExtraModeIndicator() const override { return 0; }
    void SetExtraModeIndicator(uint32_t) override {}
    bool FindMoveRoute(uint32_t, MoveRouteView*) override { return false; }
    GimmickFinder* GetGimmickFinder() override { return nullptr; }
    bool GetViewCameraForward(float f[3]) override {
      f[0] = 1, f[1] = 0, f[2] = 0;
      return true;
    }
    uint32_t GetViewCameraState() override { return state; }
    uint32_t state = 10;
  } camera;
  SetActionWorldLink(&camera);
  Component<ActorComponentForBindCamera>(c).camera_mode = 0;
  ASSERT_TRUE(job->ik_target(job->ik_context, out));
  EXPECT_FLOAT_EQ(out[0], c.position()[0] + 1.0f) << "one unit along the camera from the head";
  EXPECT_FLOAT_EQ(out[1], c.position()[1] + c.body_height);
  for (int i = 0; i < 10; ++i) Frame(c);
  EXPECT_FLOAT_EQ(c.root_yaw(), 0.0f) << "the view shows no game camera: no facing blend";
  // The player's game camera shown (state 0): the facing blends to the camera's yaw over
  // a sixth of a second.
  camera.state = 0;
  for (int i = 0; i < 5; ++i) Frame(c);
  EXPECT_GT(c.root_yaw(), 0.2f);
  EXPECT_LT(c.root_yaw(), 1.4f) << "half way";
  for (int i = 0; i < 7; ++i) Frame(c);
  EXPECT_NEAR(c.root_yaw(), 1.5707964f, 1e-4f) << "along the camera";
  Component<ActorComponentForBindCamera>(c).camera_mode = ActorComponentForBindCamera::kUnbound;
  SetActionWorldLink(nullptr);
  Enter(c, "STRAFE_AERIAL_LOCOMOTION_MOVE");
  EXPECT_NE(job->disable_bits & 1u, 0u) << "the ground strafe's exit switched it off";
  EXPECT_EQ(work->lookJob, job) << "and kept the pointer";
  Enter(c, "STRAFE_GROUND_LOCOMOTION_IDLE");
  EXPECT_EQ(job->disable_bits & 1u, 0u);
  Enter(c, "STRAFE_GROUND_LOCOMOTION_LANDING_MOVE");  // free facing: the job goes
  EXPECT_EQ(work->lookJob, nullptr);
  EXPECT_NE(job->disable_bits & 1u, 0u);
}

TEST_F(StrafeTest, StrafeAttackRunsTheAttackWorkAndEndsIt) {
  Character& c = Load();
  auto* attack_action = &Component<ActorComponentForAttackAction>(c);
  attack_action->attack_id = 77;
  Enter(c, "COMMON_STRAFE_ATTACK");
  auto* attack = Behavior(c).BattleWorkAs<CharacterComponentForBattleStateBehavior::BehaviorWorkForAttack>();
  ASSERT_NE(attack, nullptr);
  EXPECT_EQ(attack->attackId, 77u);
  EXPECT_TRUE(c.state_behavior()->primary_work->IsA(&Strafe::kTypeTag));
  EXPECT_EQ(c.character_status()->current_attack_id, 77u);
  // The attack look-at target follows the attack work's target while it has one.
  float out[3];
  attack->hasTarget = 0;
  EXPECT_FALSE(b::AttackTargetLookCallback(c.state_behavior(), out));
  attack->hasTarget = 1;
  attack->targetPoint[0] = 3.0f, attack->targetPoint[1] = 1.0f, attack->targetPoint[2] = 90.0f;
  ASSERT_TRUE(b::AttackTargetLookCallback(c.state_behavior(), out));
  EXPECT_FLOAT_EQ(out[2], 90.0f);
  const float origin[3] = {1.0f, 1.0f, 80.0f};
  ASSERT_TRUE(b::GetCurrentAttackTargetOffset(c.state_behavior(), origin, out));
  EXPECT_FLOAT_EQ(out[0], 2.0f);
  EXPECT_FLOAT_EQ(out[2], 10.0f);
  // A boss work's limb job aims at the same target.
  ActorPhysics::Job* limb = c.physics_jobs.Add(std::make_unique<ActorPhysics::Job>(H("limb_ik")));
  limb->Disable(1, 0.0f);
  b::WorkIKJob ik{nullptr, H("limb_ik"), 0.5f, 0.1f};
  b::StartWorkIKJob(c.state_behavior(), &ik);
  ASSERT_EQ(ik.job, limb);
  EXPECT_EQ(limb->disable_bits & 1u, 0u);
  EXPECT_FLOAT_EQ(limb->blend_frames, 30.0f);
  EXPECT_FLOAT_EQ(limb->ik_max_angle, 0.1f);
  ASSERT_TRUE(limb->ik_target(limb->ik_context, out));
  EXPECT_FLOAT_EQ(out[0], 3.0f);
  b::StopWorkIKJobTimed(c.state_behavior(), &ik, 0.25f);
  EXPECT_NE(limb->disable_bits & 1u, 0u);
  Frame(c);
  Enter(c, "STRAFE_LOCOMOTION_IDLE");
  EXPECT_EQ(c.character_status()->current_attack_id, 0u) << "the attack's end ran";
  EXPECT_FALSE(b::AttackTargetLookCallback(c.state_behavior(), out)) << "no attack work any more";
}

}  // namespace
}  // namespace app::actor::testing

namespace app::actor::testing {
namespace {

using AirTest = LocomotionFixture;

TEST_F(AirTest, AerialTurnSetUpAndTheFallCarryingAnUnfinishedTurn) {
  Character& c = Load();
  CharacterComponentForStateBehavior* component = c.state_behavior();
  b::AerialTurn turn;
  const float none[3] = {1.0f, 0.0f, -1.0f};
  b::SetUpAerialTurnToward(component, &turn, 0.0f, none);
  EXPECT_FLOAT_EQ(turn.duration, 0.0f) << "x + z = 0 counts as no velocity";
  EXPECT_TRUE(b::UpdateAerialTurn(component, &turn, 0.01f));
  const float left[3] = {-1.0f, 0.0f, 0.0f};
  b::SetUpAerialTurnToward(component, &turn, 0.0f, left);
  EXPECT_NEAR(turn.targetYaw, -kPi / 2, 1e-5f) << "the short way from 0";

  // The fall from a strafe builds a fresh aerial work; an unfinished turn carries on.
  auto& target = Component<ActorComponentForActionTarget>(c);
  target.target_point[0] = c.position()[0] - 10.0f, target.target_point[2] = c.position()[2];
  Stick(c, 0.0f, 0.0f);
  Enter(c, "STRAFE_LOCOMOTION_IDLE");
  Enter(c, "AERIAL_LOCOMOTION_FALL");
  auto* fall = static_cast<BehaviorWorkForAerialLocomotion*>(c.state_behavior()->primary_work);
  ASSERT_TRUE(fall->IsA(&BehaviorWorkForAerialLocomotion::kTypeTag));
  Frame(c);
  Frame(c);
  const float progress = fall->turn.progress;
  EXPECT_GT(progress, 0.0f);
  EXPECT_LT(progress, 1.0f);
  Enter(c, "AERIAL_LOCOMOTION_FALL");
  EXPECT_EQ(c.state_behavior()->primary_work, fall);
  EXPECT_FLOAT_EQ(fall->turn.progress, progress);
  int frames = 0;
  while (fall->turn.duration > 0.0f && frames < 20) Frame(c), ++frames;
  EXPECT_LE(frames, 9) << "the rest of the sixth of a second";
  // The frame the turn ends, the air step steers back toward the turn's start by at most
  // one frame's step turn rate.
  EXPECT_NEAR(b::FoldedDifference(c.root_yaw(), -kPi / 2), 0.0f, 0.06f);
}

TEST_F(AirTest, WallKickHoldsTheCharacterThenLetsGravityBackAndSpendsOneWallJump) {
  struct Row {
    const char* what;
    int32_t count, after;
    bool touching;  // the move's wall contact of its last update
    bool wall_met;  // false: stopped short of a wall, the wall normal is the reset (0, 1, 0)
    float yaw;      // the kick's facing
  } rows[] = {
      {"touching a wall: faces into it, one wall jump spent", 2, 1, true, true, -kPi / 2},
      {"no wall jump left: stays 0", 0, 0, true, true, -kPi / 2},
      {"unlimited stays unlimited", -1, -1, true, true, -kPi / 2},
      {"a wall met earlier but not touched now: keeps its facing", 2, 1, false, true, 0.0f},
      {"stopped with no wall met: keeps its facing", 2, 1, true, false, 0.0f},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.what);
    Character& c = Load(0.0f, 1.0f, 80.0f);
    auto& limiter = Component<CharacterComponentForActionLimiter>(c);
    // The air avoids and attacks used up, count 5 too: the kick gives them back in full.
    const int32_t limits[6] = {2, 3, 4, 5, 9, 7};
    for (uint32_t i = 0; i < 6; ++i) limiter.limits[i] = limits[i], limiter.remaining[i] = 0;
    limiter.remaining[4] = r.count;
    // The wall met (on the -x side, facing +x), or none.
    Move(c).collision->worker.wall_categories = r.wall_met ? course::kWall : 0;
    Move(c).collision->worker.wall_normal[0] = r.wall_met ? 1.0f : 0.0f;
    Move(c).collision->worker.wall_normal[1] = r.wall_met ? 0.0f : 1.0f;
    Move(c).collision->worker.wall_normal[2] = 0.0f;
    if (r.touching) {
      Move(c).move_flags |= core::EntityMove::kMotionStopped;
    } else {
      Move(c).move_flags &= static_cast<uint8_t>(~core::EntityMove::kMotionStopped);
    }
    c.speed_locked = 1;
    Enter(c, "WALL_JUMP_KICK");
    EXPECT_EQ(limiter.remaining[4], r.after);
    for (uint32_t i : {0u, 1u, 2u, 3u, 5u}) EXPECT_EQ(limiter.remaining[i], limits[i]) << i;
    EXPECT_NEAR(b::FoldedDifference(c.root_yaw(), r.yaw), 0.0f, 1e-5f);
    Frame(c);
    EXPECT_NE(Move(c).no_gravity & b::kHoverBit, 0) << "held while the speed is locked";
    c.speed_locked = 0;
    Frame(c);
    EXPECT_EQ(Move(c).no_gravity & b::kHoverBit, 0);
    EXPECT_FLOAT_EQ(Move(c).brake_rate[0], 2.0f) << "AirBrake";
  }
  // A kick left by a state change while still held: the landing lets gravity back.
  Character& c = Load(0.0f, 1.0f, 80.0f);
  c.speed_locked = 1;
  Enter(c, "WALL_JUMP_KICK");
  Frame(c);
  Enter(c, "GROUND_LOCOMOTION_LANDING_MOVE");
  EXPECT_EQ(Move(c).no_gravity & b::kHoverBit, 0);
  Move(c).config_flags |= b::kJumpBits;
  Enter(c, "GROUND_LOCOMOTION_MOVE_STOP");
  EXPECT_EQ(Move(c).config_flags & b::kJumpBits, 0);
}

}  // namespace
}  // namespace app::actor::testing

namespace app::actor::testing {
namespace {

TEST(StageDiveLineTest, BrakesWhenTheRestOfTheRiseIsShorterThanTheBrakingDistance) {
  // speed 20 down to landing 5 at brake 10: (25 - 400) / -20 = 18.75 along the line.
  const float dy = 0.6f;
  struct Row {
    const char* what;
    float remaining, direction_y, brake;
    bool brakes;
  } rows[] = {
      {"just below the braking distance", 18.7f * dy, dy, 10.0f, true},
      {"just above it", 18.8f * dy, dy, 10.0f, false},
      {"a flat launch never divides by its zero climb", 1.0f, 0.0f, 10.0f, false},
      {"a climb below the float resolution", 1.0f, 1e-8f, 10.0f, false},
      {"no brake: never early", 0.0f, dy, 0.0f, false},
      {"a negative brake: never early", 0.0f, dy, -1.0f, false},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.what);
    EXPECT_EQ(behaviors::StageDiveRiseShouldBrake(r.remaining, r.direction_y, 5.0f, 20.0f, r.brake), r.brakes);
  }
  const float up[3] = {0.8f, 0.6f, 0.0f};
  const float off[3] = {1.0f, 3.0f, 0.5f};  // on the line at y 3 the point is (4, 3, 0)
  float c[3];
  ASSERT_TRUE(behaviors::StageDiveLineCorrection(up, off, c));
  EXPECT_NEAR(c[0], 3.0f, 1e-5f);
  EXPECT_NEAR(c[1], 0.0f, 1e-5f);
  EXPECT_NEAR(c[2], -0.5f, 1e-5f);
  const float flat[3] = {1.0f, 0.0f, 0.0f};
  EXPECT_FALSE(behaviors::StageDiveLineCorrection(flat, off, c));
  EXPECT_FLOAT_EQ(c[0], 0.0f);
}

}  // namespace
}  // namespace app::actor::testing
