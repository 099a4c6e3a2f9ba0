// The action rows run frame by frame on the fixture character: the component words each
// family writes, when it counts as sent and when it finishes.
#include <cmath>

#include "actors/attack_tables.h"
#include "characters/boss_action_components.h"
#include "npc_action_row_fixture.h"

namespace npc_test {
namespace {

constexpr float kPi = 3.14159265f;

class ActionRowsTest : public ActionRowFixture {
 protected:
  void SetUp() override {
    ActionRowFixture::SetUp();
    hooks.next_path.state = ControlWorldHooks::PathAnswer::kFailed;  // no paths: straight lines
    Tags(true, false);
  }
  void Wall(core::EntityMove* m, float nx, float nz) {
    m->move_flags |= core::EntityMove::kMotionStopped;
    m->collision->worker.wall_normal[0] = nx, m->collision->worker.wall_normal[1] = 0.0f;
    m->collision->worker.wall_normal[2] = nz;
  }
  // A territory of one area of radius 3 around the placement position (0, 0, 0).
  void Territory() {
    area_ = {0, 0, 0, 3, 2, 0};
    group->SetAreas(&area_, 1);
  }
  TerritoryArea area_{};
};

TEST_F(ActionRowsTest, StrafeRowsMoveTowardOrAwayFromTheTargetUntilTheirWindow) {
  for (const bool away : {false, true}) {
    const uint32_t row = away ? 42 : 40;
    c->action_flags = 0, c->action_time = 0.0f, c->flags_b = 0;
    Place(self, 0, 75), Place(player, 0, 85);
    self->idle = 1;
    // id 3, variant 5, r 4, minimum 2, no maximum, count 2..2, restart.
    Args a(31);
    a.U32(0, 3).U32(4, 5).F32(8, 4.0f).U32(12, 2).U32(20, 2).U32(24, 2).U8(28, 1);
    EXPECT_FALSE(Exec(row, a));
    EXPECT_NE(sa->request_word & 0x200u, 0u);
    EXPECT_EQ(aa->repeat_count, 2u);
    EXPECT_EQ(sa->action_variant, 5);
    EXPECT_EQ(at->target_actor_id, Id(player));
    EXPECT_NE(c->flags_b & C::kBRestartOnInterrupt, 0);
    EXPECT_EQ(c->flags_b & C::kBRecoverOnInterrupt, 0);
    self->idle = 0;
    EXPECT_FALSE(Exec(row, a)) << "sent";
    int frames = 0;
    while (!Exec(row, a) && frames < 20) {
      ++frames;
      EXPECT_NEAR(std::cos(sa->move_yaw), away ? -1.0f : 1.0f, 1e-6f) << row;
      EXPECT_FLOAT_EQ(sa->move_amount, 1.0f);
      if (!away && frames == 4) Place(self, 0, 82);  // within 4 of the target
    }
    EXPECT_EQ(frames, away ? 2 : 4) << row << ": past the minimum time with the distance met";
    EXPECT_EQ(sa->request_word & 0x200u, 0u) << "the turn request is let go";
  }
}

TEST_F(ActionRowsTest, CircleRowsTakeTheirSideAndCorrectTheDistanceAndAWallEndsThem) {
  struct Case {
    uint32_t row;
    float target_yaw, distance, yaw, amount;
  } cases[] = {
      {46, -0.5f, 6.0f, 0.5f * kPi - 0.2f, 0.4f},   // ahead of the target's facing: left, closing in
      {47, 0.5f, 6.0f, -0.5f * kPi + 0.2f, 0.9f},   // right, closing in
      {46, -0.5f, 12.0f, 0.5f * kPi + 0.2f, 0.4f},  // left, backing off
  };
  for (const Case& k : cases) {
    c->action_flags = 0, c->action_time = 0.0f;
    player->root_angles[1] = k.target_yaw;
    Args a(14);
    a.U32(0, 3).F32(4, k.distance).F32(8, 0.2f);
    EXPECT_FALSE(Exec(k.row, a));
    EXPECT_NEAR(sa->move_yaw, k.yaw, 1e-5f) << k.row;
    EXPECT_FLOAT_EQ(sa->move_amount, k.amount);
    EXPECT_FALSE(Exec(k.row, a));
    EXPECT_TRUE(Exec(k.row, a)) << "after its time, accepting input";
  }
  // A wall the circle heads into ends it at once; one beside it after the first frame.
  core::EntityMove* m = GiveMove();
  player->root_angles[1] = -0.5f;
  Args a(14);
  a.U32(0, 30).F32(4, 6.0f).F32(8, 0.2f);
  Wall(m, -1.0f, 0.0f);
  c->action_flags = 0, c->action_time = 0.0f;
  EXPECT_TRUE(Exec(46, a)) << "heading into the wall";
  Wall(m, 1.0f, 0.0f);
  c->action_flags = 0, c->action_time = 0.0f;
  EXPECT_FALSE(Exec(46, a));
  EXPECT_TRUE(Exec(46, a)) << "the second frame at the wall";
}

TEST_F(ActionRowsTest, MovingAwayWithoutAPathSlidesAlongAWall) {
  Place(player, 0.5f, 80);
  // Row 43: away to 10 from the target, no minimum, maximum 600.
  Args a(15);
  a.F32(0, 10.0f).U32(8, 600);
  EXPECT_FALSE(Exec(43, a));
  const float free_yaw = std::atan2(-0.5f, -5.0f);
  EXPECT_NEAR(sa->move_yaw, free_yaw, 1e-4f) << "straight away from the target";
  EXPECT_FLOAT_EQ(sa->move_amount, 0.4f);
  core::EntityMove* m = GiveMove();
  Wall(m, 0.0f, 1.0f);  // a wall behind the character, facing it
  EXPECT_FALSE(Exec(43, a));
  EXPECT_NEAR(sa->move_yaw, -1.5882497f, 1e-4f) << "along the wall, to the side it was heading";
  // Row 41 moves away along a path: the path is asked for toward the point behind.
  c->ClearPathSteering();
  Place(self, 0, 85), Place(player, 0.5f, 90);
  EXPECT_FALSE(Exec(41, a));
  ASSERT_FALSE(hooks.paths.empty());
  EXPECT_LT(hooks.paths.back().to[2], 85.0f - 9.0f);
}

TEST_F(ActionRowsTest, HeldAttackLowersTheLimitHoldsItsStateBitAndRestoresTheLimit) {
  auto* limiter = new app::actor::CharacterComponentForActionLimiter;
  limiter->base_limit = limiter->current_limit = 5;
  self->AddCharacterComponent(limiter);
  Args a(23);
  a.U32(0, app::actor::AttackInputBitName(4)).U32(4, app::actor::AttackStateBitName(6)).U32(8, 3).U32(12, 2);
  a.U32(16, 1).U8(22, 1);
  Tags(false, true);
  EXPECT_FALSE(Exec(14, a));
  EXPECT_EQ(aa->input_word, 1u << 4);
  EXPECT_EQ(aa->repeat_count, 0u);
  EXPECT_EQ(limiter->current_limit, 1);
  Tags(false, false);
  EXPECT_FALSE(Exec(14, a)) << "the attack began";
  EXPECT_FALSE(Exec(14, a));
  EXPECT_EQ(aa->state_word, 1u << 6) << "the named state is held, not state 1";
  EXPECT_EQ(limiter->current_limit, 1);
  Tags(true, false);
  EXPECT_TRUE(Exec(14, a));
  EXPECT_EQ(limiter->current_limit, 5);
}

TEST_F(ActionRowsTest, HoldInputHoldsItsBitForItsFramesAndAWallEndsIt) {
  Args a(10);
  a.U32(0, app::actor::AttackInputBitName(3)).U32(4, 3);
  int held = 0;
  bool done = false;
  for (int frame = 0; frame < 10 && !done; ++frame) {
    done = Exec(15, a);
    if (aa->input_word == 1u << 3) ++held;
    self->idle = 0;  // taken in the first frame
  }
  EXPECT_TRUE(done);
  EXPECT_EQ(held, 4) << "the frame it was sent, then three frames";
  EXPECT_EQ(aa->input_word, 0u);
  c->action_flags = 0, c->action_time = 0.0f;
  Wall(GiveMove(), 1.0f, 0.0f);
  EXPECT_FALSE(Exec(15, a)) << "sent";
  EXPECT_TRUE(Exec(15, a)) << "the wall ends the hold";
}

TEST_F(ActionRowsTest, ChargeStartsHoldsTheMoveAndLetsGoInsideItsDistance) {
  // Move style 7, stop distance 2, raised by 1, minimum 1, no maximum, not flat.
  Args a(24);
  a.U32(0, 7).F32(4, 2.0f).F32(8, 1.0f).U32(12, 1);
  EXPECT_FALSE(Exec(19, a));
  EXPECT_EQ(sa->move_style, 7u);
  EXPECT_EQ(sa->request_word, 0x80u);
  EXPECT_FLOAT_EQ(at->destination_point[1], 1.0f) << "the raised target is the look point";
  EXPECT_EQ(at->look, 1);
  self->idle = 0;
  EXPECT_FALSE(Exec(19, a));
  EXPECT_FALSE(Exec(19, a));
  EXPECT_EQ(sa->request_word, 0x100u) << "held while far";
  EXPECT_FALSE(Exec(19, a));
  EXPECT_EQ(sa->request_word, 0x100u);
  Place(self, 0, 84);
  EXPECT_TRUE(Exec(19, a)) << "inside the distance past the minimum: let go, accepting";
  EXPECT_EQ(sa->request_word, 0u);
}

TEST_F(ActionRowsTest, ReturnsEndInsideTheTerritoryOrFailOnTimeAndBlockedSteps) {
  Territory();
  struct Case {
    uint32_t row;
    uint8_t stay;
    float stuck;
    int frames;  // until the action ends
    bool failed;
  } cases[] = {
      {20, 1, 700.0f, 6, true},   // staying fails only on time
      {48, 1, 700.0f, 6, true},
      {20, 0, 700.0f, 1, true},   // stuck too long
      {33, 0, 700.0f, 1, true},
      {20, 0, 0.0f, 6, true},     // the time runs out on the way
  };
  for (const Case& k : cases) {
    c->action_flags = 0, c->action_time = 0.0f, c->flags_c = 0;
    c->ClearPathSteering();
    c->path.stuck_time = k.stuck;
    Place(self, 0, 75);
    self->idle = 0;
    Args a(7);
    a.U32(0, 5).U8(6, k.stay);
    int frames = 1;
    while (!Exec(k.row, a) && frames < 20) {
      ++frames;
      if (k.row == 48) {
        EXPECT_FLOAT_EQ(sa->move_amount, 0.9f);
        EXPECT_NEAR(std::cos(sa->move_yaw), -1.0f, 1e-6f) << "running home";
      }
    }
    EXPECT_EQ(frames, k.frames) << k.row;
    EXPECT_EQ((c->flags_d & C::kDRefused) != 0, k.failed) << k.row;
    if (k.row != 33) {
      EXPECT_EQ((c->flags_c & C::kCInsideOverride) != 0, k.failed) << k.row;
    }
  }
  // Inside the territory the return succeeds at once.
  Place(self, 0, 1);
  c->action_flags = 0, c->action_time = 0.0f;
  EXPECT_TRUE(Exec(20, Args(7).U32(0, 5)));
  EXPECT_EQ(c->flags_d & C::kDRefused, 0);
  EXPECT_EQ(c->flags_c & C::kCInsideOverride, 0);
}

TEST_F(ActionRowsTest, WarpsRequestUntilTakenAndReportWhetherTheyArrived) {
  Territory();
  for (const uint32_t row : {49u, 51u}) {
    c->action_flags = 0, c->flags_c = 0;
    Place(self, 0, 75);
    self->idle = 1;
    self->placement_yaw = 1.0f;
    EXPECT_FALSE(Exec(row, nullptr));
    EXPECT_EQ(sa->request_word, 0x80000u);
    EXPECT_FLOAT_EQ(at->destination_point[2], 0.0f) << "toward the placement position";
    self->idle = 0;
    EXPECT_FALSE(Exec(row, nullptr));
    Tags(false, false);
    EXPECT_FALSE(Exec(row, nullptr)) << "warping";
    EXPECT_EQ(sa->request_word, 0u);
    Tags(true, false);
    EXPECT_TRUE(Exec(row, nullptr));
    EXPECT_NE(c->flags_d & C::kDRefused, 0) << row << ": still outside";
    c->action_flags = 0;
    Place(self, 0, 0.2f);
    self->idle = 0;
    EXPECT_FALSE(Exec(row, nullptr));
    EXPECT_TRUE(Exec(row, nullptr));
    EXPECT_EQ(c->flags_d & C::kDRefused, 0) << row << ": arrived";
    EXPECT_EQ((c->flags_c & C::kCArrived) != 0, row == 51);
  }
}

TEST_F(ActionRowsTest, WalkRowsStartTheMoveThenWalkStraightAtTheirPoint) {
  // Row 32: within 3 of the target after 1 frame, at most 50 frames.
  Args a(14);
  a.F32(0, 3.0f).U32(4, 1).U32(8, 50);
  EXPECT_FALSE(Exec(32, a));
  EXPECT_EQ(sa->request_word, 0x80u);
  self->idle = 0;
  EXPECT_FALSE(Exec(32, a));
  EXPECT_FALSE(Exec(32, a));
  EXPECT_EQ(sa->request_word, 0x100u);
  EXPECT_NEAR(sa->move_yaw, 0.0f, 1e-6f);
  EXPECT_FLOAT_EQ(sa->move_amount, 1.0f);
  Place(self, 0, 83);
  EXPECT_TRUE(Exec(32, a));
  // Row 34: to the post facing home; inside the radius it is in position.
  c->action_flags = 0;
  self->placement_position[0] = 0.0f, self->placement_position[2] = 70.0f;
  self->placement_yaw = 0.5f * kPi;
  EXPECT_FALSE(Exec(34, nullptr));
  EXPECT_FALSE(Exec(34, nullptr));
  EXPECT_NEAR(at->destination_point[0], 1.0f, 1e-5f) << "one unit ahead along the placement yaw";
  EXPECT_NEAR(std::cos(sa->move_yaw), -1.0f, 1e-6f);
  Place(self, 0.2f, 70);
  EXPECT_TRUE(Exec(34, nullptr));
  EXPECT_NE(c->flags_c & C::kCArrived, 0);
}

TEST_F(ActionRowsTest, AlertRowsStayInsideTheTerritoryAndTurnToTheAlert) {
  Territory();
  Args move(7);
  move.F32(0, 1.0f);
  EXPECT_TRUE(Exec(57, move)) << "outside the territory";
  EXPECT_NE(c->flags_d & C::kDRefused, 0);
  // Row 59: turn in place to the alert position, then stay 2 frames.
  Place(self, 0, 0);
  c->alert_position[0] = 5.0f, c->alert_position[2] = 0.0f;
  c->action_flags = 0, c->action_time = 0.0f;
  Args look(6);
  look.U32(0, 2);
  EXPECT_FALSE(Exec(59, look));
  EXPECT_EQ(sa->request_word, 0x200u);
  EXPECT_FLOAT_EQ(at->destination_point[0], 5.0f);
  self->idle = 0;
  EXPECT_FALSE(Exec(59, look));
  EXPECT_FALSE(Exec(59, look));
  EXPECT_NEAR(sa->move_yaw, 0.5f * kPi, 1e-5f) << "the turn yaw once the turn was taken";
  self->root_angles[1] = 0.5f * kPi;
  EXPECT_FALSE(Exec(59, look));
  EXPECT_EQ(sa->request_word, 0u);
  EXPECT_FALSE(Exec(59, look));
  EXPECT_TRUE(Exec(59, look));
}

TEST_F(ActionRowsTest, HoverBossAndLocationAttacksWriteTheirComponents) {
  // Row 16: input 12 once, the altitude and its blend.
  auto* alt = new app::actor::CharacterComponentForMaintainAltitude;
  self->AddCharacterComponent(alt);
  EXPECT_FALSE(Exec(16, Args(6).F32(0, 3.0f)));
  EXPECT_EQ(aa->input_word, 1u << 12);
  EXPECT_FLOAT_EQ(alt->held_altitude, 3.0f);
  EXPECT_FLOAT_EQ(alt->blend, 0.5f);
  Tags(false, false);
  EXPECT_FALSE(Exec(16, Args(6)));
  EXPECT_EQ(aa->input_word, 0u);
  Tags(true, false);
  EXPECT_TRUE(Exec(16, Args(6)));

  // Row 24: the data block into the boss component; input 1 and the count every frame.
  auto* data = new app::actor::CharacterBossAttackDataComponent;
  self->AddCharacterComponent(data);
  Args boss(55);
  boss.U8(4, 9).U8(35, 4).U32(36, 77).U32(44, 2).U32(48, 2);
  c->action_flags = 0;
  Tags(false, true);
  EXPECT_FALSE(Exec(24, boss));
  EXPECT_EQ(data->block[0], 9);
  EXPECT_EQ(data->block[31], 4);
  EXPECT_EQ(data->value, 77u);
  EXPECT_EQ(sa->action_variant, 9);
  Tags(false, false);
  EXPECT_FALSE(Exec(24, boss));
  EXPECT_FALSE(Exec(24, boss));
  EXPECT_EQ(aa->input_word, 1u << 1) << "repeated after sending";
  EXPECT_EQ(aa->repeat_count, 2u);

  // Row 23: the input is requested until the picked point is within the attack distance.
  c->action_flags = 0;
  Tags(true, false);
  self->idle = 0;
  at->destination_point[0] = 0.0f, at->destination_point[2] = 80.0f;
  Args loc(26);
  loc.U32(0, app::actor::AttackInputBitName(2)).U32(8, 4).F32(12, 2.0f);
  EXPECT_FALSE(Exec(23, loc));
  EXPECT_EQ(sa->move_style, 4u);
  Tags(false, false);
  EXPECT_FALSE(Exec(23, loc));
  EXPECT_EQ(aa->input_word, 1u << 2) << "5 away";
  Place(self, 0, 79);
  EXPECT_FALSE(Exec(23, loc));
  EXPECT_EQ(aa->input_word, 0u);
  EXPECT_NE(c->action_flags & 32, 0) << "close enough";
}

TEST_F(ActionRowsTest, StanceRequestsEveryFrameAndTakesItsSenseRecord) {
  records->senses[7] = records->senses[1];
  Args a(10);
  a.U32(0, 7).U32(4, 2);
  EXPECT_FALSE(Exec(53, a));
  EXPECT_EQ(sa->request_word, 0x40000u);
  EXPECT_EQ(c->override_sense, nullptr);
  self->idle = 0;
  EXPECT_FALSE(Exec(53, a));
  EXPECT_NE(c->override_sense, nullptr);
  EXPECT_TRUE(Exec(53, a));
  EXPECT_EQ(sa->request_word, 0x40000u);
}

// Every row with a block finishes at once without one, and the policy bytes of its block
// set flag B bits 2 (restart) and 1 (recover).
TEST_F(ActionRowsTest, NullBlocksFinishAtOnceAndPolicyBytesSetTheInterruptFlags) {
  struct Policy {
    uint32_t row, offset;
  } policies[] = {{0, 16}, {9, 8}, {13, 4}, {14, 20}, {15, 8}, {16, 4}, {17, 16}, {18, 8}, {19, 21}, {20, 4},
                  {21, 8}, {23, 24}, {24, 52}, {25, 16}, {26, 0}, {27, 16}, {28, 8}, {29, 16}, {30, 8},
                  {32, 12}, {33, 4}, {35, 16}, {36, 16}, {37, 8}, {38, 12}, {39, 4}, {40, 28}, {41, 12},
                  {42, 28}, {43, 12}, {44, 12}, {45, 20}, {46, 12}, {47, 12}, {48, 4}, {50, 0}, {53, 8},
                  {57, 4}, {58, 4}, {59, 4}, {61, 8}, {75, 8}};
  for (const Policy& p : policies) {
    const uint32_t size = BehaviorGraph::ArgumentSize(kGraphAction, p.row);
    ASSERT_GE(size, p.offset + 2) << p.row;
    c->action_flags = 0, c->action_time = 0.0f, c->flags_b = 0;
    EXPECT_TRUE(Exec(p.row, nullptr)) << p.row << ": no block";
    EXPECT_EQ(c->flags_b, 0) << p.row;
    for (const uint8_t restart : {0, 1}) {
      c->action_flags = 0, c->action_time = 0.0f, c->flags_b = 0;
      Args a(size);
      a.U8(p.offset, restart).U8(p.offset + 1, static_cast<uint8_t>(1 - restart));
      Exec(p.row, a);
      EXPECT_EQ(c->flags_b & (C::kBRestartOnInterrupt | C::kBRecoverOnInterrupt),
                restart ? C::kBRestartOnInterrupt : C::kBRecoverOnInterrupt)
          << p.row;
    }
  }
}

}  // namespace
}  // namespace npc_test
