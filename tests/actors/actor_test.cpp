#include <gtest/gtest.h>

#include <vector>

#include "actor_fixture.h"
#include "actors/actor_services.h"
#include "actors/attack_tables.h"
#include "actors/actor_world_hooks.h"
#include "entity/core/entity_operations.h"
#include "entity/move/entity_move.h"

namespace app::actor {
namespace {

class ActorTest : public testing::ActorFixture {};

struct RecordingWorld : ActorWorldHooks {
  struct Post {
    uint32_t kind;
    Actor* actor;
    uint32_t id;
  };
  void PostWorldNotification(uint32_t kind, const void* payload) override {
    const auto* p = static_cast<const ActorNotificationPayload*>(payload);
    posts.push_back({kind, p->actor, p->actor_id});
  }
  ActorIdList LockWorldActorList() override {
    ++locks;
    return {ids.data(), static_cast<uint32_t>(ids.size())};
  }
  void UnlockWorldActorList() override { --locks; }
  void PushGameEvent(uint32_t, const void*, uint32_t) override {}
  std::vector<Post> posts;
  std::vector<uint32_t> ids;
  int locks = 0;
};

TEST_F(ActorTest, InstantiateOnceNotUnderNoNotifyAndDiscardPostsKindTwo) {
  RecordingWorld world;
  SetActorWorldHooks(&world);
  system_->ReserveEntities(16);
  {
    Actor quiet("quiet");
    quiet.SetNoNotify(true);
    quiet.PostInstantiate();
    quiet.Discard();
    EXPECT_TRUE(world.posts.empty());
  }
  Actor actor("loud");
  actor.PostInstantiate();
  actor.PostInstantiate();
  ASSERT_EQ(world.posts.size(), 1u);
  EXPECT_EQ(world.posts[0].kind, kNotifyActorInstantiated);
  EXPECT_EQ(world.posts[0].actor, &actor);
  const uint32_t id = world.posts[0].id;
  EXPECT_NE(id, 0u);
  EXPECT_EQ(core::FindActorById(id), &actor);
  actor.Discard();
  actor.Discard();
  ASSERT_EQ(world.posts.size(), 2u);
  EXPECT_EQ(world.posts[1].kind, kNotifyActorDiscarded);
  EXPECT_EQ(world.posts[1].id, id);
  EXPECT_EQ(core::FindActorById(id), nullptr);
  world.ids = {id, 5};
  const ActorIdList list = LockWorldActorList();
  SetActorWorldHooks(nullptr);  // removed while held: the holder is still unlocked
  EXPECT_EQ(list.count, 2u);
  EXPECT_EQ(world.locks, 1);
  UnlockWorldActorList(list);
  EXPECT_EQ(world.locks, 0);
  const ActorIdList none = LockWorldActorList();
  EXPECT_EQ(none.count, 0u);
  UnlockWorldActorList(none);
}

TEST_F(ActorTest, ComponentsTagsTypesAndTimeScale) {
  Actor actor("parts", false);
  auto* input = new ActorComponentForMoveInput;
  auto* target = new ActorComponentForActionTarget;
  EXPECT_TRUE(actor.AddComponent(input));
  EXPECT_TRUE(actor.AddComponent(target));
  EXPECT_EQ(actor.GetComponent(qor::util::NameHash("MoveInput")), input);
  EXPECT_EQ(actor.GetComponent(qor::util::NameHash("ActionTarget")), target);
  EXPECT_EQ(actor.GetComponent(qor::util::NameHash("AttackAction")), nullptr);
  EXPECT_EQ(actor.GetComponent(0), nullptr);  // empty slots hold key 0 and never answer
  EXPECT_EQ(actor.FindComponent<ActorComponentForActionTarget>(), target);
  EXPECT_TRUE(target->IsA(&ActorComponent::kTypeTag));
  EXPECT_FALSE(target->IsA(&ActorComponentForMoveInput::kTypeTag));
  ActorComponent* first_camera = nullptr;
  for (uint32_t i = 2; i + 1 < Actor::kMaxComponents; ++i) {
    auto* camera = new ActorComponentForBindCamera;
    if (first_camera == nullptr) first_camera = camera;
    EXPECT_TRUE(actor.AddComponent(camera));
    // The look-up reaches the last slot in use and no empty one past it.
    EXPECT_EQ(actor.GetComponent(0), nullptr) << i + 1 << " components";
  }
  auto* last = new ActorComponentForStandardAction;
  EXPECT_TRUE(actor.AddComponent(last));
  EXPECT_EQ(actor.GetComponent(ActorComponentForStandardAction::kRoleKey), last);
  // A full table refuses the next one; the first of a repeated role answers.
  auto* extra = new ActorComponentForAttackAction;
  EXPECT_FALSE(actor.AddComponent(extra));
  delete extra;
  EXPECT_EQ(actor.GetComponent(qor::util::NameHash("ActionTarget")), target);
  EXPECT_EQ(actor.GetComponent(ActorComponentForBindCamera::kRoleKey), first_camera);
  EXPECT_EQ(actor.GetComponent(qor::util::NameHash("AttackAction")), nullptr);

  for (uint32_t t = 1; t <= 8; ++t) EXPECT_TRUE(actor.AddTag(t));
  EXPECT_FALSE(actor.AddTag(9));
  EXPECT_TRUE(actor.RemoveTag(3));
  EXPECT_FALSE(actor.HasTag(3));
  EXPECT_TRUE(actor.HasTag(8));

  EXPECT_TRUE(actor.HasTypeName(qor::util::NameHash("app::actor::Actor")));
  EXPECT_TRUE(actor.HasTypeName(qor::util::NameHash("core::Entity")));
  EXPECT_FALSE(actor.HasTypeName(qor::util::NameHash("app::actor::Character")));
  EXPECT_TRUE(actor.IsA(&core::Entity::kTypeTag));

  actor.time_scale = 0.5f;
  SetEnvironmentTimeScale(0.25f);
  EXPECT_EQ(actor.GetTimeScale(), 0.5f);
  actor.follow_environment_scale = 1;
  EXPECT_EQ(actor.GetTimeScale(), 0.25f);
  SetEnvironmentTimeScale(1.0f);
}

TEST_F(ActorTest, PhysicsJobsKeepTheShorterBlend) {
  ActorPhysics::JobList list;
  ActorPhysics::Job* ik = list.Add(std::make_unique<ActorPhysics::Job>(ActorPhysics::kLieDownIK));
  list.Add(std::make_unique<ActorPhysics::Job>(ActorPhysics::kCloth));
  EXPECT_EQ(FindPhysicsJob(&list, ActorPhysics::kLieDownIK), ik);
  EXPECT_EQ(FindPhysicsJob(&list, 0x1234), nullptr);
  EXPECT_EQ(FindPhysicsJob(nullptr, ActorPhysics::kCloth), nullptr);

  ik->Disable(0x1, 10);
  EXPECT_EQ(ik->active, 0);
  ik->Step(4);
  EXPECT_FLOAT_EQ(ik->weight, 0.6f);
  ik->Enable(0x1, 20);  // 6 frames of the running blend are left: kept
  EXPECT_EQ(ik->active, 1);
  EXPECT_FLOAT_EQ(ik->blend_frames, 6.0f);
  ik->Disable(0x1, 3);  // shorter than what is left: taken
  EXPECT_FLOAT_EQ(ik->blend_frames, 3.0f);
  ik->Step(3);
  EXPECT_EQ(ik->weight, 0.0f);
  EXPECT_EQ(ik->end_flag, 1);
  ik->Enable(0x1, 5);  // nothing running: the asked length
  EXPECT_FLOAT_EQ(ik->blend_frames, 5.0f);

  // Suspending takes every job off with the given bits, whatever its kind; resuming
  // clears those bits only, so a job off for another reason stays off.
  SuspendPhysicsJobs(&list, 0x8);
  ActorPhysics::Job* cloth = FindPhysicsJob(&list, ActorPhysics::kCloth);
  EXPECT_EQ(cloth->active, 0);
  EXPECT_EQ(ik->active, 0);
  ik->Disable(0x2, 0);
  ResumePhysicsJobs(&list, 0x8);
  EXPECT_EQ(cloth->active, 1);
  EXPECT_EQ(ik->active, 0);
  ik->Enable(0x2, 0);
  EXPECT_EQ(ik->active, 1);
  int context = 0;
  SetIKTarget(ik, [](void*, float*) { return false; }, 0.1f, &context);
  EXPECT_EQ(ik->ik_context, &context);
  EXPECT_FLOAT_EQ(ik->ik_max_angle, 0.1f);
}

TEST_F(ActorTest, GroundForwardAxisAndMotionRate) {
  Actor actor("ground", false);
  EXPECT_TRUE(actor.IsOnGround());
  ASSERT_TRUE(actor.AttachMove());
  auto* move = static_cast<core::EntityMove*>(actor.move);
  EXPECT_FALSE(actor.IsOnGround());
  move->move_flags = core::EntityMove::kGrounded;
  EXPECT_TRUE(actor.IsOnGround());
  move->world_velocity[1] = 0.5f;
  EXPECT_FALSE(actor.IsOnGround());
  move->world_velocity[1] = 0.0f;
  actor.floor_ground = 1;
  EXPECT_FALSE(actor.IsOnGround());
  move->move_flags = core::EntityMove::kOnGround;
  EXPECT_TRUE(actor.IsOnGround());

  *actor.control_node.world = qor::math::Matrix34{{{2, 0, 0, 0}, {0, 2, 0.4f, 0}, {0, 0, 1.8f, 0}}};
  float axis[3];
  actor.control_node.scale[0] = 2.0f;
  GetActorForwardAxis(&actor, axis);
  EXPECT_FLOAT_EQ(axis[1], 0.2f);
  EXPECT_FLOAT_EQ(axis[2], 0.9f);
  actor.control_node.scale[0] = 0.0f;  // no division
  GetActorForwardAxis(&actor, axis);
  EXPECT_FLOAT_EQ(axis[2], 1.8f);

  EXPECT_FLOAT_EQ(GetMotionRate(30, 60, 0.5f), 60.0f);
  EXPECT_EQ(GetMotionRate(30, 0, 1), 0.0f);
  EXPECT_EQ(GetMotionRate(30, 60, 0), 0.0f);
}

struct RecordingSpawner : AttackSpawner {
  AttackHandle QueueAttack(const AttackSpawnRequest& r) override {
    requests.push_back(r);
    return {7, 3};
  }
  std::vector<AttackSpawnRequest> requests;
};

TEST_F(ActorTest, RequestAttackFillsTheRequestOrAnswersNull) {
  Actor actor("attacker", false);
  actor.team_mask = 0x4;
  const float origin[3] = {1, 2, 3}, angles[3] = {0, 1, 0}, vector[3] = {0, 0, 5};
  AttackHandle handle{1, 1};
  EXPECT_EQ(actor.RequestAttack(handle, 42, origin, angles, vector, 9, 0).index, 0xFFFFFFFFu);
  RecordingSpawner spawner;
  SetAttackSpawner(&spawner);
  EXPECT_EQ(actor.RequestAttack(handle, 42, origin, angles, vector, 9, 0), (AttackHandle{7, 3}));
  actor.RequestAttack(handle, 43, origin, angles, vector, 0, 0x10);
  SetAttackSpawner(nullptr);
  ASSERT_EQ(spawner.requests.size(), 2u);
  EXPECT_EQ(spawner.requests[0].owner, &actor);
  EXPECT_EQ(spawner.requests[0].attack_id, 42u);
  EXPECT_EQ(spawner.requests[0].origin[2], 3.0f);
  EXPECT_EQ(spawner.requests[0].vector[2], 5.0f);
  EXPECT_EQ(spawner.requests[0].target_shape_id, 9u);
  EXPECT_EQ(spawner.requests[0].group, 0x4u);
  EXPECT_EQ(spawner.requests[1].group, 0x10u);
}

}  // namespace
}  // namespace app::actor

namespace app::actor {
namespace {

TEST(AttackTablesTest, BitsNamesAndGroupEnds) {
  for (uint32_t bit = 0; bit < kAttackStateCount; ++bit) {
    EXPECT_EQ(AttackStateBitIndex(AttackStateBitName(bit)), bit);
    EXPECT_EQ(AttackStateBitName(bit), qor::util::NameHash(AttackStateText(bit)));
    EXPECT_EQ(AttackStateGroupLast(AttackStateBitName(bit)), bit % 5 == 1 ? bit + 3 : kAttackStateCount);
  }
  for (uint32_t bit = 0; bit < kAttackInputCount; ++bit)
    EXPECT_EQ(AttackInputBitIndex(AttackInputBitName(bit)), bit);
  EXPECT_EQ(AttackStateBitIndex(qor::util::NameHash("no_such_state")), 20u);
  EXPECT_EQ(AttackInputBitIndex(qor::util::NameHash("no_such_input")), 18u);
  EXPECT_EQ(AttackStateBitName(20), 0u);
  EXPECT_EQ(AttackStateText(20), nullptr);
}

}  // namespace
}  // namespace app::actor
