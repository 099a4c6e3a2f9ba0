// Floating, rising, altitude and stage dives of the battle component.
#include <gtest/gtest.h>

#include <cmath>

#include "behaviours/behavior_support.h"
#include "behaviours/harness/block_writer.h"
#include "behaviours/harness/locomotion_fixture.h"
#include "behaviours/locomotion/floating_locomotion.h"
#include "behaviours/locomotion/jump_locomotion.h"
#include "characters/character_component.h"
#include "entity/core/entity_state_machine.h"
#include "formats/estm_writer.h"

namespace app::actor::testing {
namespace {

namespace b = behaviors;
using FloatingTest = LocomotionFixture;

inline uint32_t H(const char* name) { return qor::util::NameHash(name); }

class AirFixture : public LocomotionFixture {
 protected:
  bool Tick(Character& c) {
    const bool done = c.AcceptStateChange(key_);
    Step(c);
    return done;
  }
  static bool Event(Character& c, const char* name, const std::vector<uint8_t>& block) {
    return c.HandleEvent(ActionCategory::kCharacter, H(name), block.data(), static_cast<uint32_t>(block.size()), 0);
  }
  template <typename W>
  static W* BattleWork(Character& c) {
    return Behavior(c).BattleWorkAs<W>();
  }
};
using AltitudeTest = AirFixture;
using DiveTest = AirFixture;

TEST(AltitudeTargetTest, HeightsFromTheGroundAndTheRange) {
  struct Row {
    const char* what;
    float ground, y, max_height, min_gap;
    bool random;
    float r;
    bool moves;
    float target;
  } rows[] = {
      {"plain: the top of the range", 1, 5, 10, 2, false, 0.9f, true, 11},
      {"the example: 3 lies within the gap below 5, so 7", 0, 5, 10, 2, true, 0.5f, true, 7},
      {"low draw stays", 0, 5, 10, 2, true, 0.1f, true, 0.6f},
      {"above the top: between ground and top - gap", 0, 12, 10, 2, true, 0.5f, true, 4},
      {"at the ground: between ground + gap and the top", 0, 0, 10, 2, true, 0.5f, true, 6},
      {"a range narrower than two gaps ends the move", 0, 5, 3, 2, true, 0.5f, false, 0},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.what);
    float target = -1;
    EXPECT_EQ(b::AltitudeTarget(r.ground, r.y, r.max_height, r.min_gap, r.random, r.r, &target), r.moves);
    if (r.moves) {
      EXPECT_NEAR(target, r.target, 1e-5f);
    }
  }
}

TEST_F(AltitudeTest, WaitsForItsEventAndEndsOnThe31stFrame) {
  Character& c = Load(0.0f, 1.0f, 80.0f);
  auto& keeper = Component<CharacterComponentForMaintainAltitude>(c);
  keeper.max_height = 3.0f;
  Enter(c, "COMMON_ALTITUDE_MOVE");
  EXPECT_TRUE(keeper.IsActive()) << "the keeper starts at the current height";
  EXPECT_NE(Move(c).no_gravity & b::kHoverBit, 0);
  for (int i = 0; i < 20; ++i) EXPECT_FALSE(Tick(c)) << "unarmed";
  EXPECT_NEAR(c.position()[1], 1.0f, 1e-4f) << "held where it was";
  EXPECT_TRUE(Event(c, "SET_ALTITUDE_MOVE_TIME", BlockWriter().F32(30.0f).U8(0).bytes()));
  ASSERT_FALSE(Tick(c)) << "the frame it starts on";
  int frames = 0;
  bool done = false;
  while (!done && frames < 60) done = Tick(c), ++frames;
  EXPECT_EQ(frames, 31) << "counted from the frame it started on";
  EXPECT_FLOAT_EQ(keeper.held_altitude, 3.0f);
  EXPECT_NEAR(c.position()[1], 3.0f, 1e-4f);
  Enter(c, "COMMON_FLOATING_MOVE_STOP");
  EXPECT_EQ(Move(c).no_gravity & b::kHoverBit, 0) << "the exit clears the hover";
  EXPECT_EQ(Move(c).collision->no_ground & 0x04, 0);

  Character& bare = Load(4.0f, 1.0f, 80.0f);
  key_ = 0;
  Enter(bare, "COMMON_ALTITUDE_MOVE");
  EXPECT_TRUE(Tick(bare)) << "no MaintainAltitude component: done at once";
}

TEST_F(DiveTest, FallFromTheGroundEndsAtOnceAndNoDestinationMeansTheDefault) {
  Character& c = Load(2.0f, 0.0f, 80.0f);
  for (int i = 0; i < 5; ++i) Step(c);  // settle on the ground
  auto& target = Component<ActorComponentForActionTarget>(c);
  ASSERT_EQ(target.destination_point[0], ActorComponentForActionTarget::kNoDestination);
  Enter(c, "COMMON_STAGE_DIVE_FALL");
  auto* w = BattleWork<BehaviorWorkForStageDiveLocomotion>(c);
  ASSERT_NE(w, nullptr);
  EXPECT_FLOAT_EQ(w->target[0], 2.0f) << "no point: straight down to height 0";
  EXPECT_FLOAT_EQ(w->target[1], 0.0f);
  EXPECT_FLOAT_EQ(w->target[2], 80.0f);
  EXPECT_FLOAT_EQ(w->homingRange, 100.0f);
  EXPECT_NE(c.flag_word & Character::kFlagStageDiveFalling, 0u);
  EXPECT_TRUE(Tick(c)) << "on the ground already";
  Enter(c, "COMMON_STAGE_DIVE_RISE");
  EXPECT_EQ(c.flag_word & Character::kFlagStageDiveFalling, 0u) << "the fall's exit";
  w = BattleWork<BehaviorWorkForStageDiveLocomotion>(c);
  for (int i = 0; i < 3; ++i) EXPECT_FLOAT_EQ(w->target[i], c.position()[i]) << "the rise's default: its own place";

  // A point is taken, and the rise uses it up.
  const float point[3] = {5.0f, 20.0f, 90.0f};
  for (int i = 0; i < 3; ++i) target.destination_point[i] = point[i];
  key_ = 0;
  Enter(c, "COMMON_STAGE_DIVE_RISE");
  w = BattleWork<BehaviorWorkForStageDiveLocomotion>(c);
  for (int i = 0; i < 3; ++i) EXPECT_FLOAT_EQ(w->target[i], point[i]);
  EXPECT_EQ(target.destination_point[0], ActorComponentForActionTarget::kNoDestination);
  EXPECT_TRUE(Event(c, "MARK_STAGE_DIVE", {}));
  EXPECT_EQ(w->flags & BehaviorWorkForStageDiveLocomotion::kSteerByInput, 1);
}

TEST_F(FloatingTest, FloatingWithoutItsWorkDoesNothingAndAFloatingStopKeepsTheWork) {
  Character& c = Load(0.0f, 1.0f, 80.0f);
  Component<ActorComponentForActionTarget>(c);
  EXPECT_FALSE(b::UpdateFloatingMove(c.state_behavior(), nullptr, 0.016666666f));
  EXPECT_FALSE(b::UpdateRisingMove(c.state_behavior(), nullptr, 0.016666666f));
  Enter(c, "COMMON_FLOATING_MOVE_START");
  auto* w = Behavior(c).BattleWorkAs<BehaviorWorkForFloatingLocomotion>();
  ASSERT_NE(w, nullptr);
  std::vector<uint8_t> block = BlockWriter().F32(0).F32(0).F32(0).bytes();
  for (float v : {1.0f, 2.0f, 3.0f, 4.0f, 5.0f, 6.0f, 60.0f, 120.0f, 30.0f, 60.0f, 7.0f, 8.0f}) {
    BlockWriter f;
    f.F32(v);
    block.insert(block.end(), f.bytes().begin(), f.bytes().end());
  }
  block.push_back(0);
  ASSERT_TRUE(Behavior(c).HandleBehaviorEventBlock(ActionCategory::kCharacter, H("SET_FLOATING_MOVE"),
                                                   BehaviorBlock(block.data(), static_cast<uint32_t>(block.size())), 0));
  EXPECT_FLOAT_EQ(w->speedRange[1], 2.0f);
  EXPECT_FLOAT_EQ(w->turnRateRange[1], 2.0f);
  EXPECT_EQ(w->active, 1);
  Enter(c, "COMMON_FLOATING_MOVE_STOP");
  EXPECT_EQ(Behavior(c).BattleWorkAs<BehaviorWorkForFloatingLocomotion>(), w) << "kept";
  EXPECT_FLOAT_EQ(Move(c).brake_rate[0], 7.0f);
  EXPECT_FLOAT_EQ(Move(c).brake_rate[1], 8.0f);
}

TEST_F(FloatingTest, RisingLaunchesOnceArmedAndGoesOnWithTheSameWork) {
  Character& c = Load(0.0f, 0.0f, 80.0f);
  Enter(c, "COMMON_RISING_MOVE_START");
  auto* w = Behavior(c).BattleWorkAs<BehaviorWorkForRisingLocomotion>();
  ASSERT_NE(w, nullptr);
  Frame(c);
  EXPECT_EQ(w->launched, 0) << "waits for its event";
  std::vector<uint8_t> block;
  for (float v : {2.0f, 4.0f, 6.0f, 8.0f, 1.0f, 2.0f, 3.0f, 6.0f}) {
    BlockWriter f;
    f.F32(v);
    block.insert(block.end(), f.bytes().begin(), f.bytes().end());
  }
  ASSERT_TRUE(Behavior(c).HandleBehaviorEventBlock(ActionCategory::kCharacter, H("SET_RISING_MOVE"),
                                                   BehaviorBlock(block.data(), static_cast<uint32_t>(block.size())), 0));
  EXPECT_FLOAT_EQ(w->turnRateRange[1], 6.0f * 0.016666666f);
  Frame(c);
  EXPECT_EQ(w->launched, 1);
  // The sample form's rise speed 5 (the step jump's): no StandardAction component.
  EXPECT_NEAR(Move(c).requested_velocity[1], 5.0f, 1e-5f);
  Enter(c, "COMMON_RISING_MOVE");
  EXPECT_EQ(Behavior(c).BattleWorkAs<BehaviorWorkForRisingLocomotion>(), w) << "the work goes on";
  Frame(c);
  EXPECT_GT(c.position()[1], 0.0f);
}

// A floating enemy's machine: float to its point, then climb to and hold its altitude.
TEST_F(FloatingTest, FloatingEnemyReachesItsPointThenHoldsItsAltitudeThroughItsMachine) {
  DrivenCharacter& c = Load(0.0f, 1.0f, 80.0f);
  auto& target = Component<ActorComponentForActionTarget>(c);
  target.destination_point[0] = 0.0f, target.destination_point[1] = 0.0f, target.destination_point[2] = 86.0f;
  auto& keeper = Component<CharacterComponentForMaintainAltitude>(c);
  keeper.max_height = 3.0f;
  formats::EstmMachine m;
  m.initial = 1;
  m.arguments = {H("behavior"), H("input")};
  formats::EstmState floating{1, 0, 0, {{H("COMMON_FLOATING_MOVE_START"), 0, {}}}, {}, {}};
  floating.transitions = {formats::EstmTransition{1, 1, 0, {{H("arrived"), 0, 1, {}, {}}}}};
  formats::EstmState altitude{2, 0, 0, {{H("COMMON_ALTITUDE_MOVE"), 0, {}}}, {}, {}};
  m.states = {floating, altitude};
  const std::vector<uint8_t> image = formats::BuildEstm(m);
  ASSERT_TRUE(c.CreateStateMachine());
  c.BindStateHooks();
  c.state_machine->AddState(1, image.data(), image.size());
  c.state_machine->RequestState(1, 0);
  MachineFrame(c);
  ASSERT_EQ(Behaviour(c), H("COMMON_FLOATING_MOVE_START"));
  const float y0 = c.position()[1];
  // The motion's event: no rise, speeds 2-4, accelerations 6-8, brakes 1-2, turning.
  std::vector<uint8_t> block = BlockWriter().F32(0).F32(0).F32(0).bytes();
  for (float v : {2.0f, 4.0f, 6.0f, 8.0f, 1.0f, 2.0f, 6.0f, 6.0f, 0.0f, 0.0f, 3.0f, 3.0f}) {
    BlockWriter f;
    f.F32(v);
    block.insert(block.end(), f.bytes().begin(), f.bytes().end());
  }
  block.push_back(0);
  ASSERT_TRUE(c.HandleEvent(ActionCategory::kCharacter, H("SET_FLOATING_MOVE"), block.data(),
                            static_cast<uint32_t>(block.size()), 0));
  int frames = 0;
  auto distance = [&] {
    const float dx = target.destination_point[0] - c.position()[0], dz = target.destination_point[2] - c.position()[2];
    return std::sqrt(dx * dx + dz * dz);
  };
  for (; frames < 600 && distance() > 0.5f; ++frames) MachineFrame(c);
  EXPECT_LT(frames, 600) << "it reaches its point";
  EXPECT_NEAR(c.position()[1], y0, 0.05f) << "level flight";
  c.inputs = {H("arrived")};
  MachineFrame(c);
  ASSERT_EQ(Behaviour(c), H("COMMON_ALTITUDE_MOVE"));
  c.inputs.clear();
  ASSERT_TRUE(c.HandleEvent(ActionCategory::kCharacter, H("SET_ALTITUDE_MOVE_TIME"),
                            BlockWriter().F32(30.0f).U8(0).bytes().data(), 5, 0));
  for (int i = 0; i < 40; ++i) MachineFrame(c);
  EXPECT_NEAR(c.position()[1], 3.0f, 1e-3f);
  for (int i = 0; i < 120; ++i) MachineFrame(c);
  EXPECT_NEAR(c.position()[1], 3.0f, 1e-3f) << "held";
  EXPECT_TRUE(keeper.IsActive());
}

}  // namespace
}  // namespace app::actor::testing
