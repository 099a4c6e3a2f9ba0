#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <vector>

#include "actors/status/actor_collision_manager.h"
#include "collision/collision_checker.h"
#include "runtime/async/task_scheduler.h"
#include "runtime/memory/allocator.h"

namespace app::actor {
namespace {

// Logs the kinds of the attacks it receives.
class LogStatus : public ActorStatus {
 public:
  LogStatus() : ActorStatus(nullptr, 0, 5) {}
  void ReceiveAttack(uint32_t kind, ActorStatus* attacker, StatusShape*, StatusShape*, const float*) override {
    kinds.push_back(kind);
    from = attacker;
  }
  std::vector<uint32_t> kinds;
  ActorStatus* from = nullptr;
};

class ActorCollisionManagerTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(ActorCollisionManager::Create(qor::memory::GlobalAllocator())); }
  void TearDown() override { ActorCollisionManager::Destroy(); }
  void Frame() {
    ActorCollisionManager::GetManager()->UpdateDetection();
    ActorCollisionManager::GetManager()->UpdateStatus();
  }
  qor::async::TaskScheduler scheduler_{2};
};

const float kAt0[3] = {0, 0, 0};
const float kAt1[3] = {1, 0, 0};
const float kFar[3] = {50, 0, 0};

TEST_F(ActorCollisionManagerTest, SecondCreateIsRefused) {
  ActorCollisionManager* first = ActorCollisionManager::GetManager();
  EXPECT_FALSE(ActorCollisionManager::Create(qor::memory::GlobalAllocator()));
  EXPECT_EQ(ActorCollisionManager::GetManager(), first);
  EXPECT_EQ(first->kind_count(), 5u);
  EXPECT_EQ(first->capacity(), 1024u);
}

TEST_F(ActorCollisionManagerTest, AttacksLandOnDamageAndBodyOnceWhenTheyBegin) {
  LogStatus attacker;
  LogStatus target;
  AttackCollisionParam param;
  attacker.AddAttackSphere(kAt0, 1.0f, &param, 0, 1);
  target.AddDamageSphere(kAt1, 0.5f);
  target.AddBodySphere(kAt1, 0.5f);
  Frame();  // the shapes enter the checker
  Frame();
  Frame();
  std::sort(target.kinds.begin(), target.kinds.end());
  EXPECT_EQ(target.kinds, (std::vector<uint32_t>{0, 2}));
  EXPECT_EQ(target.from, &attacker);
  EXPECT_TRUE(attacker.kinds.empty());
}

TEST_F(ActorCollisionManagerTest, ProximityEntersStaysAndLeavesEvenWhenThePartnerGoes) {
  LogStatus watcher;
  watcher.AddProximitySphere(kAt0, 2.0f);
  auto body = std::make_unique<LogStatus>();
  ActorStatus::StatusShape* b = body->AddBodySphere(kAt1, 0.5f);
  LogStatus far;
  far.AddBodySphere(kFar, 0.5f);
  for (int i = 0; i < 3 && !watcher.IsNear(body.get()); ++i) Frame();
  EXPECT_TRUE(watcher.Entered(body.get()));
  EXPECT_FALSE(watcher.IsNear(&far));
  Frame();
  EXPECT_TRUE(watcher.IsNear(body.get()));
  EXPECT_FALSE(watcher.Entered(body.get()));
  // Moving away ends it (the checker's update refreshes the moved shape).
  static_cast<zk::CollisionShape3D*>(b->shape)->SetPosition(kFar, false);
  Frame();
  EXPECT_TRUE(watcher.Left(body.get()));
  static_cast<zk::CollisionShape3D*>(b->shape)->SetPosition(kAt1, false);
  Frame();
  EXPECT_TRUE(watcher.IsNear(body.get()));
  // Destroyed while near: it leaves at the next frame all the same.
  const ActorStatus* gone = body.get();
  body.reset();
  Frame();
  EXPECT_TRUE(watcher.Left(gone));
  Frame();
  EXPECT_FALSE(watcher.Left(gone));
}

TEST_F(ActorCollisionManagerTest, Group100000MeetsGroup80000AndTheMasksKeepOtherPairsOut) {
  LogStatus a;
  LogStatus b;
  a.AddSphere(ActorCollisionGroup::k100000, kAt0, 1.0f);
  b.AddSphere(ActorCollisionGroup::k80000, kAt1, 1.0f);
  b.AddDamageSphere(kAt1, 1.0f);  // nothing in a looks for damage
  Frame();
  Frame();
  EXPECT_EQ(a.contacts_100000(), 1u);
  EXPECT_TRUE(b.kinds.empty());
  EXPECT_EQ(b.contacts_100000(), 0u);
}

TEST_F(ActorCollisionManagerTest, SuspendStopsDispatch) {
  ActorCollisionManager* m = ActorCollisionManager::GetManager();
  LogStatus attacker;
  LogStatus target;
  AttackCollisionParam param;
  m->SuspendActorCollision();
  attacker.AddAttackSphere(kAt0, 1.0f, &param, 0, 1);
  target.AddDamageSphere(kAt1, 0.5f);
  Frame();
  Frame();
  EXPECT_TRUE(target.kinds.empty());
  m->ResumeActorCollision();
  attacker.AddAttackSphere(kAt0, 1.0f, &param, 0, 1);  // a fresh swing
  Frame();
  Frame();
  EXPECT_EQ(target.kinds, (std::vector<uint32_t>{0}));
}

}  // namespace
}  // namespace app::actor
