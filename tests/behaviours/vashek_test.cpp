// Vashek: the stage fog (renderer values through the render commands, the world's fog
// orders), the warp ring search, the charge bomb and the Palevault charge.
#include <cmath>
#include <functional>
#include <memory>

#include "actors/actor_component.h"
#include "behaviours/bosses/vashek_stage_fog.h"
#include "behaviours/bosses/vashek_state_behavior_component.h"
#include "behaviours/harness/behaviour_harness.h"
#include "behaviours/harness/boss_terrain.h"
#include "behaviours/harness/hero_fixture.h"
#include "behaviours/harness/world_post_recorder.h"
#include "engine/commands/render_command_queue.h"
#include "renderer/fog/volumetric_fog.h"
#include "runtime/util/thread_random.h"
#include "support/fake_collision_mesh_world.h"
#include "support/terrain_course.h"

namespace app::actor::testing {
namespace {

using Fog = CharacterVashekComponentForStageFog;
using Vashek = CharacterVashekComponentForStateBehavior;

std::vector<uint8_t> FogSetting(int32_t seconds) {
  BlockWriter w;
  w.U32(static_cast<uint32_t>(seconds)).F32(0.5f).F32(12.0f).F32(0.8f).U8(255).U8(51).U8(0);
  return w.bytes();
}

class VashekTest : public BehaviourHarness {
 protected:
  void TearDown() override {
    characters_.clear();
    Replay();
    BehaviourHarness::TearDown();
  }
  static void Replay() { mirra::RenderCommandQueue::Instance().ExecuteAll(); }
  // The renderer's stage fog after the hand-over: its intensity and centre x.
  static float RenderedIntensity() {
    Replay();
    return mirra::GetVolumetricFog().stage.values[2];
  }
  Character& Boss() {
    Character& c = MakeFighter("vashek", {}, "vashek");
    c.character_status()->hit_points = {100, 100, 0, 0, 0};
    const std::vector<uint8_t> setting = FogSetting(2);
    EXPECT_TRUE(ApplyCharacterRecord(&c, CharacterRecord::kVashekStageFogSetting, setting.data(),
                                     static_cast<uint32_t>(setting.size())));
    return c;
  }
  static std::vector<float> Radii(const WorldPostRecorder& world) {
    std::vector<float> r;
    for (const auto& p : world.Of(app::kVashekFogOrderNotification))
      r.push_back(p.As<app::WorldNotificationForCharacterVashekFogOrder>().value);
    return r;
  }
  static bool Unique(Character& c, const char* name, const std::vector<uint8_t>& block) {
    return BattleOf(c).HandleBehaviorEventBlock(H("character_unique"), H(name),
                                                BehaviorBlock(block.data(), static_cast<uint32_t>(block.size())), 0);
  }
  static void PointTarget(Character& c, float x, float y, float z) {
    auto& t = Component<ActorComponentForActionTarget>(c);
    t.has_target = 1;
    t.target_point[0] = x, t.target_point[1] = y, t.target_point[2] = z;
  }
};

TEST_F(VashekTest, FogComesUpAfterItsDelayAndGoesWhenTheBossDies) {
  WorldPostRecorder world;
  Character& c = Boss();
  Fog* fog = GetVashekStageFog(&c);
  ASSERT_NE(fog, nullptr);
  EXPECT_FLOAT_EQ(fog->duration, 2.0f);
  EXPECT_FLOAT_EQ(fog->colour[1], 0.2f);
  Enter(c, "COMMON_ATTACK");
  const float centre[3] = {4.0f, 0.0f, 6.0f};
  fog->StartStageFog(centre);
  EXPECT_EQ(fog->pending, 1);
  for (int i = 0; i < 3; ++i) Frame(c);
  EXPECT_EQ(fog->active, 0) << "0.05 s of the 0.06 s delay";
  EXPECT_EQ(fog->gatherPlayed, 1);
  EXPECT_TRUE(Radii(world).empty());
  Frame(c);
  ASSERT_EQ(fog->active, 1);
  EXPECT_NEAR(fog->timeLeft, 2.0f - (4.0f / 60.0f - 0.06f), 1e-4f) << "only the part past the delay counts";
  EXPECT_FLOAT_EQ(RenderedIntensity(), 0.8f);
  EXPECT_FLOAT_EQ(mirra::GetVolumetricFog().stage.vector_a[0], 4.0f);
  ASSERT_EQ(Radii(world), std::vector<float>{12.0f});
  c.character_status()->hit_points.current = 0;
  Frame(c);
  EXPECT_EQ(fog->active, 0);
  EXPECT_FLOAT_EQ(RenderedIntensity(), 0.0f);
  EXPECT_EQ(Radii(world), (std::vector<float>{12.0f, 0.0f})) << "the radius 0 goes out with the fog";
}

TEST_F(VashekTest, FogRequestsRestartDropOnDeathAndRunOut) {
  struct Row {
    const char* what;
    int32_t duration;
    std::function<void(Fog&, Character&)> run;
    std::vector<float> radii;
    uint8_t active;
  };
  const float a[3] = {1.0f, 0.0f, 0.0f}, b[3] = {2.0f, 0.0f, 0.0f};
  const Row rows[] = {
      {"a second start while pending moves the centre and restarts the delay", 2,
       [&](Fog& f, Character&) {
         f.StartStageFog(a);
         f.UpdateStageFog(0.03f);
         f.StartStageFog(b);
         EXPECT_EQ(f.gatherPlayed, 0);
         EXPECT_FLOAT_EQ(f.startDelay, 0.06f);
         f.UpdateStageFog(0.05f);
         EXPECT_EQ(f.active, 0);
         f.UpdateStageFog(0.05f);
         EXPECT_FLOAT_EQ(f.centre[0], 2.0f);
       },
       {12.0f}, 1},
      {"a step beyond the delay brings it up at once", 2,
       [&](Fog& f, Character&) {
         f.StartStageFog(a);
         f.UpdateStageFog(0.1f);
         EXPECT_NEAR(f.timeLeft, 1.96f, 1e-5f);
       },
       {12.0f}, 1},
      {"death while pending drops the request unannounced", 2,
       [&](Fog& f, Character& c) {
         f.StartStageFog(a);
         c.character_status()->hit_points.current = 0;
         f.Step(c, 0.1f, true);
         EXPECT_EQ(f.pending, 0);
       },
       {}, 0},
      {"duration 0 goes back to idle after the delay", 0,
       [&](Fog& f, Character&) {
         f.StartStageFog(a);
         f.UpdateStageFog(0.1f);
         EXPECT_EQ(f.pending, 0);
       },
       {}, 0},
      {"the fog runs out", 1,
       [&](Fog& f, Character&) {
         f.StartStageFog(a);
         f.UpdateStageFog(0.06f);
         f.UpdateStageFog(0.5f);
         EXPECT_EQ(f.active, 1);
         f.UpdateStageFog(0.6f);
       },
       {12.0f, 0.0f}, 0},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    WorldPostRecorder world;
    Character& c = Boss();
    const std::vector<uint8_t> setting = FogSetting(row.duration);
    ASSERT_TRUE(ApplyCharacterRecord(&c, CharacterRecord::kVashekStageFogSetting, setting.data(),
                                     static_cast<uint32_t>(setting.size())));
    Fog& fog = *GetVashekStageFog(&c);
    row.run(fog, c);
    EXPECT_EQ(fog.active, row.active);
    EXPECT_EQ(Radii(world), row.radii);
    characters_.clear();
  }
}

TEST_F(VashekTest, AShortFogRecordIsIgnoredAndTheEventClearsTheFog) {
  WorldPostRecorder world;
  Character& c = MakeFighter("vashek", {}, "vashek");
  c.character_status()->hit_points = {100, 100, 0, 0, 0};
  std::vector<uint8_t> setting = FogSetting(2);
  setting.pop_back();
  EXPECT_FALSE(ApplyCharacterRecord(&c, CharacterRecord::kVashekStageFogSetting, setting.data(),
                                    static_cast<uint32_t>(setting.size())));
  Fog& fog = *GetVashekStageFog(&c);
  EXPECT_EQ(fog.duration, 0.0f);
  fog.duration = 5.0f;
  fog.radius = 3.0f;
  const float at[3] = {0.0f, 0.0f, 0.0f};
  fog.StartStageFog(at);
  fog.UpdateStageFog(0.1f);
  ASSERT_EQ(fog.active, 1);
  EXPECT_TRUE(Unique(c, "VASHEK_CLEAR_STAGE_FOG", {}));
  EXPECT_EQ(fog.active, 0);
  EXPECT_EQ(Radii(world), (std::vector<float>{3.0f, 0.0f}));
}

// The ring search over a world of ground pads (category 1) and walls (category 4).
class WarpRingTest : public ::testing::Test {
 protected:
  void Pad(float x, float z) { src_.Floor(x - 0.5f, x + 0.5f, z - 0.5f, z + 0.5f, 0.0f); }
  void Build() {
    ASSERT_NE(world_->AddTriangles(src_.v, src_.i, course::kGround), nullptr);
    if (!walls_.v.empty()) {
      ASSERT_NE(world_->AddTriangles(walls_.v, walls_.i, course::kWall), nullptr);
    }
  }
  vashek::WarpRing Ring(uint32_t points, uint32_t mode) const {
    vashek::WarpRing r;
    r.centre[1] = 1.0f;
    r.radius = 5.0f;
    r.points = points;
    r.headRoom[1] = 2.0f;
    r.footRise = 1.0f;
    r.from[1] = 1.0f, r.from[2] = 10.0f;  // nearest the point at +z
    r.mode = mode;
    return r;
  }
  std::unique_ptr<test_support::FakeCollisionMeshWorld> world_ = std::make_unique<test_support::FakeCollisionMeshWorld>();
  course::Source src_, walls_;
};

TEST_F(WarpRingTest, PicksTheNearestOrAnotherAcceptedPoint) {
  struct Row {
    const char* what;
    std::vector<std::pair<float, float>> pads;
    bool wall;
    uint32_t points, mode, accepted;
    float x, z;  // the pick (the owner's own place when none)
  };
  const Row rows[] = {
      {"nearest of four", {{0, 5}, {5, 0}, {0, -5}, {-5, 0}}, false, 4, 0, 4, 0, 5},
      {"random with one accepted point takes it", {{5, 0}}, false, 4, 1, 1, 5, 0},
      {"random with two takes the other one", {{0, 5}, {-5, 0}}, false, 4, 1, 2, -5, 0},
      {"a wall in the line of sight rejects its point", {{0, 5}, {5, 0}}, true, 4, 0, 1, 5, 0},
      {"no ring points: nothing", {{0, 5}}, false, 0, 0, 0, 9, 9},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    world_ = std::make_unique<test_support::FakeCollisionMeshWorld>();
    src_ = {}, walls_ = {};
    for (const auto& [x, z] : row.pads) Pad(x, z);
    if (row.wall) walls_.WallZ(-1.0f, 1.0f, 2.5f, -1.0f);
    Build();
    for (int run = 0; run < 16; ++run) {
      float out[3] = {9.0f, 9.0f, 9.0f};
      EXPECT_EQ(vashek::SearchWarpRing(*world_, Ring(row.points, row.mode), qor::util::ThreadRandom::Get(), out),
                row.accepted);
      EXPECT_NEAR(out[0], row.x, 1e-4f);
      EXPECT_NEAR(out[2], row.z, 1e-4f);
    }
  }
}

TEST_F(WarpRingTest, ARingOfAThousandPointsIsHeldToSixtyFour) {
  src_.Floor(-10.0f, 10.0f, -10.0f, 10.0f, 0.0f);
  Build();
  float out[3] = {};
  EXPECT_EQ(vashek::SearchWarpRing(*world_, Ring(1000, 0), qor::util::ThreadRandom::Get(), out),
            vashek::kMaxRingPoints);
}

TEST_F(VashekTest, ChargeBombFliesUntilItArrivesOrItsTimeRunsOut) {
  struct Row {
    const char* what;
    float speed, arrival, limit;
    bool arrived;
    int frames;
  };
  const Row rows[] = {
      {"no limit: flies until it arrives", 60.0f, 1.0f, 0.0f, true, 9},
      {"a limit ends it short of the target", 6.0f, 1.0f, 0.25f, false, 15},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    Character& c = Boss();
    PointTarget(c, 0.0f, 0.0f, 10.0f);
    Enter(c, "VASHEK_CHARGE_BOMB_ATTACK");
    EXPECT_FALSE(Frame(c)) << "hangs until the motion starts it";
    EXPECT_FLOAT_EQ(c.position()[2], 0.0f);
    ASSERT_TRUE(Unique(c, "VASHEK_SET_CHARGE_BOMB", BlockWriter().F32(row.speed).F32(row.arrival).F32(row.limit).bytes()));
    ASSERT_TRUE(Unique(c, "VASHEK_SET_CHARGE_BOMB", BlockWriter().F32(0.0f).F32(0.0f).F32(0.0f).bytes()))
        << "the second is consumed";
    const int frames = Frames(c, 120);
    EXPECT_TRUE(finished_);
    EXPECT_NEAR(frames, row.frames, 1);
    EXPECT_EQ(Condition(c, "VASHEK_CHARGE_BOMB_ARRIVED", {1}, "character"), row.arrived ? 1 : 0);
    EXPECT_EQ(Condition(c, "VASHEK_CHARGE_BOMB_ARRIVED", {0}, "character"), row.arrived ? 0 : 1);
    EXPECT_NE(MoveOf(c).no_gravity & 0x04, 0) << "keeps hovering";
    characters_.clear();
  }
}

TEST_F(VashekTest, PalevaultHoversTenSecondsAfterTouchingDown) {
  Character& c = Boss();
  PointTarget(c, 0.0f, 0.0f, 40.0f);
  Enter(c, "VASHEK_PALEVAULT_ATTACK");
  BlockWriter vault;
  vault.F32(5.0f).F32(0.0f);                                        // flight time, unused
  vault.F32(0.0f).F32(8.0f).F32(0.0f).F32(20.0f).F32(0.0f).F32(1.0f);  // speed, accel, brake bands
  vault.F32(1.0f).F32(2.0f).F32(1.0f).F32(2.0f).F32(30.0f).F32(30.0f);
  EXPECT_FALSE(Frame(c)) << "not started";
  ASSERT_TRUE(Unique(c, "VASHEK_SET_PALEVAULT", vault.bytes()));
  for (int i = 0; i < 10; ++i) EXPECT_FALSE(Frame(c));
  EXPECT_GT(c.position()[2], 0.0f) << "charging at the target";
  EXPECT_EQ(Condition(c, "VASHEK_PALEVAULT_TOUCHED_DOWN", {}, "character"), 0);
  MoveOf(c).move_flags |= core::EntityMove::kGrounded;
  EXPECT_FALSE(Frame(c));
  EXPECT_EQ(Condition(c, "VASHEK_PALEVAULT_TOUCHED_DOWN", {}, "character"), 1);
  const int frames = Frames(c, 700);
  EXPECT_TRUE(finished_);
  EXPECT_NEAR(frames, 601, 2) << "ten seconds of hover";
}

TEST_F(VashekTest, WarpArrivalFacesTheTargetWithinItsPitchLimits) {
  struct Row {
    const char* what;
    uint32_t points;
    float ring_height, max_down, max_up;
    float z, pitch;  // where it arrives, the body pitch it keeps
  };
  constexpr float kHalfPi = 1.5707964f;
  const Row rows[] = {
      {"the target straight above: pitch up to it", 4, -3.0f, 2.0f, 2.0f, 10.0f, -kHalfPi},
      {"straight above, held to the largest change", 4, -3.0f, 0.5f, 2.0f, 10.0f, -0.5f},
      {"the target straight below", 4, 3.0f, 2.0f, 2.0f, 10.0f, kHalfPi},
      {"no ring points: the warp ends in place", 0, 3.0f, 2.0f, 2.0f, 0.0f, -0.4636476f},
  };
  BossTerrain terrain;
  ASSERT_TRUE(terrain.created());
  course::Source ground;
  ground.Floor(-20.0f, 20.0f, -20.0f, 30.0f, 0.0f);
  terrain.AddGround(ground);
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    Character& c = Boss();
    BoneFigure figure;
    figure.Add("VASHEK_WARP_ANCHOR", 0.0f, 1.0f, 0.0f);
    c.figure = &figure;
    PointTarget(c, 0.0f, 5.0f, 10.0f);
    Component<ActorComponentForActionTarget>(c).aim_pitch = 1;
    Enter(c, "VASHEK_WARP_NEAREST");
    BlockWriter warp;
    warp.U32(row.points).F32(0.0f).F32(row.ring_height).F32(row.max_down).F32(row.max_up).F32(0.05f).U32(0);
    ASSERT_TRUE(Unique(c, "VASHEK_SET_WARP", warp.bytes()));
    EXPECT_LE(Frames(c, 20), 4);
    EXPECT_TRUE(finished_);
    EXPECT_NEAR(c.position()[2], row.z, 1e-4f);
    const auto* w = static_cast<Vashek&>(BattleOf(c)).WorkAs<Vashek::BehaviorWorkForWarp>();
    ASSERT_NE(w, nullptr);
    EXPECT_NEAR(w->arrivalPitch, row.pitch, 1e-4f);
    EXPECT_NEAR(c.root_yaw(), 0.0f, 1e-5f);
    c.figure = nullptr;
    characters_.clear();
  }
}

TEST_F(VashekTest, ConditionsOfAnotherWorkLeaveTheAnswerAlone) {
  Character& c = Boss();
  Enter(c, "VASHEK_RELEASE_STANDARD_ACTION");
  bool answer = true;
  const uint8_t expected = 1;
  EXPECT_TRUE(BattleOf(c).QueryBehaviorConditionBlock(H("character"), vashek::kWarpAttackHit,
                                                      BehaviorBlock(&expected, 1), &answer));
  EXPECT_TRUE(answer);
  auto& action = Component<ActorComponentForStandardAction>(c);
  Enter(c, "VASHEK_RELEASE_STANDARD_ACTION");
  EXPECT_EQ(action.release, 1);
}

}  // namespace
}  // namespace app::actor::testing
