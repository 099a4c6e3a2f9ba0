// The attack work: follow-up windows chosen from the motion events and the held request,
// the homing turn and lunge, the attack record read with its size, hits landed.
#include "actors/attack_tables.h"
#include "behaviours/attack_work.h"
#include "actors/actor_world_hooks.h"
#include "behaviours/harness/behaviour_harness.h"

namespace app::actor::testing {
namespace {

using Attack = Battle::BehaviorWorkForAttack;
using Homing = CharacterComponentForAttackHoming;

class AttackWorkTest : public BehaviourHarness {
 protected:
  static void Window(Character& c, const char* state, bool open) {
    BlockWriter b;
    b.Key(state).U8(open ? 1 : 0);
    ASSERT_TRUE(Event(c, "SET_ATTACK_STATE", b.bytes()));
  }
  static void Homing(Character& c, float frames, uint8_t kind) {
    BlockWriter b;
    b.F32(frames).U8(kind).U8(0).U8(0).U8(0);
    ASSERT_TRUE(Event(c, "START_ATTACK_HOMING", b.bytes()));
  }
  static uint32_t Bit(const char* state) { return 1u << AttackStateBitIndex(H(state)); }
};

TEST_F(AttackWorkTest, FollowUpWindowTable) {
  struct Row {
    const char* what;
    std::vector<const char*> open;  // windows opened before the first update
    std::vector<const char*> requested;
    const char* chosen;
    int updates;  // updates until the choice
  };
  const Row rows[] = {
      {"two armed requests: the lower bit wins", {"combo_a3", "combo_a2"}, {"combo_a2", "combo_a3"}, "combo_a2", 2},
      {"a window opened while the input is held is skipped once", {"combo_b1"}, {"combo_b1"}, "combo_b1", 2},
      {"the group's second name with its last name requested needs one more update",
       {"combo_a2"},
       {"combo_a2", "combo_a5"},
       "combo_a2",
       3},
      {"a closed window is never taken", {}, {"combo_a1"}, nullptr, 4},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    Character& c = MakeFighter("fighter");
    auto& action = Component<ActorComponentForAttackAction>(c);
    action.requested_attack_state = 0;
    for (const char* r : row.requested) action.requested_attack_state |= Bit(r);
    Enter(c, "COMMON_ATTACK");
    for (const char* o : row.open) Window(c, o, true);
    Attack* w = BattleOf(c).BattleWorkAs<Attack>();
    int updates = 0;
    while (w->nextState == 0 && updates < 4) {
      Frame(c);
      ++updates;
    }
    EXPECT_EQ(w->nextState, row.chosen != nullptr ? H(row.chosen) : 0u);
    EXPECT_EQ(updates, row.updates);
    EXPECT_EQ(w->nextChosen, row.chosen != nullptr ? 1 : 0);
  }
}

TEST_F(AttackWorkTest, FollowUpKeepsTheInputDirectionAndCarriesOverAsContinued) {
  Character& c = MakeFighter("fighter");
  auto& action = Component<ActorComponentForAttackAction>(c);
  auto& input = Component<ActorComponentForMoveInput>(c);
  action.requested_attack_state = Bit("combo_a2");
  Enter(c, "COMMON_ATTACK");
  Window(c, "combo_a2", true);
  Frame(c);
  input.input_level = 1.0f;
  input.input_world_yaw = 2.5f;
  input.input_angle = 2.5f;  // more than 2 pi / 3 from the facing
  c.OnBehaviorBegin(0.0f);   // the controller writes after the reset
  input.Set(1.0f, 2.5f, 2.5f, 0.0f);
  Frame(c);
  Attack* w = BattleOf(c).BattleWorkAs<Attack>();
  EXPECT_EQ(w->nextState, H("combo_a2"));
  EXPECT_EQ(w->nextReversed, 1);
  EXPECT_FLOAT_EQ(w->nextDirection, 2.5f);
  // The next attack state continues it: the chosen direction stays, the windows reset.
  Enter(c, "COMMON_ATTACK");
  EXPECT_EQ(w->continued, 1);
  EXPECT_FLOAT_EQ(w->nextDirection, 2.5f);
  EXPECT_EQ(w->nextState, 0u);
  EXPECT_EQ(w->openStates, 0u);
}

TEST_F(AttackWorkTest, HomingTurnAndLunge) {
  const float kTurn = 1.5707964f;
  Character& c = MakeFighter("fighter", {{.id = 5, .max_lunge = 4.0f, .stop_distance = 1.0f, .turn_angle = kTurn,
                                          .free_lunge = 3.0f}});
  Component<ActorComponentForAttackAction>(c).attack_id = 5;
  auto& homing = Component<CharacterComponentForAttackHoming>(c);
  MoveOf(c).no_gravity = 1;

  // Duration 0: the whole angle is the rate; the phase is armed but never runs.
  Enter(c, "COMMON_ATTACK");
  Homing(c, 0.0f, 2);
  EXPECT_FLOAT_EQ(homing.turnRate, kTurn);
  Frames(c, 5);
  EXPECT_NE(homing.turnFlags & CharacterComponentForAttackHoming::kTurnRequested, 0);
  EXPECT_FLOAT_EQ(c.root_yaw(), 0.0f);

  // No target: the lunge covers freeLunge along the facing, eased, exactly by its end.
  Enter(c, "COMMON_ATTACK");
  Homing(c, 30.0f, 1);  // half a second
  Frames(c, 10);
  EXPECT_GT(c.position()[2], 0.0f);
  EXPECT_LT(c.position()[2], 3.0f);
  EXPECT_NE(MoveOf(c).stopped & 0x08, 0) << "the move holds while the lunge places it";
  Frames(c, 30);
  EXPECT_NEAR(c.position()[2], 3.0f, 1e-4f);
  EXPECT_NEAR(c.position()[0], 0.0f, 1e-5f);
  EXPECT_EQ(homing.lungeFlags & CharacterComponentForAttackHoming::kLunging, 0);
  EXPECT_EQ(MoveOf(c).stopped & 0x08, 0);
}

TEST_F(AttackWorkTest, LungeTowardATargetStopsAtItsRangeAndTurnsToIt) {
  struct Row {
    const char* what;
    float target_x, target_z;
    uint8_t fixed_lunge;
    bool arrived_at_once;
  };
  const Row rows[] = {
      {"a fixed lunge at a target inside the stopping range: arrived at once, nothing moves", 0.0f, 1.0f, 1, true},
      {"a target ahead: the lunge runs its length toward it", 6.0f, 0.0f, 0, false},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    Character& c = MakeFighter(
        "fighter",
        {{.id = 5, .max_lunge = 4.0f, .stop_distance = 1.0f, .turn_angle = 1.6f, .fixed_lunge = row.fixed_lunge}});
    MoveOf(c).no_gravity = 1;
    Component<ActorComponentForAttackAction>(c).attack_id = 5;
    auto& homing = Component<CharacterComponentForAttackHoming>(c);
    Character& t = MakeTarget("target", row.target_x, 0.0f, row.target_z);
    auto& target = Component<ActorComponentForActionTarget>(c);
    target.has_target = 1;
    target.target_actor_id = core::AcquireActorId(&t);
    Enter(c, "COMMON_ATTACK");
    Homing(c, 30.0f, 0);
    Frame(c);
    if (row.arrived_at_once) {
      EXPECT_NE(homing.lungeFlags & CharacterComponentForAttackHoming::kArrived, 0);
      EXPECT_FLOAT_EQ(c.position()[2], 0.0f);
      continue;
    }
    Frames(c, 40);
    // Length 6 less the stopping range 1 is above the longest lunge: 4.
    EXPECT_NEAR(c.position()[0], 4.0f, 1e-3f);
    EXPECT_NEAR(c.root_yaw(), 1.5707964f, 1e-3f) << "the turn faces the target";
  }
}

TEST_F(AttackWorkTest, AttackRecordsShorterThanTheirLayoutCountAsAbsent) {
  Character& c = MakeFighter("fighter", {{.id = 5, .search_request = 3, .flag_a = 1},
                                         {.id = 6, .search_request = 3, .flag_a = 1, .size = 0x31}});
  const AttackRecordView full = ReadAttackRecord(&c, 5);
  EXPECT_TRUE(full.present);
  EXPECT_EQ(full.flag_a, 1);
  const AttackRecordView cut = ReadAttackRecord(&c, 6);
  EXPECT_FALSE(cut.present);
  EXPECT_EQ(cut.search_request, 0u);
  EXPECT_EQ(cut.distance_a, 200.0f);
  EXPECT_FLOAT_EQ(cut.cone, 3.14159265f);
}

TEST_F(AttackWorkTest, SearchFindsTheNearestOpponentAndTheHitMarksTheWork) {
  Character& c = MakeFighter("fighter", {{.id = 5, .distances = {10.0f, 5.0f, 5.0f}, .cone = 0.8f}});
  c.team_mask = 1;
  Component<ActorComponentForAttackAction>(c).attack_id = 5;
  Character& far = MakeTarget("far", 0.0f, 0.0f, 8.0f);
  Character& near = MakeTarget("near", 0.5f, 0.0f, 4.0f);
  Character& ally = MakeTarget("ally", 0.0f, 0.0f, 2.0f);
  Character& behind = MakeTarget("behind", 0.0f, 0.0f, -1.0f);
  far.team_mask = near.team_mask = behind.team_mask = 2;
  ally.team_mask = 1;
  // The world's actor list (the game world's seam) answers all four.
  struct World : ActorWorldHooks {
    std::vector<uint32_t> ids;
    void PostWorldNotification(uint32_t, const void*) override {}
    ActorIdList LockWorldActorList() override { return {ids.data(), static_cast<uint32_t>(ids.size()), this}; }
    void UnlockWorldActorList() override {}
    void PushGameEvent(uint32_t, const void*, uint32_t) override {}
  } world;
  for (Character* a : {&c, &far, &near, &ally, &behind}) world.ids.push_back(core::AcquireActorId(a));
  SetActorWorldHooks(&world);
  Enter(c, "COMMON_ATTACK");
  Attack* w = BattleOf(c).BattleWorkAs<Attack>();
  w->searchRequest = 1;
  Frame(c);
  SetActorWorldHooks(nullptr);
  EXPECT_EQ(w->hasTarget, 1);
  EXPECT_EQ(w->targetActorId, core::AcquireActorId(&near));
  EXPECT_EQ(w->lastSearch, 1u);
  EXPECT_EQ(w->searchRequest, 0u);

  EXPECT_EQ(w->hitLanded, 0);
  c.character_status()->RecordLandedHit(core::AcquireActorId(&near), 5);
  c.character_status()->CommitHits();
  Frame(c);
  EXPECT_EQ(w->hitLanded, 1);
}

}  // namespace
}  // namespace app::actor::testing
