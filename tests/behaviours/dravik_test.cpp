// Dravik's Velsprint, warp, avoid, fan and return home.
#include <cmath>

#include "actors/actor_component.h"
#include "behaviours/bosses/dravik_state_behavior_component.h"
#include "behaviours/harness/boss_world_fixture.h"
#include "behaviours/harness/recording_spawner.h"
#include "characters/character_component.h"
#include "entity/move/entity_move.h"
#include "characters/character_links.h"
#include "runtime/util/thread_random.h"

namespace app::actor::testing {
namespace {

using Dravik = CharacterDravikComponentForStateBehavior;
using Velsprint = Dravik::BehaviorWorkForVelsprint;
using AvoidWork = CharacterComponentForBattleStateBehavior::BehaviorWorkForAvoid;

class DravikTest : public BossWorldHarness {
 protected:
  Character& Boss() {
    Character& c = MakeFighter("dravik", {}, "dravik");
    c.character_status()->hit_points = {100, 100, 0, 0, 0};
    return c;
  }
  static Dravik& Of(Character& c) { return static_cast<Dravik&>(BattleOf(c)); }
  static std::vector<uint8_t> Go(float distance, float seconds) {
    BlockWriter w;
    w.F32(distance).F32(seconds);
    return w.bytes();
  }
};

TEST_F(DravikTest, AVelsprintOfThirtyOverHalfASecondEndsOnItsThirtiethFrame) {
  Character& c = Boss();
  Enter(c, "DRAVIK_VELSPRINT_UP_NEG");
  EXPECT_FALSE(Frame(c)) << "waiting for the launch";
  EXPECT_TRUE(Unique(c, "DRAVIK_VELSPRINT_GO", Go(30.0f, 0.5f)));
  const Velsprint* w = Of(c).WorkAs<Velsprint>();
  ASSERT_NE(w, nullptr);
  EXPECT_FLOAT_EQ(w->dashFrames, 30.0f);
  EXPECT_FLOAT_EQ(w->dashSpeed, 60.0f);
  EXPECT_EQ(Frames(c, 40), 30);
  const float* v = MoveOf(c).requested_velocity;
  EXPECT_NEAR(v[0], -0.70710677f * 60.0f, 1e-3f);
  EXPECT_NEAR(v[1], 0.70710677f * 60.0f, 1e-3f);
  EXPECT_NEAR(v[2], 0.0f, 1e-4f);
  Enter(c, "DRAVIK_VELSPRINT_END");
  EXPECT_EQ(UniqueCondition(c, "DRAVIK_VELSPRINT_SIDE"), 0) << "direction 4 goes toward -x";
  Enter(c, "DRAVIK_VELSPRINT_FORWARD_POS");
  EXPECT_TRUE(Unique(c, "DRAVIK_VELSPRINT_GO", Go(30.0f, 0.0f)));
  EXPECT_EQ(Of(c).WorkAs<Velsprint>()->dashRequested, 0) << "no duration, no dash";
  Unique(c, "DRAVIK_VELSPRINT_GO", BlockWriter().F32(30.0f).bytes());
  EXPECT_EQ(Of(c).WorkAs<Velsprint>()->dashRequested, 0) << "a block one field short";
  Unique(c, "DRAVIK_VELSPRINT_GO", Go(6.0f, 0.1f));
  Frames(c, 10);
  Enter(c, "DRAVIK_VELSPRINT_END");
  EXPECT_EQ(UniqueCondition(c, "DRAVIK_VELSPRINT_SIDE"), 1);
}

TEST_F(DravikTest, TheSideTestAnswersARandomSideWhenBothOrNeitherAreBlocked) {
  Character& c = Boss();
  int free_sides = 0;
  for (uint32_t seed = 1; seed <= 32; ++seed) {
    qor::util::ThreadRandom::Get().Seed(seed);
    const int asked = UniqueCondition(c, "DRAVIK_SIDE_FREE", {1});
    qor::util::ThreadRandom::Get().Seed(seed);
    EXPECT_EQ(UniqueCondition(c, "DRAVIK_SIDE_FREE", {0}), 1 - asked) << "the argument 0 inverts";
    free_sides += asked;
  }
  EXPECT_GT(free_sides, 0);
  EXPECT_LT(free_sides, 32);
}

TEST_F(DravikTest, TheWarpWaitsForItsEventAndLandsOnTheTargetPoint) {
  Character& c = Boss();
  auto& target = Component<ActorComponentForActionTarget>(c);
  target.target_point[0] = 4.0f, target.target_point[1] = 1.0f, target.target_point[2] = -3.0f;
  Enter(c, "DRAVIK_WARP");
  EXPECT_EQ(Frames(c, 5), 5);
  EXPECT_TRUE(Unique(c, "DRAVIK_WARP_GO", {}));
  EXPECT_TRUE(Frame(c));
  EXPECT_EQ(c.warp_request, 1);
  EXPECT_FLOAT_EQ(c.position()[0], 4.0f);
  EXPECT_FLOAT_EQ(c.position()[2], -3.0f);
}

TEST_F(DravikTest, TheAvoidTurnsAwayFromTheLastAttackerOrKeepsTheOwnYaw) {
  Character& c = Boss();
  Character& attacker = MakeTarget("attacker", 3.0f, 0.0f, 0.0f);
  SetActorYaw(&c, 1.0f);
  c.character_status()->last_attacker_id = core::AcquireActorId(&attacker);
  // Airborne with avoids to spend: the boss's avoid is no common avoid's first, it spends
  // none and counts no chain.
  auto& limiter = Component<CharacterComponentForActionLimiter>(c);
  limiter.avoid_counter = 2;
  ASSERT_EQ(MoveOf(c).move_flags & core::EntityMove::kGrounded, 0);
  Enter(c, "DRAVIK_AVOID");
  const AvoidWork* w = BattleOf(c).BattleWorkAs<AvoidWork>();
  ASSERT_NE(w, nullptr);
  EXPECT_NEAR(w->direction, 1.5707964f, 1e-5f);
  EXPECT_FLOAT_EQ(w->duration, 2.0f);
  EXPECT_EQ(w->chain, 0);
  EXPECT_EQ(limiter.avoid_counter, 2u);
  Frame(c);
  EXPECT_NEAR(w->elapsed, 0.016666666f, 1e-6f) << "the common avoid's update runs";
  const float here[3] = {0.0f, 0.0f, 0.0f};
  core::SetActorPosition(&attacker, here);
  Enter(c, "DRAVIK_AVOID");
  EXPECT_FLOAT_EQ(BattleOf(c).BattleWorkAs<AvoidWork>()->direction, 1.0f) << "the attacker on the boss's spot";
}

TEST_F(DravikTest, AFanSpendsItsShotsAndTheReturnHomePutsTheBossBack) {
  Character& c = Boss();
  RecordingSpawner spawner;
  auto& shots = Component<ActorComponentForAttackAction>(c);
  shots.shots_per_fan = 3;
  shots.shots_left = 2;
  BlockWriter fan;
  fan.U32(7).U32(0).F32(0).F32(1).F32(0).F32(0.5f).U32(0).U32(0);
  Unique(c, "DRAVIK_SHOOT_FAN", fan.bytes());
  EXPECT_TRUE(spawner.requests.empty()) << "no attack work";
  Enter(c, "COMMON_ATTACK");
  Unique(c, "DRAVIK_SHOOT_FAN", fan.Short());
  EXPECT_TRUE(spawner.requests.empty()) << "a block one byte short";
  Unique(c, "DRAVIK_SHOOT_FAN", fan.bytes());
  EXPECT_EQ(spawner.requests.size(), 3u);
  EXPECT_EQ(shots.shots_left, 0u);
  Unique(c, "DRAVIK_SHOOT_FAN", fan.bytes());
  EXPECT_EQ(spawner.requests.size(), 3u) << "no shots left";

  c.placement_position[0] = 5.0f, c.placement_position[2] = 6.0f;
  c.placement_yaw = 0.5f;
  c.ChangeForm(2);
  Enter(c, "DRAVIK_RETURN_HOME");
  EXPECT_EQ(Frames(c, 3), 3);
  Enter(c, "DRAVIK_FACE_TARGET");
  EXPECT_FLOAT_EQ(c.position()[0], 5.0f);
  EXPECT_FLOAT_EQ(c.position()[2], 6.0f);
  EXPECT_NEAR(c.root_yaw(), 0.5f, 1e-6f);
  EXPECT_EQ(c.form_index(), 0);
}

}  // namespace
}  // namespace app::actor::testing
