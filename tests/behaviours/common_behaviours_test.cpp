// The common approach, aerial approach, avoid and approach-warp behaviours, driven
// through their states' enter, events and frames.
#include <cmath>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "actors/collision_world/collision_mesh_item.h"
#include "actors/collision_world/collision_mesh_worlds.h"
#include "actors/status/actor_status.h"
#include "behaviours/behavior_keys.h"
#include "behaviours/common/common_behaviors.h"
#include "behaviours/harness/behaviour_harness.h"
#include "behaviours/locomotion/floating_locomotion.h"
#include "behaviours/locomotion/strafe_locomotion.h"
#include "behaviours/shooting/shooting_attack.h"
#include "behaviours/warp_placement.h"
#include "collision/collision_checker.h"
#include "entity/core/entity_state_machine.h"
#include "entity/move/entity_move_contact.h"
#include "formats/character_action_writer.h"
#include "runtime/archive/archive_reader.h"
#include "support/terrain_course.h"

namespace app::actor::testing {
namespace {

using Approach = Battle::BehaviorWorkForApproachAttack;
using Aerial = Battle::BehaviorWorkForAerialApproachAttack;
using Avoid = Battle::BehaviorWorkForAvoid;
using Warp = Battle::BehaviorWorkForApproachWarp;
constexpr float kPi = 3.14159265f;

class CommonBehavioursTest : public BehaviourHarness {
 protected:
  // Runs the machine of an action text (its other statements ignored) on a fighter, in
  // place of the machine its loading would give it.
  void RunMachine(Character& c, const std::string& text) {
    std::vector<uint8_t> archive;
    std::string error;
    auto no_files = [](const std::string&, std::string*) { return false; };
    ASSERT_TRUE(formats::CompileCharacterAction(text, no_files, &archive, &error)) << error;
    images_.push_back(std::make_unique<std::vector<uint8_t>>(std::move(archive)));
    qor::util::ArchiveReader reader;
    ASSERT_TRUE(reader.Open(images_.back()->data(), images_.back()->size()));
    uint32_t size = 0;
    void* machine = reader.FindById(CharacterFiles::kStateMachine, &size);
    ASSERT_NE(machine, nullptr);
    ASSERT_TRUE(c.CreateStateMachine());
    c.BindStateHooks();
    c.state_machine->AddState(CharacterFiles::kBattleSet, machine, size);
    ASSERT_TRUE(c.state_machine->RequestState(CharacterFiles::kBattleSet, 0));
  }
  // One frame of the machine's two groups.
  static void MachineFrame(Character& c) {
    c.state_machine->Update(~uint64_t{0});
    c.state_machine->BehaviorStep();
  }
  static void PointTarget(Character& c, float x, float y, float z) {
    auto& t = Component<ActorComponentForActionTarget>(c);
    t.has_target = 1;
    t.target_actor_id = 0;
    t.target_point[0] = x, t.target_point[1] = y, t.target_point[2] = z;
  }
  static BlockWriter ApproachBlock(float radius, float angle, float seconds) {
    BlockWriter w;
    w.F32(1.0f).F32(6.0f).F32(20.0f).F32(3.0f).F32(6.0f).F32(radius).F32(angle).F32(seconds);
    w.U8(0).U8(0).U8(0).U8(0);
    return w;
  }
  static BlockWriter AerialBlock(float radius, float angle, float seconds, float tilt_seconds) {
    BlockWriter w;
    w.F32(2.0f).F32(8.0f).F32(30.0f).F32(1.0f).F32(0.05f).F32(radius).F32(angle).F32(seconds).F32(tilt_seconds);
    w.U8(0).U8(0).U8(0);
    return w;
  }
};

TEST_F(CommonBehavioursTest, ApproachTable) {
  struct Row {
    const char* what;
    float target[3];
    float radius, angle, seconds;
    uint8_t result;
    int max_frames;
  };
  const Row rows[] = {
      {"a target behind ends at once beyond the allowed angle", {0, 0, -5}, 1.0f, 0.5f, 0.0f, 2, 1},
      {"a target ahead is reached", {0, 0, 4}, 1.0f, 0.5f, 0.0f, 3, 120},
      {"the frame limit ends a long run", {0, 0, 100}, 1.0f, 0.5f, 0.5f, 1, 120},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    Character& c = MakeFighter("runner");
    MoveOf(c).no_gravity = 1;
    PointTarget(c, row.target[0], row.target[1], row.target[2]);
    Enter(c, "COMMON_APPROACH_ATTACK");
    EXPECT_EQ(Frames(c, 3), 3) << "inert until its event";
    EXPECT_FLOAT_EQ(c.position()[2], 0.0f);
    ASSERT_TRUE(Event(c, "SET_APPROACH", ApproachBlock(row.radius, row.angle, row.seconds).bytes()));
    const int frames = Frames(c, row.max_frames);
    EXPECT_TRUE(finished_);
    EXPECT_LE(frames, row.max_frames);
    EXPECT_EQ(BattleOf(c).BattleWorkAs<Approach>()->result, row.result);
    BlockWriter success;
    success.Key("SUCCESS");
    EXPECT_EQ(Condition(c, "APPROACH_RESULT", success.bytes()), row.result == 3 ? 1 : 0);
  }
}

// COMMON_ATTACK never finishes and leaves the AttackAction's pending requests to whoever
// made them: entering, running and leaving it changes no count, so ATTACK_ACTION_IDLE
// answers from the requests alone.
TEST_F(CommonBehavioursTest, ACommonAttackLeavesThePendingRequestsAlone) {
  Character& c = MakeFighter("striker");
  auto& action = Component<ActorComponentForAttackAction>(c);
  BlockWriter idle;
  idle.U8(1);
  for (const uint32_t pending : {0u, 1u}) {
    SCOPED_TRACE(pending);
    action.pending_requests = pending;
    Enter(c, "COMMON_ATTACK");
    EXPECT_EQ(action.pending_requests, pending) << "entered";
    EXPECT_EQ(Condition(c, "ATTACK_ACTION_IDLE", idle.bytes()), pending == 0 ? 1 : 0) << "entered";
    EXPECT_EQ(Frames(c, 60), 60) << "a second of frames: it never finishes by itself";
    EXPECT_EQ(action.pending_requests, pending) << "a second in";
    EXPECT_EQ(Condition(c, "ATTACK_ACTION_IDLE", idle.bytes()), pending == 0 ? 1 : 0) << "a second in";
    Enter(c, "NO_SUCH_BEHAVIOR");
    EXPECT_EQ(action.pending_requests, pending) << "left";
  }
}

// A machine of two chained attacks, each ending on the time its state data gives: an
// attack lasts that time, whatever it is, and chains into the next only on a request of
// this frame (the player's attack press), never by itself.
TEST_F(CommonBehavioursTest, AttackStatesLastTheirDataTimeAndChainOnlyOnARequest) {
  for (const float seconds : {0.25f, 0.8f}) {
    SCOPED_TRACE(seconds);
    Character& c = MakeFighter("combo");
    auto& action = Component<ActorComponentForAttackAction>(c);
    const std::string time = "state STATE_TIME_OVER f32:" + std::to_string(seconds) + " later\n";
    RunMachine(c,
               "argument behavior\nargument input\nargument state\n"
               "state 1 GROUND_LOCOMOTION_MOVE_STOP initial\nstate 2 COMMON_ATTACK\nstate 3 COMMON_ATTACK\n"
               "next 1 2 input attack\nnext 2 3 input attack later\n"
               "next 2 1 " + time + "next 3 1 " + time);
    auto state = [&] { return c.state_machine->current_player->CurrentStateId(); };
    auto frame = [&](bool press) {
      action.input_word = press ? 0x10000u : 0u;
      MachineFrame(c);
    };
    frame(false);
    ASSERT_EQ(state(), 1u);
    frame(true);
    ASSERT_EQ(state(), 2u) << "the press starts the first attack";
    int frames = 0;
    while (state() == 2u && frames < 200) frame(false), ++frames;
    EXPECT_EQ(state(), 1u) << "the first attack went back to the stand, not on into the second";
    EXPECT_EQ(frames, static_cast<int>(std::lround(seconds * 60.0f)));
    EXPECT_EQ(action.pending_requests, 0u);

    frame(true);
    ASSERT_EQ(state(), 2u);
    for (int i = 0; i < 5; ++i) frame(false);
    EXPECT_EQ(state(), 2u);
    frame(true);
    EXPECT_EQ(state(), 3u) << "a press inside the first attack chains the second";
    frames = 0;
    while (state() == 3u && frames < 200) frame(false), ++frames;
    EXPECT_EQ(state(), 1u);
    EXPECT_EQ(frames, static_cast<int>(std::lround(seconds * 60.0f))) << "the second lasts its own time";
    for (int i = 0; i < 3; ++i) frame(false);
    BlockWriter zero, cut;
    zero.F32(0.0f);
    cut.U8(0);
    EXPECT_EQ(Condition(c, "STATE_TIME_OVER", zero.bytes(), "state"), 1);
    EXPECT_EQ(Condition(c, "STATE_TIME_OVER", cut.bytes(), "state"), 0) << "a block without its time";
  }
}

TEST_F(CommonBehavioursTest, AerialApproachFliesAndGivesGravityBackOnExit) {
  Character& c = MakeFighter("flier");
  Enter(c, "COMMON_AERIAL_APPROACH_ATTACK");
  EXPECT_NE(MoveOf(c).no_gravity & 0x04, 0);
  // No target: along the facing until the frame limit (0.25 s = 15 frames of 1/60 s; the
  // f32 sum of the steps reaches it on the 16th), turning nothing.
  ASSERT_TRUE(Event(c, "SET_AERIAL_APPROACH", AerialBlock(1.0f, 0.5f, 0.25f, 0.0f).bytes()));
  const int flown = Frames(c, 100);
  EXPECT_GE(flown, 15);
  EXPECT_LE(flown, 16);
  EXPECT_EQ(BattleOf(c).BattleWorkAs<Aerial>()->result, 1);
  EXPECT_FLOAT_EQ(c.root_yaw(), 0.0f);
  EXPECT_GT(c.position()[2], 0.0f);
  EXPECT_NEAR(c.position()[1], 0.0f, 1e-4f) << "no gravity during the flight";
  EXPECT_FLOAT_EQ(c.body_angles[0], 0.0f) << "tilt 0: pitch back at once";
  Enter(c, "NO_SUCH_BEHAVIOR");
  EXPECT_EQ(MoveOf(c).no_gravity & 0x04, 0) << "the exit clears the gravity-off bit";

  // A target straight above: yaw 0, body pitch -pi/2 (wide cone, turning at once).
  Character& d = MakeFighter("climber");
  PointTarget(d, 0.0f, 10.0f, 0.0f);
  Enter(d, "COMMON_AERIAL_APPROACH_ATTACK");
  BlockWriter up;
  up.F32(0.0f).F32(8.0f).F32(30.0f).F32(1.0f).F32(3.2f).F32(1.0f).F32(kPi).F32(1.0f).F32(0.0f).U8(0).U8(0).U8(0);
  ASSERT_TRUE(Event(d, "SET_AERIAL_APPROACH", up.bytes()));
  Frame(d);
  EXPECT_FLOAT_EQ(d.root_yaw(), 0.0f);
  EXPECT_NEAR(d.body_angles[0], -1.5707964f, 1e-5f);
  Event(d, "SET_AERIAL_APPROACH", AerialBlock(1.0f, 0.5f, 9.0f, 0.0f).bytes());
  EXPECT_FLOAT_EQ(BattleOf(d).BattleWorkAs<Aerial>()->frameLimit, 60.0f) << "ignored while active";

  // A tilt return of 0.5 s: the pitch is still tilted when the flight ends and level 30
  // frames later.
  Character& e = MakeFighter("riser");
  PointTarget(e, 0.0f, 10.0f, 0.0f);
  Enter(e, "COMMON_AERIAL_APPROACH_ATTACK");
  BlockWriter tilted;
  tilted.F32(0.0f).F32(8.0f).F32(30.0f).F32(1.0f).F32(3.2f).F32(1.0f).F32(kPi).F32(0.05f).F32(0.5f).U8(0).U8(0).U8(0);
  ASSERT_TRUE(Event(e, "SET_AERIAL_APPROACH", tilted.bytes()));
  Frames(e, 100);
  ASSERT_EQ(BattleOf(e).BattleWorkAs<Aerial>()->result, 1);
  EXPECT_LT(e.body_angles[0], -0.1f) << "the tilt returns over time";
  e.AdvanceTurns(31.0f);
  EXPECT_NEAR(e.body_angles[0], 0.0f, 1e-5f) << "level after its 30 frames";
}

TEST_F(CommonBehavioursTest, AvoidLaunchTable) {
  struct Row {
    const char* what;
    uint8_t kind;
    bool use_input;
    float acceleration;
    float expected_yaw;  // direction of the launch
  };
  const float input_yaw = 0.5f;
  const Row rows[] = {
      {"forward along the facing, velocity set once", 0, false, 0.0f, 0.0f},
      {"backward from the held input", 1, true, 0.0f, input_yaw + kPi},
      {"to the right, driven at acceleration 5 up to speed 2", 3, false, 5.0f, kPi / 2},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    Character& c = MakeFighter("dodger");
    MoveOf(c).no_gravity = 1;
    Component<ActorComponentForMoveInput>(c).Set(1.0f, input_yaw, input_yaw, 0.0f);
    Enter(c, "COMMON_AVOID");
    if (row.use_input) {
      BlockWriter in;
      in.U8(1);
      Event(c, "SET_AVOID_INPUT", in.bytes());
    }
    BlockWriter launch;
    launch.U32(0).F32(2.0f).F32(row.acceleration).F32(0.0f).U8(row.kind);
    ASSERT_TRUE(Event(c, "SET_AVOID_LAUNCH", launch.bytes()));
    Component<ActorComponentForMoveInput>(c).Set(1.0f, input_yaw, input_yaw, 0.0f);
    Frame(c);
    core::EntityMove& m = MoveOf(c);
    if (row.acceleration == 0.0f) {
      EXPECT_NEAR(m.world_velocity[0], 2.0f * std::sin(row.expected_yaw), 1e-4f);
      EXPECT_NEAR(m.world_velocity[2], 2.0f * std::cos(row.expected_yaw), 1e-4f);
    } else {
      EXPECT_EQ(m.acceleration_model, 1u);
      EXPECT_NEAR(m.steer_direction[0], 5.0f * std::sin(row.expected_yaw), 1e-4f);
      EXPECT_FLOAT_EQ(m.max_speed[0], 2.0f);
    }
    EXPECT_EQ(BattleOf(c).BattleWorkAs<Avoid>()->launchSpeed, 0.0f) << "one launch per event";
  }
}

TEST_F(CommonBehavioursTest, AvoidChainsDurationAndBodySpheres) {
  zk::CollisionChecker::Create(qor::memory::GlobalAllocator());
  {
    Character& c = MakeFighter("dodger");
    MoveOf(c).no_gravity = 1;
    auto& limiter = Component<CharacterComponentForActionLimiter>(c);
    limiter.avoid_counter = 3;
    // Three avoids in a row, airborne: the first spends one avoid count.
    for (uint8_t chain = 1; chain <= 3; ++chain) {
      Enter(c, "COMMON_AVOID");
      EXPECT_EQ(BattleOf(c).BattleWorkAs<Avoid>()->chain, chain);
    }
    EXPECT_EQ(limiter.avoid_counter, 2u);

    // The duration event: 6 frames; the start sphere lives 0.1 s.
    BlockWriter duration;
    duration.F32(6.0f);
    ASSERT_TRUE(Event(c, "SET_AVOID_DURATION", duration.bytes()));
    Frame(c);
    Avoid* w = BattleOf(c).BattleWorkAs<Avoid>();
    ASSERT_NE(w->startSphere, nullptr);
    EXPECT_EQ(c.status->CountShapes(ActorCollisionGroup::kBody), 2u);
    EXPECT_EQ(Frames(c, 10), 5) << "ends after 6 frames in all";
    EXPECT_EQ(c.status->CountShapes(ActorCollisionGroup::kBody), 0u);

    // An exit while the character carries JUMP_AIR_CONTROL resets the chain.
    Enter(c, "COMMON_AVOID");
    ASSERT_TRUE(c.AddTag(H("JUMP_AIR_CONTROL")));
    w = BattleOf(c).BattleWorkAs<Avoid>();
    c.OnStateExit(current_key_);
    EXPECT_EQ(w->chain, 0);
    c.OnStateEnter(H("COMMON_AVOID"));
    EXPECT_EQ(BattleOf(c).BattleWorkAs<Avoid>()->chain, 1);
  }
  characters_.clear();
  zk::CollisionChecker::Get()->Update();
  zk::CollisionChecker::Destroy();
}

TEST_F(CommonBehavioursTest, TheStartSphereGoesOnTheFirstStepLargerThanItsTimeLeft) {
  zk::CollisionChecker::Create(qor::memory::GlobalAllocator());
  {
    Character& c = MakeFighter("dodger");
    Enter(c, "COMMON_AVOID");
    Battle& b = BattleOf(c);
    b.UpdateBehavior(0.05f);  // places the spheres
    Avoid* w = b.BattleWorkAs<Avoid>();
    ASSERT_NE(w->startSphere, nullptr);
    b.UpdateBehavior(0.1f);  // equal to the time left: counts down to 0
    EXPECT_NE(w->startSphere, nullptr);
    EXPECT_FLOAT_EQ(w->startSphereTime, 0.0f);
    b.UpdateBehavior(0.01f);
    EXPECT_EQ(w->startSphere, nullptr);
    EXPECT_EQ(c.status->CountShapes(ActorCollisionGroup::kBody), 1u) << "the attached sphere stays";
  }
  characters_.clear();
  zk::CollisionChecker::Get()->Update();
  zk::CollisionChecker::Destroy();
}

// Warps over the baked course held by the terrain world.
class WarpTest : public CommonBehavioursTest {
 protected:
  void SetUp() override {
    CommonBehavioursTest::SetUp();
    ASSERT_TRUE(CreateCollisionMeshWorlds());
    TerrainCollisionWorld* world = GetTerrainCollisionWorld();
    for (const auto& mesh : course_.meshes()) {
      items_.push_back(std::make_unique<CollisionMeshItem>(mesh.get()));
      world->InsertTerrain(items_.back().get());
    }
  }
  void TearDown() override {
    {
      TerrainCollisionWorld* world = GetTerrainCollisionWorld();
      zk::ReaderWriterLock::WriteScope write(world->lock());
      for (auto& item : items_) world->RemoveTerrain(item.get());
    }
    DestroyCollisionMeshWorlds();
    CommonBehavioursTest::TearDown();
  }
  static BlockWriter WarpBlock(float radius, uint32_t slots, uint32_t preferred, float countdown, uint8_t snap) {
    BlockWriter w;
    w.F32(radius).F32(radius).F32(0.0f).U32(slots).U32(preferred).F32(countdown).U8(snap);
    return w;
  }
  Character& WarperAt(float x, float z) {
    Character& c = MakeFighter("warper");
    const float p[3] = {x, 0.0f, z};
    core::SetActorPosition(&c, p);
    return c;
  }

  course::Course course_;
  std::vector<std::unique_ptr<CollisionMeshItem>> items_;
};

TEST_F(WarpTest, LandsOnTheOneFreeDirectionAndFacesTheCentre) {
  // Inside the wedge (walls meet at (10, 105)): only the slot toward -x is free.
  Character& c = WarperAt(0.0f, 105.0f);
  PointTarget(c, 6.0f, 0.0f, 105.0f);
  Enter(c, "COMMON_APPROACH_WARP");
  ASSERT_TRUE(Event(c, "SET_APPROACH_WARP", WarpBlock(5.0f, 4, 4, 0.0f, 1).bytes()));
  EXPECT_EQ(Frames(c, 5), 1) << "a countdown of 0 chooses on the first update";
  Warp* w = BattleOf(c).BattleWorkAs<Warp>();
  ASSERT_NE(w->flags & Warp::kFound, 0);
  EXPECT_NEAR(c.position()[0], 1.0f, 1e-3f);
  EXPECT_NEAR(c.position()[2], 105.0f, 1e-3f);
  EXPECT_NEAR(c.root_yaw(), kPi / 2, 1e-4f) << "facing the old centre";
  EXPECT_EQ(w->usedSlots & 0x8u, 0x8u);
}

TEST_F(WarpTest, SearchPassesAndClampedSlotCounts) {
  struct Row {
    const char* what;
    uint32_t slots, preferred;
    uint32_t landing_kind;
    uint32_t used;  // slots tried
  };
  // Inside the closed box around (0, 0, 62) every direction is walled: the search fails.
  const Row rows[] = {
      {"preferred = slot count: one pass", 4, 4, 0, 0xF},
      {"landing kind 0: a second pass over the rest", 4, 2, 0, 0xF},
      {"landing kind 1: no second pass", 4, 2, 1, 0x3},
      {"preferred above the slot count is held at it", 4, 40, 0, 0xF},
      {"no slots: nothing tried, no division by zero", 0, 3, 0, 0x0},
      {"more slots than usedSlots can mark: 32", 40, 40, 0, 0xFFFFFFFF},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    Character& c = WarperAt(0.0f, 62.0f);
    Character& t = MakeTarget("boxed", 0.0f, 0.0f, 62.0f);
    auto& target = Component<ActorComponentForActionTarget>(c);
    target.has_target = 1;
    target.target_actor_id = core::AcquireActorId(&t);
    auto& action = Component<ActorComponentForStandardAction>(c);
    Enter(c, "COMMON_APPROACH_WARP");
    Warp* w = BattleOf(c).BattleWorkAs<Warp>();
    w->landingKind = row.landing_kind;
    ASSERT_TRUE(Event(c, "SET_APPROACH_WARP", WarpBlock(2.0f, row.slots, row.preferred, 0.0f, 0).bytes()));
    EXPECT_EQ(Frames(c, 3), 1);
    EXPECT_EQ(w->flags & Warp::kFound, 0);
    EXPECT_EQ(w->usedSlots, row.used);
    EXPECT_EQ(action.warp_failed, 1) << "the failure is reported, nothing moves";
    EXPECT_FLOAT_EQ(c.position()[2], 62.0f);
  }
}

TEST_F(WarpTest, CountsDownAndResumesTheContactOnExit) {
  Character& c = WarperAt(0.0f, 80.0f);
  PointTarget(c, 0.0f, 0.0f, 84.0f);
  MoveOf(c).CreateMoveContact();
  Enter(c, "COMMON_APPROACH_WARP");
  EXPECT_NE(MoveOf(c).contact->disabled & 0x04, 0) << "the contact is suspended";
  EXPECT_EQ(Frames(c, 10), 10) << "no event: no countdown, never finished";
  ASSERT_TRUE(Event(c, "SET_APPROACH_WARP", WarpBlock(3.0f, 8, 8, 0.09f, 1).bytes()));
  EXPECT_EQ(Frames(c, 20), 6);
  EXPECT_NE(BattleOf(c).BattleWorkAs<Warp>()->flags & Warp::kFound, 0);
  const float dx = c.position()[0], dz = c.position()[2] - 84.0f;
  EXPECT_NEAR(std::sqrt(dx * dx + dz * dz), 3.0f, 1e-3f) << "on the ring around the target point";
  Enter(c, "NO_SUCH_BEHAVIOR");
  EXPECT_EQ(MoveOf(c).contact->disabled & 0x04, 0);
}

}  // namespace
}  // namespace app::actor::testing

namespace app::actor::testing {
namespace {

class LocationWarpTest : public BehaviourHarness {};

TEST_F(LocationWarpTest, PicksAReachableLocationPointAndWarpsFacingTheTarget) {
  Character& c = MakeFighter("warper");
  Battle& b = BattleOf(c);
  auto& location = Component<CharacterComponentForActionDataLocation>(c);
  const float kind0[] = {10, 0, 0, 0, 0, 1000};  // two points, the second beyond the picker's reach
  const float kind1[] = {-10, 0, 0};
  location.point_count[0] = 2;
  location.offsets[0] = reinterpret_cast<const uint8_t*>(kind0);
  location.point_count[1] = 1;
  location.offsets[1] = reinterpret_cast<const uint8_t*>(kind1);
  Enter(c, "COMMON_ATTACK");  // any battle behaviour; the location warp's own lands later
  LocationWarpWork* w = b.PlaceBattleWork<LocationWarpWork>();

  struct Row {
    const char* what;
    uint32_t kind;
    float target_x;
    bool found;
    float x, z;
  };
  // The picker draws among the points within its reach; x = 0 in a row means either of
  // the two reachable points, at +-10.
  const Row rows[] = {
      {"kind 0: the one of its two within reach", 0, 8.0f, true, 10.0f, 0.0f},
      {"kind 2: kinds 0 and 1 together", 2, -7.0f, true, 0.0f, 0.0f},
      {"a kind without points", 3, 8.0f, false, 0.0f, 0.0f},
      {"a kind past the table", 7, 8.0f, false, 0.0f, 0.0f},
  };
  auto& target = Component<ActorComponentForActionTarget>(c);
  target.has_target = 1;
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    target.target_point[0] = row.target_x;
    EXPECT_EQ(PickLocationWarpPoint(&b, w, row.kind, false), row.found);
    if (row.found && row.x == 0.0f) EXPECT_FLOAT_EQ(std::fabs(w->point[0]), 10.0f);
    else EXPECT_FLOAT_EQ(w->point[0], row.x);
    EXPECT_FLOAT_EQ(w->point[2], row.z);
  }
  target.has_target = 0;
  EXPECT_FALSE(PickLocationWarpPoint(&b, w, 0, false)) << "no target";

  target.has_target = 1;
  target.target_point[0] = 8.0f;
  ASSERT_TRUE(PickLocationWarpPoint(&b, w, 0, false));
  StartLocationWarpMove(&b, w);
  EXPECT_FLOAT_EQ(c.position()[0], 10.0f);
  EXPECT_NEAR(c.root_yaw(), 3.0f * kPi / 2.0f, 1e-5f) << "facing the target at -x";
}

// The battle keys' enter steps: every listed battle key has one, the one its part's switch
// answers, and plain and unknown keys have none.
TEST(BattleEnterSteps, EveryKeyFindsItsPartsStep) {
  namespace b = behaviors;
  EXPECT_EQ(Battle::FindBattleEnterStep(behavior_key::kCommonAttack), &b::EnterCommonAttack);
  EXPECT_EQ(Battle::FindBattleEnterStep(behavior_key::kCommonStrafeAttack), &b::EnterCommonStrafeAttack);
  for (std::string_view name : behavior_key::kBattleNames) {
    const uint32_t key = qor::util::NameHash(name);
    Battle::EnterStep part = b::FindAerialBattleEnterStep(key);
    if (part == nullptr) part = b::FindSneakingEnterStep(key);
    if (part == nullptr) part = b::FindShootingEnterStep(key);
    if (part != nullptr) {
      EXPECT_EQ(Battle::FindBattleEnterStep(key), part) << name;
    }
    EXPECT_NE(Battle::FindBattleEnterStep(key), nullptr) << name << " has no enter step";
  }
  for (std::string_view name : behavior_key::kPlainNames)
    EXPECT_EQ(Battle::FindBattleEnterStep(qor::util::NameHash(name)), nullptr) << name;
  for (uint32_t key : {0u, 1u, 0xFFFFFFFFu, qor::util::NameHash("COMMON_NOT_A_BEHAVIOUR")})
    EXPECT_EQ(Battle::FindBattleEnterStep(key), nullptr) << key;
}

}  // namespace
}  // namespace app::actor::testing
