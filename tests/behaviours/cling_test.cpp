// Clinging: the detector over the cling course, the walk along its edges, the cling
// behaviours and their ways out, and the aerial behaviours.
#include <gtest/gtest.h>

#include <cmath>

#include "behaviours/harness/block_writer.h"
#include "behaviours/harness/cling_fixture.h"
#include "behaviours/behavior_support.h"
#include "behaviours/locomotion/jump_locomotion.h"
#include "behaviours/locomotion/cling_movement.h"
#include "characters/character_component.h"
#include "entity/core/entity_state_machine.h"
#include "entity/move/entity_move_collision.h"
#include "formats/estm_writer.h"

namespace app::actor::testing {
namespace {

namespace b = behaviors;
using ClingTest = ClingFixture;
using D = ActorTerrainDetector;

inline uint32_t H(const char* name) { return qor::util::NameHash(name); }


TEST_F(ClingTest, DetectorFindsTheEdgesAndClassifiesTheirEnds) {
  Character& c = Hang(-1.0f);  // on A
  D& d = Detector(c);
  uint32_t neg = 9, pos = 9;
  float dir[3], length = 0;
  const uint32_t side = d.EvaluateClingEdge(&neg, &pos, dir, &length);
  EXPECT_FLOAT_EQ(length, 2.0f);
  EXPECT_NEAR(dir[0], 1.0f, 1e-6f) << "positive walks toward +x";
  EXPECT_FLOAT_EQ(d.cling_point[side][0], -2.0f);
  EXPECT_EQ(neg, D::kEndPlain) << "the gap edge lies beyond A's start";
  EXPECT_TRUE(d.HasClingPointChanged(side)) << "but it is a candidate within reach";
  EXPECT_EQ(pos, D::kEndContinues);
  EXPECT_NEAR(d.cling_target[0], -1.0f, 1e-5f);
  EXPECT_NEAR(d.cling_target[2], 85.0f, 1e-5f);
  EXPECT_EQ(d.probes[0].valid, 0) << "no floor behind the ledge";
  EXPECT_EQ(d.probes[1].valid, 1);

  d.CommitClingPoint(1 - side);  // onto B
  d.EvaluateClingEdge(&neg, &pos, dir, &length);
  EXPECT_FLOAT_EQ(length, 1.8f);
  EXPECT_EQ(neg, D::kEndContinues);
  EXPECT_EQ(pos, D::kEndOuterCorner);
  d.CommitClingPoint(1);  // B's end at x 1.8: onto C
  d.EvaluateClingEdge(&neg, &pos, dir, &length);
  EXPECT_NEAR(std::fabs(dir[2]), 1.0f, 1e-6f);
  const uint32_t far = std::fabs(d.cling_point[0][2] - 87.0f) < 1e-4f ? 0 : 1;
  EXPECT_EQ(d.end_kind[far], D::kEndInnerCorner) << "E comes back toward the holder";
  EXPECT_EQ(d.end_kind[1 - far], D::kEndOuterCorner);

  surfaces_[1]->SetEnabled(false);  // C goes away under the holder
  uint32_t p2 = 0, n2 = 0;
  EXPECT_FALSE(d.ProbeWalls(0.5f, 0.5f, &p2, &n2));
  EXPECT_EQ(d.cling_valid, 0);
}

TEST_F(ClingTest, WalkAlongEdges) {
  // Points along B measured from x 0; margin 0.2 (m = 0.21).
  struct Row {
    const char* what;
    float from, distance;
    uint32_t positive_end;  // forced end kind ahead
    bool candidate;         // a neighbour beyond B's end
    float to;               // x expected (NAN: unchanged)
    uint8_t reached, lost;
  } rows[] = {
      {"inside the edge", 0.9f, 0.5f, D::kEndOuterCorner, true, 1.4f, 0, 0},
      {"1.5 + 0.5 past a plain end with a candidate", 1.5f, 0.5f, D::kEndPlain, true, 1.6f, 1, 0},
      {"0.3 + 1.6: longer than the way from the start", 0.3f, 1.6f, D::kEndPlain, true, NAN, 1, 0},
      {"1.5 + 0.5 without a candidate", 1.5f, 0.5f, D::kEndPlain, false, NAN, 0, 1},
      {"0.3 + 1.6 without a candidate", 0.3f, 1.6f, D::kEndPlain, false, NAN, 0, 1},
      {"0.3 back 0.8: onto A with the rest", 0.3f, -0.8f, D::kEndOuterCorner, true, -0.5f, 0, 0},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.what);
    Character& c = Hang(0.9f);
    D& d = Detector(c);
    surfaces_[1]->SetEnabled(r.candidate);
    uint32_t p = 0, n = 0;
    ASSERT_TRUE(d.ProbeWalls(0.5f, 0.5f, &p, &n));
    ClingPoint cp;
    float at[3] = {r.from, 2.0f, 85.0f};
    b::FindClingPoint(c.state_behavior(), &cp, at, 0.0f);
    ASSERT_FLOAT_EQ(cp.edgeLength, 1.8f);
    cp.positiveEnd = r.positive_end;
    b::WalkClingEdge(c.state_behavior(), &cp, at, 0.2f, r.distance);
    EXPECT_NEAR(at[0], std::isnan(r.to) ? r.from : r.to, 1e-5f);
    EXPECT_EQ(cp.reachedPositive, r.reached);
    EXPECT_EQ(cp.reachedNegative, 0);
    EXPECT_EQ(cp.lost, r.lost);
    surfaces_[1]->SetEnabled(true);
  }
  // From the middle of A, 0.5 either way moves exactly 0.5.
  Character& c = Hang(-1.0f);
  for (float step : {0.5f, -0.5f}) {
    ClingPoint cp;
    float at[3] = {-1.0f, 2.0f, 85.0f};
    b::FindClingPoint(c.state_behavior(), &cp, at, 0.2f);
    b::WalkClingEdge(c.state_behavior(), &cp, at, 0.2f, step);
    EXPECT_FLOAT_EQ(at[0], -1.0f + step);
  }
}

TEST_F(ClingTest, AWalkCarriesOverOntoAtMost16Edges) {
  // Twenty edges of 0.1 in a row at z 89, from x -4.
  std::vector<float> points, normals;
  for (int e = 0; e < 20; ++e) {
    const float x = -4.0f + 0.1f * static_cast<float>(e);
    points.insert(points.end(), {x, 2, 89, x + 0.1f, 2, 89});
    normals.insert(normals.end(), {0, 0, -1});
  }
  ActorClingCollision* row = AddSurface(points, normals);
  struct Row {
    float distance;
    uint8_t lost;
  } rows[] = {{1.0f, 0}, {1.9f, 1}};
  for (const Row& r : rows) {
    SCOPED_TRACE(r.distance);
    Character& c = Hang(-3.95f, 88.7f);
    ClingPoint cp;
    float at[3] = {-3.95f, 2.0f, 89.0f};
    b::FindClingPoint(c.state_behavior(), &cp, at, 0.0f);
    b::WalkClingEdge(c.state_behavior(), &cp, at, 0.0f, r.distance);
    EXPECT_EQ(cp.lost, r.lost);
    if (r.lost == 0) {
      EXPECT_NEAR(at[0], -2.95f, 1e-4f);
    }
  }
  DestroyActorClingCollision(row);
}

TEST_F(ClingTest, TheCharactersFrameProbesForAnEdgeWhileItHoldsNone) {
  DrivenCharacter& c = Load(-1.0f, 2.0f, 84.7f);
  const float p[3] = {-1.0f, 2.0f, 84.7f};
  Move(c).SetPosition(p, false);
  Move(c).no_gravity |= b::kHoverBit;
  auto& d = Component<ActorTerrainDetector>(c);
  EXPECT_EQ(d.cling_valid, 0);
  Step(c);
  EXPECT_EQ(d.cling_valid, 1);
  EXPECT_NEAR(d.cling_target[2], 85.0f, 1e-5f);
  d.pause_reasons = 4;  // a talk pauses it
  d.ReleaseCling();
  Step(c);
  EXPECT_EQ(d.cling_valid, 0);
}

TEST_F(ClingTest, LeanFollowsTheEdgeSlope) {
  Character& c = Hang(-1.0f);
  const float level[3] = {1, 0, 0}, steep[3] = {std::cos(0.6981f), std::sin(0.6981f), 0}, up[3] = {0, 1, 0};
  struct Row {
    const float* edge;
    float lean;
  } rows[] = {{level, 0.5f}, {steep, 0.0f}, {up, 0.5f}};
  for (const Row& r : rows) {
    b::BlendClingLean(c.state_behavior(), true, r.edge, 0.0f, -1.0f);
    EXPECT_NEAR(c.lean_level, r.lean, 1e-6f);
  }
  // Blended: a sixth of a second by default.
  c.lean_level = 0.0f;
  b::BlendClingLean(c.state_behavior(), false, level, 0.16666666f / 2, -1.0f);
  EXPECT_NEAR(c.lean_level, 0.25f, 1e-6f);
}

TEST_F(ClingTest, StickSidesAndBlendDriveTheShuffle) {
  struct Row {
    float level, angle;
    bool walks;
    float blend;
    uint8_t flags;  // input bits expected
  } rows[] = {
      {1.0f, 0.50f, false, 0, BehaviorWorkForClingMove::kInputForward},
      {1.0f, 0.53f, true, 1.0f, 0},
      {1.0f, 2.60f, true, 1.0f, 0},
      {1.0f, 2.65f, false, 0, BehaviorWorkForClingMove::kInputBackward},
      {0.4f, 1.57f, true, 0.0f, 0},
      {0.65f, 1.57f, true, 0.5f, 0},
      {0.9f, 1.57f, true, 1.0f, 0},
      {0.9f, -1.57f, true, 1.0f, 0},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.angle);
    DrivenCharacter& c = Hang(-1.0f);
    key_ = 0;
    Enter(c, "CLING_MOVE_LOOP");
    auto* w = Work<BehaviorWorkForClingMove>(c);
    ASSERT_NE(w, nullptr);
    Component<ActorComponentForMoveInput>(c).Set(r.level, r.angle, r.angle, r.angle);
    Tick(c);  // starts the slide
    const float x0 = c.cling_anchor_point[0];
    Component<ActorComponentForMoveInput>(c).Set(r.level, r.angle, r.angle, r.angle);
    Tick(c);
    const float moved = c.cling_anchor_point[0] - x0;
    EXPECT_EQ(w->moveFlags & (BehaviorWorkForClingMove::kInputForward | BehaviorWorkForClingMove::kInputBackward),
              r.flags);
    if (r.walks) {
      EXPECT_NEAR(std::fabs(moved), Character::GetClingSpeed(r.blend) * 0.016666666f, 1e-5f);
      EXPECT_EQ(moved > 0, r.angle > 0) << "a positive stick walks toward +x";
      EXPECT_NEAR(w->targetGaitLevel, r.blend, 1e-6f);
    } else {
      EXPECT_FLOAT_EQ(moved, 0.0f);
    }
    EXPECT_NEAR(c.root_yaw(), 0.0f, 1e-6f) << "faces the wall";
    Enter(c, "CLING_CANCEL_FALL");
  }
}

// Walking from A on into B's end with nothing beyond it loses the edge: the shuffle stops
// short of the end and its gait eases back to standing though the stick stays pushed.
TEST_F(ClingTest, AShuffleThatLosesItsEdgeStandsItsGaitDown) {
  DrivenCharacter& c = Hang(-1.0f);
  surfaces_[1]->SetEnabled(false);
  Enter(c, "CLING_MOVE_LOOP");
  auto* w = Work<BehaviorWorkForClingMove>(c);
  ASSERT_NE(w, nullptr);
  float gait_while_walking = 0.0f;
  for (int i = 0; i < 90; ++i) {
    Side(c, 1.0f, 1.57f);
    Tick(c);
    if (w->clingPoint.lost == 0) gait_while_walking = c.gait_level;
  }
  EXPECT_EQ(w->clingPoint.lost, 1) << "nothing beyond the end";
  EXPECT_GT(gait_while_walking, 0.9f) << "it walked at full stick first";
  EXPECT_GT(c.cling_anchor_point[0], 1.0f) << "onto B";
  EXPECT_LT(c.cling_anchor_point[0], 1.8f);
  EXPECT_EQ(w->moveFlags & BehaviorWorkForClingMove::kMoving, 0);
  EXPECT_NEAR(c.gait_level, 0.0f, 1e-3f) << "stands, not walking on the spot";
  surfaces_[1]->SetEnabled(true);
}

TEST_F(ClingTest, MoveStopFollowsTheInputButKeepsTheHold) {
  DrivenCharacter& c = Hang(-1.0f);
  Enter(c, "CLING_MOVE_STOP");
  const float x0 = c.cling_anchor_point[0];
  for (int i = 0; i < 5; ++i) {
    Side(c, 1.0f, 1.57f);
    Tick(c);
  }
  EXPECT_FLOAT_EQ(c.cling_anchor_point[0], x0);
  EXPECT_EQ(PlainCondition(c, "CLING_MOVING", BlockWriter().U32(H("RIGHT")).U8(1).bytes()), 1);
  EXPECT_EQ(PlainCondition(c, "CLING_MOVING", BlockWriter().U32(H("LEFT")).U8(1).bytes()), 0);
}

TEST_F(ClingTest, ClingConditionsReadTheMoveWork) {
  DrivenCharacter& c = Hang(-1.0f);
  const auto moving = [&](const char* side, uint8_t expected) {
    return PlainCondition(c, "CLING_MOVING", BlockWriter().U32(H(side)).U8(expected).bytes());
  };
  EXPECT_EQ(moving("LEFT", 1), 0) << "no cling work: 0, not negated";
  EXPECT_EQ(moving("LEFT", 0), 0);
  EXPECT_EQ(PlainCondition(c, "CLING_INPUT_FORWARD", {}), 0);
  EXPECT_EQ(PlainCondition(c, "NOT_A_CLING_CONDITION", {}), -1);
  EXPECT_TRUE(PlainEvent(c, "SET_CLING_TURN", BlockWriter().F32(6.0f).bytes())) << "handled without its work";
  Enter(c, "CLING_MOVE_LOOP");
  Tick(c);
  EXPECT_EQ(moving("LEFT", 0), 1) << "hanging still";
  EXPECT_EQ(moving("NONE", 1), 1);
  Side(c, 1.0f, 1.57f);
  Tick(c);
  EXPECT_EQ(moving("LEFT", 0), 1) << "moving toward the positive end";
  EXPECT_EQ(moving("RIGHT", 1), 1);
  EXPECT_EQ(moving("RIGHT", 1), 1);
  // Straight up: forward input; the exits by their probe records.
  Side(c, 1.0f, 0.1f);
  Tick(c);
  EXPECT_EQ(PlainCondition(c, "CLING_INPUT_FORWARD", {}), 1);
  EXPECT_EQ(PlainCondition(c, "CLING_INPUT_BACKWARD", {}), 0);
  EXPECT_EQ(PlainCondition(c, "CLING_INPUT_EXIT", BlockWriter().U32(H("down")).bytes()), 1);
  EXPECT_EQ(PlainCondition(c, "CLING_INPUT_EXIT", BlockWriter().U32(H("up")).bytes()), 0) << "no floor to climb onto";
  EXPECT_EQ(PlainCondition(c, "CLING_INPUT_EXIT", BlockWriter().U32(H("any")).bytes()), 1);
  EXPECT_EQ(PlainCondition(c, "CLING_INPUT_EXIT", {}), 0) << "a block too short answers 0";
}

TEST_F(ClingTest, ClingStartFacesTheWallAfterASixthOfASecond) {
  DrivenCharacter& c = Hang(-1.0f, 84.5f);
  SetActorYaw(&c, 0.6f);
  Enter(c, "CLING_START");
  EXPECT_TRUE(Frozen(c));
  EXPECT_EQ(c.cling_anchor_node, &c.control_node);
  int frames = 0;
  bool done = false;
  while (!done && frames < 20) {
    done = Tick(c);
    ++frames;
    if (frames < 10) {
      EXPECT_EQ(PlainCondition(c, "CLING_MOVING", BlockWriter().U32(H("NONE")).U8(1).bytes()), 0);
    }
  }
  EXPECT_EQ(frames, 10);
  EXPECT_FLOAT_EQ(c.root_yaw(), 0.0f);
  EXPECT_NEAR(c.position()[2], 85.0f, 1e-5f) << "the hold moved onto the edge";
  EXPECT_EQ(PlainCondition(c, "CLING_MOVING", BlockWriter().U32(H("NONE")).U8(1).bytes()), 1);
}

TEST_F(ClingTest, ShuffleToTheOuterCornerRequestsTheTurn) {
  DrivenCharacter& c = Hang(1.2f);
  Enter(c, "CLING_MOVE_LOOP");
  auto* w = Work<BehaviorWorkForClingMove>(c);
  ASSERT_NE(w, nullptr);
  int frames = 0;
  for (; frames < 120 && w->cornerRequest == 0; ++frames) {
    Side(c, 1.0f, 1.57f);
    Tick(c);
  }
  EXPECT_EQ(w->cornerRequest, BehaviorWorkForClingMove::kPositiveOuter);
  EXPECT_NEAR(c.cling_anchor_point[0], 1.8f, 1e-4f) << "the hand stops at the corner";
  EXPECT_EQ(PlainCondition(c, "CLING_CORNER_REQUEST", {1}), 1);
  EXPECT_EQ(PlainCondition(c, "CLING_CORNER_REQUEST", {0}), 1);
  EXPECT_EQ(PlainCondition(c, "CLING_CORNER_REQUEST", {3}), 0);
  EXPECT_EQ(PlainCondition(c, "CLING_CORNER_REQUEST", {7}), 0);
}

TEST_F(ClingTest, CornerSwingCoversHalfItsPathInTheSlide) {
  DrivenCharacter& c = Hang(1.5f);
  Enter(c, "CLING_MOVE_LOOP");
  Tick(c);
  Enter(c, "CLING_CORNER_TURN");
  auto* w = Work<BehaviorWorkForClingTurn>(c);
  ASSERT_NE(w, nullptr);
  // The hold kept a body's margin short of the corner, on the edge's line.
  EXPECT_NEAR(w->startPoint[0], 1.8f - (b::ProbeHeight(&c) + 0.01f), 1e-5f);
  EXPECT_NEAR(w->startPoint[2], 85.0f, 1e-5f);
  // A slide of 6 frames to the end ahead (not its own side: B's positive end), with the
  // corner swing.
  ASSERT_EQ(w->clingPoint.side, 0u);
  EXPECT_TRUE(PlainEvent(c, "SET_CLING_SLIDE", BlockWriter().F32(6.0f).U8(0).U8(1).bytes()));
  for (int i = 0; i < 6; ++i) Tick(c);
  ASSERT_EQ(w->cornerPhase, 3);
  const float from[3] = {w->cornerFrom[0], w->cornerFrom[1], w->cornerFrom[2]};
  const float to[3] = {w->cornerTo[0], w->cornerTo[1], w->cornerTo[2]};
  for (int i = 0; i < 3; ++i) EXPECT_NEAR(c.position()[i], (from[i] + to[i]) / 2, 1e-4f) << i;
  EXPECT_EQ(c.root_transform_override, 1);
  EXPECT_FALSE(Tick(c)) << "no crossing yet: it waits at half way";
  // A crossing arriving now takes the second half.
  EXPECT_TRUE(PlainEvent(c, "SET_CLING_CROSS", BlockWriter().F32(6.0f).bytes()));
  int frames = 0;
  bool done = false;
  while (!done && frames < 20) done = Tick(c), ++frames;
  EXPECT_EQ(frames, 6);
  for (int i = 0; i < 3; ++i) EXPECT_NEAR(c.position()[i], to[i], 1e-4f) << i;
  EXPECT_NEAR(b::Wrap(c.root_yaw()), b::Wrap(-qor::math::kPi / 2), 1e-4f) << "facing C's wall (normal +x)";
  uint32_t n = 0, p = 0;
  float dir[3], len;
  Detector(c).EvaluateClingEdge(&n, &p, dir, &len);
  EXPECT_FLOAT_EQ(len, 2.0f) << "holding C";
  Enter(c, "CLING_MOVE_LOOP");
  EXPECT_EQ(c.root_transform_override, 0) << "the exit gives the root back";
}

TEST_F(ClingTest, CancelFallShrinksTheOffsetOverASixthOfASecond) {
  DrivenCharacter& c = Hang(-1.0f);
  Enter(c, "CLING_MOVE_LOOP");
  Tick(c);
  Enter(c, "CLING_CANCEL_FALL");
  EXPECT_FALSE(Frozen(c));
  EXPECT_EQ(c.cling_anchor_node, nullptr);
  const core::EntityMoveCollision& col = *Move(c).collision;
  const float r = col.worker.radius + col.worker.skin;
  EXPECT_FLOAT_EQ(col.centre_offset[2], -r - 0.1f);
  for (int i = 1; i <= 9; ++i) {
    EXPECT_FALSE(Tick(c));
    const float elapsed = i * 0.016666666f;
    EXPECT_NEAR(col.centre_offset[2], -(1.0f - elapsed / 0.16666666f) * r, 1e-5f) << i;
  }
  bool done = Tick(c);
  if (!done) done = Tick(c);  // the tenth step may still land on 1/6 s
  EXPECT_TRUE(done);
  EXPECT_FLOAT_EQ(col.centre_offset[2], 0.0f);
  for (int i = 0; i < 60; ++i) Tick(c);
  EXPECT_LT(c.position()[1], 1.5f) << "it drops";
}

TEST_F(ClingTest, CancelClimbWaitsFrozenForItsSpeed) {
  DrivenCharacter& c = Hang(-1.0f);
  Enter(c, "CLING_MOVE_LOOP");
  Tick(c);
  Enter(c, "CLING_CANCEL_CLIMB");
  const float y0 = c.position()[1];
  for (int i = 0; i < 10; ++i) EXPECT_FALSE(Tick(c));
  EXPECT_TRUE(Frozen(c));
  EXPECT_FLOAT_EQ(c.position()[1], y0);
  EXPECT_NE(c.cling_anchor_node, nullptr);
  EXPECT_TRUE(PlainEvent(c, "SET_CLING_CANCEL_CLIMB", BlockWriter().F32(5.0f).F32(1.0f).bytes()));
  EXPECT_FALSE(Tick(c));
  EXPECT_FALSE(Frozen(c));
  EXPECT_EQ(c.cling_anchor_node, nullptr);
  bool done = false;
  float top = 0;
  for (int i = 0; i < 240 && !done; ++i) done = Tick(c), top = std::max(top, c.position()[1]);
  EXPECT_GT(top, y0 + 1.0f);
  EXPECT_TRUE(done) << "back on the ground";
  EXPECT_NEAR(c.position()[1], 0.0f, 0.05f);
}

TEST_F(ClingTest, ClingJumpTakesTheOtherCandidateAndShufflesOn) {
  // Between A and the gap edge G: candidate 1 is G.
  DrivenCharacter& c = Hang(-2.15f);
  Enter(c, "CLING_MOVE_LOOP");
  Tick(c);
  const float x0 = c.cling_anchor_point[0];
  Enter(c, "CLING_JUMP");
  auto* w = Work<BehaviorWorkForClingJump>(c);
  ASSERT_NE(w, nullptr);
  EXPECT_NE(std::fabs(w->targetPoint[0] - x0), 0.0f);
  EXPECT_TRUE(PlainEvent(c, "SET_CLING_JUMP_TIME", BlockWriter().F32(6.0f).bytes()));
  for (int i = 0; i < 6; ++i) Tick(c);
  EXPECT_EQ(w->arrived, 1);
  EXPECT_NEAR(c.cling_anchor_point[0], w->targetPoint[0], 1e-5f);
  Side(c, 1.0f, 1.57f);
  Tick(c);
  EXPECT_NE(PlainCondition(c, "CLING_MOVING", BlockWriter().U32(H("RIGHT")).U8(1).bytes()), -1);
}

TEST_F(ClingTest, EveryWayOutEndsUnfrozenAndLetGo) {
  const char* holds[] = {"CLING_START", "CLING_MOVE_LOOP", "CLING_MOVE_STOP", "CLING_CORNER_TURN", "CLING_JUMP"};
  const char* outs[] = {"CLING_CANCEL_FALL", "CLING_CANCEL_CLIMB", "AERIAL_LOCOMOTION_JUMP", "AERIAL_LOCOMOTION_START",
                        "AERIAL_LOCOMOTION_MOVE"};
  for (const char* hold : holds) {
    for (const char* out : outs) {
      SCOPED_TRACE(std::string(hold) + " -> " + out);
      DrivenCharacter& c = Hang(-1.0f);
      key_ = 0;
      Enter(c, hold);
      Tick(c);
      EXPECT_TRUE(Frozen(c));
      Enter(c, out);
      if (std::string(out) == "CLING_CANCEL_CLIMB") {
        PlainEvent(c, "SET_CLING_CANCEL_CLIMB", BlockWriter().F32(3.0f).F32(0.0f).bytes());
      }
      Tick(c);
      EXPECT_FALSE(Frozen(c));
      EXPECT_EQ(c.cling_anchor_node, nullptr);
      EXPECT_EQ(c.root_transform_override, 0);
      Enter(c, "AERIAL_LOCOMOTION_MOVE");
    }
  }
}

TEST_F(ClingTest, AerialJumpUsesTheActionVectorWithoutSpendingAJump) {
  struct Row {
    const char* key;
    bool vector;
    float vy;
    uint16_t jumps_left;
  } rows[] = {
      {"AERIAL_LOCOMOTION_JUMP", true, 3.0f, 2},
      {"AERIAL_LOCOMOTION_JUMP", false, 6.0f, 1},   // the air jump speed
      {"AERIAL_LOCOMOTION_START", false, 4.0f, 2},  // the start speed (flag bit 3 clear)
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.key);
    DrivenCharacter& c = Load(0.0f, 5.0f, 80.0f);
    auto& limiter = Component<CharacterComponentForActionLimiter>(c);
    limiter.jump_counter = 2;
    auto& action = Component<ActorComponentForStandardAction>(c);
    if (r.vector) action.action_vector[0] = 1.0f, action.action_vector[1] = 3.0f, action.action_vector[2] = 2.0f;
    action.action_vector_flag = 1;
    key_ = 0;
    Enter(c, r.key);
    EXPECT_NEAR(Move(c).requested_velocity[1], r.vy, 1e-5f);
    EXPECT_EQ(limiter.jump_counter, r.jumps_left);
    EXPECT_EQ(action.action_vector[1], 0.0f) << "used once";
    EXPECT_EQ(action.action_vector_flag, r.vector ? 0 : 1) << "cleared with a used vector only";
  }
}

TEST_F(ClingTest, AerialMoveFromStrafeStartsAFreshTurn) {
  DrivenCharacter& c = Load(0.0f, 5.0f, 80.0f);
  Enter(c, "STRAFE_AERIAL_LOCOMOTION_MOVE");
  Frame(c);
  float* v = Move(c).world_velocity;
  v[0] = 3.0f, v[1] = 0.0f, v[2] = 0.0f;
  Enter(c, "AERIAL_LOCOMOTION_MOVE");
  auto* w = Work<BehaviorWorkForAerialLocomotion>(c);
  ASSERT_NE(w, nullptr);
  EXPECT_FLOAT_EQ(w->turn.progress, 0.0f);
  EXPECT_FLOAT_EQ(w->turn.duration, b::AerialTurn::kSeconds);
  for (int i = 0; i < 12; ++i) Frame(c);
  EXPECT_NEAR(b::Wrap(c.root_yaw()), qor::math::kPi / 2, 0.05f) << "turned toward the velocity";
}

// Through the character's machine: grab the ledge, shuffle to the outer corner, round it,
// and jump off onto the ground below.
TEST_F(ClingTest, ClimbsOnShufflesRoundTheOuterCornerAndJumpsOffThroughItsMachine) {
  DrivenCharacter& c = Hang(1.0f, 84.5f);
  const auto behavior = [](const char* name, std::vector<uint8_t> data) {
    return formats::EstmCondition{H(name), 0, 0, std::move(data), {}};
  };
  const auto input = [](const char* name) { return formats::EstmCondition{H(name), 0, 1, {}, {}}; };
  formats::EstmMachine m;
  m.initial = 1;
  m.arguments = {H("behavior"), H("input")};
  const char* states[] = {"CLING_START", "CLING_MOVE_LOOP", "CLING_CORNER_TURN", "CLING_MOVE_LOOP",
                          "AERIAL_LOCOMOTION_JUMP", "GROUND_LOCOMOTION_LANDING_STOP"};
  const formats::EstmCondition next[] = {behavior("CLING_MOVING", BlockWriter().U32(H("NONE")).U8(1).bytes()),
                                         behavior("CLING_CORNER_REQUEST", {1}), input("turned"), input("jump"),
                                         input("landed")};
  for (uint32_t i = 0; i < 6; ++i) {
    formats::EstmState s{i + 1, 0, 0, {{H(states[i]), 0, {}}}, {}, {}};
    if (i < 5) s.transitions = {formats::EstmTransition{static_cast<uint16_t>(i + 1), 1, 0, {next[i]}}};
    m.states.push_back(s);
  }
  const std::vector<uint8_t> image = formats::BuildEstm(m);
  ASSERT_TRUE(c.CreateStateMachine());
  c.BindStateHooks();
  c.state_machine->AddState(1, image.data(), image.size());
  c.state_machine->RequestState(1, 0);
  const auto run_until = [&](const char* behaviour, int limit) {
    for (int i = 0; i < limit && Behaviour(c) != H(behaviour); ++i) MachineFrame(c);
    return Behaviour(c) == H(behaviour);
  };
  MachineFrame(c);
  ASSERT_EQ(Behaviour(c), H("CLING_START"));
  ASSERT_TRUE(run_until("CLING_MOVE_LOOP", 15)) << "the grab completes";
  EXPECT_NEAR(c.position()[2], 85.0f, 1e-4f);
  Side(c, 1.0f, 1.57f);
  ASSERT_TRUE(run_until("CLING_CORNER_TURN", 120)) << "shuffled to the corner";
  EXPECT_NEAR(c.position()[0], 1.8f, 1e-3f);
  const auto event = [&](const char* name, const std::vector<uint8_t>& block) {
    EXPECT_TRUE(c.HandleEvent(ActionCategory::kCharacter, H(name), block.data(), static_cast<uint32_t>(block.size()), 0));
  };
  event("SET_CLING_SLIDE", BlockWriter().F32(4.0f).U8(0).U8(1).bytes());
  event("SET_CLING_CROSS", BlockWriter().F32(8.0f).bytes());
  event("SET_CLING_TURN", BlockWriter().F32(12.0f).bytes());
  auto* turn = Work<BehaviorWorkForClingTurn>(c);
  ASSERT_NE(turn, nullptr);
  for (int i = 0; i < 30 && (turn->flags & BehaviorWorkForClingTurn::kFinished) == 0; ++i) MachineFrame(c);
  ASSERT_NE(turn->flags & BehaviorWorkForClingTurn::kFinished, 0);
  c.inputs = {H("turned")};
  MachineFrame(c);
  ASSERT_EQ(Behaviour(c), H("CLING_MOVE_LOOP"));
  c.inputs.clear();
  EXPECT_NEAR(b::Wrap(c.root_yaw()), b::Wrap(-qor::math::kPi / 2), 1e-3f) << "facing the side wall";
  EXPECT_GT(c.position()[2], 85.0f) << "round the corner, on C";
  EXPECT_TRUE(Frozen(c));
  Side(c, 0.0f, 0.0f);
  c.inputs = {H("jump")};
  MachineFrame(c);
  ASSERT_EQ(Behaviour(c), H("AERIAL_LOCOMOTION_JUMP"));
  c.inputs.clear();
  EXPECT_FALSE(Frozen(c));
  EXPECT_EQ(c.cling_anchor_node, nullptr);
  int frames = 0;
  for (; frames < 240; ++frames) {
    MachineFrame(c);
    if (frames > 5 && (Move(c).move_flags & core::EntityMove::kGrounded) != 0) break;
  }
  EXPECT_LT(frames, 240) << "down on the ground";
  EXPECT_NEAR(c.position()[1], 0.0f, 0.05f);
  c.inputs = {H("landed")};
  MachineFrame(c);
  EXPECT_EQ(Behaviour(c), H("GROUND_LOCOMOTION_LANDING_STOP"));
}

}  // namespace
}  // namespace app::actor::testing
