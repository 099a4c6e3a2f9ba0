// The Quorrel bosses: their form order and stealth, and their guard, rush, rise and stomp.
#include <cmath>
#include <set>

#include "actors/actor_component.h"
#include "behaviours/bosses/quorrel_form_components.h"
#include "behaviours/bosses/quorrel_state_behavior_component.h"
#include "behaviours/harness/boss_effect_fixture.h"
#include "behaviours/harness/boss_world_fixture.h"
#include "behaviours/harness/recording_spawner.h"
#include "characters/character_links.h"

namespace app::actor::testing {
namespace {

using Quorrel = CharacterQuorrelComponentForStateBehavior;
using Order = CharacterQuorrelComponentForChangeForm;
using Stealth = CharacterQuorrelComponentForForm2Stealth;
using Guard = Quorrel::BehaviorWorkForCloakGuardAttack;
using Rush = Quorrel::BehaviorWorkForRushAttack;
using Rising = Quorrel::BehaviorWorkForRisingMoveAttack;
using Stomp = Quorrel::BehaviorWorkForStompAttack;

class QuorrelTest : public BossWorldHarness {
 protected:
  void SetUp() override {
    BossWorldHarness::SetUp();
    SetGameFrameTime(1.0f / 60.0f);
  }
  void TearDown() override {
    SetGameFrameTime(0.0f);
    BossWorldHarness::TearDown();
  }
  Character& Boss(const char* name = "quorrel") {
    Character& c = MakeFighter(name, {}, "quorrel");
    c.character_status()->hit_points = {100, 100, 0, 0, 0};
    return c;
  }
  static Quorrel& Of(Character& c) { return static_cast<Quorrel&>(BattleOf(c)); }
  static Stealth& StealthOf(Character& c) { return *c.FindComponent<Stealth>(); }
  static float FadeTarget(const Character& c) { return c.ramps[Character::kFadeRamp].target; }
  static bool Concealed(const Character& c) { return (c.control_flags & Character::kControlConcealed) != 0; }
  static std::vector<uint8_t> Seconds(float v) { return BlockWriter().F32(v).bytes(); }
};

TEST(QuorrelFormOrder, EachSequenceIsAPermutationAndNoFormFollowsItselfAcrossRefills) {
  Order order(nullptr);
  EXPECT_EQ(order.order[order.position], 0) << "a new component starts on form 0";
  const uint8_t next = order.NextForm();
  EXPECT_TRUE(next == 1 || next == 2);
  uint8_t last = next;
  for (int refill = 0; refill < 200; ++refill) {
    const uint8_t a = order.NextForm();
    if (order.position == 0) {
      EXPECT_NE(a, last) << "refill " << refill;
      std::set<uint8_t> forms(order.order, order.order + 3);
      EXPECT_EQ(forms, (std::set<uint8_t>{0, 1, 2}));
    }
    last = a;
  }
}

TEST_F(QuorrelTest, APairChangesFormVanishesAndReappears) {
  for (const char* name : {"quorrel_a", "quorrel_b"}) {
    SCOPED_TRACE(name);
    Character& c = Boss(name);
    MoveOf(c).CreateMoveContact();
    for (int i = 0; i < 16 && c.form_index() != 1; ++i) {
      Enter(c, "QUORREL_CHANGE_FORM");
      EXPECT_NE(MoveOf(c).contact->disabled & 0x04, 0) << "the body collider is off during the warp";
      Enter(c, "QUORREL_CLOAK_GUARD_ATTACK");  // a state that never ends by itself
      EXPECT_EQ(MoveOf(c).contact->disabled & 0x04, 0);
    }
    ASSERT_EQ(c.form_index(), 1);
    Stealth& s = StealthOf(c);
    EXPECT_EQ(s.active, 1);
    Frame(c);
    EXPECT_EQ(s.phase, Stealth::kVisible) << "the form change's zero-length reappear";
    EXPECT_TRUE(QuorrelMayAct(&c));
    EXPECT_TRUE(Unique(c, "QUORREL_STEALTH_VANISH", Seconds(30.0f)));
    EXPECT_EQ(s.phase, Stealth::kVanishing);
    EXPECT_NEAR(s.duration, 0.5f, 1e-6f);
    Frames(c, 15);
    EXPECT_TRUE(Concealed(c));
    EXPECT_FALSE(QuorrelMayAct(&c));
    EXPECT_NEAR(FadeTarget(c), 1.0f - 15.0f / 30.0f, 0.05f);
    Frames(c, 20);
    EXPECT_EQ(s.phase, Stealth::kConcealed);
    EXPECT_FLOAT_EQ(FadeTarget(c), 1.0f) << "the concealed look at full opacity";
    s.BeginVanish(1.0f);
    EXPECT_EQ(s.phase, Stealth::kConcealed) << "no vanish while concealed";
    EXPECT_TRUE(Unique(c, "QUORREL_STEALTH_REAPPEAR", Seconds(6.0f)));
    EXPECT_EQ(s.phase, Stealth::kReappearing);
    EXPECT_TRUE(QuorrelMayAct(&c));
    Frames(c, 8);
    EXPECT_EQ(s.phase, Stealth::kVisible);
    EXPECT_FLOAT_EQ(FadeTarget(c), 1.0f);
    EXPECT_FALSE(Concealed(c));
  }
}

TEST_F(QuorrelTest, HideBitAndDeathWhileConcealed) {
  Character& c = Boss();
  c.ChangeForm(1);
  Stealth& s = StealthOf(c);
  s.active = 1;
  s.phase = Stealth::kVisible;
  s.BeginVanish(0.1f);
  Frames(c, 10);
  ASSERT_EQ(s.phase, Stealth::kConcealed);
  c.hide_flags |= Character::kHideStealth;
  Frame(c);
  EXPECT_EQ(s.hiddenMirror, 1);
  EXPECT_FLOAT_EQ(FadeTarget(c), 1.0f);
  c.hide_flags = 0;
  Frame(c);
  EXPECT_EQ(s.hiddenMirror, 0);
  EXPECT_TRUE(Concealed(c));
  c.character_status()->hit_points.current = 0;
  Frame(c);
  EXPECT_EQ(s.active, 0);
  EXPECT_FALSE(Concealed(c));
  EXPECT_FLOAT_EQ(c.fade(), 1.0f);
  EXPECT_EQ(s.phase, Stealth::kVisible) << "a zero-length reappear, over in the same step";
  s.phase = Stealth::kConcealed;
  s.active = 1;
  c.ChangeForm(0);
  EXPECT_EQ(s.active, 0) << "any form change ends the stealth";
}

TEST_F(QuorrelTest, TheGuardFiresBothSupportersEachCycleAndEndsWhenTheCounterRunsOut) {
  Character& c = Boss();
  RecordingSpawner spawner;
  auto& attack = Component<ActorComponentForAttackAction>(c);
  attack.running_counter = 1;
  Enter(c, "QUORREL_CLOAK_GUARD_ATTACK");
  BlockWriter b;
  b.F32(0.5f).F32(0.1f).F32(0.3f);
  for (uint32_t id : {11u, 12u}) {
    b.U32(id);
    for (int i = 0; i < 9; ++i) b.F32(i == 0 ? 2.0f : 0.0f);
  }
  Unique(c, "QUORREL_SET_CLOAK_GUARD", b.Short());
  EXPECT_EQ(Of(c).WorkAs<Guard>()->configured, 0) << "one byte short";
  Unique(c, "QUORREL_SET_CLOAK_GUARD", b.bytes());
  Frames(c, 10);
  EXPECT_TRUE(spawner.requests.empty()) << "idle until a guard command";
  EXPECT_TRUE(c.ExecuteCommand(H("character"), H("QUORREL_START_CLOAK_GUARD"), nullptr));
  Frames(c, 70);
  ASSERT_EQ(spawner.requests.size(), 4u) << "two cycles: the counter paid for the second";
  EXPECT_EQ(spawner.requests[0].attack_id, 11u);
  EXPECT_EQ(spawner.requests[1].attack_id, 12u);
  // No target: the aim is 5 ahead; the first offset (2, 0, 0) is clear.
  EXPECT_NEAR(spawner.requests[0].origin[0], 2.0f, 1e-5f);
  EXPECT_NEAR(spawner.requests[0].origin[2], 5.0f, 1e-5f);
  EXPECT_NEAR(spawner.requests[0].angles[1], -1.5707964f, 1e-5f) << "facing the aim point";
  EXPECT_EQ(UniqueCondition(c, "QUORREL_CLOAK_GUARD_ENDED"), 1);
  EXPECT_EQ(attack.running_counter, 0u);
}

TEST_F(QuorrelTest, ARushWithNoDelayLaunchesAtOnceAndDrivesFromTheNextUpdate) {
  Character& c = Boss();
  Enter(c, "QUORREL_RUSH_ATTACK");
  BlockWriter b;
  b.F32(12.0f).F32(3.0f).F32(20.0f).F32(0.5f).F32(0.0f).F32(4.0f).F32(0).F32(0).F32(-1.0f).F32(0.0f);
  Unique(c, "QUORREL_SET_RUSH", b.Short());
  EXPECT_EQ(Of(c).WorkAs<Rush>()->started, 0);
  Unique(c, "QUORREL_SET_RUSH", b.bytes());
  EXPECT_FALSE(Frame(c));
  EXPECT_FLOAT_EQ(MoveOf(c).requested_velocity[2], 12.0f);
  EXPECT_FALSE(Frame(c));
  EXPECT_EQ(MoveOf(c).acceleration_model, 2u);
  EXPECT_FLOAT_EQ(MoveOf(c).max_speed[0], 20.0f);
  EXPECT_EQ(Frames(c, 60), 29) << "rush time 0.5 s from the second update";
}

TEST_F(QuorrelTest, TheRushResetsItsTiltOverTheSecondsItIsGiven) {
  Character& c = Boss();
  Enter(c, "QUORREL_RUSH_ATTACK");
  c.SetBodyPitch(0.5f);
  // Delay 1 s (no launch in this test), tilt hold 0.1 s, tilt reset over 0.25 s.
  BlockWriter b;
  b.F32(12.0f).F32(3.0f).F32(20.0f).F32(5.0f).F32(1.0f).F32(4.0f).F32(0).F32(0).F32(0.1f).F32(0.25f);
  ASSERT_TRUE(Unique(c, "QUORREL_SET_RUSH", b.bytes()));
  Frames(c, 7);
  EXPECT_LT(c.body_angles[0], 0.5f) << "the reset has begun once the hold ran out";
  EXPECT_GT(c.body_angles[0], 0.0f);
  Frames(c, 15);
  EXPECT_FLOAT_EQ(c.body_angles[0], 0.0f) << "a quarter second of reset, 15 frames";
}

TEST_F(QuorrelTest, TheRiseAndTheStompLeaveTheBossHovering) {
  for (const char* behavior : {"QUORREL_RISING_MOVE_ATTACK", "QUORREL_STOMP_ATTACK"}) {
    SCOPED_TRACE(behavior);
    Character& c = Boss();
    Enter(c, behavior);
    EXPECT_NE(MoveOf(c).no_gravity & 0x04, 0);
    Enter(c, "QUORREL_CLOAK_GUARD_ATTACK");
    EXPECT_NE(MoveOf(c).no_gravity & 0x04, 0) << "the exit leaves the hover bit";
  }
}

TEST_F(QuorrelTest, TheRisingMoveFollowsAQuarterSineToItsEnd) {
  Character& c = Boss();
  Enter(c, "QUORREL_RISING_MOVE_ATTACK");
  Unique(c, "QUORREL_SET_RISING_MOVE", BlockWriter().F32(0.5f).F32(0.25f).F32(4.0f).F32(6.0f).F32(0.0f).bytes());
  Frames(c, 14);
  EXPECT_EQ(UniqueCondition(c, "QUORREL_RISING_MOVE_RISEN"), 0);
  EXPECT_NEAR(c.position()[1], 6.0f * std::sin(14.0f / 30.0f * 1.5707964f), 1e-3f);
  Frames(c, 2);
  EXPECT_EQ(UniqueCondition(c, "QUORREL_RISING_MOVE_RISEN"), 1);
  Frames(c, 20);
  // The last step overshoots t = 1 a little (t is not clamped).
  EXPECT_NEAR(c.position()[1], 6.0f, 1e-2f);
  EXPECT_NEAR(c.position()[2], 4.0f, 1e-2f);
}

TEST_F(QuorrelTest, TheStompGivesUpItsApproachAndDivesStraightWithoutDestination) {
  Character& c = Boss();
  auto& target = Component<ActorComponentForActionTarget>(c);
  BlockWriter flight;
  flight.F32(0.2f).F32(1.0f).F32(5.0f);
  for (int i = 0; i < 6; ++i) flight.F32(static_cast<float>(i + 1));
  for (int i = 0; i < 6; ++i) flight.F32(0.0f);
  Enter(c, "QUORREL_STOMP_ATTACK");
  Unique(c, "QUORREL_SET_STOMP_FLIGHT", flight.Short());
  EXPECT_EQ(Of(c).WorkAs<Stomp>()->flightSet, 0) << "one byte short";
  Unique(c, "QUORREL_SET_STOMP_FLIGHT", flight.bytes());
  const int frames = Frames(c, 30);
  EXPECT_TRUE(finished_);
  EXPECT_EQ(frames, 14) << "0.2 s of approach toward no destination";

  Enter(c, "QUORREL_STOMP_ATTACK");
  Unique(c, "QUORREL_SET_STOMP_FLIGHT", flight.bytes());
  for (int i = 0; i < 3; ++i) target.destination_point[i] = c.position()[i];
  Frame(c);
  EXPECT_EQ(UniqueCondition(c, "QUORREL_STOMP_OVER_TARGET"), 1);
  target.destination_point[0] = ActorComponentForActionTarget::kNoDestination;
  Unique(c, "QUORREL_SET_STOMP_LANDING", BlockWriter().F32(0.1f).F32(0.0f).F32(8.0f).F32(2.0f).F32(10.0f).bytes());
  const Stomp* w = Of(c).WorkAs<Stomp>();
  EXPECT_EQ(w->landingSet, 1);
  EXPECT_EQ(w->pitched, 1) << "the landing right below: no pitch turn";
  c.control_node.UpdateHierarchy();
  MoveOf(c).move_flags = 0;
  EXPECT_FALSE(Frame(c));
  EXPECT_EQ(w->dived, 1);
  EXPECT_NEAR(MoveOf(c).steer_direction[1], -2.0f, 1e-5f);
  EXPECT_FLOAT_EQ(MoveOf(c).max_speed[1], 8.0f);
  MoveOf(c).move_flags = core::EntityMove::kGrounded;
  EXPECT_TRUE(Frame(c)) << "ground contact ends the dive";
}

// QUORREL_PLAY_EFFECT over the effect service.
class QuorrelEffectTest : public BossEffectFixture {
 protected:
  static constexpr uint32_t kFlash = qor::util::NameHashConst("QUORREL_TEST_FLASH");
  void SetUp() override {
    BossEffectFixture::SetUp();
    SetUpEffects({{kFlash, false}});
  }
};

TEST_F(QuorrelEffectTest, TheEffectEventTakesItsScalePerAxis) {
  Character& c = MakeFighter("quorrel", {}, "quorrel");
  BlockWriter b;
  b.U32(kFlash).F32(0.0f).F32(1.0f).F32(0.0f);  // offset
  b.F32(1.0f).F32(2.0f).F32(3.0f);              // scale
  b.F32(0.0f).F32(0.0f).F32(0.0f).U8(0).U8(0);  // angles, no variant filter
  const std::vector<uint8_t> block = b.bytes();
  EXPECT_TRUE(BattleOf(c).HandleBehaviorEventBlock(H("character_unique"), H("QUORREL_PLAY_EFFECT"),
                                                   BehaviorBlock(block.data(), static_cast<uint32_t>(block.size())),
                                                   0));
  ASSERT_EQ(service_->active_count(), 1u);
  const app::system::EffectInstance* e = EffectOf(service_->active(0)->handle());
  ASSERT_NE(e, nullptr);
  EXPECT_FLOAT_EQ(e->local_scale[0], 1.0f);
  EXPECT_FLOAT_EQ(e->local_scale[1], 2.0f);
  EXPECT_FLOAT_EQ(e->local_scale[2], 3.0f);
}

}  // namespace
}  // namespace app::actor::testing
