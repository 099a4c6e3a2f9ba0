// The battle component's frame: types, works kept or dropped across state changes, the
// timed turn and the behaviour step.
#include "behaviours/harness/behaviour_harness.h"
#include "entity/animation/animation_layer.h"
#include "entity/animation/animation_set.h"
#include "entity/animation/entity_animation.h"
#include "formats/motion_pack_writer.h"
#include "formats/motion_writer.h"

namespace app::actor::testing {
namespace {

class ComponentFrameTest : public BehaviourHarness {};

TEST_F(ComponentFrameTest, CommonTypeGivesTheBattleComponentWithItsTypeChain) {
  Character& c = MakeFighter("fighter");
  Battle& b = BattleOf(c);
  EXPECT_TRUE(b.IsA(&CharacterComponentForStateBehavior::kTypeTag));
  EXPECT_TRUE(b.IsA(&CharacterComponent::kTypeTag));
  EXPECT_TRUE(b.IsA(&ActorComponent::kTypeTag));
  EXPECT_EQ(c.GetComponent(CharacterComponentForStateBehavior::kRoleKey), &b);
  // A second registration changes nothing: the first holds.
  EXPECT_EQ(RegisterStateBehaviorTypes(), 0u);
}

TEST_F(ComponentFrameTest, WorksCarryOverOrAreDroppedAcrossStateChanges) {
  Character& c = MakeFighter("fighter");
  Battle& b = BattleOf(c);
  using Attack = Battle::BehaviorWorkForAttack;
  using Approach = Battle::BehaviorWorkForApproachAttack;

  Enter(c, "COMMON_APPROACH_ATTACK");
  auto* approach = b.BattleWorkAs<Approach>();
  ASSERT_NE(approach, nullptr);
  approach->nextChosen = 1;
  approach->targetPoint[0] = 7.0f;
  ASSERT_NE(b.update_function, nullptr);

  // An approach work passes IsA for the attack work: COMMON_ATTACK reuses it, continued.
  Enter(c, "COMMON_ATTACK");
  EXPECT_EQ(b.battle_work, approach);
  EXPECT_EQ(b.BattleWorkAs<Attack>()->continued, 1);
  EXPECT_EQ(b.BattleWorkAs<Attack>()->targetPoint[0], 7.0f) << "a continued attack keeps its target";

  // After a work of another class a fresh attack work is built.
  Enter(c, "COMMON_AVOID");
  ASSERT_NE(b.BattleWorkAs<Battle::BehaviorWorkForAvoid>(), nullptr);
  EXPECT_EQ(b.BattleWorkAs<Attack>(), nullptr);
  Enter(c, "COMMON_ATTACK");
  ASSERT_NE(b.BattleWorkAs<Attack>(), nullptr);
  EXPECT_EQ(b.BattleWorkAs<Approach>(), nullptr);
  EXPECT_EQ(b.BattleWorkAs<Attack>()->continued, 0);

  // A key no class knows: no functions, no work.
  Enter(c, "NO_SUCH_BEHAVIOR");
  EXPECT_EQ(b.update_function, nullptr);
  EXPECT_EQ(b.exit_function, nullptr);
  EXPECT_EQ(b.battle_work, nullptr);
  EXPECT_FALSE(Frame(c)) << "no update function: not finished";
}

TEST_F(ComponentFrameTest, DiscardEndsTheBehaviourAndTheNextLeaveDropsItsWorks) {
  Character& c = MakeFighter("fighter");
  Battle& b = BattleOf(c);
  Enter(c, "COMMON_ATTACK");
  c.character_status()->current_attack_id = 0;
  auto& action = Component<ActorComponentForAttackAction>(c);
  action.attack_id = 42;
  Enter(c, "COMMON_ATTACK");
  EXPECT_EQ(c.character_status()->current_attack_id, 42u);
  b.EndBehavior();  // what Discard and the destructor run
  EXPECT_EQ(c.character_status()->current_attack_id, 0u) << "the attack's exit ran";
  EXPECT_NE(b.battle_work, nullptr) << "works stay until the leave step";
  c.OnBehaviorUpdate(0.016666666f);
  EXPECT_EQ(b.battle_work, nullptr);
  EXPECT_EQ(b.needs_reset, 0);
}

TEST_F(ComponentFrameTest, TimedTurnTable) {
  struct Case {
    const char* what;
    float target_x, target_z;
    float tolerance;
    float time_scale;
    float expected_yaw;  // after one leave step of 1/60 s at speed 6 rad/s
    float expected_left;
  };
  const float step = 0.016666666f;
  const Case cases[] = {
      {"outside the tolerance: turns by step x speed", 10.0f, 0.0f, 0.1f, 1.0f, 0.1f, 1.0f - step},
      {"inside the tolerance: counts down, no turn", 0.1f, 10.0f, 0.2f, 1.0f, 0.0f, 1.0f - step},
      {"global time scale 0: nothing", 10.0f, 0.0f, 0.1f, 0.0f, 0.0f, 1.0f},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    Character& c = MakeFighter("turner");
    Character& t = MakeTarget("target", k.target_x, 0.0f, k.target_z);
    auto& target = Component<ActorComponentForActionTarget>(c);
    target.has_target = 1;
    target.target_actor_id = core::AcquireActorId(&t);
    system_->SetTimeScale(k.time_scale);
    Battle& b = BattleOf(c);
    b.SetBehaviorTurn(6.0f, k.tolerance, 1.0f);
    const float behavior_step = step * k.time_scale;
    b.LeaveBehavior(behavior_step);
    EXPECT_NEAR(c.root_yaw(), k.expected_yaw, 1e-5f);
    EXPECT_NEAR(b.turn_time_left, k.expected_left, 1e-6f);
    system_->SetTimeScale(1.0f);
  }
}

// The motion event's turn block {speed, tolerance, frames}: the frames run at the
// playback speed of the event's layer, 1/60 s each at speed 1, whatever the motion's
// length; without an animation they count at speed 1.
TEST_F(ComponentFrameTest, TheTurnEventsFramesAreSecondsOfItsMotion) {
  struct Row {
    const char* what;
    bool animated;
    float layer_speed;
    float frames;
    float seconds;
  };
  const Row rows[] = {
      {"no animation", false, 1.0f, 60.0f, 1.0f},
      {"a 4 s motion at speed 1", true, 1.0f, 30.0f, 0.5f},
      {"the same motion at speed 2", true, 2.0f, 30.0f, 0.25f},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    Character& c = MakeFighter("turner");
    std::vector<uint8_t> motion, pack_image;
    if (row.animated) {
      ASSERT_TRUE(c.AttachAnimation(1, false));
      auto* anim = static_cast<core::EntityAnimation*>(c.animation);
      motion = formats::WriteMotionImage({{1, 4.0f, {}}});
      formats::MotionPack pack;
      formats::MotionPackMotion m;
      m.id = 10;
      m.clips = {{1, {}}};
      pack.variants = {{m}};
      pack_image = formats::WriteMotionPack(pack);
      ASSERT_NE(anim->CreateAnimationSet(anim->current_set, 1, 1, pack_image.data(), pack_image.size(), motion.data(),
                                         motion.size()),
                nullptr);
      core::EntityAnimation::AnimationLayer* layer = anim->current()->layers[0];
      layer->Play(10, true, 0, 0, 0.0f, 0.0f);
      ASSERT_TRUE(layer->has_motion());
      layer->speed = row.layer_speed;
    }
    const float turn[3] = {6.0f, 0.1f, row.frames};
    ASSERT_TRUE(c.HandleEvent(H("character"), Character::kSetBehaviorTurnEvent, turn, sizeof turn, 0));
    Battle& b = BattleOf(c);
    EXPECT_FLOAT_EQ(b.turn_speed, 6.0f);
    EXPECT_FLOAT_EQ(b.turn_tolerance, 0.1f);
    EXPECT_NEAR(b.turn_time_left, row.seconds, 1e-6f);
    characters_.clear();
  }
}

}  // namespace
}  // namespace app::actor::testing

namespace app::actor::testing {
namespace {

// The behaviour step is 1/60 s times the actor's and the global time scale; the global
// scale is the engine's frame time x 60 (2 at 30 frames a second), so a behaviour lasts
// as long in seconds at either rate, and stands still at a global scale of 0.
TEST_F(ComponentFrameTest, BehaviourStepFollowsTheFrameRateAndTheTimeScales) {
  struct Row {
    const char* what;
    float actor_scale;
    float global_scale;
    int frames;  // until a 0.5 s avoid ends
  };
  const Row rows[] = {
      {"60 frames a second", 1.0f, 1.0f, 30},
      {"30 frames a second", 1.0f, 2.0f, 15},
      {"an actor at half speed", 0.5f, 1.0f, 60},
      {"the global scale at 0: never", 1.0f, 0.0f, 100},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    system_->SetTimeScale(row.global_scale);
    Character& c = MakeFighter("dodger");
    c.time_scale = row.actor_scale;
    Enter(c, "COMMON_AVOID");
    BlockWriter duration;
    duration.F32(29.5f);  // just under half a second
    Event(c, "SET_AVOID_DURATION", duration.bytes());
    EXPECT_EQ(Frames(c, 100), row.frames);
    EXPECT_EQ(finished_, row.frames < 100);
  }
  system_->SetTimeScale(1.0f);
}

}  // namespace
}  // namespace app::actor::testing
