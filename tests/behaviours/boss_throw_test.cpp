// The boss arm throw's reach against the terrain, on a figure with a numbered arm.
#include <cmath>

#include "behaviours/boss/boss_work.h"
#include "behaviours/harness/hero_fixture.h"

namespace app::actor::testing {
namespace {

class BossThrowTest : public HeroFixture {};

TEST_F(BossThrowTest, ThrowRayHoldsTheReachShortOfTheWall) {
  struct Row {
    const char* what;
    float z;  // where the thrower stands; the wall face toward it is at z = 42.4
    float margin;
    float extra;
  };
  const Row rows[] = {
      {"a wall closer than the rest length plus margin: no stretch", 38.5f, 3.0f, 0.0f},
      {"a wall farther off: the reach ends short of it", 38.5f, 0.5f, 42.4f - 38.5f - 0.5f - 1.3f},
      {"nothing in reach: the requested reach", 30.0f, 0.5f, 4.0f},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    DrivenCharacter& boss = MakeHero(8.0f, 0.0f, row.z);
    BoneFigure figure;
    figure.AddRightArm(8.0f, 1.5f, row.z, 0.1f);
    boss.figure = &figure;
    auto* component = static_cast<CharacterComponentForBattleStateBehavior*>(boss.state_behavior());
    AttackWork attack;
    attack.hasTarget = 1;
    attack.targetPoint[0] = 8.0f, attack.targetPoint[1] = 1.5f, attack.targetPoint[2] = row.z + 20.0f;
    ArmThrowWork arm;
    SetUpThrowWork(component, &attack, &arm, H("tob_R_ArmA_B"), "tob_R_ArmA_B", 14);
    ArmWorkPhase(component, &arm, 4.0f, 60.0f, 0.0f, 0.0f, row.margin);
    UpdateThrowWork(component, 1.0f / 60.0f, &attack, &arm);
    ASSERT_NE(arm.arm.root, nullptr);
    EXPECT_NEAR(arm.extraReach, row.extra, 2e-3f);
    EXPECT_NEAR(arm.arm.maxLength, arm.arm.minLength + row.extra, 2e-3f);
    boss.figure = nullptr;
  }
}

}  // namespace
}  // namespace app::actor::testing
