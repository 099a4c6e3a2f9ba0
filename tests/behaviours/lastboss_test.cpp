// Lastboss2's staged performance (the status's damage filter, the announcements, the
// reinforcements, the reticle condition) and Lastboss3's aura stages and attacks.
#include <cmath>

#include "actors/actor_component.h"
#include "behaviours/bosses/lastboss2_components.h"
#include "behaviours/bosses/lastboss3_components.h"
#include "behaviours/harness/behaviour_harness.h"
#include "behaviours/harness/world_post_recorder.h"
#include "characters/character_component.h"
#include "characters/character_links.h"
#include "characters/character_status.h"

namespace app::actor::testing {
namespace {

using Performance = CharacterLastboss2ComponentForPerformance;
using Aura = CharacterLastboss3ComponentForExtraModeControl;

std::vector<uint8_t> PerformanceSetting(uint32_t first_stage_order, uint8_t aura_switch = 1) {
  BlockWriter w;
  for (uint32_t i = 0; i < 4; ++i) w.U32(100 + i);                      // reinforcement orders
  w.U32(first_stage_order).U32(11).U32(12).U32(13);                     // stage orders
  w.U32(0).U32(0).U32(5).U8(aura_switch);                               // effect, bone, strength, switch
  return w.bytes();
}

class LastbossTest : public BehaviourHarness {
 protected:
  static bool Unique(Character& c, const char* name, const std::vector<uint8_t>& block) {
    return BattleOf(c).HandleBehaviorEventBlock(H("character_unique"), H(name),
                                                BehaviorBlock(block.data(), static_cast<uint32_t>(block.size())), 0);
  }
  static void PointTarget(Character& c, float x, float y, float z) {
    auto& t = Component<ActorComponentForActionTarget>(c);
    t.has_target = 1;
    t.target_point[0] = x, t.target_point[1] = y, t.target_point[2] = z;
  }
  // One hit of `damage` and reaction kind from `attacker` committed on `boss`'s status;
  // answers the hit points it lost.
  static int32_t Hit(Character& boss, Character& attacker, int32_t damage, uint32_t kind) {
    CharacterStatus* s = boss.character_status();
    AttackCollisionParam param;
    param.damage = damage;
    param.reaction_kind = kind;
    const float at[3] = {0.0f, 1.0f, 0.0f};
    EXPECT_TRUE(s->AcceptHit(attacker.character_status(), &param, at));
    const int32_t before = s->hit_points.current;
    s->CommitHits();
    return before - s->hit_points.current;
  }
};

TEST_F(LastbossTest, PerformanceStagesFilterAnnounceAndStepAside) {
  struct Row {
    const char* what;
    uint32_t stage, kind;
    int32_t damage, lost;
    uint32_t kind_after;
    bool announced, guard, stage_end;
  };
  const Row rows[] = {
      {"kind 8 in stage 0: not announced, the damage lands", 0, 8, 10, 10, 0, false, false, false},
      {"stage 0 holds the hit off", 0, 3, 10, 0, 0, true, true, false},
      {"stage 1 too", 1, 3, 10, 0, 0, true, true, false},
      {"stage 2 halves, rounding down", 2, 3, 7, 3, 0, true, false, false},
      {"stage 3 takes it whole and ends the aura", 3, 3, 7, 7, 0, true, false, true},
      {"stage 4: the status's own rules", 4, 3, 7, 7, 3, false, false, false},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    WorldPostRecorder world;
    Character& boss = MakeFighter("lastboss2", {}, "lastboss2");
    Character& hero = MakeTarget("hero", 0.0f, 0.0f, 3.0f);
    boss.character_status()->hit_points = {100, 100, 0, 0, 0};
    const std::vector<uint8_t> setting = PerformanceSetting(10);
    ASSERT_TRUE(ApplyCharacterRecord(&boss, CharacterRecord::kLastboss2PerformanceSetting, setting.data(),
                                     static_cast<uint32_t>(setting.size())));
    Performance* p = GetLastboss2Performance(&boss);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(boss.character_status()->aura_on, 1);
    p->stage = row.stage;
    EXPECT_EQ(Hit(boss, hero, row.damage, row.kind), row.lost);
    const CharacterStatus* s = boss.character_status();
    EXPECT_EQ(s->damage.reaction_kind, row.kind_after);
    EXPECT_EQ((s->hit_guard & CharacterStatus::kHitGuardHeld) != 0, row.guard);
    EXPECT_EQ(s->stage_end != 0, row.stage_end);
    EXPECT_EQ(s->aura_on == 0, row.stage_end);
    const auto posts = world.Of(app::kNotifyCharacterEventOrder);
    ASSERT_EQ(posts.size(), row.announced ? 1u : 0u);
    if (row.announced) {
      const auto order = posts[0].As<app::WorldNotificationForCharacterEventOrder>();
      EXPECT_EQ(order.actor_id, core::AcquireActorId(&boss));
      EXPECT_EQ(order.order_kind, 0u);
      EXPECT_EQ(order.order_ids[0], 10u + row.stage);
      EXPECT_EQ(order.order_ids[1], 10u + row.stage);
    }
    characters_.clear();
  }
}

TEST_F(LastbossTest, AnInactivePerformanceOrAShortRecordLeavesHitsAlone) {
  WorldPostRecorder world;
  Character& boss = MakeFighter("lastboss2", {}, "lastboss2");
  Character& hero = MakeTarget("hero", 0.0f, 0.0f, 3.0f);
  boss.character_status()->hit_points = {100, 100, 0, 0, 0};
  std::vector<uint8_t> setting = PerformanceSetting(10);
  setting.pop_back();
  EXPECT_FALSE(ApplyCharacterRecord(&boss, CharacterRecord::kLastboss2PerformanceSetting, setting.data(),
                                    static_cast<uint32_t>(setting.size())))
      << "a record shorter than its layout is ignored";
  EXPECT_FALSE(GetLastboss2Performance(&boss)->IsPerformanceActive());
  EXPECT_EQ(Hit(boss, hero, 9, 3), 9);
  setting = PerformanceSetting(0);  // no first stage order: not active
  ASSERT_TRUE(ApplyCharacterRecord(&boss, CharacterRecord::kLastboss2PerformanceSetting, setting.data(),
                                   static_cast<uint32_t>(setting.size())));
  EXPECT_EQ(Hit(boss, hero, 9, 3), 9);
  EXPECT_TRUE(world.posts.empty());
}

TEST_F(LastbossTest, ReinforcementOrdersAreReusedCyclically) {
  WorldPostRecorder world;
  Character& boss = MakeFighter("lastboss2", {}, "lastboss2");
  const std::vector<uint8_t> setting = PerformanceSetting(10);
  ASSERT_TRUE(ApplyCharacterRecord(&boss, CharacterRecord::kLastboss2PerformanceSetting, setting.data(),
                                   static_cast<uint32_t>(setting.size())));
  Performance* p = GetLastboss2Performance(&boss);
  Enter(boss, "COMMON_ATTACK");
  Frame(boss);
  EXPECT_TRUE(world.Of(lastboss2::kReinforceOrderNotification).empty()) << "nothing asked";
  for (int i = 0; i < 6; ++i) {
    p->reinforcePending = 1;
    Frame(boss);
    EXPECT_EQ(p->reinforcePending, 0);
  }
  const auto posts = world.Of(lastboss2::kReinforceOrderNotification);
  ASSERT_EQ(posts.size(), 6u);
  const uint32_t expected[6] = {100, 101, 102, 103, 100, 101};
  for (int i = 0; i < 6; ++i) EXPECT_EQ(posts[i].As<uint32_t>(), expected[i]) << i;
  EXPECT_EQ(p->reinforceCount, 6u);
}

TEST_F(LastbossTest, ReticleTargetIsExposedWhileThePerformanceRuns) {
  Character& boss = MakeFighter("lastboss2", {}, "lastboss2");
  Character& hero = MakeFighter("hero");
  auto& reticle = Component<CharacterComponentForTargetingReticle>(hero);
  const auto ask = [&](uint8_t expected) {
    return Condition(hero, "RETICLE_TARGET_EXPOSED", {expected}, "behavior");
  };
  EXPECT_EQ(ask(1), 0) << "no target";
  reticle.target_actor_id = core::AcquireActorId(&boss);
  EXPECT_EQ(ask(1), 0) << "the performance is not set";
  const std::vector<uint8_t> setting = PerformanceSetting(10);
  ASSERT_TRUE(ApplyCharacterRecord(&boss, CharacterRecord::kLastboss2PerformanceSetting, setting.data(),
                                   static_cast<uint32_t>(setting.size())));
  EXPECT_EQ(ask(1), 1);
  EXPECT_EQ(ask(0), 0);
  EXPECT_EQ(Condition(hero, "RETICLE_TARGET_EXPOSED", {}, "behavior"), 0) << "no flag byte";
}

TEST_F(LastbossTest, StrikePointFollowsTheStage) {
  Character& boss = MakeFighter("lastboss2", {}, "lastboss2");
  SetActorYaw(&boss, 0.0f);
  boss.control_node.UpdateSelf();
  Performance* p = GetLastboss2Performance(&boss);
  float out[3];
  const struct {
    uint32_t stage;
    bool answer;
    float x, z;
  } rows[] = {{0, false, 0, 0}, {1, true, 1, 0}, {2, true, 0, 1}, {4, true, 0, 1}, {5, false, 0, 0}};
  for (const auto& r : rows) {
    p->stage = r.stage;
    EXPECT_EQ(p->GetPerformanceStrikePoint(out, &boss), r.answer) << r.stage;
    EXPECT_NEAR(out[0], r.x, 1e-5f) << r.stage;
    EXPECT_NEAR(out[2], r.z, 1e-5f) << r.stage;
  }
}

// Lastboss3.

std::vector<uint8_t> AuraSetting(uint32_t percent1, uint32_t effect1, uint32_t percent2, uint32_t effect2) {
  BlockWriter w;
  w.U32(percent1).U32(effect1).U32(percent2).U32(effect2).U32(0);
  return w.bytes();
}

TEST_F(LastbossTest, AuraStagesClimbAndNeverComeDown) {
  struct Row {
    const char* what;
    uint32_t effect1;
    std::vector<int32_t> hit_points;  // one frame each
    std::vector<uint32_t> stages;
  };
  const Row rows[] = {
      {"one large hit crosses both: stage 2 at once", 1, {100, 20}, {0, 2}},
      {"in order, and healing brings nothing back", 1, {60, 40, 20, 90}, {0, 1, 2, 2}},
      {"no stage-1 effect: straight to stage 2", 0, {40, 20}, {0, 2}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    Character& boss = MakeFighter("lastboss3", {}, "lastboss3");
    const std::vector<uint8_t> setting = AuraSetting(50, row.effect1, 25, 2);
    EXPECT_FALSE(boss.OnParamMessage(CharacterRecord::kLastboss3ExtraModeSetting, setting.data(), 19))
        << "a record shorter than its five words is ignored";
    ASSERT_EQ(boss.FindComponent<Aura>(), nullptr);
    ASSERT_TRUE(boss.OnParamMessage(CharacterRecord::kLastboss3ExtraModeSetting, setting.data(),
                                    static_cast<uint32_t>(setting.size())));
    Aura* aura = boss.FindComponent<Aura>();
    ASSERT_NE(aura, nullptr);
    EXPECT_FALSE(boss.OnParamMessage(CharacterRecord::kLastboss3ExtraModeSetting, setting.data(),
                                     static_cast<uint32_t>(setting.size())))
        << "the first extra mode component stays";
    Enter(boss, "COMMON_ATTACK");
    for (size_t i = 0; i < row.hit_points.size(); ++i) {
      boss.character_status()->hit_points = {row.hit_points[i], 100, 0, 0, 0};
      Frame(boss);
      EXPECT_EQ(aura->auraStage, row.stages[i]) << i;
    }
    characters_.clear();
  }
}

TEST_F(LastbossTest, BlueAttackTurnsIntoItsToleranceAndEndsOnItsTimer) {
  const float desired = 1.0471976f;  // 60 degrees
  struct Row {
    const char* what;
    float tolerance, time;
    float final_yaw;
    bool finishes;
  };
  const Row rows[] = {
      {"turns until the target is within the tolerance", 0.5f, 0.5f, desired - 0.5f, true},
      {"a target at the tolerance's edge is not turned toward", desired, 0.5f, 0.0f, true},
      {"no timer: the attack never ends by itself", 0.5f, 0.0f, desired - 0.5f, false},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    Character& boss = MakeFighter("lastboss3", {}, "lastboss3");
    PointTarget(boss, 10.0f * std::sin(desired), 0.0f, 10.0f * std::cos(desired));
    Enter(boss, "BLUE_ATTACK");
    EXPECT_TRUE(Unique(boss, "BLUE_ATTACK_TURN", BlockWriter().F32(3.0f).F32(row.tolerance).bytes()));
    if (row.time > 0.0f) {
      EXPECT_TRUE(Unique(boss, "BLUE_ATTACK_TIME", BlockWriter().F32(row.time).bytes()));
    }
    const int frames = Frames(boss, 120);
    EXPECT_EQ(finished_, row.finishes);
    if (row.finishes) {
      EXPECT_NEAR(frames, 30, 1);
    }
    EXPECT_NEAR(boss.root_yaw(), row.final_yaw, 0.06f);
    characters_.clear();
  }
}

TEST_F(LastbossTest, RushEndsWhenItsHitLandsAndHandsOverToTheCutScene) {
  WorldPostRecorder world;
  Character& boss = MakeFighter("lastboss3", {}, "lastboss3");
  Character& hero = MakeTarget("hero", 0.0f, 0.0f, 30.0f);
  boss.AddComponent(new CharacterComponentForCutSceneAttack(0, 7, 8));
  PointTarget(boss, 0.0f, 0.0f, 30.0f);
  Enter(boss, "RUSH_ATTACK");
  EXPECT_FALSE(Frame(boss));
  boss.character_status()->RecordLandedHit(core::AcquireActorId(&hero), 123);
  boss.character_status()->CommitHits();
  EXPECT_FALSE(Frame(boss)) << "another attack's hit";
  boss.character_status()->RecordLandedHit(core::AcquireActorId(&hero), lastboss3::kRushHit);
  boss.character_status()->CommitHits();
  EXPECT_TRUE(Frame(boss));
  const auto posts = world.Of(app::kNotifyCharacterEventOrder);
  ASSERT_EQ(posts.size(), 1u);
  const auto order = posts[0].As<app::WorldNotificationForCharacterEventOrder>();
  EXPECT_EQ(order.order_kind, 2u);
  EXPECT_EQ(order.order_ids[0], 7u);
  EXPECT_EQ(order.order_ids[1], 8u);
}

}  // namespace
}  // namespace app::actor::testing
