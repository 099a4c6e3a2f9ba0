// The battle component's events and conditions of the attack, approach, warp and avoid
// works: each event's effect, the same block one byte short (no effect, still handled),
// the filters and the conditions.
#include "behaviours/harness/behaviour_harness.h"
#include "behaviours/harness/boss_world_fixture.h"
#include "collision/collision_checker.h"
#include "collision/collision_shape_capsule.h"
#include "collision/collision_shape_sphere.h"

namespace app::actor::testing {
namespace {

using Attack = Battle::BehaviorWorkForAttack;
using Approach = Battle::BehaviorWorkForApproachAttack;
using Aerial = Battle::BehaviorWorkForAerialApproachAttack;
using Warp = Battle::BehaviorWorkForApproachWarp;
using Avoid = Battle::BehaviorWorkForAvoid;

class ConditionsEventsTest : public BehaviourHarness {};

BlockWriter ApproachBlock(uint8_t once, uint8_t profile = 0, uint8_t check = 0, uint8_t stance = 0) {
  BlockWriter w;
  w.F32(1.0f).F32(6.0f).F32(20.0f).F32(3.0f).F32(1.2f).F32(2.0f).F32(0.7f).F32(1.5f);
  w.U8(profile).U8(check).U8(stance).U8(once);
  return w;
}

TEST_F(ConditionsEventsTest, EventRowsTakeEffectAndAreIgnoredOneByteShort) {
  struct Row {
    const char* behavior;
    const char* event;
    BlockWriter block;
    std::function<bool(Character&)> changed;  // the effect is visible
  };
  BlockWriter aerial;
  aerial.F32(1.0f).F32(8.0f).F32(30.0f).F32(2.0f).F32(0.05f).F32(1.5f).F32(0.5f).F32(2.0f).F32(0.25f);
  aerial.U8(0).U8(0).U8(0);
  BlockWriter warp;
  warp.F32(2.0f).F32(4.0f).F32(0.5f).U32(8).U32(3).F32(0.25f).U8(1);
  BlockWriter state;
  state.Key("combo_a1").U8(1);
  BlockWriter homing;
  homing.F32(30.0f).U8(0).U8(0).U8(0).U8(0);
  BlockWriter shift;
  shift.F32(0.0f).F32(0.0f).F32(0.0f).U8(1).U8(0).U8(0);
  BlockWriter change;
  change.U32(9).U8(0).U8(0).U8(0);
  BlockWriter launch;
  launch.U32(0).F32(5.0f).F32(0.0f).F32(2.0f).U8(1);
  BlockWriter turn, duration, input;
  turn.F32(30.0f);
  duration.F32(45.0f);
  input.U8(1);
  const Row rows[] = {
      {"COMMON_AERIAL_APPROACH_ATTACK", "SET_AERIAL_APPROACH", aerial,
       [](Character& c) {
         auto* w = BattleOf(c).BattleWorkAs<Aerial>();
         return w->active == 1 && std::fabs(w->maxAngle - std::cos(0.5f)) < 1e-6f && w->frameLimit == 120.0f &&
                w->tiltReturnFrames == 15.0f && w->arriveDistanceSquared == 2.25f;
       }},
      {"COMMON_APPROACH_ATTACK", "SET_APPROACH", ApproachBlock(0),
       [](Character& c) {
         auto* w = BattleOf(c).BattleWorkAs<Approach>();
         return w->active == 1 && std::fabs(w->turnPerFrame - 0.02f) < 1e-6f && w->maxAngle == 0.7f &&
                w->frameLimit == 90.0f && w->arriveDistanceSquared == 4.0f;
       }},
      {"COMMON_APPROACH_WARP", "SET_APPROACH_WARP", warp,
       [](Character& c) {
         auto* w = BattleOf(c).BattleWorkAs<Warp>();
         return w->slotCount == 8 && w->preferredSlots == 3 && w->countdown == 0.25f &&
                (w->warpOptions & Warp::kSnapToGround) != 0 && (w->flags & Warp::kCounting) != 0;
       }},
      {"COMMON_ATTACK", "SET_ATTACK_STATE", state,
       [](Character& c) { return BattleOf(c).BattleWorkAs<Attack>()->openStates != 0; }},
      {"COMMON_ATTACK", "START_ATTACK_HOMING", homing,
       [](Character& c) {
         auto& h = Component<CharacterComponentForAttackHoming>(c);
         return std::fabs(h.lungeDuration - 0.5f) < 1e-6f && (h.turnFlags & CharacterComponentForAttackHoming::kTurnRequested) != 0;
       }},
      {"COMMON_ATTACK", "SHIFT_ATTACK_TARGET", shift,
       [](Character& c) {
         // Mode 1: halfway between the target point (50 along +z) and the owner.
         return BattleOf(c).BattleWorkAs<Attack>()->targetPoint[2] == 25.0f;
       }},
      {"COMMON_ATTACK", "CHANGE_ATTACK", change,
       [](Character& c) {
         auto* w = BattleOf(c).BattleWorkAs<Attack>();
         return w->attackId == 9 && w->searchRequest == 6 && w->searchParamA == 0.5f;
       }},
      {"COMMON_AVOID", "SET_AVOID_LAUNCH", launch,
       [](Character& c) {
         auto* w = BattleOf(c).BattleWorkAs<Avoid>();
         return w->launchSpeed == 5.0f && w->launchBrake == 2.0f && w->kind == 1 && (w->flags & Avoid::kParametersSet);
       }},
      {"COMMON_AVOID", "SET_AVOID_TURN", turn,
       [](Character& c) { return std::fabs(BattleOf(c).BattleWorkAs<Avoid>()->turnDuration - 0.5f) < 1e-6f; }},
      {"COMMON_AVOID", "SET_AVOID_DURATION", duration,
       [](Character& c) {
         auto* w = BattleOf(c).BattleWorkAs<Avoid>();
         return std::fabs(w->duration - 0.75f) < 1e-6f && (w->flags & Avoid::kDurationSet) != 0;
       }},
      {"COMMON_AVOID", "SET_AVOID_INPUT", input,
       [](Character& c) { return (BattleOf(c).BattleWorkAs<Avoid>()->flags & Avoid::kUseInput) != 0; }},
  };
  for (const Row& row : rows) {
    for (const bool short_block : {true, false}) {
      SCOPED_TRACE(std::string(row.event) + (short_block ? " one byte short" : ""));
      Character& c = MakeFighter("fighter", {{.id = 9, .search_request = 6, .search_a = 0.5f}});
      Component<ActorComponentForAttackAction>(c);
      Component<CharacterComponentForAttackHoming>(c);
      auto& target = Component<ActorComponentForActionTarget>(c);
      target.has_target = 1;
      target.target_point[2] = 50.0f;
      Enter(c, row.behavior);
      EXPECT_TRUE(Event(c, row.event, short_block ? row.block.Short() : row.block.bytes())) << "always handled";
      EXPECT_EQ(row.changed(c), !short_block);
    }
  }
}

TEST_F(ConditionsEventsTest, TheCharactersEntriesHandTheBlockSizeOn) {
  Character& c = MakeFighter("fighter");
  Enter(c, "COMMON_AVOID");
  BlockWriter duration;
  duration.F32(30.0f);
  const auto& bytes = duration.bytes();
  EXPECT_TRUE(c.HandleEvent(H("character"), H("SET_AVOID_DURATION"), bytes.data(), 3, 0));
  EXPECT_FLOAT_EQ(BattleOf(c).BattleWorkAs<Avoid>()->duration, 2.0f) << "a short block changes nothing";
  EXPECT_TRUE(c.HandleEvent(H("character"), H("SET_AVOID_DURATION"), bytes.data(), 4, 0));
  EXPECT_NEAR(BattleOf(c).BattleWorkAs<Avoid>()->duration, 0.5f, 1e-6f);

  // The timed turn's block {speed, tolerance, frames}: a short one is consumed unread.
  const float turn[3] = {6.0f, 0.1f, 60.0f};
  EXPECT_TRUE(c.HandleEvent(H("character"), Character::kSetBehaviorTurnEvent, turn, 11, 0));
  EXPECT_EQ(BattleOf(c).turn_speed, 0.0f);
  EXPECT_TRUE(c.HandleEvent(H("character"), Character::kSetBehaviorTurnEvent, turn, 12, 0));
  EXPECT_EQ(BattleOf(c).turn_speed, 6.0f);

  Enter(c, "COMMON_APPROACH_ATTACK");
  BattleOf(c).BattleWorkAs<Approach>()->result = 3;
  BlockWriter success;
  success.Key("SUCCESS");
  EXPECT_FALSE(c.TestCondition(H("behavior"), H("APPROACH_RESULT"), success.bytes().data(), 3));
  EXPECT_TRUE(c.TestCondition(H("behavior"), H("APPROACH_RESULT"), success.bytes().data(), 4));
}

TEST_F(ConditionsEventsTest, AnEventWhoseWorkIsMissingIsConsumedWithoutEffect) {
  Character& c = MakeFighter("fighter");
  Enter(c, "COMMON_AVOID");
  EXPECT_TRUE(Event(c, "SET_APPROACH", ApproachBlock(0).bytes()));
  EXPECT_NE(BattleOf(c).BattleWorkAs<Avoid>(), nullptr);
  EXPECT_FALSE(Event(c, "NOT_AN_EVENT", {})) << "an unknown name is not handled";
  EXPECT_FALSE(BattleOf(c).HandleBehaviorEventBlock(H("effect"), H("SET_APPROACH"), {}, 0));
}

TEST_F(ConditionsEventsTest, ApproachOnceAndRestartAndTheFilters) {
  Character& c = MakeFighter("fighter");
  auto& action = Component<ActorComponentForStandardAction>(c);
  action.stance = 2;
  Enter(c, "COMMON_APPROACH_ATTACK");
  Approach* w = BattleOf(c).BattleWorkAs<Approach>();
  ASSERT_TRUE(Event(c, "SET_APPROACH", ApproachBlock(1).bytes()));
  w->frames = 10.0f;
  w->result = 1;
  Event(c, "SET_APPROACH", ApproachBlock(1).bytes());
  EXPECT_EQ(w->frames, 10.0f) << "once: a second event during the approach changes nothing";
  Event(c, "SET_APPROACH", ApproachBlock(0).bytes());
  EXPECT_EQ(w->frames, 0.0f) << "not once: it restarts";
  EXPECT_EQ(w->result, 0);

  struct Filter {
    const char* what;
    BlockWriter block;
    bool applies;
  };
  const uint8_t profile_flag_set[] = {1};
  c.profile_record = app::system::ParamView(profile_flag_set, 1);
  const Filter filters[] = {
      {"stance matches", ApproachBlock(0, 0, 1, 2), true},
      {"stance differs", ApproachBlock(0, 0, 1, 3), false},
      {"profile: only while the flag is 0", ApproachBlock(0, 1), false},
      {"profile: only while the flag is set", ApproachBlock(0, 2), true},
  };
  for (const Filter& f : filters) {
    SCOPED_TRACE(f.what);
    w->frames = 5.0f;
    Event(c, "SET_APPROACH", f.block.bytes());
    EXPECT_EQ(w->frames == 0.0f, f.applies);
  }
}

TEST_F(ConditionsEventsTest, AbilityRequirementOfTheAvoidLaunch) {
  Character& c = MakeFighter("fighter");
  c.character_status()->ability_levels[3] = 2;
  struct Case {
    uint32_t requirement;
    bool applies;
  };
  // Index 3 at level 2 passes; level 1 does not; index 4 (entry 0) counts as level 1.
  const Case cases[] = {{0, true}, {(3u << 4) | 2u, true}, {(3u << 4) | 1u, false}, {(4u << 4) | 1u, true},
                        {(4u << 4) | 2u, false}};
  for (const Case& k : cases) {
    SCOPED_TRACE(k.requirement);
    Enter(c, "COMMON_AVOID");
    BlockWriter launch;
    launch.U32(k.requirement).F32(5.0f).F32(0.0f).F32(2.0f).U8(0);
    Event(c, "SET_AVOID_LAUNCH", launch.bytes());
    EXPECT_EQ(BattleOf(c).BattleWorkAs<Avoid>()->launchSpeed == 5.0f, k.applies);
  }
}

TEST_F(ConditionsEventsTest, ConditionTable) {
  Character& c = MakeFighter("fighter");
  auto& action = Component<ActorComponentForAttackAction>(c);
  BlockWriter success, failed, expect1, expect0;
  success.Key("SUCCESS");
  failed.Key("FAILED");
  expect1.U8(1);
  expect0.U8(0);

  Enter(c, "COMMON_APPROACH_ATTACK");
  Approach* w = BattleOf(c).BattleWorkAs<Approach>();
  EXPECT_EQ(Condition(c, "APPROACH_RESULT", success.bytes()), 0) << "running";
  w->result = 3;
  EXPECT_EQ(Condition(c, "APPROACH_RESULT", success.bytes()), 1);
  EXPECT_EQ(Condition(c, "APPROACH_RESULT", failed.bytes()), 0);
  w->result = 2;
  EXPECT_EQ(Condition(c, "APPROACH_RESULT", failed.bytes()), 1);
  EXPECT_EQ(Condition(c, "APPROACH_RESULT", failed.Short()), 0) << "short block: handled, 0";

  action.pending_requests = 0;
  EXPECT_EQ(Condition(c, "ATTACK_ACTION_IDLE", expect1.bytes()), 1);
  EXPECT_EQ(Condition(c, "ATTACK_ACTION_IDLE", expect0.bytes()), 0);
  action.pending_requests = 2;
  EXPECT_EQ(Condition(c, "ATTACK_ACTION_IDLE", expect0.bytes()), 1);
  EXPECT_EQ(Condition(c, "ATTACK_ACTION_IDLE", {}), 0);

  EXPECT_EQ(Condition(c, "ATTACK_HIT_LANDED", {}), 0);
  w->hitLanded = 1;
  EXPECT_EQ(Condition(c, "ATTACK_HIT_LANDED", {}), 1);

  // Follow-ups need the attack-motion mark, an extra mode that is ready and the choice.
  BlockWriter follow;
  follow.Key("combo_a2").U8(1);
  w->nextChosen = 1;
  w->nextReversed = 1;
  w->nextState = H("combo_a2");
  EXPECT_EQ(Condition(c, "ATTACK_FOLLOW_UP_IS", follow.bytes()), 0) << "no attack motion yet";
  EXPECT_EQ(Condition(c, "ATTACK_FOLLOW_UP_REVERSED", expect0.bytes()), 1) << "negated";
  ASSERT_TRUE(Event(c, "MARK_ATTACK_MOTION", {}));
  EXPECT_EQ(Condition(c, "ATTACK_FOLLOW_UP_IS", follow.bytes()), 1);
  EXPECT_EQ(Condition(c, "ATTACK_FOLLOW_UP_REVERSED", expect1.bytes()), 1);
  c.action_lock = 1;
  EXPECT_EQ(Condition(c, "ATTACK_FOLLOW_UP_IS", follow.bytes()), 0) << "action lock bits held";

  // The target search volume: the default record's is everywhere within 200.
  w->hasTarget = 1;
  w->targetActorId = 0;
  w->targetPoint[0] = 0.0f, w->targetPoint[1] = 1.0f, w->targetPoint[2] = 10.0f;
  EXPECT_EQ(Condition(c, "ATTACK_TARGET_OUTSIDE", {}), 0);
  w->targetPoint[2] = 500.0f;
  EXPECT_EQ(Condition(c, "ATTACK_TARGET_OUTSIDE", {}), 1);
  w->hasTarget = 0;
  EXPECT_EQ(Condition(c, "ATTACK_TARGET_OUTSIDE", {}), 1) << "no target: outside";

  EXPECT_EQ(Condition(c, "NOT_A_CONDITION", {}), -1);
  EXPECT_EQ(Condition(c, "APPROACH_RESULT", success.bytes(), "input"), -1) << "another category";

  ASSERT_TRUE(Event(c, "SET_CHARACTER_FLAG_8", {}));
  EXPECT_NE(c.flag_word & Character::kFlagBehavior8, 0u);
}


// The reticle's attack shape: a sphere at the target, a capsule from the owner to it or to
// the camera's far distance, never turned back when the reach is shorter than the radius;
// no shape without the attack record; the enable byte 0 takes the shape away.
TEST_F(ConditionsEventsTest, TheReticleAttackShapeIsASphereAtTheTargetOrACapsuleTowardsIt) {
  zk::CollisionChecker::Create(qor::memory::GlobalAllocator());
  FakeWorldLink link;
  link.far_distance = 50.0f;
  SetActionWorldLink(&link);
  {
    AttackRecordSpec record;
    record.id = 7;
    Character& c = MakeFighter("archer", {record});
    auto& reticle = Component<CharacterComponentForTargetingReticle>(c);
    auto block = [](uint32_t record_id, float diameter, uint8_t capsule, uint8_t far, uint8_t enable) {
      BlockWriter w;
      w.U32(0).U32(record_id).F32(diameter).F32(0).F32(0);
      w.F32(0).F32(0).F32(0).F32(0).F32(0).F32(0);  // local offset, shape offset
      w.U8(2).U8(5).U8(0).U8(capsule).U8(far).U8(enable);
      return w.bytes();
    };
    auto shape = [&]() -> zk::CollisionShape3D* {
      for (auto* n = c.status->head; n != nullptr; n = n->next) {
        auto* s = static_cast<ActorStatus::StatusShape*>(n);
        if (s->group == ActorCollisionGroup::kAttack && s->slot == 2 && s->id == 5)
          return static_cast<zk::CollisionShape3D*>(s->shape);
      }
      return nullptr;
    };
    struct Row {
      const char* what;
      float target_z, diameter;
      uint8_t capsule, far;
      float axis_z;  // the capsule's length along +z (the sphere: its centre)
    } rows[] = {{"sphere at the target", 10.0f, 2.0f, 0, 0, 10.0f},
                {"capsule to the target", 10.0f, 2.0f, 1, 0, 9.0f},
                {"capsule to the far distance", 10.0f, 2.0f, 1, 1, 49.0f},
                {"target inside the radius", 0.5f, 2.0f, 1, 0, 0.0f}};
    for (const Row& row : rows) {
      SCOPED_TRACE(row.what);
      reticle.target_point[0] = 0.0f, reticle.target_point[1] = 0.0f, reticle.target_point[2] = row.target_z;
      ASSERT_TRUE(Event(c, "SET_RETICLE_ATTACK_SHAPE", block(7, row.diameter, row.capsule, row.far, 1)));
      zk::CollisionShape3D* s = shape();
      ASSERT_NE(s, nullptr);
      float at[3];
      s->GetPosition(at);
      if (row.capsule == 0) {
        EXPECT_NEAR(at[2], row.axis_z, 1e-4f);
        EXPECT_FLOAT_EQ(static_cast<zk::CollisionShapeSphere*>(s)->GetRadius(), 1.0f);
      } else {
        EXPECT_NEAR(at[2], 1.0f, 1e-4f) << "starts one radius out";
        EXPECT_NEAR(s->GetSizeVector()[2], row.axis_z, 1e-4f);
        EXPECT_GE(s->GetSizeVector()[2], 0.0f);
      }
      ASSERT_TRUE(Event(c, "SET_RETICLE_ATTACK_SHAPE", block(7, row.diameter, row.capsule, row.far, 0)));
      EXPECT_EQ(shape(), nullptr) << "disabled";
    }
    ASSERT_TRUE(Event(c, "SET_RETICLE_ATTACK_SHAPE", block(8, 2.0f, 0, 0, 1)));
    EXPECT_EQ(shape(), nullptr) << "no attack record 8";
  }
  SetActionWorldLink(nullptr);
  characters_.clear();
  zk::CollisionChecker::Get()->Update();
  zk::CollisionChecker::Destroy();
}

}  // namespace
}  // namespace app::actor::testing
