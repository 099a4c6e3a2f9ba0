#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <memory>
#include <vector>

#include "entity/move/entity_move_collision.h"
#include "entity/move/entity_move_contact.h"
#include "move_fixture.h"
#include "support/terrain_course.h"

namespace core {
namespace {

using W = TerrainCollisionWorker;

class CollisionFixture : public MoveFixture {
 protected:
  void SetUp() override {
    MoveFixture::SetUp();
    SetTerrainCollisionWorld(&course_.world);
  }
  void TearDown() override {
    SetTerrainCollisionWorld(nullptr);
    MoveFixture::TearDown();
  }
  course::Course course_;
};

// A mover with a collision part over the course's ground and wall classes.
struct Walker : Mover {
  Walker(float x, float y, float z) {
    collision = move->CreateMoveCollision();
    collision->worker.ground_mask = 1;
    collision->worker.wall_mask = 4;
    move->acceleration_model = 0;
    Place(x, y, z);
  }
  EntityMoveCollision* collision;
};

TEST_F(CollisionFixture, WalkerStandsOnTheGroundAndFollowsTheRamp) {
  Walker w(-1.0f, 0.5f, 12.0f);
  const float v[3] = {3.0f, 0.0f, 0.0f};
  w.move->SetVelocity(v, true);
  for (int f = 0; f < 100; ++f) {
    Frame();
    w.entity.control_node.UpdateSelf();
  }
  // 3 units a second for 100 frames: 1 unit on the flat, then 4 along the 30 degree
  // ramp, whose steps keep their length.
  EXPECT_NEAR(w.position()[0], 4.0f * std::cos(0.5235988f), 0.1f);
  EXPECT_NEAR(w.position()[1], w.position()[0] * std::tan(0.5235988f), 0.02f);
  EXPECT_NE(w.move->move_flags & EntityMove::kGrounded, 0);
  EXPECT_NE(w.move->move_flags & EntityMove::kOnGround, 0);
}

TEST_F(CollisionFixture, SwitchSettersKeepTheContactMaskSummary) {
  Walker w(-1.0f, 0.5f, 12.0f);
  EntityMoveCollision& c = *w.collision;
  c.SetLandingSwitch(0x04, true);
  c.SetLandingSwitch(0x01, true);
  c.SetLandingSwitch(0x04, false);
  EXPECT_EQ(c.contact_mask(), EntityMoveCollision::kLandingSwitched) << "another owner's bit still holds it";
  c.SetWallSwitch(0x04, true);
  EXPECT_EQ(c.contact_mask(), EntityMoveCollision::kLandingSwitched | EntityMoveCollision::kWallSwitched);
  c.SetLandingSwitch(0x01, false);
  c.SetWallSwitch(0x04, false);
  EXPECT_EQ(c.contact_mask(), 0);
  EXPECT_EQ(c.landing_switch() | c.wall_switch(), 0);
}

TEST_F(CollisionFixture, TeleportStartsTheNextSweepFromTheNewPosition) {
  for (bool teleport : {true, false}) {
    SCOPED_TRACE(teleport);
    Walker w(0.0f, 0.0f, 62.0f);  // inside the closed box
    for (int f = 0; f < 3; ++f) Frame();
    const float outside[3] = {2.0f, 0.0f, 62.0f};
    if (teleport) {
      w.move->SetPosition(outside, true);
    } else {
      SetActorPosition(&w.entity, outside);  // a jump the sweep has to follow
    }
    Frame();
    // Without the warp the sweep would run from inside the box through its wall.
    EXPECT_NEAR(w.position()[0], teleport ? 2.0f : 0.0f, 1e-3f);
  }
}

TEST_F(CollisionFixture, RestitutionReflectsTheDisplacementOffAWall) {
  Walker w(0.0f, 0.0f, 62.0f);
  w.move->restitution = 0.5f;
  Frame();
  const float v[3] = {9.0f, 0.0f, 0.0f};  // 0.15 a frame toward the wall 0.6 away
  w.move->SetVelocity(v, true);
  Frame();
  const float p = w.position()[0] - w.move->previous_position[0];
  ASSERT_GT(p, 0.05f);
  EXPECT_NEAR(w.position()[0], 0.1f, 1e-3f);  // r from the wall
  EXPECT_NE(w.move->move_flags & EntityMove::kBounced, 0);
  EXPECT_NE(w.move->events & EntityMove::kEventBounced, 0);
  EXPECT_NEAR(w.move->world_velocity[0], -0.5f * p, 1e-4f);
  EXPECT_NEAR(w.move->world_velocity[2], 0.0f, 1e-4f);
  // Standing still the next frame, it has not bounced in that frame.
  const float still[3] = {0.0f, 0.0f, 0.0f};
  w.move->SetVelocity(still, true);
  Frame();
  EXPECT_EQ(w.move->move_flags & EntityMove::kBounced, 0);
  EXPECT_EQ(w.move->events & EntityMove::kEventBounced, 0);
}

TEST_F(CollisionFixture, RiderFollowsTheSupportNodeEveryFrame) {
  Walker support(-1.0f, 0.0f, 2.0f);
  Mover rider;
  rider.move->no_gravity = 1;
  ASSERT_TRUE(Attach(rider.move, support.move, nullptr));
  const float v[3] = {2.0f, 0.0f, 0.0f};
  support.move->SetVelocity(v, true);
  for (int f = 0; f < 5; ++f) {
    support.Face(0.0f, 0.2f * static_cast<float>(f), 0.0f);
    Frame();
    support.entity.control_node.UpdateSelf();
    const qor::math::Matrix34& m = *support.entity.control_node.world;
    // Placed from the matrix as it stood in the support's step.
    Frame();
    rider.entity.control_node.UpdateSelf();
    const qor::math::Matrix34& r = *rider.entity.control_node.world;
    for (int row = 0; row < 3; ++row) {
      EXPECT_NEAR(r.m[row][3], m.m[row][3], 1e-4f);
      for (int col = 0; col < 3; ++col) EXPECT_NEAR(r.m[row][col], m.m[row][col], 1e-4f);
    }
  }
}

TEST_F(CollisionFixture, OverlappingCrowdSeparatesAndRestsGrounded) {
  std::vector<std::unique_ptr<Walker>> crowd;
  for (int i = 0; i < 50; ++i) {
    crowd.push_back(std::make_unique<Walker>(0.1f * static_cast<float>(i % 7), 0.0f,
                                             80.0f + 0.1f * static_cast<float>(i / 7)));
    crowd.back()->move->CreateMoveContact()->radius = 0.5f;
  }
  for (int frame = 0; frame < 120; ++frame) {
    Frame();
    for (auto& w : crowd) w->entity.control_node.UpdateSelf();
  }
  float closest = FLT_MAX;
  for (size_t i = 0; i < crowd.size(); ++i) {
    for (size_t j = i + 1; j < crowd.size(); ++j) {
      const float* p = crowd[i]->position();
      const float* q = crowd[j]->position();
      closest = std::min(closest, std::hypot(p[0] - q[0], p[2] - q[2]));
    }
  }
  EXPECT_GT(closest, 1.0f - 0.01f);
  for (const auto& w : crowd) {
    EXPECT_NEAR(w->position()[1], 0.0f, 1e-5f);
    EXPECT_NE(w->move->move_flags & EntityMove::kGrounded, 0);
  }
}

TEST_F(MoveFixture, MoveReadsTheCollisionPartsGroundAndModes) {
  struct Case {
    const char* name;
    bool grounded;
    uint8_t mode;
    float expected_dy;
    uint8_t flags_left;
  } cases[] = {
      {"grounded on the ramp: slope followed", true, 0, 0.05f,
       EntityMove::kOnGround | EntityMove::kMotionStopped},
      {"airborne: flat", false, 0, 0.0f, EntityMove::kOnGround | EntityMove::kMotionStopped},
      {"no ground following clears on-ground", true, W::kModeNoGround, 0.05f,
       EntityMove::kMotionStopped},
      {"no slide clears motion-stopped", true, W::kModeNoSlide, 0.05f, EntityMove::kOnGround},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Mover m;
    EntityMoveCollision* collision = m.move->CreateMoveCollision();
    collision->Suspend();  // only the move's own update runs
    const float n[3] = {-0.5f, 0.8660254f, 0.0f};  // 30 degrees, rising along +x
    for (int i = 0; i < 3; ++i) collision->worker.ground.normal[i] = n[i];
    collision->worker.mode_flags = c.mode;
    m.move->no_gravity = 1;
    m.move->move_flags = static_cast<uint8_t>((c.grounded ? EntityMove::kGrounded : 0) | EntityMove::kOnGround |
                                              EntityMove::kMotionStopped);
    const float v[3] = {6.0f, 0.0f, 0.0f};
    m.move->SetVelocity(v, true);
    m.move->Update(0);
    EXPECT_NEAR(m.position()[0], c.grounded ? 0.1f * std::cos(0.5235988f) : 0.1f, 1e-5f);
    EXPECT_NEAR(m.position()[1], c.expected_dy, 1e-5f);
    EXPECT_EQ(m.move->move_flags & (EntityMove::kOnGround | EntityMove::kMotionStopped), c.flags_left);
  }
}

}  // namespace
}  // namespace core
