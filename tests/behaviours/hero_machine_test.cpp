// The hero through his own state machine (an ".estm" image): he hooks the ledge's point,
// is pulled up onto it, swings along the route to its end and hovers down.
#include <cmath>

#include "behaviours/harness/hero_fixture.h"
#include "entity/core/entity_state_machine.h"
#include "formats/estm_writer.h"

namespace app::actor::testing {
namespace {

class HeroMachineTest : public HeroFixture {
 protected:
  // State i + 1 enters behaviours[i] and goes on when the hero's condition holds.
  struct Step {
    const char* behavior;
    const char* until;  // the condition, null for the last state
    std::vector<uint8_t> argument;
    int8_t category = 2;  // "character"; 1: an "input" the test gives
  };
  void Run(Character& c, const std::vector<Step>& steps) {
    formats::EstmMachine m;
    m.initial = 1;
    m.arguments = {H("behavior"), H("input"), H("character")};
    for (uint32_t i = 0; i < steps.size(); ++i) {
      formats::EstmState s;
      s.id = i + 1;
      s.enter = {{H(steps[i].behavior), 0, {}}};
      if (steps[i].until != nullptr) {
        s.transitions = {formats::EstmTransition{static_cast<uint16_t>(i + 1), 1, 0,
                                                 {{H(steps[i].until), 0, steps[i].category, steps[i].argument, {}}}}};
      }
      m.states.push_back(s);
    }
    machine_ = formats::BuildEstm(m);
    ASSERT_TRUE(c.CreateStateMachine());
    c.BindStateHooks();
    c.state_machine->AddState(1, machine_.data(), machine_.size());
    c.state_machine->RequestState(1, 0);
  }
  static void MachineStep(Character& c) {
    Rewrite(c);
    c.state_machine->Update(~uint64_t{0});
    c.state_machine->BehaviorStep();
    HeroStep(c);
  }
  // Frames until the machine runs `behavior`; answers the frames run (limit + 1 when not).
  static int Until(Character& c, const char* behavior, int limit) {
    for (int i = 1; i <= limit; ++i) {
      MachineStep(c);
      if (c.state_machine->current_behavior == qor::util::NameHash(behavior)) return i;
    }
    return limit + 1;
  }
  std::vector<uint8_t> machine_;
};

TEST_F(HeroMachineTest, HooksTheLedgePullsInSwingsTheRouteAndHoversDown) {
  // The ledge at x = 5 over ground 5 lower (z 49-55); the route runs back over the ledge.
  world_.AddRoute(9, {{{5, 2, 52}}, {{1, 3, 52}}, {{-3, 3, 52}}, {{-7, 2, 52}}});
  DrivenCharacter& hero = MakeHero(10.0f, -5.0f, 52.0f);
  SetActorYaw(&hero, -1.5707964f);
  auto& reticle = Component<CharacterComponentForTargetingReticle>(hero);
  reticle.reticle_has_target = 1;
  reticle.hook_point[0] = 5.0f, reticle.hook_point[1] = 0.0f, reticle.hook_point[2] = 52.0f;
  reticle.reach_direction[0] = 1.0f;  // from the hook back toward the hero
  reticle.swing_route_id = 9;
  Run(hero, {{"HOOKING_ARM", "HOOK_ARM_CAN_HOOK", {}},
             {"HOOKING_TARZAN", "swing", {}, 1},
             {"HOOKING_TARZAN_SWING", "TARZAN_ARRIVED", {1}},
             {"HOVERING", nullptr, {}}});
  MachineStep(hero);
  ASSERT_EQ(hero.state_machine->current_behavior, H("HOOKING_ARM"));
  // The arm's motion: a reach of 6 frames, then a pull at 15 m/s.
  ASSERT_TRUE(HeroEvent(hero, "HOOK_ARM_MOTION_TIME_B", BlockWriter().F32(6.0f).F32(15.0f).bytes()));

  EXPECT_LE(Until(hero, "HOOKING_TARZAN", 60), 60) << "pulled in, the hook taken";
  const float* p = hero.position();
  EXPECT_NEAR(p[0], 5.0f, 0.1f);
  EXPECT_NEAR(p[1], 0.0f, 0.1f) << "up on the ledge";
  EXPECT_EQ(hero.flag_word & hooking::kHookingFlag, 0u);
  EXPECT_EQ(HeroCondition(hero, "RETICLE_ON_SWING_ROUTE", BlockWriter().U8(1).bytes()), 1);
  hero.inputs = {H("swing")};
  EXPECT_EQ(Until(hero, "HOOKING_TARZAN_SWING", 1), 1);

  EXPECT_LE(Until(hero, "HOVERING", 90), 90) << "the swing arrives at the route's end";
  // At 21 m/s the hero runs on for the frames the arrival takes to be seen.
  EXPECT_NEAR(hero.position()[0], -7.0f, 1.5f);
  EXPECT_NEAR(hero.position()[1], 2.0f, 0.5f);
  EXPECT_EQ(hero.action_flags & Character::kActionSwinging, 0u) << "the swing's exit";
  EXPECT_EQ(hero.status->invulnerable_mask(), 0u);

  // The hover's motion: brake over 6 frames, glide at 1 m/s falling at most 4 m/s.
  BlockWriter hover;
  hover.F32(6.0f).F32(0.0f).F32(0.0f).F32(1.0f).F32(1.0f).F32(2.0f).F32(0.5f).F32(4.0f);
  hover.F32(1.0f).F32(0.5f).F32(3.0f);
  ASSERT_TRUE(HeroEvent(hero, "HOVERING_PARAMS", hover.bytes()));
  for (int i = 0; i < 120; ++i) MachineStep(hero);
  EXPECT_NEAR(hero.position()[1], 0.0f, 0.05f) << "down on the ledge's top";
  EXPECT_GT(hero.position()[0], -10.0f);
  EXPECT_NE(Move(hero).move_flags & core::EntityMove::kOnGround, 0);
  EXPECT_EQ(hero.state_machine->current_behavior, H("HOVERING"));
}

}  // namespace
}  // namespace app::actor::testing
