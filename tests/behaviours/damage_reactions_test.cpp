// Damage reactions on the sample character over the course: the set-ups' facing, turn,
// timeout and barrel rules; the reactions' edge cases as one table; blows against a wall
// and onto the ground; the scripted chain from a blow to getting up; revival and the
// lying times; the union-action order.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "actors/actor_component.h"
#include "actors/actor_physics.h"
#include "actors/actor_world_hooks.h"
#include "behaviours/characters/union_action_component.h"
#include "behaviours/damage/damage_reaction_work.h"
#include "behaviours/behavior_support.h"
#include "behaviours/damage/damage_reactions.h"
#include "behaviours/harness/reaction_fixture.h"
#include "behaviours/locomotion/cling_movement.h"
#include "characters/character_barrel.h"
#include "characters/character_component.h"
#include "characters/playable_character.h"
#include "characters/state_behavior_registry.h"
#include "entity/move/entity_move_collision.h"

namespace app::actor::testing {
namespace {

namespace b = behaviors;
constexpr float kPi = 3.14159265f;
using Damage = ReactionFixture::Damage;

// The world hooks of a game world that records what is posted.
class RecordingWorldHooks : public ActorWorldHooks {
 public:
  struct Post {
    uint32_t kind;
    WorldNotificationForCharacterUnionActionOrder order;
  };
  void PostWorldNotification(uint32_t kind, const void* payload) override {
    posts.push_back({kind, *static_cast<const WorldNotificationForCharacterUnionActionOrder*>(payload)});
  }
  ActorIdList LockWorldActorList() override { return {}; }
  void UnlockWorldActorList() override {}
  void PushGameEvent(uint32_t, const void*, uint32_t) override {}
  std::vector<Post> posts;
};

using DamageReactionTest = ReactionFixture;

TEST_F(DamageReactionTest, SetUpsFaceTheBlowTurnOnceAndBoundTheReaction) {
  // Blow facing: a kind-4 blow asked to face away turns around and forgets the request;
  // another kind keeps it and faces the blow; a facing along an axis keeps the yaw.
  struct Row {
    const char* what;
    uint32_t kind;
    uint8_t reverse;
    float facing[3];
    float yaw;  // expected; negative: the yaw the character had (0.5)
    uint8_t reverse_after;
  } rows[] = {
      {"kind 4 reversed", 4, 1, {0.6f, 0.0f, 0.8f}, std::atan2(-0.6f, -0.8f) + 2 * kPi, 0},
      {"kind 3 reversed", 3, 1, {0.6f, 0.0f, 0.8f}, std::atan2(0.6f, 0.8f), 1},
      {"facing +z", 3, 0, {0.0f, 0.0f, 1.0f}, -1.0f, 0},
      {"facing -x", 4, 0, {-1.0f, 0.0f, 0.0f}, -1.0f, 0},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.what);
    Character& c = Fighter(0, 0, 80);
    SetActorYaw(&c, 0.5f);
    Damage d;
    d.kind = r.kind;
    d.reverse_facing = r.reverse;
    for (int i = 0; i < 3; ++i) d.blow_facing[i] = r.facing[i];
    Hit(c, d);
    c.pending_turn = 12.0f;
    Enter(c, "DAMAGE_REACTION_KNOCKBACK");
    EXPECT_NEAR(c.root_yaw(), r.yaw < 0.0f ? 0.5f : r.yaw, 1e-5f);
    EXPECT_EQ(Work(c)->reverseFacing, r.reverse_after);
    EXPECT_EQ(Work(c)->kind, r.kind);
    EXPECT_EQ(c.character_status()->reaction_kind, r.kind);
    EXPECT_EQ(c.GetDamageReactionKind(), r.kind);
    EXPECT_FLOAT_EQ(c.pending_turn, 12.0f) << "a blown set-up keeps the pending turn";
  }

  // A reaction knocks a clinging character off its edge: the move's cling hold is gone.
  for (const char* reaction : {"COMMON_REACTION", "DAMAGE_REACTION_KNOCKBACK"}) {
    SCOPED_TRACE(reaction);
    Character& v = Fighter(0, 6, 80);
    Move(v).stopped |= b::kMoveHoldCling;
    Hit(v, Damage{});
    Enter(v, reaction);
    EXPECT_EQ(Move(v).stopped & b::kMoveHoldCling, 0);
  }

  // A pending turn of 1e-7 frames is no turn and stays; a real one turns toward the hit
  // direction once, the short way, and is used up.
  Character& c = Fighter(0, 0, 80);
  Damage d;
  d.hit_direction[0] = -1.0f;  // yaw -pi/2
  Hit(c, d);
  Enter(c, "COMMON_REACTION");
  EXPECT_FLOAT_EQ(c.pending_turn, 0.0f) << "the set-up drops a pending turn";
  c.pending_turn = 1e-7f;
  Tick(c);
  EXPECT_FLOAT_EQ(c.pending_turn, 1e-7f);
  EXPECT_FALSE(c.IsTurning());
  c.pending_turn = 10.0f;
  Tick(c);
  EXPECT_FLOAT_EQ(c.pending_turn, 0.0f);
  for (int i = 0; i < 12; ++i) Tick(c);
  EXPECT_NEAR(std::cos(c.root_yaw()), 0.0f, 1e-4f);
  EXPECT_NEAR(std::sin(c.root_yaw()), -1.0f, 1e-4f);
  EXPECT_NEAR(Work(c)->frames, 14.0f, 1e-3f);

  // 600 frames: a character without hit points sets the reaction-timeout flag and leaves
  // airborneTimeout alone; a living one off the ground records the airborne timeout.
  for (const bool dead : {true, false}) {
    SCOPED_TRACE(dead ? "dead" : "alive");
    Character& v = Fighter(0, 3, 80);
    if (dead) v.character_status()->hit_points.current = 0;
    Enter(v, "DAMAGE_REACTION_WALL_HIT");
    b::BehaviorWorkForDamageReaction* w = Work(v);
    w->frames = 599.0f;
    b::CheckReactionTimeout(v.state_behavior(), w);
    EXPECT_EQ(v.reaction_timeout, 0);
    w->frames = 600.0f;
    Move(v).move_flags = 0;  // in the air
    b::CheckReactionTimeout(v.state_behavior(), w);
    EXPECT_EQ(v.reaction_timeout, dead ? 1 : 0);
    EXPECT_EQ(w->airborneTimeout, dead ? 0 : 1);
  }
}

TEST_F(DamageReactionTest, ASetUpLeavesTheBarrelBreakingItOnlyWhileItIsSwitchedOn) {
  for (const bool disabled : {false, true}) {
    SCOPED_TRACE(disabled ? "already disabled" : "switched on");
    Character& c = Fighter(0, 0, 80);
    CharacterBarrel barrel;
    ASSERT_TRUE(barrel.AttachMove());
    ASSERT_TRUE(barrel.AttachToHolder(&c, 0));
    if (!disabled) barrel.RemoveDisableFlags(core::kReasonNotActivated);
    auto* sneaking = new CharacterComponentForSneakingAction;
    sneaking->barrel_actor_id = core::AcquireActorId(&barrel);
    ASSERT_TRUE(c.AddComponent(sneaking));
    auto* cloth = c.physics_jobs.Add(std::make_unique<ActorPhysics::Job>(ActorPhysics::kCloth));
    c.character_status()->in_barrel = 1;
    Enter(c, "DAMAGE_REACTION_FAINT");
    EXPECT_EQ(c.character_status()->in_barrel, 0);
    EXPECT_EQ(cloth->active, 0);
    // A break releases the barrel; a disabled one is neither broken nor released again.
    EXPECT_EQ(barrel.finished, disabled ? 0 : 1);
    EXPECT_EQ(barrel.holder_id() == 0, !disabled);
    if (disabled) barrel.Release();
  }
}

// The edge cases of the reactions, each on a fresh character.
TEST_F(DamageReactionTest, ReactionEdgeCases) {
  struct Case {
    const char* what;
    std::function<void()> run;
  };
  const std::vector<Case> cases = {
      {"kind 5 on the ground waits to leave it; held, it waits for the holder",
       [this] {
         Character& c = Fighter(0, 0, 80);
         Damage d;
         d.kind = 5;
         Hit(c, d);
         Enter(c, "COMMON_REACTION");
         for (int i = 0; i < 5; ++i) EXPECT_FALSE(Tick(c));
         const float up[3] = {0.0f, 6.0f, 0.0f};
         Move(c).SetVelocity(up, true);
         EXPECT_LE(TicksUntilDone(c, 5), 2);

         Character& held = Fighter(4, 0, 80);
         Character& holder = Fighter(8, 0, 80);
         Hit(held, d);
         ASSERT_TRUE(core::Attach(&Move(held), &Move(holder), nullptr));
         Enter(held, "COMMON_REACTION");
         EXPECT_EQ(Work(held)->liftedOff, 1);
         for (int i = 0; i < 3; ++i) EXPECT_FALSE(Tick(held));
         core::Attach(&Move(held), nullptr, nullptr);
         EXPECT_TRUE(Tick(held));
       }},
      {"kind 7 clears a pending down",
       [this] {
         Character& c = Fighter(0, 0, 80);
         Damage d;
         d.kind = 7;
         Hit(c, d);
         c.character_status()->pending_down = 1;
         Enter(c, "COMMON_REACTION");
         EXPECT_EQ(c.character_status()->pending_down, 0);
       }},
      {"a wall hit faces the wall normal, then the other way on the same work",
       [this] {
         Character& c = Fighter(0, 0, 62);  // inside the box
         const float push[3] = {3.0f, 0.0f, 0.0f};
         Move(c).SetVelocity(push, true);
         for (int i = 0; i < 4; ++i) Tick(c);
         ASSERT_NE(Move(c).move_flags & core::EntityMove::kMotionStopped, 0) << "touching the +x side";
         Enter(c, "DAMAGE_REACTION_WALL_HIT");
         EXPECT_NEAR(std::sin(c.root_yaw()), -1.0f, 1e-3f) << "along the wall's normal (-x)";
         EXPECT_EQ(Work(c)->reverseFacing, 1);
         Move(c).SetVelocity(push, true);
         for (int i = 0; i < 4; ++i) Tick(c);
         Enter(c, "DAMAGE_REACTION_WALL_HIT");
         EXPECT_NEAR(std::sin(c.root_yaw()), 1.0f, 1e-3f) << "into the wall";
         EXPECT_EQ(Work(c)->reverseFacing, 0);
       }},
      {"a push-back keeps the current reaction kind and has no exit",
       [this] {
         Character& c = Fighter(0, 0, 80);
         Damage d;
         d.knock_back[0] = 4.0f;
         d.knock_back[1] = 2.0f;
         Hit(c, d);
         c.character_status()->reaction_kind = 9;
         Enter(c, "DAMAGE_REACTION_PUSH_BACK");
         EXPECT_EQ(c.character_status()->reaction_kind, 9u);
         EXPECT_EQ(c.state_behavior()->exit_function, nullptr);
         EXPECT_EQ(Work(c)->kind, 0u);
         EXPECT_FLOAT_EQ(Move(c).requested_velocity[0], 2.0f) << "half the knock-back";
         EXPECT_FLOAT_EQ(Move(c).requested_velocity[1], 0.0f) << "no lift on the ground";
         Tick(c);
         EXPECT_FLOAT_EQ(Work(c)->frames, 0.0f);
       }},
      {"a push-back's pending turn runs straight between the wrapped angles, the long way here",
       [this] {
         Character& c = Fighter(0, 0, 80);
         Enter(c, "DAMAGE_REACTION_PUSH_BACK");
         SetActorYaw(&c, 0.1f);
         Work(c)->hitDirection[0] = std::sin(-0.1f);  // yaw 2 pi - 0.1 once wrapped
         Work(c)->hitDirection[2] = std::cos(-0.1f);
         c.pending_turn = -10.0f;
         for (int i = 0; i < 5; ++i) Tick(c);
         EXPECT_NEAR(b::FoldedDifference(c.root_yaw(), 3.1415927f), 0.0f, 0.7f) << "half way round through pi";
         for (int i = 0; i < 6; ++i) Tick(c);
         EXPECT_NEAR(b::FoldedDifference(c.root_yaw(), -0.1f), 0.0f, 1e-4f);
       }},
      {"the invulnerable stay keeps the damage shapes off until left, then clears only its bit",
       [this] {
         Character& c = Fighter(0, 0, 80);
         CharacterStatus* s = c.character_status();
         s->SetStatusFlags(true, b::kStatusReactionInvulnerable);
         Enter(c, "COMMON_REACTION_INVULNERABLE");
         EXPECT_EQ(s->invulnerable_mask(), b::kStatusInvulnerableStay | b::kStatusReactionInvulnerable);
         for (int i = 0; i < 30; ++i) EXPECT_FALSE(Tick(c));
         Enter(c, "DAMAGE_REACTION_FAINT");
         EXPECT_EQ(s->invulnerable_mask(), b::kStatusReactionInvulnerable);
       }},
      {"a blow against a wall in its first frames ends with wallHit, and the wall hit lands",
       [this] {
         Character& c = Fighter(0, 0, 62);
         Damage d;
         d.knock_back[0] = 10.0f;
         d.knock_back[1] = 3.0f;
         Hit(c, d);
         Enter(c, "DAMAGE_REACTION_BLOW");
         EXPECT_LE(TicksUntilDone(c, 4), 4);
         EXPECT_EQ(Work(c)->wallHit, 1);
         EXPECT_GT(Work(c)->holdFrames, 0.0f) << "the ground hold had not run out";
         Enter(c, "DAMAGE_REACTION_WALL_HIT");
         EXPECT_EQ(Move(c).collision->no_ground & b::kIgnoreGroundSwitch, 0) << "the blow's exit cleared it";
         EXPECT_LE(TicksUntilDone(c, 120), 120) << "reaches the ground";
       }},
      {"a landing inside the ground hold is not seen",
       [this] {
         Character& c = Fighter(0, 0, 80);
         Hit(c, Damage{});  // no knock-back: it stays on the ground
         Enter(c, "DAMAGE_REACTION_BLOW");
         const int frames = TicksUntilDone(c, 10);
         EXPECT_GE(frames, 5) << "not during the four frames of the hold";
         EXPECT_LE(frames, 6);
         EXPECT_EQ(Work(c)->bounced, 0);
       }},
      {"a living character gets up after the shortest time with input, the longest without",
       [this] {
         for (const bool input : {true, false}) {
           Character& c = Fighter(input ? 0.0f : 4.0f, 0, 80);
           c.character_status()->lie_time_min_ms = 500.0f;   // 30 frames
           c.character_status()->lie_time_max_ms = 1000.0f;  // 60 frames
           Enter(c, "DAMAGE_REACTION_LIE_DOWN");
           if (input) Stick(c, 1.0f, 0.0f);
           // Frames count by the f32 step x 60, a hair under 1 a frame.
           EXPECT_NEAR(TicksUntilDone(c, 100), input ? 30 : 60, 1);
         }
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    c.run();
    if (HasFatalFailure()) return;
  }
}

TEST_F(DamageReactionTest, ASlowLandingLiesWithBodyIKAndASteepFastOneBounces) {
  struct Row {
    const char* what;
    float knock_back[3];
    uint8_t bounced;
  } rows[] = {{"slow", {1.0f, 2.0f, 0.0f}, 0}, {"steep and fast", {14.0f, 2.0f, 0.0f}, 1}};
  for (const Row& r : rows) {
    SCOPED_TRACE(r.what);
    Character& c = Fighter(-15, 0, 80);
    Component<ActorComponentForStandardAction>(c);
    ActorPhysics::Job* ik = c.physics_jobs.Add(std::make_unique<ActorPhysics::Job>(ActorPhysics::kLieDownIK));
    ik->Disable(1, 0.0f);
    Damage d;
    for (int i = 0; i < 3; ++i) d.knock_back[i] = r.knock_back[i];
    Hit(c, d);
    Enter(c, "DAMAGE_REACTION_BLOW");
    EXPECT_LE(TicksUntilDone(c, 200), 200);
    EXPECT_EQ(Work(c)->wallHit, 0);
    EXPECT_EQ(Work(c)->bounced, r.bounced);
    Enter(c, "DAMAGE_REACTION_BLOW_DOWN");
    EXPECT_EQ(ik->active, r.bounced ? 0 : 1);
  }
}

TEST_F(DamageReactionTest, TheChainFromABlowToGettingUpKeepsItsWork) {
  Character& c = Fighter(-15, 0, 80);
  Component<ActorComponentForStandardAction>(c);
  ActorPhysics::Job* ik = c.physics_jobs.Add(std::make_unique<ActorPhysics::Job>(ActorPhysics::kLieDownIK));
  CharacterStatus* s = c.character_status();
  s->lie_time_min_ms = s->lie_time_max_ms = 100.0f;  // 6 frames
  Damage d;
  d.kind = 4;
  d.knock_back[0] = 14.0f;
  d.knock_back[1] = 2.0f;
  d.hit_direction[0] = 0.6f, d.hit_direction[2] = 0.8f;
  d.reverse_facing = 1;
  Hit(c, d);
  Enter(c, "DAMAGE_REACTION_BLOW");
  b::BehaviorWorkForDamageReaction* work = Work(c);
  ASSERT_LE(TicksUntilDone(c, 200), 200);
  ASSERT_EQ(work->bounced, 1);
  const char* chain[] = {"DAMAGE_REACTION_BLOW_DOWN", "DAMAGE_REACTION_LIE_DOWN", "DAMAGE_REACTION_GROUND_RETURN"};
  const uint32_t kinds[] = {11, 12, 0};
  for (int step = 0; step < 3; ++step) {
    SCOPED_TRACE(chain[step]);
    Enter(c, chain[step]);
    EXPECT_EQ(Work(c), work) << "the same work carries on";
    EXPECT_EQ(work->kind, kinds[step]);
    EXPECT_FLOAT_EQ(work->hitDirection[0], 0.6f);
    EXPECT_FLOAT_EQ(work->hitDirection[2], 0.8f);
    EXPECT_EQ(work->bounced, 1);
    EXPECT_EQ(work->wallHit, 0);
    if (step == 1) {
      EXPECT_NEAR(TicksUntilDone(c, 20), 6, 1) << "gets up";
    } else {
      Tick(c);
    }
  }
  // Lying left the body IK on (the lie-down's own blend); getting up left it off.
  EXPECT_EQ(ik->active, 0);
  EXPECT_EQ(s->reaction_kind, 0u);
}

TEST_F(DamageReactionTest, ARevivalRaisesTheHitPointsUnlessTheNoGainGuardHoldsThem) {
  for (const bool guarded : {false, true}) {
    SCOPED_TRACE(guarded ? "no-gain guard" : "no guard");
    Character& c = Fighter(guarded ? 4.0f : 0.0f, 0, 80);
    CharacterStatus* s = c.character_status();
    s->CommitHitPoints(0);
    ASSERT_TRUE(s->IsDead());
    if (guarded) s->hit_points.guards |= HitPointRecord::kNoGain;
    s->lie_time_min_ms = s->lie_time_max_ms = 10000.0f;  // it stays down afterwards
    Enter(c, "DAMAGE_REACTION_LIE_DOWN");
    EXPECT_FLOAT_EQ(Work(c)->holdFrames, 120.0f);
    EXPECT_FLOAT_EQ(Work(c)->reactionFrames, 60.0f);
    int32_t highest = 0;
    int frames = 0;
    for (; frames < 300 && Work(c)->reactionFrames > 0.0f; ++frames) {
      EXPECT_FALSE(Tick(c));
      if (frames < 119) {
        EXPECT_EQ(s->hit_points.current, 0) << "waits 120 frames first";
      }
      highest = std::max(highest, s->hit_points.current);
    }
    EXPECT_NEAR(frames, 180, 2) << "120 frames of waiting, 60 of revival";
    if (guarded) {
      EXPECT_EQ(highest, 0) << "never gains";
      EXPECT_TRUE(s->IsDead());
      EXPECT_EQ(Work(c)->reactionFrames, 0.0f) << "the revival was committed";
      for (int i = 0; i < 120 && c.reaction_timeout == 0; ++i) Tick(c);
      EXPECT_EQ(c.reaction_timeout, 1) << "a defeat that was not revived times out";
    } else {
      EXPECT_GE(s->hit_points.current, 95);
      EXPECT_TRUE(s->IsAlive());
      EXPECT_FALSE(s->IsDead()) << "revived";
      EXPECT_EQ(c.reaction_timeout, 0);
    }
  }
}

TEST_F(DamageReactionTest, LyingDownOrdersAUnionActionOnlyWithAnOrderValue) {
  RecordingWorldHooks hooks;
  SetActorWorldHooks(&hooks);
  for (const float value : {0.5f, 0.0f}) {
    Character& c = Fighter(value > 0.0f ? 0.0f : 4.0f, 0, 80);
    ASSERT_TRUE(c.AddComponent(new CharacterLirenneComponentForUnionAction));
    // The value arrives as the character's parameter record.
    ASSERT_TRUE(ApplyCharacterRecord(&c, CharacterRecord::kUnionActionOrderValue, &value, 4));
    Enter(c, "DAMAGE_REACTION_LIE_DOWN");
    if (value > 0.0f) {
      ASSERT_EQ(hooks.posts.size(), 1u);
      EXPECT_EQ(hooks.posts[0].kind, 4u);
      EXPECT_EQ(hooks.posts[0].order.actor_id, core::AcquireActorId(&c));
      EXPECT_FLOAT_EQ(hooks.posts[0].order.value, 0.5f);
    } else {
      EXPECT_EQ(hooks.posts.size(), 1u) << "0 posts nothing";
    }
  }
  SetActorWorldHooks(nullptr);
}

TEST_F(DamageReactionTest, TheTiltFollowsTheSlopeAndSurvivesANormalJustAboveOne) {
  Character& c = Fighter(2, 1.2f, 12);  // on the 30-degree ramp
  for (int i = 0; i < 30; ++i) Tick(c);
  qor::node::ControlNode own;
  if (c.body_node()->first_child == nullptr) {
    ASSERT_TRUE(own.SetParent(c.body_node()));
  }
  qor::node::TransformNode& child = *c.body_node()->first_child;
  Enter(c, "DAMAGE_REACTION_BLOW_DOWN");
  Tick(c);
  ASSERT_NE(Move(c).move_flags & core::EntityMove::kOnGround, 0);
  const qor::math::Quaternion q = child.rotation;
  EXPECT_GT(std::fabs(q.x) + std::fabs(q.z), 0.2f) << "tilted about 30 degrees";
  // A file normal a little past 1 is taken as flat, not as NaN.
  float* n = Move(c).collision->worker.ground.normal;
  n[0] = 0.0f, n[1] = 1.0000001f, n[2] = 0.0f;
  b::UpdateReactionTilt(c.state_behavior());
  EXPECT_FALSE(std::isnan(child.rotation.w));
  EXPECT_NEAR(child.rotation.w, 1.0f, 1e-6f);
  Enter(c, "DAMAGE_REACTION_GROUND_RETURN");  // the lying exit rights the body
  EXPECT_FLOAT_EQ(child.rotation.w, 1.0f);
  own.SetParent(nullptr);
}

TEST_F(DamageReactionTest, TheReactionConditionsReadTheWorkAndNegate) {
  Character& c = Fighter(0, 0, 80);
  const auto ask = [&c](const char* name, std::vector<uint8_t> block) {
    return c.TestCondition(ActionCategory::kBehavior, qor::util::NameHash(name), block.data(),
                           static_cast<uint32_t>(block.size()));
  };
  const char* names[] = {"BLOW_STOPPED_BY_GROUND", "BLOW_STOPPED_BY_WALL", "REACTION_FRAME_LIMIT_REACHED",
                         "REACTION_AIRBORNE_TIMEOUT", "REACTION_REVERSE_FACING", "REACTION_KIND_12"};
  for (const char* name : names) {
    SCOPED_TRACE(name);
    EXPECT_FALSE(ask(name, {1}));
    EXPECT_FALSE(ask(name, {0})) << "no reaction work: 0 either way";
  }
  Hit(c, Damage{});  // kind 3
  Enter(c, "DAMAGE_REACTION_BLOW");
  b::BehaviorWorkForDamageReaction* w = Work(c);
  w->wallHit = 1;
  w->reactionFrames = 10.0f;
  w->frames = 9.0f;
  struct Row {
    const char* name;
    bool expected_1, expected_0;
  } rows[] = {{"BLOW_STOPPED_BY_WALL", true, false},         {"BLOW_STOPPED_BY_GROUND", false, true},
              {"REACTION_FRAME_LIMIT_REACHED", false, true}, {"REACTION_KIND_12", false, true},
              {"PENDING_DOWN", false, true}};
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    EXPECT_EQ(ask(r.name, {1}), r.expected_1);
    EXPECT_EQ(ask(r.name, {0}), r.expected_0);
    EXPECT_FALSE(ask(r.name, {})) << "a block without its byte answers 0";
  }
  w->frames = 10.0f;
  EXPECT_TRUE(ask("REACTION_FRAME_LIMIT_REACHED", {1}));
  w->kind = 5;  // only blows of kinds 3 and 4 tell how they stopped
  EXPECT_FALSE(ask("BLOW_STOPPED_BY_WALL", {1}));
  EXPECT_FALSE(ask("BLOW_STOPPED_BY_WALL", {0}));
  c.character_status()->pending_down = 1;
  EXPECT_TRUE(ask("PENDING_DOWN", {1}));
  Enter(c, "DAMAGE_REACTION_LIE_DOWN");
  EXPECT_TRUE(ask("REACTION_KIND_12", {1}));
}

TEST_F(DamageReactionTest, ADefeatedPlayerIsNotRevivedAndTimesOutLater) {
  struct Row {
    const char* what;
    bool player;
    int frames;
  } rows[] = {{"player", true, 300},
              // 120 frames of waiting, then the frames restart: 60 of revival and 60 more
              // to the 120-frame limit.
              {"other character, revival blocked", false, 240}};
  for (const Row& r : rows) {
    SCOPED_TRACE(r.what);
    std::unique_ptr<Character> c = r.player ? std::unique_ptr<Character>(new PlayableCharacter(app::system::ParamView(), 0))
                                            : std::make_unique<Character>("other", 0);
    ASSERT_TRUE(c->AttachMove());
    ASSERT_TRUE(c->SetStateBehaviorComponent(new CharacterComponentForStateBehavior(c.get())));
    CharacterStatus* s = c->character_status();
    s->hit_points = {0, 100, 0, 0, 0};
    s->flags_word |= CharacterStatus::kDeadFlag;
    s->hit_points.guards |= HitPointRecord::kNoGain;  // the other character stays down too
    c->OnStateEnter(qor::util::NameHash("DAMAGE_REACTION_LIE_DOWN"));
    EXPECT_FLOAT_EQ(Work(*c)->holdFrames, r.player ? 0.0f : 120.0f) << "only the others wait to revive";
    int frames = 0;
    while (c->reaction_timeout == 0 && frames < 600) {
      c->AcceptStateChange(0);
      ++frames;
    }
    EXPECT_NEAR(frames, r.frames, 2);
    c->Discard();
  }
}

}  // namespace
}  // namespace app::actor::testing
