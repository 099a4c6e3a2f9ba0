#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <vector>

#include "actors/actor.h"
#include "actors/collision_world/collision_mesh_worlds.h"
#include "actors/status/actor_collision_manager.h"
#include "collision/collision_checker.h"
#include "collision/collision_shape_mesh.h"
#include "runtime/async/task_scheduler.h"
#include "runtime/memory/allocator.h"
#include "runtime/memory/linear_allocator.h"
#include "scene/nodes/control_node.h"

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

TEST_F(ActorCollisionManagerTest, HearingSwitchesTheGroup80000SpheresAndTheRadiusReachesThem) {
  LogStatus noise;
  LogStatus listener;
  noise.AddSphere100000(kAt0, 0.5f);
  const float at3[3] = {3, 0, 0};
  listener.AddSphere80000(at3, 0.5f);
  listener.AddProximitySphere(at3, 5.0f);
  Frame();
  Frame();
  EXPECT_EQ(noise.contacts_100000(), 0u);
  // Grown to reach the noise.
  EXPECT_EQ(listener.SetSphereRadius(ActorCollisionGroup::k80000, 3.0f), 1u);
  EXPECT_EQ(listener.SetSphereRadius(ActorCollisionGroup::k80000, -1.0f), 0u);
  Frame();
  EXPECT_EQ(noise.contacts_100000(), 1u);
  listener.DisableHearing();
  EXPECT_FALSE(listener.hearing_enabled());
  EXPECT_TRUE(listener.proximity_enabled());
  Frame();
  EXPECT_EQ(noise.contacts_100000(), 0u);
  listener.EnableHearing();
  Frame();
  Frame();
  EXPECT_EQ(noise.contacts_100000(), 1u);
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


namespace app::actor {
namespace {

TEST_F(ActorCollisionManagerTest, AttacksPassOnlyBetweenOpposedSides) {
  struct Case {
    const char* name;
    uint32_t attacker[2];
    uint32_t target[2];
    bool lands;
  };
  // Members of one side are (0x10000, 0x20003) and of the other (0x20000, 0x10003); the
  // player side is 0x3 against both.
  const Case cases[] = {
      {"opposed sides", {0x10000, 0x20003}, {0x20000, 0x10003}, true},
      {"same side", {0x10000, 0x20003}, {0x10000, 0x20003}, false},
      {"player on a member", {0x1, 0x30000}, {0x20000, 0x10003}, true},
      {"member on the player", {0x20000, 0x10003}, {0x1, 0x30000}, true},
      {"fellow on the player", {0x2, 0x30000}, {0x1, 0x30000}, false},
      {"attacker without a side", {0, 0}, {0x10000, 0x20003}, true},
      {"target without a side", {0x10000, 0x20003}, {0, 0}, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    LogStatus attacker;
    LogStatus target;
    attacker.SetCollisionSides(c.attacker[0], c.attacker[1]);
    target.SetCollisionSides(c.target[0], c.target[1]);
    AttackCollisionParam param;
    attacker.AddAttackSphere(kAt0, 1.0f, &param, 0, 1);
    target.AddDamageSphere(kAt1, 0.5f);
    target.AddBodySphere(kAt1, 0.5f);
    Frame();
    Frame();
    EXPECT_EQ(target.kinds.size(), c.lands ? 2u : 0u);
  }
}

TEST_F(ActorCollisionManagerTest, CapsulesBoxesAndBoxMeshesTakePart) {
  LogStatus attacker;
  LogStatus near_end;
  LogStatus past_end;
  AttackCollisionParam param;
  const float axis[3] = {4, 0, 0};
  const float at3[3] = {3, 0.4f, 0};
  const float at6[3] = {6, 0, 0};
  ASSERT_NE(attacker.AddAttackCapsule(kAt0, 0.5f, axis, &param, 1, 9, 1), nullptr);
  EXPECT_EQ(attacker.AddAttackCapsule(kAt0, 0.0f, axis, &param, 1, 9), nullptr);
  near_end.AddDamageSphere(at3, 0.2f);
  past_end.AddDamageSphere(at6, 0.2f);
  // A body box turned a quarter about y: its long axis lies along x.
  const float quarter_y[4] = {0, 0.70710678f, 0, 0.70710678f};
  const float half[3] = {0.5f, 0.5f, 3.0f};
  const float box_at[3] = {0, 0, 20};
  const float mesh_at[3] = {0, 0, 40};
  LogStatus beams;
  ASSERT_NE(beams.AddBodyBox(box_at, half, quarter_y), nullptr);
  ASSERT_NE(beams.AddBodyMesh(mesh_at, half, quarter_y), nullptr);
  const float bad_rotation[4] = {0, 0, 0, 0};
  EXPECT_EQ(beams.AddBodyMesh(mesh_at, half, bad_rotation), nullptr);
  LogStatus box_watcher, mesh_watcher, mesh_inside;
  const float off_box[3] = {2.5f, 0.9f, 20};   // along the turned box, touching its top
  const float off_mesh[3] = {2.5f, 0.9f, 40};  // the same against the mesh's surface
  const float in_mesh[3] = {1.0f, 0.0f, 40};   // wholly inside: no surface touched
  box_watcher.AddProximitySphere(off_box, 0.5f);
  mesh_watcher.AddProximitySphere(off_mesh, 0.5f);
  mesh_inside.AddProximitySphere(in_mesh, 0.2f);
  Frame();
  Frame();
  EXPECT_EQ(near_end.kinds, (std::vector<uint32_t>{0}));
  EXPECT_TRUE(past_end.kinds.empty());
  EXPECT_TRUE(box_watcher.IsNear(&beams));
  EXPECT_TRUE(mesh_watcher.IsNear(&beams));
  EXPECT_FALSE(mesh_inside.IsNear(&beams));
}

TEST_F(ActorCollisionManagerTest, BodySpheresFollowTheOwnersNodeAndProximitySwitches) {
  Actor actor("walker", false);
  ActorStatus status(&actor, 0, 5);
  actor.status = &status;
  const float offset[3] = {0, 1.0f, 0};
  ActorStatus::StatusShape* centre = status.AddBodySphere(kAt0, 0.3f);
  ActorStatus::StatusShape* raised = status.AddBodySphere(offset, 0.3f);
  ASSERT_NE(centre, nullptr);
  ASSERT_NE(raised, nullptr);
  EXPECT_EQ(centre->offset_node, nullptr);
  ASSERT_NE(raised->offset_node, nullptr);
  LogStatus low, high;
  const float low_at[3] = {10, 0, 0};
  const float high_at[3] = {10, 1.0f, 0};
  low.AddProximitySphere(low_at, 0.2f);
  high.AddProximitySphere(high_at, 0.2f);
  Frame();
  Frame();
  EXPECT_FALSE(low.IsNear(&status));
  // The owner walks over: both spheres go with it, the raised one at its offset.
  qor::node::ControlNode& root = *actor.GetRootNode();
  root.position[0] = 10.0f;
  root.dirty |= qor::node::TransformNode::kDirtyPosition;
  root.UpdateHierarchy();
  Frame();
  EXPECT_TRUE(low.IsNear(&status));
  EXPECT_TRUE(high.IsNear(&status));
  high.DisableProximity();
  EXPECT_FALSE(high.proximity_enabled());
  Frame();
  EXPECT_FALSE(high.IsNear(&status));
  high.EnableProximity();
  Frame();
  Frame();
  EXPECT_TRUE(high.IsNear(&status));
  actor.status = nullptr;
}

// Terrain meshes as the checker's candidates.
class CandidateMeshTest : public ActorCollisionManagerTest {
 protected:
  zk::CollisionShapeMesh* Mesh(uint64_t category, const float centre[3]) {
    auto mesh = std::make_unique<zk::CollisionShapeMesh>(category, qor::memory::GlobalAllocator());
    const float zero[3] = {0, 0, 0};
    const float half[3] = {1, 1, 1};
    EXPECT_TRUE(core::EntityCollisionWorker::BuildBoxCollisionMesh(mesh.get(), zero, half));
    mesh->SetPosition(centre, true);
    mesh->SetEnabled(true);
    items_.push_back(std::make_unique<CollisionMeshItem>(mesh.get()));
    EXPECT_TRUE(GetTerrainCollisionWorld()->InsertTerrain(items_.back().get()));
    meshes_.push_back(std::move(mesh));
    return meshes_.back().get();
  }
  void TearDown() override {
    {
      zk::ReaderWriterLock::WriteScope write(GetTerrainCollisionWorld()->lock());
      for (auto& item : items_) GetTerrainCollisionWorld()->RemoveTerrain(item.get());
    }
    ActorCollisionManagerTest::TearDown();
  }
  std::vector<zk::CollisionShape*> Collect(const float min[3], const float max[3], uint32_t include,
                                           uint32_t exclude) {
    qor::memory::LinearAllocator linear;
    zk::CollisionShape** shapes = reinterpret_cast<zk::CollisionShape**>(uintptr_t{1});
    uint32_t count = 99;
    ActorCollisionManager::CollectCandidateMeshes(min, max, include, exclude, &shapes, &count, &linear, nullptr);
    if (count == 0) {
      EXPECT_EQ(shapes, nullptr);
      return {};
    }
    return std::vector<zk::CollisionShape*>(shapes, shapes + count);
  }
  std::vector<std::unique_ptr<zk::CollisionShapeMesh>> meshes_;
  std::vector<std::unique_ptr<CollisionMeshItem>> items_;
};

TEST_F(CandidateMeshTest, OnlyEnabledMeshesInTheBoxAndWithinTheMasks) {
  ASSERT_NE(GetTerrainCollisionWorld(), nullptr);
  const float a_at[3] = {0, 0, 0}, b_at[3] = {1.5f, 0, 0}, far_at[3] = {30, 0, 0}, off_at[3] = {0, 1.5f, 0};
  zk::CollisionShapeMesh* a = Mesh(0x1, a_at);
  zk::CollisionShapeMesh* b = Mesh(0x3, b_at);
  Mesh(0x1, far_at);
  zk::CollisionShapeMesh* off = Mesh(0x1, off_at);
  off->SetEnabled(false);
  const float min[3] = {-0.5f, -0.5f, -0.5f}, max[3] = {0.7f, 0.5f, 0.5f};
  std::vector<zk::CollisionShape*> all = Collect(min, max, 0xFFFFFFFFu, 0);
  std::sort(all.begin(), all.end());
  std::vector<zk::CollisionShape*> want = {a, b};
  std::sort(want.begin(), want.end());
  EXPECT_EQ(all, want);
  EXPECT_EQ(Collect(min, max, 0x2, 0), (std::vector<zk::CollisionShape*>{b}));
  EXPECT_EQ(Collect(min, max, 0x1, 0x2), (std::vector<zk::CollisionShape*>{a}));
  EXPECT_TRUE(Collect(min, max, 0x4, 0).empty());
  const float nowhere_min[3] = {100, 100, 100}, nowhere_max[3] = {101, 101, 101};
  EXPECT_TRUE(Collect(nowhere_min, nowhere_max, 0xFFFFFFFFu, 0).empty());
}

}  // namespace
}  // namespace app::actor
