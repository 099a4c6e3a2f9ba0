#include <gtest/gtest.h>

#include "actors/actor.h"
#include "actors/status/actor_status.h"
#include "collision/collision_checker.h"
#include "runtime/memory/allocator.h"

namespace app::actor {
namespace {

class ActorStatusTest : public ::testing::Test {
 protected:
  void SetUp() override { zk::CollisionChecker::Create(qor::memory::GlobalAllocator()); }
  void TearDown() override {
    zk::CollisionChecker::Get()->Update();
    zk::CollisionChecker::Destroy();
  }
};

const float kOrigin[3] = {0, 0, 0};

TEST_F(ActorStatusTest, StatusFlagsSwitchDamageShapesOnlyBetweenZeroAndNonZero) {
  ActorStatus status(nullptr, 0, 5);
  ActorStatus::StatusShape* damage = status.AddDamageSphere(kOrigin, 1.0f);
  ActorStatus::StatusShape* body = status.AddBodySphere(kOrigin, 1.0f);
  ASSERT_NE(damage, nullptr);
  ASSERT_NE(body, nullptr);
  EXPECT_TRUE(damage->shape->IsEnabled());

  status.SetStatusFlags(true, ActorStatus::kInvulnerableBehaviour);
  EXPECT_FALSE(damage->shape->IsEnabled());
  EXPECT_TRUE(body->shape->IsEnabled());
  // A second bit and clearing one of two leave the shapes as they are.
  status.SetStatusFlags(true, 0x1);
  status.SetStatusFlags(false, 0x1);
  EXPECT_FALSE(damage->shape->IsEnabled());
  // A damage shape added while invulnerable starts off.
  ActorStatus::StatusShape* late = status.AddDamageSphere(kOrigin, 0.5f);
  EXPECT_FALSE(late->shape->IsEnabled());
  status.SetStatusFlags(false, ActorStatus::kInvulnerableBehaviour);
  EXPECT_EQ(status.invulnerable_mask(), 0u);
  EXPECT_TRUE(damage->shape->IsEnabled());
  EXPECT_TRUE(late->shape->IsEnabled());

  // Collision off keeps every shape off, and invulnerability still holds afterwards.
  status.SetStatusFlags(true, 0x4);
  status.SetCollisionEnabled(false);
  EXPECT_FALSE(body->shape->IsEnabled());
  status.SetCollisionEnabled(true);
  EXPECT_TRUE(body->shape->IsEnabled());
  EXPECT_FALSE(damage->shape->IsEnabled());
}

TEST_F(ActorStatusTest, GroupsAndAttackSlots) {
  ActorStatus status(nullptr, 0, 5);
  AttackCollisionParam param;
  InstantAttackCollisionParam instant;
  EXPECT_EQ(instant.KindId(), param.KindId());
  EXPECT_EQ(status.AddDamageSphere(kOrigin, 0.0f), nullptr);  // no radius
  status.AddDamageSphere(kOrigin, 1.0f);
  status.AddBodySphere(kOrigin, 1.0f);
  status.AddSphere100000(kOrigin, 1.0f);
  EXPECT_EQ(status.AddAttackSphere(kOrigin, 1.0f, &param, ActorStatus::kAttackSlots, 1), nullptr);
  ActorStatus::StatusShape* a = status.AddAttackSphere(kOrigin, 1.0f, &param, 2, 7);
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(a->shape->GetCategoryBits(), ActorCollisionGroup::kAttack);
  status.AddAttackSphere(kOrigin, 2.0f, &param, 2, 7);  // replaces the first
  status.AddAttackSphere(kOrigin, 1.0f, &param, 3, 7);
  EXPECT_EQ(status.CountShapes(ActorCollisionGroup::kAttack), 2u);
  status.DisableAttackShape(2, 7);
  EXPECT_EQ(status.CountShapes(ActorCollisionGroup::kAttack), 1u);
  status.RemoveDamageGroup();
  status.RemoveGroup100000();
  EXPECT_EQ(status.CountShapes(ActorCollisionGroup::kAll), 2u);
  EXPECT_EQ(status.CountShapes(ActorCollisionGroup::kBody), 1u);
}

}  // namespace
}  // namespace app::actor

namespace app::actor {
namespace {

TEST_F(ActorStatusTest, CollisionStaysOffWhileAnyReasonIsSet) {
  Actor actor("a", false);
  ActorStatus status(&actor, 0, 5);
  actor.status = &status;
  ActorStatus::StatusShape* body = status.AddBodySphere(kOrigin, 1.0f);
  actor.DisableCollision(Actor::kCollisionOffByCommand | Actor::kCollisionOffBroken);
  EXPECT_FALSE(body->shape->IsEnabled());
  actor.EnableCollision(Actor::kCollisionOffByCommand);
  EXPECT_FALSE(body->shape->IsEnabled());
  actor.EnableCollision(Actor::kCollisionOffBroken);
  EXPECT_TRUE(body->shape->IsEnabled());
}

}  // namespace
}  // namespace app::actor
