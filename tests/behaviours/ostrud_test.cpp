// Ostrud: underground travel through its phases over a terrain with a gap, the blocks
// (walls, drops, steep ground), the emerge search giving up, the Ravask burrow and the
// warp sign.
#include <cmath>
#include <memory>
#include <vector>

#include "actors/actor_component.h"
#include "behaviours/bosses/ostrud_state_behavior_component.h"
#include "behaviours/harness/behaviour_harness.h"
#include "behaviours/harness/boss_terrain.h"
#include "entity/move/entity_move_collision.h"
#include "support/terrain_course.h"

namespace app::actor::testing {
namespace {

using Ostrud = CharacterOstrudComponentForStateBehavior;
using Underground = Ostrud::BehaviorWorkForUndergroundMove;
using Ravask = Ostrud::BehaviorWorkForRavaskAttack;
constexpr float kHalfPi = 1.5707964f;

class OstrudTest : public BehaviourHarness {
 protected:
  void SetUp() override {
    BehaviourHarness::SetUp();
    terrain_ = std::make_unique<BossTerrain>();
    ASSERT_TRUE(terrain_->created());
  }
  void TearDown() override {
    characters_.clear();
    terrain_.reset();
    BehaviourHarness::TearDown();
  }
  void ClearTerrain() { terrain_->Clear(); }
  void AddGround(const course::Source& s) { terrain_->AddGround(s); }
  // The boss at the origin facing `yaw`, hovering (no gravity pulls it through the gap)
  // with a move collision of radius 0.5.
  Character& Boss(float yaw = 0.0f) {
    Character& c = MakeFighter("ostrud", {}, "ostrud");
    c.character_status()->hit_points = {100, 100, 0, 0, 0};
    MoveOf(c).CreateMoveCollision();
    MoveOf(c).no_gravity |= 0x04;
    SetActorYaw(&c, yaw);
    c.control_node.UpdateSelf();
    return c;
  }
  static bool Unique(Character& c, const char* name, const std::vector<uint8_t>& block) {
    return BattleOf(c).HandleBehaviorEventBlock(H("character_unique"), H(name),
                                                BehaviorBlock(block.data(), static_cast<uint32_t>(block.size())), 0);
  }
  static std::vector<uint8_t> TravelBlock(float speed, float pause, float emerge, float after) {
    BlockWriter w;
    w.F32(speed).F32(speed).F32(40.0f).F32(40.0f).F32(0.0f).F32(0.0f).F32(1.0f).F32(1.0f);
    w.F32(pause).F32(emerge).F32(after);
    return w.bytes();
  }
  static Underground* Work(Character& c) { return static_cast<Ostrud&>(BattleOf(c)).WorkAs<Underground>(); }
  bool StepFrame(Character& c) {
    const bool done = Frame(c);
    c.control_node.UpdateSelf();
    return done;
  }

  std::unique_ptr<BossTerrain> terrain_;
};

TEST_F(OstrudTest, TravelsIsBlockedAtTheGapAndSurfacesAtTheEmergePoint) {
  course::Source ground;
  ground.Floor(-5.0f, 5.0f, -5.0f, 10.0f, 0.0f);
  ground.Floor(-5.0f, 5.0f, 13.0f, 40.0f, 0.0f);
  AddGround(ground);
  Character& c = Boss();
  Enter(c, "OSTRUD_UNDERGROUND_MOVE_START");
  ASSERT_NE(Work(c), nullptr);
  Enter(c, "OSTRUD_UNDERGROUND_MOVE");
  for (int i = 0; i < 5; ++i) EXPECT_FALSE(StepFrame(c));
  EXPECT_FLOAT_EQ(c.position()[2], 0.0f) << "not armed: nothing moves";
  ASSERT_TRUE(Unique(c, "OSTRUD_SET_UNDERGROUND_MOVE", TravelBlock(4.0f, 0.2f, 0.5f, 0.2f)));
  Underground* w = Work(c);
  ASSERT_NE(w, nullptr);
  std::vector<uint32_t> phases{w->phase};
  float stop_z = 0.0f;
  for (int i = 0; i < 600 && phases.size() < 5; ++i) {
    ASSERT_FALSE(StepFrame(c));
    if (w->phase != phases.back()) {
      if (w->phase == Underground::kPaused) stop_z = c.position()[2];
      phases.push_back(w->phase);
    }
  }
  EXPECT_EQ(phases, (std::vector<uint32_t>{0, 1, 2, 3, 0}));
  EXPECT_GT(stop_z, 8.5f);
  EXPECT_LT(stop_z, 10.0f) << "stopped before the edge";
  EXPECT_GT(c.position()[2], 13.0f) << "resurfaced beyond the gap";
  EXPECT_NEAR(w->emergePoint[2], stop_z + 0.6f + 1.0f * 3, 0.6f) << "the third probe";
  EXPECT_EQ(c.warp_request, 1);
  EXPECT_TRUE(std::isfinite(c.root_yaw()));
}

TEST_F(OstrudTest, AnEmergeSearchThatFindsNothingGivesUpAfterSixHundredProbes) {
  course::Source ground;
  ground.Floor(-5.0f, 5.0f, -5.0f, 3.0f, 0.0f);
  AddGround(ground);
  Character& c = Boss();
  Enter(c, "OSTRUD_UNDERGROUND_MOVE_START");
  ASSERT_TRUE(Unique(c, "OSTRUD_SET_UNDERGROUND_MOVE", TravelBlock(4.0f, 0.1f, 0.5f, 0.2f)));
  Enter(c, "OSTRUD_UNDERGROUND_MOVE");
  const int frames = Frames(c, 1000);
  EXPECT_TRUE(finished_);
  Underground* w = Work(c);
  ASSERT_NE(w, nullptr);
  EXPECT_EQ(w->phase, Underground::kSearching);
  EXPECT_GE(w->probeCount, 600u);
  EXPECT_GT(frames, 599);
  EXPECT_LT(c.position()[2], 3.0f) << "ends where it stands";
}

TEST_F(OstrudTest, BlocksByWallAngleDropAndSlope) {
  struct Row {
    const char* what;
    float ramp_degrees;  // along +x from the boss; 0: flat ground, -1: none
    float wall_degrees;  // a wall contact this far from the forward axis; -1: none
    bool blocked;
  };
  const Row rows[] = {
      {"flat ground", 0.0f, -1.0f, false},
      {"a 45-degree ramp", 45.0f, -1.0f, false},
      {"a 55-degree ramp", 55.0f, -1.0f, true},
      {"no ground ahead", -1.0f, -1.0f, true},
      {"a wall 20 degrees off the forward axis", 0.0f, 20.0f, true},
      {"a wall 40 degrees off it", 0.0f, 40.0f, false},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    ClearTerrain();
    course::Source ground;
    ground.Floor(-5.0f, 0.0f, -5.0f, 5.0f, 0.0f);
    if (row.ramp_degrees == 0.0f) ground.Floor(0.0f, 10.0f, -5.0f, 5.0f, 0.0f);
    if (row.ramp_degrees > 0.0f) ground.Ramp(0.0f, 3.0f, -5.0f, 5.0f, row.ramp_degrees);
    AddGround(ground);
    Character& c = Boss(kHalfPi);  // facing +x
    if (row.wall_degrees >= 0.0f) {
      const float a = row.wall_degrees * 3.14159265f / 180.0f;
      core::EntityMove& m = MoveOf(c);
      m.move_flags |= core::EntityMove::kMotionStopped;
      m.collision->worker.wall_point[0] = std::cos(a);
      m.collision->worker.wall_point[2] = std::sin(a);
    }
    EXPECT_EQ(static_cast<Ostrud&>(BattleOf(c)).IsUndergroundBlocked(), row.blocked);
    characters_.clear();
  }
}

TEST_F(OstrudTest, RavaskEndsCloseOrOutOfTimeCountingHeight) {
  struct Row {
    const char* what;
    bool target;
    float tx, ty, tz;
    float close, limit, speed;
    bool reached;
    int frames;  // frames until finished (armed from the first)
  };
  const Row rows[] = {
      {"a target within the close distance", true, 0, 0, 1, 2.0f, 5.0f, 4.0f, true, 1},
      {"straight above: the height counts", true, 0, 10, 0, 2.0f, 0.05f, 4.0f, false, 3},
      {"no time limit ends it at once", true, 0, 0, 30, 2.0f, 0.0f, 4.0f, false, 1},
      {"no target point: distance 0 reaches", false, 0, 0, 0, 2.0f, 5.0f, 4.0f, true, 1},
      {"speed 0 keeps the turn rate finite", true, 0, 0, 30, 2.0f, 0.5f, 0.0f, false, 30},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    course::Source ground;
    ground.Floor(-50.0f, 50.0f, -50.0f, 50.0f, 0.0f);
    ClearTerrain();
    AddGround(ground);
    Character& c = Boss();
    if (row.target) {
      auto& t = Component<ActorComponentForActionTarget>(c);
      t.has_target = 1;
      t.target_point[0] = row.tx, t.target_point[1] = row.ty, t.target_point[2] = row.tz;
    }
    Enter(c, "OSTRUD_RAVASK_ATTACK");
    BlockWriter b;
    b.F32(row.close).F32(row.limit).F32(row.speed).F32(10.0f).F32(0.0f).F32(2.0f).F32(0.1f).F32(0.1f).F32(0.1f);
    ASSERT_TRUE(Unique(c, "OSTRUD_SET_RAVASK", b.bytes()));
    const int frames = Frames(c, 200);
    EXPECT_TRUE(finished_);
    EXPECT_NEAR(frames, row.frames, 1);
    EXPECT_EQ(Condition(c, "OSTRUD_RAVASK_REACHED", {1}, "character"), row.reached ? 1 : 0);
    EXPECT_EQ(Condition(c, "OSTRUD_RAVASK_REACHED", {0}, "character"), row.reached ? 0 : 1);
    const Ravask* w = static_cast<Ostrud&>(BattleOf(c)).WorkAs<Ravask>();
    ASSERT_NE(w, nullptr);
    EXPECT_TRUE(std::isfinite(w->turnRate));
    EXPECT_TRUE(std::isfinite(c.root_yaw()));
    characters_.clear();
  }
}

TEST_F(OstrudTest, WarpSignLastsItsSecondsAndOtherWorksLeaveTheConditionAlone) {
  Character& c = Boss();
  Enter(c, "OSTRUD_WARP_PRELIMINARY");
  bool answer = true;
  const uint8_t expected = 1;
  EXPECT_TRUE(BattleOf(c).QueryBehaviorConditionBlock(H("character"), ostrud::kRavaskReached,
                                                      BehaviorBlock(&expected, 1), &answer));
  EXPECT_TRUE(answer) << "not a Ravask work: unwritten";
  EXPECT_NEAR(Frames(c, 200), 80, 1);
  EXPECT_TRUE(finished_);
}

}  // namespace
}  // namespace app::actor::testing
