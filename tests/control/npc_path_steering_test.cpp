// Path steering over the fake world's path finder on the baked test course's open ground
// (z 70-90): back-off after failures, re-paths of old or moved goals, and jumps to links.
#include <cmath>
#include <cstring>
#include <memory>

#include "actors/actor_component.h"
#include "actors/collision_world/collision_mesh_worlds.h"
#include "entity/move/entity_move.h"
#include "npc_fixture.h"
#include "support/terrain_course.h"

namespace npc_test {
namespace {

using app::actor::ActorComponentForStandardAction;
using C = NonPlayableCharacterController;
using Path = control_test::FakeControlWorldHooks::FakePath;

class PathSteeringTest : public NpcFixture {
 protected:
  void SetUp() override {
    NpcFixture::SetUp();
    ASSERT_TRUE(app::actor::CreateCollisionMeshWorlds());
    for (const auto& mesh : course_.meshes()) {
      items_.push_back(std::make_unique<app::actor::CollisionMeshItem>(mesh.get()));
      app::actor::GetTerrainCollisionWorld()->InsertTerrain(items_.back().get());
    }
    self = Make(0, 75);
    sa = new ActorComponentForStandardAction;
    self->AddComponent(sa);
    c = manager->CreateController(nullptr, self, {10, 20, kControllerEnemy, 0});
    c->step = 1.0f;
  }
  void TearDown() override {
    c = nullptr;
    NpcFixture::TearDown();
    app::actor::DestroyCollisionMeshWorlds();
  }
  static Path Found(std::vector<float> points, std::vector<uint8_t> flags) {
    Path p;
    p.points = std::move(points);
    p.point_flags = std::move(flags);
    return p;
  }
  // Steers toward `goal` for `frames` frames; answers the number of requests made.
  size_t Steer(const float goal[3], int frames) {
    const size_t before = hooks.paths.size();
    for (int i = 0; i < frames; ++i) c->SteerTo(self->position(), goal, false, false);
    return hooks.paths.size() - before;
  }

  course::Course course_;
  std::vector<std::unique_ptr<app::actor::CollisionMeshItem>> items_;
  Character* self = nullptr;
  ActorComponentForStandardAction* sa = nullptr;
  C* c = nullptr;
};

TEST_F(PathSteeringTest, FailedRequestsBackOffForOneHundredTwentyFrames) {
  hooks.next_path.state = ControlWorldHooks::PathAnswer::kFailed;
  const float goal[3] = {0, 0, 85};
  EXPECT_EQ(Steer(goal, 2), 2u) << "the first request, then again once it failed";
  EXPECT_EQ(hooks.paths[0].include_flags, 1u);
  EXPECT_FLOAT_EQ(hooks.paths[0].from[1], 0.0f) << "start projected to the ground";
  EXPECT_EQ(Steer(goal, 119), 0u) << "backing off";
  EXPECT_EQ(Steer(goal, 2), 1u) << "asked again after 120 frames";
  EXPECT_TRUE(hooks.paths[0].released);
  // A refused request backs off the same way.
  hooks.refuse_paths = true;
  C* other = manager->CreateController(nullptr, Make(2, 75), {10, 20, kControllerEnemy, 0});
  other->step = 1.0f;
  other->SteerTo(self->position(), goal, false, false);
  EXPECT_NE(other->path.failure_time, 0.0f);
}

TEST_F(PathSteeringTest, AFoundPathIsKeptForSmallGoalMovesAndRenewedForLargeOnesAndWhenOld) {
  hooks.next_path = Found({0, 0, 75, 0, 0, 80, 0, 0, 85}, {0, 0, 0});
  const float goal[3] = {0, 0, 85};
  EXPECT_EQ(Steer(goal, 3), 1u);
  EXPECT_TRUE(c->HasFoundPath());
  EXPECT_NEAR(c->path.direction[2], 1.0f, 1e-5f);
  const float near_goal[3] = {0, 0, 88.9f};
  EXPECT_EQ(Steer(near_goal, 5), 0u) << "moved by less than 4.0";
  const float far_goal[3] = {0, 0, 89.5f};
  EXPECT_EQ(Steer(far_goal, 1), 1u) << "moved by more than 4.0";
  Steer(goal, 1);  // the new path becomes active, then the goal is back within reach
  const size_t before = hooks.paths.size();
  Steer(goal, 590);
  EXPECT_EQ(hooks.paths.size(), before) << "young path kept";
  Steer(goal, 20);
  EXPECT_GT(hooks.paths.size(), before) << "a path older than 600 frames is asked again";
}

TEST_F(PathSteeringTest, ALinkHalfAUnitHigherLaunchesAJumpOfAtLeastFortyFiveDegrees) {
  self->body_radius = 1.0f;
  self->idle = 1;  // standing: the launch counts once the character leaves its idle state
  self->AddTag(qor::util::NameHashConst("ActionAcceptTag"));
  hooks.next_path = Found({0, 0, 75, 0, 0.5f, 75.8f, 0, 0.5f, 80}, {0, 4, 0});
  const float goal[3] = {0, 0, 80};
  Steer(goal, 2);
  EXPECT_FLOAT_EQ(c->path.height_delta, 0.5f);
  EXPECT_FALSE(c->FollowPathStep(true)) << "jump pending: ready";
  EXPECT_FALSE(c->FollowPathStep(true)) << "launching";
  EXPECT_NE(sa->request_word & 0x4u, 0u);
  EXPECT_EQ(sa->jump_up, 1);
  ASSERT_GT(sa->jump_launch[2], 0.0f);
  const float angle = std::atan2(sa->jump_launch[1], sa->jump_launch[2]);
  EXPECT_GE(angle, 0.7853981f);
  EXPECT_EQ(c->path.jump_flags & 2, 0) << "not launched while idle";
  // Once launched and back on the ground accepting input, the jump ends.
  self->idle = 0;
  c->FollowPathStep(true);
  EXPECT_NE(c->path.jump_flags & 2, 0);
  c->FollowPathStep(true);
  EXPECT_EQ(c->path.jump_flags, 0);
}

TEST_F(PathSteeringTest, MoveTowardTheTargetFollowsThePathAndEndsInsideTheStopDistance) {
  Character* player = MakePlayer(0, 80);
  self->AddTag(qor::util::NameHashConst("ActionAcceptTag"));
  hooks.next_path = Found({0, 0, 75, 0, 0, 80}, {0, 0});
  // Stop distance 2, minimum 0 and maximum 0 frames, no policy, not strict.
  std::vector<uint8_t> args = formats::Floats({2.0f});
  formats::AppendU32(&args, 0);
  formats::AppendU32(&args, 0);
  args.insert(args.end(), {0, 0, 0});
  records->calm[70] = formats::BuildBehaviorGraph({{0, 28, formats::Words({1}), {1, 1}}, {1, 38, args, {2}}, {9, 0, {}, {0}}});
  C* m = manager->CreateController(nullptr, Make(0, 74), {10, 70, kControllerEnemy, 0});
  Character* mover = m->character();
  auto* msa = new ActorComponentForStandardAction;
  mover->AddComponent(msa);
  mover->AddTag(qor::util::NameHashConst("ActionAcceptTag"));
  for (int frame = 0; frame < 40 && m->node != 2; ++frame) {
    Tick();
    if (m->node != 1) break;
    EXPECT_NEAR(msa->move_yaw, 0.0f, 1e-4f) << frame;
    EXPECT_FLOAT_EQ(msa->move_amount, 0.9f);
    // Walk the character as its behaviour would, half a unit a frame along its yaw.
    mover->SetActorPositionXYZ(mover->position()[0], 0.0f, mover->position()[2] + 0.5f);
  }
  EXPECT_EQ(m->node, 2u) << "finished inside 2.0 of the target";
  EXPECT_LT(std::fabs(player->position()[2] - mover->position()[2]), 2.5f);
  EXPECT_EQ(m->flags_d & C::kDRefused, 0);
}

}  // namespace
}  // namespace npc_test

namespace npc_test {
namespace {

TEST_F(PathSteeringTest, APendingJumpIsDroppedWhenTheGroundIsLeftBeforeTheLaunch) {
  self->body_radius = 1.0f;
  ASSERT_TRUE(self->AttachMove());
  auto* m = static_cast<core::EntityMove*>(self->move);
  m->move_flags = core::EntityMove::kGrounded;
  hooks.next_path = Found({0, 0, 75, 0, 0.5f, 75.8f, 0, 0.5f, 80}, {0, 4, 0});
  const float goal[3] = {0, 0, 80};
  Steer(goal, 2);
  EXPECT_FALSE(c->FollowPathStep(true));
  EXPECT_EQ(c->path.jump_flags, 4) << "pending, not ready: the character does not accept input";
  m->move_flags = 0;  // fell off before launching
  EXPECT_FALSE(c->FollowPathStep(true));
  EXPECT_EQ(c->path.jump_flags, 0);
  EXPECT_EQ(sa->request_word & 0x4u, 0u);
}

TEST_F(PathSteeringTest, TheLookPointFollowsTheWaypointAtTheHeightOfTheWayCovered) {
  hooks.next_path = Found({0, 0, 75, 2, 0, 77, 0, 0, 85}, {0, 0, 0});
  const float point[3] = {0, 4, 85};
  float look[3];
  c->SteerToPoint(point, look, false);  // asks
  c->SteerToPoint(point, look, false);  // the path is taken
  ASSERT_TRUE(c->HasFoundPath());
  EXPECT_FLOAT_EQ(look[0], 2.0f);
  EXPECT_FLOAT_EQ(look[2], 77.0f);
  EXPECT_NEAR(look[1], 4.0f * std::hypot(2.0f, 2.0f) / 10.0f, 1e-5f);
  hooks.next_path.state = ControlWorldHooks::PathAnswer::kFailed;
  C* other = manager->CreateController(nullptr, Make(0, 75), {10, 20, kControllerEnemy, 0});
  other->step = 1.0f;
  other->SteerToPoint(point, look, false);
  EXPECT_FLOAT_EQ(look[1], 4.0f) << "without a path the point itself";
}

TEST_F(PathSteeringTest, PostChecksArriveFailWhenStuckOrOnAnotherFloorAndReleaseTheRoute) {
  hooks.next_path.state = ControlWorldHooks::PathAnswer::kFailed;
  hooks.routes[3] = {1, 0};
  hooks.routes[3].resize(2 + 24, 0);
  const float route_point[4] = {0, 0, 80, 0};
  std::memcpy(hooks.routes[3].data() + 2, route_point, 16);
  c->route_id = 3;
  c->ResolveRoute();
  c->route_point = 0;
  float post[3];
  EXPECT_TRUE(c->PostCheck(post, false, true)) << "on the way";
  EXPECT_FLOAT_EQ(post[2], 80.0f) << "the route point is the post";
  c->path.stuck_time = 601.0f;
  EXPECT_FALSE(c->PostCheck(post, false, true));
  EXPECT_NE(c->flags_d & C::kDRefused, 0);
  EXPECT_NE(c->flags_c & C::kCArrived, 0);
  EXPECT_EQ(c->route_id, 0u) << "the route binding is released";
  EXPECT_EQ(hooks.route_released, 1);
  // Without a route the placement position is the post.
  c->path.stuck_time = 0.0f;
  c->flags_c = c->flags_d = 0;
  self->placement_position[2] = 75.2f;
  EXPECT_TRUE(c->PostCheck(post, true, true)) << "arrived, keep going";
  EXPECT_NE(c->flags_c & C::kCArrived, 0);
  EXPECT_EQ(c->flags_d & C::kDRefused, 0);
  self->placement_position[1] = 3.0f;  // above twice the radius plus the height
  EXPECT_FALSE(c->PostCheck(post, true, true));
  EXPECT_NE(c->flags_d & C::kDRefused, 0);
}

}  // namespace
}  // namespace npc_test
