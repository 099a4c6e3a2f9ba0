// The hero's stretching arm, hooking arm and swing along a route, and his component's
// keys, conditions and arm sides.
#include <cmath>

#include "behaviours/harness/hero_fixture.h"
#include "behaviours/hero/stretch_arm.h"
#include "entity/move/entity_move_collision.h"
#include "entity/move/entity_move_contact.h"
#include "actors/status/actor_status.h"

namespace app::actor::testing {
namespace {

using ArmWork = Tobren::BehaviorWorkForHookingArm;
using SwingWork = Tobren::BehaviorWorkForHookingTarzan;

class HeroHookingTest : public HeroFixture {
 protected:
  // The reticle aimed at a point (no actor).
  static CharacterComponentForTargetingReticle& Aim(Character& c, float x, float y, float z) {
    auto& r = Component<CharacterComponentForTargetingReticle>(c);
    r.reticle_has_target = 1;
    r.target_actor_id = 0;
    r.hook_point[0] = x, r.hook_point[1] = y, r.hook_point[2] = z;
    // The reach direction runs from the point back toward the hero.
    const float* p = c.position();
    const float dx = p[0] - x, dz = p[2] - z, l = std::sqrt(dx * dx + dz * dz);
    r.reach_direction[0] = l > 0 ? dx / l : 0, r.reach_direction[2] = l > 0 ? dz / l : -1;
    return r;
  }
  // The reach over `frames` frames and the pull speed.
  static std::vector<uint8_t> ReachTiming(float frames, float pull_speed) {
    return BlockWriter().F32(frames).F32(pull_speed).bytes();
  }
};

TEST_F(HeroHookingTest, StretchPushesBoneKByKTimesLengthOverCount) {
  DrivenCharacter& hero = MakeHero(0.0f, 0.0f, 80.0f);
  BoneFigure figure;
  figure.AddRightArm(0.0f, 1.5f, 80.0f, 0.1f);
  hero.figure = &figure;
  StretchArmRecord arm;
  const float axis[3] = {-1.0f, 0.0f, 0.0f};
  FindArmBones(hero.state_behavior(), &arm, H("tob_R_ArmA_B"), "tob_R_ArmA_B", 14, axis);
  EXPECT_NEAR(arm.length, 1.3f, 1e-5f) << "root to tip along the axis";
  arm.minLength = 0.0f;
  arm.maxLength = 100.0f;
  arm.length = 7.0f;
  for (int twice = 0; twice < 2; ++twice) {  // a second stretch to the same length adds nothing
    StretchArm(hero.state_behavior(), &arm, "tob_R_ArmA_B", 14, axis);
    for (int k = 1; k <= 14; ++k) {
      std::string name = "tob_R_ArmA_B";
      name.back() = static_cast<char>('B' + k - 1);
      const float rest = -0.1f * static_cast<float>(k - 1);
      EXPECT_NEAR(figure.Find(name)->position[0], rest - 0.5f * static_cast<float>(k), 1e-4f) << name;
    }
  }
  arm.minLength = 10.0f;
  arm.length = 2.0f;
  StretchArm(hero.state_behavior(), &arm, "tob_R_ArmA_B", 14, axis);
  EXPECT_FLOAT_EQ(arm.length, 10.0f) << "raised to minLength";
  EXPECT_NEAR(figure.Find("tob_R_ArmA_O")->position[0], -1.3f - 10.0f, 1e-4f);
}

TEST_F(HeroHookingTest, PullArrivesAtOnceBesideTheHookAndFindsGroundAhead) {
  DrivenCharacter& hero = MakeHero(0.0f, 0.0f, 80.0f);
  BoneFigure figure;
  figure.AddRightArm(0.0f, 1.5f, 80.0f, 0.1f);
  hero.figure = &figure;
  Aim(hero, 0.0f, 1.5f, 80.2f);
  Enter(hero, "HOOKING_ARM");
  const ArmWork* arm = Hero(hero).TobrenWorkAs<ArmWork>();
  ASSERT_NE(arm, nullptr);
  EXPECT_EQ(hero.flag_word & hooking::kHookingFlag, hooking::kHookingFlag);
  EXPECT_EQ(HeroCondition(hero, "HOOK_ARM_IS_LEFT", {}, true), 0);
  ASSERT_TRUE(HeroEvent(hero, "HOOK_ARM_MOTION_TIME_B", ReachTiming(1.0f, 10.0f)));
  HeroFrame(hero);  // the reach ends: the pull starts, collision and gravity off
  EXPECT_EQ(HeroCondition(hero, "HOOK_ARM_FLAG_A", {}), 1);
  EXPECT_NE(Move(hero).collision->state_bits() & core::EntityUpdatableComponent::kUserDisabled, 0);
  EXPECT_NE(Move(hero).no_gravity & 0x04, 0);
  const float p[3] = {hero.position()[0], hero.position()[1], hero.position()[2]};
  hero.AcceptStateChange(key_);
  EXPECT_NE(arm->data.resultFlags & HookingArmData::kArrived, 0);
  const float expected[3] = {0.0f + (p[0] - 0.0f) * 1.25f, 1.5f + (p[1] - 1.5f) * 1.25f,
                             80.2f + (p[2] - 80.0f) * 1.25f};
  for (int i = 0; i < 3; ++i) EXPECT_NEAR(hero.position()[i], expected[i], 1e-4f) << i;
  EXPECT_EQ(HeroCondition(hero, "HOOK_ARM_CAN_HOOK", {}), 1) << "open ground ahead";
  EXPECT_EQ(Move(hero).collision->state_bits() & core::EntityUpdatableComponent::kUserDisabled, 0);
  EXPECT_EQ(Move(hero).no_gravity & 0x04, 0);

  Enter(hero, "HOOKING_JUMP");  // the jump takes the arm's hook point
  EXPECT_EQ(hero.flag_word & hooking::kHookingFlag, 0u) << "the arm's exit";
  EXPECT_EQ(HeroCondition(hero, "HOOK_ARM_IS_LEFT", {}), 1) << "the next arm is the left one";
  EXPECT_NE(Hero(hero).update_function, nullptr);
  Enter(hero, "HOOKING_ARM");
  EXPECT_STREQ(Hero(hero).TobrenWorkAs<ArmWork>()->data.bonePattern, "tob_L_ArmA_B");
  Enter(hero, "HOOKING_JUMP");
  Enter(hero, "HOOKING_JUMP");  // without a preceding arm: nothing
  EXPECT_EQ(Hero(hero).update_function, nullptr);
  EXPECT_EQ(HeroCondition(hero, "HOOK_ARM_IS_LEFT", {}), 0) << "sides alternate";
}

TEST_F(HeroHookingTest, PullFailsAfterThreeSecondsAndConditionsOfOtherWorksStay) {
  DrivenCharacter& hero = MakeHero(0.0f, 0.0f, 80.0f);
  Aim(hero, 0.0f, 40.0f, 80.0f);  // straight up, far out of reach
  Enter(hero, "HOOKING_ARM");
  ASSERT_TRUE(HeroEvent(hero, "HOOK_ARM_MOTION_TIME_B", ReachTiming(1.0f, 1.0f)));
  HeroFrame(hero);
  ASSERT_EQ(HeroCondition(hero, "HOOK_ARM_FLAG_A", {}), 1);
  for (int i = 0; i < 170; ++i) HeroFrame(hero);
  EXPECT_EQ(HeroCondition(hero, "HOOK_ARM_RELEASED", {}), 0);
  for (int i = 0; i < 15; ++i) HeroFrame(hero);
  EXPECT_EQ(HeroCondition(hero, "HOOK_ARM_RELEASED", {}), 1);

  // A reach carried past its hook point fails before the pull.
  DrivenCharacter& runner = MakeHero(3.0f, 0.0f, 80.0f);
  Aim(runner, 3.0f, 1.5f, 85.0f);
  Enter(runner, "HOOKING_ARM");
  ASSERT_TRUE(HeroEvent(runner, "HOOK_ARM_MOTION_TIME_B", ReachTiming(30.0f, 10.0f)));
  HeroFrame(runner);
  EXPECT_EQ(HeroCondition(runner, "HOOK_ARM_RELEASED", {}), 0) << "the hook still ahead";
  const float past[3] = {3.0f, 0.0f, 86.0f};
  Move(runner).SetPosition(past, true);
  HeroFrame(runner);
  EXPECT_EQ(HeroCondition(runner, "HOOK_ARM_RELEASED", {}), 1);
  EXPECT_EQ(HeroCondition(runner, "HOOK_ARM_FLAG_A", {}), 0);
  Enter(hero, "NO_SUCH_BEHAVIOR");
  Enter(runner, "NO_SUCH_BEHAVIOR");

  Enter(hero, "HOVERING");
  for (bool initial : {false, true}) {
    EXPECT_EQ(HeroCondition(hero, "HOOK_ARM_RELEASED", {}, initial), initial ? 1 : 0) << "handled, answer untouched";
    EXPECT_EQ(HeroCondition(hero, "HOOK_ROCKET_FLAG_B", {}, initial), initial ? 1 : 0);
  }
  EXPECT_EQ(HeroCondition(hero, "NOT_A_HERO_CONDITION", {}), -1);
}

TEST_F(HeroHookingTest, SwingDirectionFollowsTheNearestPointAndTheAim) {
  world_.AddRoute(7, {{{0, 3, 80}}, {{0, 3, 84}}, {{0, 3, 88}}, {{0, 3, 92}}});
  struct Row {
    const char* what;
    float z;
    float aim_z;  // reticle point z (the aim of a middle point)
    uint8_t backward;
    uint32_t next;
  } rows[] = {
      {"nearest the first point: forward whatever the aim", 79.0f, 60.0f, 0, 1},
      {"nearest the last point: backward whatever the aim", 93.0f, 100.0f, 1, 2},
      {"a middle point aimed back", 84.5f, 70.0f, 1, 0},
      {"a middle point aimed ahead", 84.5f, 99.0f, 0, 2},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.what);
    DrivenCharacter& hero = MakeHero(0.0f, 0.0f, r.z);
    Aim(hero, 0.0f, 3.0f, r.aim_z).swing_route_id = 7;
    Enter(hero, "HOOKING_TARZAN");
    const SwingWork* w = Hero(hero).TobrenWorkAs<SwingWork>();
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(w->routeBackward, r.backward);
    EXPECT_EQ(w->nextPoint, r.next);
    EXPECT_EQ(w->swingFlags & SwingWork::kNoRoute, 0);
    EXPECT_FLOAT_EQ(std::fabs(w->legVelocity[2]), 21.0f);
  }
}

TEST_F(HeroHookingTest, SwingRunsLegByLegToArrivalAndItsExitLetsGo) {
  // Points 1 and 2 coincide: a zero leg.
  world_.AddRoute(7, {{{0, 3, 80}}, {{0, 3, 84}}, {{0, 3, 84}}, {{0, 3, 88}}});
  DrivenCharacter& hero = MakeHero(0.0f, 0.0f, 79.0f);
  Aim(hero, 0.0f, 3.0f, 90.0f).swing_route_id = 7;
  Enter(hero, "HOOKING_TARZAN");
  EXPECT_NE(hero.status->invulnerable_mask() & ActorStatus::kInvulnerableBehaviour, 0u);
  core::EntityMoveCollision& collision = *Move(hero).collision;
  EXPECT_EQ(collision.wall_switch() & 0x04, 0x04) << "walls are no contact while he hangs";
  EXPECT_NE(collision.contact_mask() & core::EntityMoveCollision::kWallSwitched, 0);
  Enter(hero, "HOOKING_TARZAN_SWING");
  EXPECT_NE(hero.action_flags & Character::kActionSwinging, 0u);
  EXPECT_EQ(hero.warp_request, 0);
  HeroFrame(hero);
  EXPECT_NEAR(hero.position()[2], 80.0f + 21.0f / 60.0f, 0.05f) << "placed at the leg start, then moving";
  EXPECT_EQ(hero.warp_request, 1) << "the placement at the leg start is a warp";
  int frames = 1;
  while (HeroCondition(hero, "TARZAN_ARRIVED", BlockWriter().U8(1).bytes()) != 1 && frames < 120) {
    HeroFrame(hero);
    ++frames;
  }
  EXPECT_LT(frames, 120);
  EXPECT_NEAR(hero.position()[2], 88.0f, 0.8f);
  EXPECT_NEAR(hero.position()[1], 3.0f, 0.05f) << "held in the air";

  Enter(hero, "GROUND_LOCOMOTION_BRAKE");
  EXPECT_EQ(hero.status->invulnerable_mask() & ActorStatus::kInvulnerableBehaviour, 0u);
  EXPECT_EQ(hero.action_flags & Character::kActionSwinging, 0u);
  EXPECT_EQ(Move(hero).collision->no_ground & 0x04, 0);
  EXPECT_EQ(collision.wall_switch(), 0);
  EXPECT_EQ(collision.contact_mask() & core::EntityMoveCollision::kWallSwitched, 0);

  // The swing's control bits stay after its exit; the next ground move clears them.
  DrivenCharacter& other = MakeHero(5.0f, 0.0f, 80.0f);
  Enter(other, "HOOKING_TARZAN");
  Enter(other, "NO_SUCH_BEHAVIOR");
  EXPECT_EQ(Move(other).config_flags & 0x38, 0x38);
  Enter(other, "GROUND_LOCOMOTION_MOVE_START");
  EXPECT_EQ(Move(other).config_flags & 0x38, 0);
}

TEST_F(HeroHookingTest, BlockedSwingStaysOnItsLeg) {
  // The first leg runs into the wall pair across z = 41.6 to 42.4 (the one facing it
  // stops the hero).
  world_.AddRoute(5, {{{8, 1.5f, 39}}, {{8, 1.5f, 45}}, {{8, 1.5f, 50}}});
  DrivenCharacter& hero = MakeHero(8.0f, 0.0f, 38.5f);
  Aim(hero, 8.0f, 1.5f, 50.0f).swing_route_id = 5;
  Enter(hero, "HOOKING_TARZAN");
  Enter(hero, "HOOKING_TARZAN_SWING");
  for (int i = 0; i < 60; ++i) HeroFrame(hero);
  const SwingWork* w = Hero(hero).TobrenWorkAs<SwingWork>();
  EXPECT_LT(hero.position()[2], 42.4f) << "held by the wall";
  EXPECT_EQ(w->nextPoint, 1u) << "still on the first leg";
  EXPECT_EQ(HeroCondition(hero, "TARZAN_ARRIVED", BlockWriter().U8(0).bytes()), 1);
}

TEST_F(HeroHookingTest, SwingWithoutReticleStillLetsGoWhenTheStateEnds) {
  DrivenCharacter& hero = MakeHero(0.0f, 0.0f, 80.0f);
  Enter(hero, "HOOKING_TARZAN");
  EXPECT_EQ(Hero(hero).update_function, nullptr);
  EXPECT_NE(Move(hero).no_gravity & 0x04, 0) << "hanging";
  Enter(hero, "NO_SUCH_BEHAVIOR");
  EXPECT_EQ(Move(hero).no_gravity & 0x04, 0) << "falling again";
  EXPECT_EQ(hero.status->invulnerable_mask(), 0u) << "and vulnerable";

  // A route of one point: the swing finishes at once.
  world_.AddRoute(3, {{{0, 3, 80}}});
  DrivenCharacter& lone = MakeHero(0.0f, 0.0f, 80.0f);
  Aim(lone, 0.0f, 3.0f, 90.0f).swing_route_id = 3;
  Enter(lone, "HOOKING_TARZAN");
  Enter(lone, "HOOKING_TARZAN_SWING");
  EXPECT_TRUE(lone.AcceptStateChange(key_));
}

}  // namespace
}  // namespace app::actor::testing

namespace app::actor::testing {
namespace {

using RocketWork = Tobren::BehaviorWorkForHookingRocket;

TEST_F(HeroHookingTest, RocketRangeGateAndFlight) {
  // {gate, end pitch, end speed, launch speed, pitch a, pitch b, brake, turn, gravities}
  auto range = [](uint32_t gate) {
    return BlockWriter().U32(gate).F32(0.3f).F32(1.0f).F32(12.0f).F32(0.5f).F32(-0.2f).F32(0.1f).F32(6.0f)
        .F32(0.5f).F32(1.0f).F32(0.2f).bytes();
  };
  struct Row {
    uint8_t group_byte;
    bool passes;
  } rows[] = {{0, true}, {1, true}, {2, false}};
  for (const Row& r : rows) {
    SCOPED_TRACE(static_cast<int>(r.group_byte));
    DrivenCharacter& hero = MakeHero(0.0f, 0.0f, 80.0f);
    hero.character_status()->stage_bytes[2] = r.group_byte;
    Enter(hero, "HOOKING_ROCKET");
    EXPECT_EQ(Modes(hero)->rocketFlightOn, 1);
    ASSERT_TRUE(HeroEvent(hero, "HOOK_ROCKET_RANGE_PARAMS", range(0x21)));
    const HookingRocketData& d = Hero(hero).TobrenWorkAs<RocketWork>()->data;
    EXPECT_FLOAT_EQ(d.launchSpeed, r.passes ? 12.0f : 0.0f);
    if (!r.passes) continue;
    EXPECT_FLOAT_EQ(d.upperPitch, 0.2f);
    EXPECT_FLOAT_EQ(d.lowerPitch, -0.5f);
    EXPECT_FLOAT_EQ(d.turnRate, 0.1f);
    EXPECT_NE(hero.status->invulnerable_mask(), 0u) << "invulnerable through the climb";
    EXPECT_EQ(HeroCondition(hero, "HOOK_ROCKET_TIMER_ZERO", {}), 0);
    const float y0 = hero.position()[1];
    for (int i = 0; i < 6; ++i) HeroFrame(hero);
    EXPECT_EQ(HeroCondition(hero, "HOOK_ROCKET_TIMER_ZERO", {}), 1) << "the 4-frame climb is over";
    EXPECT_EQ(hero.status->invulnerable_mask(), 0u);
    EXPECT_GT(hero.position()[1], y0 + 0.5f);
    EXPECT_NEAR(Move(hero).world_velocity[2], 12.0f, 0.5f) << "launched level along the facing, inside the bounds";
    Enter(hero, "NO_SUCH_BEHAVIOR");
    EXPECT_EQ(Modes(hero)->rocketFlightOn, 0);
    EXPECT_EQ(hero.control_flags & hooking::kRocketClimbed, 0u);
  }
}

// The climb takes no wall contact (the collision's wall-contact switch, not the body
// collider's): a wall met before the glide is not the glide's wall.
TEST_F(HeroHookingTest, RocketClimbTakesNoWallContact) {
  const auto range = BlockWriter().U32(0).F32(0.3f).F32(1.0f).F32(12.0f).F32(0.5f).F32(-0.2f).F32(0.1f).F32(6.0f)
                         .F32(0.5f).F32(1.0f).F32(0.2f).bytes();
  DrivenCharacter& hero = MakeHero(0.0f, 0.0f, 80.0f);
  core::EntityMoveCollision& collision = *Move(hero).collision;
  Enter(hero, "HOOKING_ROCKET");
  EXPECT_EQ(collision.wall_switch() & 0x04, 0x04) << "walls are no contact through the climb";
  EXPECT_EQ(Move(hero).contact == nullptr ? 0 : Move(hero).contact->disabled & 0x04, 0) << "the body collider runs";
  ASSERT_TRUE(HeroEvent(hero, "HOOK_ROCKET_RANGE_PARAMS", range));
  // The wall the hero stood against as he took off.
  collision.worker.wall_categories = static_cast<uint32_t>(course::kWall);
  collision.worker.wall_normal[0] = 0.0f, collision.worker.wall_normal[1] = 0.0f, collision.worker.wall_normal[2] = -1.0f;
  for (int i = 0; i < 6; ++i) HeroFrame(hero);
  ASSERT_EQ(HeroCondition(hero, "HOOK_ROCKET_TIMER_ZERO", {}), 1) << "gliding";
  EXPECT_EQ(collision.wall_switch(), 0) << "the climb's end gives the walls back";
  EXPECT_EQ(HeroCondition(hero, "HOOK_ROCKET_FLAG_B", {}), 0) << "no wall met in the glide";
  Enter(hero, "NO_SUCH_BEHAVIOR");
  EXPECT_EQ(collision.wall_switch(), 0);
}

}  // namespace
}  // namespace app::actor::testing
