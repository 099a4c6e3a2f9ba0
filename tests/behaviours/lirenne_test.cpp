// Lirenne's Moonvell dash and finish on her component.
#include <cmath>

#include "actors/actor_component.h"
#include "actors/status/actor_status.h"
#include "behaviours/bosses/lirenne_state_behavior_component.h"
#include "behaviours/characters/union_action_component.h"
#include "behaviours/harness/world_post_recorder.h"
#include "behaviours/harness/behaviour_harness.h"
#include "collision/collision_checker.h"

namespace app::actor::testing {
namespace {

using Lirenne = CharacterLirenneComponentForStateBehavior;
using Dash = Lirenne::BehaviorWorkForMoonvellAttack;

class LirenneTest : public BehaviourHarness {
 protected:
  void SetUp() override {
    BehaviourHarness::SetUp();
    zk::CollisionChecker::Create(qor::memory::GlobalAllocator());
  }
  void TearDown() override {
    characters_.clear();
    zk::CollisionChecker::Get()->Update();
    zk::CollisionChecker::Destroy();
    BehaviourHarness::TearDown();
  }
  static bool Unique(Character& c, const char* name, const std::vector<uint8_t>& block) {
    return BattleOf(c).HandleBehaviorEventBlock(H("character_unique"), H(name),
                                                BehaviorBlock(block.data(), static_cast<uint32_t>(block.size())), 0);
  }
  static std::vector<uint8_t> DashBlock(float max_distance, float frames, float extra) {
    BlockWriter w;
    w.F32(max_distance).F32(frames).U32(5).F32(extra);
    return w.bytes();
  }
  Character& Boss() {
    Character& c = MakeFighter("lirenne", {}, "lirenne");
    Component<ActorComponentForAttackAction>(c);
    MoveOf(c).move_flags |= core::EntityMove::kLanded;  // on the ground
    return c;
  }
  static void PointTarget(Character& c, float x, float y, float z) {
    auto& t = Component<ActorComponentForActionTarget>(c);
    t.has_target = 1;
    t.target_point[0] = x, t.target_point[1] = y, t.target_point[2] = z;
  }
  static Dash* DashOf(Character& c) { return static_cast<Lirenne&>(BattleOf(c)).WorkAs<Dash>(); }
};

TEST_F(LirenneTest, DashHitsAndTheFinishStrikesTheSameVictim) {
  Character& c = Boss();
  Character& victim = MakeTarget("victim", 0.0f, 0.0f, 4.0f);
  const uint32_t victim_id = core::AcquireActorId(&victim);
  PointTarget(c, 0.0f, 0.0f, 6.0f);
  Enter(c, "LIRENNE_MOONVELL_ATTACK");
  Dash* w = DashOf(c);
  ASSERT_NE(w, nullptr);
  EXPECT_EQ(w->flags & Dash::kFromAir, 0);
  EXPECT_FALSE(Frame(c)) << "no parameters: nothing but the attack work";
  EXPECT_EQ(w->flags & Dash::kAimed, 0);
  ASSERT_TRUE(Unique(c, "LIRENNE_SET_MOONVELL", DashBlock(10.0f, 30.0f, 1.0f)));
  EXPECT_FALSE(Frame(c));
  EXPECT_NE(w->flags & Dash::kAimed, 0);
  EXPECT_EQ(Condition(c, "LIRENNE_MOONVELL_HIT", {}, "character"), 0);
  c.character_status()->RecordLandedHit(victim_id, 0);
  c.character_status()->RecordLandedHit(99, 0);
  c.character_status()->CommitHits();
  const int frames = Frames(c, 120);
  EXPECT_TRUE(finished_);
  EXPECT_NEAR(frames, 32, 2) << "launch, 30 frames of dash, then done";
  EXPECT_EQ(w->hitActorId, victim_id) << "the first hit is kept";
  EXPECT_EQ(Condition(c, "LIRENNE_MOONVELL_HIT", {}, "character"), 1);
  EXPECT_NEAR(c.position()[2], 7.0f, 0.6f) << "(6 + 1) covered over the dash";
  Enter(c, "LIRENNE_MOONVELL_FINISH_ATTACK");
  auto* finish = static_cast<Lirenne&>(BattleOf(c)).WorkAs<Lirenne::BehaviorWorkForMoonvellFinishAttack>();
  ASSERT_NE(finish, nullptr);
  EXPECT_EQ(finish->victimActorId, victim_id);
  const uint32_t before = c.status->CountShapes(ActorCollisionGroup::kAttack);
  EXPECT_TRUE(Unique(c, "LIRENNE_MOONVELL_STRIKE", {1, 2, 3}));
  EXPECT_EQ(c.status->CountShapes(ActorCollisionGroup::kAttack), before) << "a short block strikes nothing";
  BlockWriter strike;
  strike.U32(9).U32(0);
  ASSERT_TRUE(Unique(c, "LIRENNE_MOONVELL_STRIKE", strike.bytes()));
  EXPECT_EQ(c.status->CountShapes(ActorCollisionGroup::kAttack), before + 1);
}

TEST_F(LirenneTest, DashSpeedIsCappedAndADashOfNoTimeEnds) {
  struct Row {
    const char* what;
    float target_z, max_distance, frames;
    float covered;  // along z after the dash
  };
  const Row rows[] = {
      {"a near target: its distance plus the extra", 4.0f, 10.0f, 30.0f, 5.0f},
      {"a far target: capped at maxDistance", 40.0f, 6.0f, 30.0f, 6.0f},
      {"no dash time: no speed, done", 4.0f, 10.0f, 0.0f, 0.0f},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    Character& c = Boss();
    PointTarget(c, 0.0f, 0.0f, row.target_z);
    Enter(c, "LIRENNE_MOONVELL_ATTACK");
    ASSERT_TRUE(Unique(c, "LIRENNE_SET_MOONVELL", DashBlock(row.max_distance, row.frames, 1.0f)));
    Frames(c, 120);
    EXPECT_TRUE(finished_);
    EXPECT_TRUE(std::isfinite(c.position()[2]));
    EXPECT_NEAR(c.position()[2], row.covered, 0.6f);
    characters_.clear();
  }
}

// Her behaviour type brings the union-action component; her parameter record fills its
// order value, and lying down orders the union action from the world.
TEST_F(LirenneTest, HerTypeBringsTheUnionActionHerKnockDownOrders) {
  WorldPostRecorder world;
  Character& c = Boss();
  auto* union_action = c.FindComponent<CharacterLirenneComponentForUnionAction>();
  ASSERT_NE(union_action, nullptr);
  EXPECT_EQ(union_action->orderValue, 0.0f);
  const float value = 0.5f;
  EXPECT_TRUE(c.OnParamMessage(CharacterRecord::kUnionActionOrderValue, &value, sizeof value));
  EXPECT_FLOAT_EQ(union_action->orderValue, 0.5f);
  Enter(c, "DAMAGE_REACTION_LIE_DOWN");
  const std::vector<WorldPostRecorder::Post> orders = world.Of(kUnionActionOrderNotification);
  ASSERT_EQ(orders.size(), 1u);
  const auto order = orders[0].As<WorldNotificationForCharacterUnionActionOrder>();
  EXPECT_EQ(order.actor_id, core::AcquireActorId(&c));
  EXPECT_FLOAT_EQ(order.value, 0.5f);
  // A common fighter has none.
  EXPECT_EQ(MakeFighter("common").FindComponent<CharacterLirenneComponentForUnionAction>(), nullptr);
}

}  // namespace
}  // namespace app::actor::testing
