// Shooting attacks on the sample character: the targeting move's side-steps and their
// condition, the aim turn rate's sources, the aim job taken once and switched off by
// every exit, the whirl that turns in place until its launch, circles and stops, and a
// shot after a shot keeping its work.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>

#include "actors/actor_component.h"
#include "actors/actor_physics.h"
#include "behaviours/harness/block_writer.h"
#include "behaviours/harness/locomotion_fixture.h"
#include "behaviours/shooting/shooting_attack.h"

namespace app::actor::testing {
namespace {

namespace b = behaviors;
constexpr float kPi = 3.14159265f;
constexpr uint32_t kAimJobKind = qor::util::NameHashConst("AimIK");
// The sample form's strafe acceleration and speed, and its default aim turn rate.
constexpr float kStrafeAccel = 7.0f;
constexpr float kStrafeSpeed = 2.5f;
constexpr float kFormAimRate = 0.05f;

class ShootingTest : public LocomotionFixture {
 protected:
  // A shooter at (0, 0, 80) facing +z with a point target.
  DrivenCharacter& Shooter(float tx, float tz) {
    DrivenCharacter& c = Load(0, 0, 80);
    auto& target = Component<ActorComponentForActionTarget>(c);
    target.has_target = 1;
    target.target_point[0] = tx, target.target_point[1] = 0.0f, target.target_point[2] = tz;
    return c;
  }
  static bool Event(Character& c, uint32_t category, const char* name, const BlockWriter& w) {
    const auto& bytes = w.bytes();
    return Behavior(c).HandleBehaviorEventBlock(category, qor::util::NameHash(name),
                                                BehaviorBlock(bytes.data(), static_cast<uint32_t>(bytes.size())), 0);
  }
  static bool AimJobEvent(Character& c, float rate, uint32_t kind) {
    return Event(c, ActionCategory::kCollision, "SetShootingAimJob",
                 BlockWriter().F32(rate).F32(1.5f).U32(7).U32(kind).U8(0));
  }
  static b::BehaviorWorkForShootingAttack* Shot(Character& c) {
    return Behavior(c).BattleWorkAs<b::BehaviorWorkForShootingAttack>();
  }
};

TEST_F(ShootingTest, TheTargetingMoveStepsByTheInputsWorldYaw) {
  // The fold at exactly +-pi/4 and the ends of the side bands.
  struct Fold {
    float d;
    uint32_t direction;
  } folds[] = {{-0.7853982f, 2}, {0.7853982f, 3}, {-2.3561945f, 2}, {2.3561945f, 3},
               {-0.78539f, 0},   {-2.3562f, 1},   {-kPi, 1},          {0.0f, 0}};
  for (const Fold& f : folds) EXPECT_EQ(b::TargetingStepDirection(f.d), f.direction) << f.d;

  struct Row {
    float world_yaw;
    uint32_t direction;
    const char* key;
    float drive[3];
  } rows[] = {{0.0f, 0, "FRONT", {0, 0, kStrafeAccel}},
              {kPi / 2, 2, "LEFT", {kStrafeAccel, 0, 0}},
              {kPi, 1, "BACK", {0, 0, -kStrafeAccel}},
              {kPi / 4, 2, "LEFT", {kStrafeAccel, 0, 0}}};
  DrivenCharacter& c = Shooter(0.0f, 90.0f);
  Enter(c, "COMMON_TARGETING_GROUND_MOVE");
  auto* work = Behavior(c).BattleWorkAs<b::BehaviorWorkForTargetingGroundMove>();
  ASSERT_NE(work, nullptr);
  EXPECT_EQ(work->stepDirection, 4u);
  for (const Row& r : rows) {
    SCOPED_TRACE(r.key);
    Component<ActorComponentForMoveInput>(c).Set(1.0f, 0.0f, r.world_yaw, 0.0f);
    c.AcceptStateChange(key_);
    EXPECT_EQ(work->stepDirection, r.direction);
    const core::EntityMove& m = Move(c);
    for (int i = 0; i < 3; ++i) EXPECT_FLOAT_EQ(m.steer_direction[i], r.drive[i]) << i;
    EXPECT_FLOAT_EQ(m.max_speed[0], kStrafeSpeed);
    EXPECT_EQ(m.acceleration_model, 3u);
    EXPECT_EQ(m.steer_mode, 1u);
    for (const char* key : {"FRONT", "BACK", "LEFT", "RIGHT", "NONE"}) {
      bool answer = false;
      const auto block = BlockWriter().Key(key).bytes();
      ASSERT_TRUE(Behavior(c).QueryBehaviorConditionBlock(ActionCategory::kBehavior, qor::util::NameHash("TARGETING_MOVE_RESULT"),
                                                          BehaviorBlock(block.data(), 4), &answer));
      EXPECT_EQ(answer, std::string(key) == r.key) << key;
    }
  }
  // Without input it stands: drive off, brakes on, no step.
  Component<ActorComponentForMoveInput>(c).Set(0.0f, 0.0f, 0.0f, 0.0f);
  c.AcceptStateChange(key_);
  EXPECT_EQ(work->stepDirection, 4u);
  EXPECT_EQ(Move(c).acceleration_model, 0u);
  EXPECT_FLOAT_EQ(Move(c).brake_rate[0], 11.0f);
}

TEST_F(ShootingTest, TheAimTurnRateTakesTheFirstPositiveSource) {
  struct Row {
    const char* what;
    float aim, aerial, turn;
    uint32_t attacks_used;
    float expected;
  } rows[] = {{"aim rate", 0.3f, 0.2f, 0.1f, 1, 0.3f},
              {"aerial while attacking", 0.0f, 0.2f, 0.1f, 1, 0.2f},
              {"no aerial without attacks used", 0.0f, 0.2f, 0.1f, 0, 0.1f},
              {"turn rate", 0.0f, 0.0f, 0.1f, 1, 0.1f},
              {"the form's", 0.0f, 0.0f, 0.0f, 1, kFormAimRate}};
  for (const Row& r : rows) {
    SCOPED_TRACE(r.what);
    DrivenCharacter& c = Shooter(0.0f, 90.0f);
    auto& action = Component<ActorComponentForStandardAction>(c);
    action.aim_turn_rate = r.aim;
    action.turn_rate = r.turn;
    Component<ActorComponentForAttackAction>(c).attacks_used = r.attacks_used;
    c.character_status()->aerial_aim_turn_rate = r.aerial;
    Enter(c, "COMMON_SHOOTING_ATTACK");
    EXPECT_FLOAT_EQ(Shot(c)->aimTurnRate, r.expected);
  }
}

TEST_F(ShootingTest, TheAimJobIsTakenOnceAimsAndEveryExitSwitchesItOff) {
  for (const char* key : {"COMMON_SHOOTING_ATTACK", "COMMON_TARGETING_GROUND_MOVE", "COMMON_WHIRL_SHOOTING_ATTACK"}) {
    SCOPED_TRACE(key);
    DrivenCharacter& c = Shooter(10.0f, 80.0f);  // along +x
    ActorPhysics::Job* aim = c.physics_jobs.Add(std::make_unique<ActorPhysics::Job>(kAimJobKind));
    ActorPhysics::Job* other = c.physics_jobs.Add(std::make_unique<ActorPhysics::Job>(kAimJobKind + 1));
    Enter(c, key);
    EXPECT_TRUE(AimJobEvent(c, 0.2f, kAimJobKind));
    EXPECT_EQ(Shot(c)->aimJob, aim);
    EXPECT_FLOAT_EQ(Shot(c)->aimTurnRate, 0.2f);
    EXPECT_FLOAT_EQ(Shot(c)->aimValue, 1.5f);
    EXPECT_EQ(Shot(c)->aimWord, 7u);
    EXPECT_TRUE(AimJobEvent(c, 0.9f, kAimJobKind + 1)) << "handled, and changes nothing";
    EXPECT_EQ(Shot(c)->aimJob, aim);
    EXPECT_FLOAT_EQ(Shot(c)->aimTurnRate, 0.2f);
    Frame(c);
    EXPECT_EQ(aim->ik_target, &b::ShotTargetLookCallback);
    float point[3];
    ASSERT_TRUE(aim->ik_target(aim->ik_context, point));
    EXPECT_FLOAT_EQ(point[0], 10.0f);
    EXPECT_GT(c.root_yaw(), 0.15f) << "the body turns toward the target at 0.2 a frame";
    Enter(c, "GROUND_LOCOMOTION_MOVE_STOP");
    EXPECT_EQ(aim->active, 0);
    EXPECT_EQ(aim->end_flag, 1);
    EXPECT_EQ(other->active, 1);
    EXPECT_FALSE(aim->ik_target(aim->ik_context, point)) << "no shot: the callback fails softly";
  }
}

TEST_F(ShootingTest, AStandingShotWithoutAnAimJobHoldsItsBodyStill) {
  DrivenCharacter& c = Shooter(10.0f, 80.0f);
  Component<ActorComponentForStandardAction>(c).aim_turn_rate = 0.2f;
  Enter(c, "COMMON_SHOOTING_ATTACK");
  for (int i = 0; i < 5; ++i) Frame(c);
  EXPECT_FLOAT_EQ(c.root_yaw(), 0.0f);
  // The targeting move does not hold: it turns toward the target.
  Enter(c, "COMMON_TARGETING_GROUND_MOVE");
  for (int i = 0; i < 5; ++i) Frame(c);
  EXPECT_NEAR(c.root_yaw(), 1.0f, 1e-4f);
}

TEST_F(ShootingTest, AWhirlTurnsInPlaceUntilItsLaunchThenCirclesAndStops) {
  DrivenCharacter& c = Shooter(5.0f, 85.0f);
  Enter(c, "COMMON_WHIRL_SHOOTING_ATTACK");
  for (int i = 0; i < 20; ++i) Frame(c);
  EXPECT_NEAR(c.root_yaw(), kPi / 4, 1e-4f) << "faces the centre";
  EXPECT_NEAR(c.position()[0], 0.0f, 1e-3f);
  EXPECT_NEAR(c.position()[2], 80.0f, 1e-3f);
  EXPECT_NEAR(HorizontalSpeed(c), 0.0f, 1e-3f);

  // Launch clockwise: sideways along +x of the character, then the circling drive.
  EXPECT_TRUE(Event(c, ActionCategory::kCharacter, "SET_WHIRL_SHOT",
                    BlockWriter().F32(4.0f).F32(3.0f).F32(2.0f).F32(1.0f).U8(1).U8(0).U8(0)));
  auto* whirl = Behavior(c).BattleWorkAs<b::BehaviorWorkForWhirlShootingAttack>();
  ASSERT_NE(whirl, nullptr);
  EXPECT_EQ(whirl->whirlPhase, 1u);
  Frame(c);
  EXPECT_EQ(whirl->whirlPhase, 2u);
  EXPECT_NEAR(HorizontalSpeed(c), 4.0f, 0.2f);
  for (int i = 0; i < 30; ++i) Frame(c);
  EXPECT_EQ(Move(c).acceleration_model, 2u);
  EXPECT_FLOAT_EQ(Move(c).steer_direction[0], 2.0f);
  const float* p = c.position();
  const float dx = 5.0f - p[0], dz = 85.0f - p[2];
  EXPECT_NEAR(std::atan2(dx, dz), c.root_yaw() > kPi ? c.root_yaw() - 2 * kPi : c.root_yaw(), 0.2f)
      << "still facing the centre while circling";
  // An end of duration 0 stops it dead.
  EXPECT_TRUE(Event(c, ActionCategory::kCharacter, "END_WHIRL_SHOT", BlockWriter().F32(0.0f).F32(1.0f)));
  EXPECT_EQ(whirl->whirlPhase, 3u);
  Frame(c);
  EXPECT_NEAR(HorizontalSpeed(c), 0.0f, 1e-3f);
}

TEST_F(ShootingTest, AShotAfterAShotKeepsTheWorkAndItsFollowUp) {
  DrivenCharacter& c = Shooter(0.0f, 90.0f);
  Enter(c, "COMMON_WHIRL_SHOOTING_ATTACK");
  b::BehaviorWorkForShootingAttack* first = Shot(c);
  first->nextChosen = 1;
  Enter(c, "COMMON_SHOOTING_ATTACK");
  EXPECT_EQ(Shot(c), first);
  EXPECT_EQ(first->continued, 1);
  // A plain attack work is not a shot: a new one is built.
  Enter(c, "COMMON_ATTACK");
  Enter(c, "COMMON_SHOOTING_ATTACK");
  EXPECT_EQ(Shot(c)->continued, 0);
}

}  // namespace
}  // namespace app::actor::testing
