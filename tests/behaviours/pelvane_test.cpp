// Pelvane's leaning attack, beam warps and warp stop on his component, with the effect
// service playing the beam, arrival and end effects.
#include <cmath>

#include "actors/actor_component.h"
#include "actors/collision_world/collision_mesh_item.h"
#include "actors/collision_world/collision_mesh_worlds.h"
#include "behaviours/bosses/pelvane_state_behavior_component.h"
#include "behaviours/harness/boss_effect_fixture.h"
#include "characters/character_status.h"
#include "entity/animation/animation_layer.h"
#include "entity/animation/animation_set.h"
#include "entity/animation/entity_animation.h"
#include "formats/motion_pack_writer.h"
#include "formats/motion_writer.h"
#include "support/terrain_course.h"

namespace app::actor::testing {
namespace {

using Pelvane = CharacterPelvaneComponentForStateBehavior;
using BeamWork = Pelvane::BehaviorWorkForBeamWarp;
using ShortWork = Pelvane::BehaviorWorkForShortWarp;
using Warp = Battle::BehaviorWorkForApproachWarp;
constexpr float kPi = 3.14159265f;

class PelvaneTest : public BossEffectFixture {
 protected:
  void SetUp() override {
    BossEffectFixture::SetUp();
    SetUpEffects({{pelvane::kBeamEffect, true}, {pelvane::kArrivalEffect, false}, {pelvane::kEndEffect, false}});
  }
  void TearDown() override {
    if (terrain_) {
      TerrainCollisionWorld* world = GetTerrainCollisionWorld();
      {
        zk::ReaderWriterLock::WriteScope write(world->lock());
        for (auto& item : items_) world->RemoveTerrain(item.get());
      }
      DestroyCollisionMeshWorlds();
    }
    BossEffectFixture::TearDown();
  }
  // The baked course under the terrain world (open ground at y = 0 for z 70-90).
  void UseCourse() {
    ASSERT_TRUE(CreateCollisionMeshWorlds());
    terrain_ = true;
    for (const auto& mesh : course_.meshes()) {
      items_.push_back(std::make_unique<CollisionMeshItem>(mesh.get()));
      GetTerrainCollisionWorld()->InsertTerrain(items_.back().get());
    }
  }

  // The boss at p with a motion playing on its first layer.
  Character& Boss(float x = 0.0f, float y = 0.0f, float z = 0.0f) {
    Character& c = MakeFighter("pelvane", {}, "pelvane");
    MoveOf(c).no_gravity = 1;
    const float p[3] = {x, y, z};
    core::SetActorPosition(&c, p);
    if (c.animation == nullptr) {
      EXPECT_TRUE(c.AttachAnimation(1, false));
    }
    auto* anim = static_cast<core::EntityAnimation*>(c.animation);
    motions_.push_back(std::make_unique<std::vector<uint8_t>>(formats::WriteMotionImage({{1, 4.0f, {}}})));
    formats::MotionPack pack;
    formats::MotionPackMotion m;
    m.id = 10;
    m.clips = {{1, {}}};
    pack.variants = {{m}};
    motions_.push_back(std::make_unique<std::vector<uint8_t>>(formats::WriteMotionPack(pack)));
    std::vector<uint8_t>& motion = *motions_[motions_.size() - 2];
    std::vector<uint8_t>& pack_image = *motions_.back();
    EXPECT_NE(anim->CreateAnimationSet(anim->current_set, 1, 1, pack_image.data(), pack_image.size(), motion.data(),
                                       motion.size()),
              nullptr);
    core::EntityAnimation::AnimationLayer* layer = anim->current()->layers[0];
    layer->Play(10, true, 0, 0, 0.0f, 0.0f);
    EXPECT_TRUE(layer->has_motion());
    return c;
  }
  // Puts the motion of the boss's first layer at `seconds`.
  static void MotionAt(Character& c, float seconds) {
    auto* anim = static_cast<core::EntityAnimation*>(c.animation);
    core::EntityAnimation::AnimationLayer* layer = anim->current()->layers[0];
    layer->players[layer->reference_player].clock.time = seconds;
  }
  static Pelvane& Of(Character& c) { return static_cast<Pelvane&>(BattleOf(c)); }
  static bool Unique(Character& c, const char* name, const std::vector<uint8_t>& block) {
    return BattleOf(c).HandleBehaviorEventBlock(H("character_unique"), H(name),
                                                BehaviorBlock(block.data(), static_cast<uint32_t>(block.size())), 0);
  }
  static std::vector<uint8_t> Timing(float warp, float end) {
    BlockWriter w;
    w.F32(warp).F32(end);
    return w.bytes();
  }
  static void Destination(Character& c, float x, float y, float z) {
    auto& t = Component<ActorComponentForActionTarget>(c);
    t.destination_point[0] = x, t.destination_point[1] = y, t.destination_point[2] = z;
  }
  static void PointTarget(Character& c, float x, float y, float z) {
    auto& t = Component<ActorComponentForActionTarget>(c);
    t.has_target = 1;
    t.target_actor_id = 0;
    t.target_point[0] = x, t.target_point[1] = y, t.target_point[2] = z;
  }
  // A hit on the boss at p, through its status's damage step.
  static void HitAt(Character& c, float x, float y, float z) {
    const float p[3] = {x, y, z};
    ASSERT_TRUE(c.character_status()->AcceptHit(nullptr, nullptr, p));
    c.character_status()->CommitHits();
  }

  course::Course course_;
  std::vector<std::unique_ptr<CollisionMeshItem>> items_;
  bool terrain_ = false;
  std::vector<std::unique_ptr<std::vector<uint8_t>>> motions_;
};

TEST_F(PelvaneTest, LocationWarpWaitsForItsTimingMovesAtTheWarpTimeAndStopsItsTaggedEffects) {
  Character& c = Boss();
  const uint32_t id = core::AcquireActorId(&c);
  Destination(c, 0.0f, 0.0f, 10.0f);
  PointTarget(c, 10.0f, 0.0f, 10.0f);
  Enter(c, "PELVANE_LOCATION_EFFECT_WARP");
  BeamWork* w = Of(c).BeamWork();
  ASSERT_NE(w, nullptr);
  EXPECT_FLOAT_EQ(BattleOf(c).BattleWorkAs<Battle::BehaviorWorkForLocationWarp>()->point[2], 10.0f) << "the target's destination";
  MotionAt(c, 0.6f);
  EXPECT_FALSE(Frame(c)) << "nothing before the timing event";
  EXPECT_TRUE(w->beamEffect.null());
  EXPECT_EQ(c.status->CountShapes(ActorCollisionGroup::kBody), 0u);

  BlockWriter timing;
  timing.F32(0.5f).F32(0.3f);
  EXPECT_TRUE(Unique(c, "PELVANE_SET_WARP_TIMING", timing.Short()));
  EXPECT_EQ(w->timingSet, 0) << "a block one field short sets nothing, still handled";
  ASSERT_TRUE(Unique(c, "PELVANE_SET_WARP_TIMING", Timing(0.5f, 0.3f)));
  struct Row {
    float seconds;
    bool moved;
    uint32_t end_effects;
  };
  const Row rows[] = {{0.1f, false, 0}, {0.3f, false, 1}, {0.49f, false, 1}, {0.5f, true, 1}};
  for (const Row& row : rows) {
    SCOPED_TRACE(row.seconds);
    MotionAt(c, row.seconds);
    EXPECT_EQ(Frame(c), row.moved);
    EXPECT_EQ(CountPlaying(pelvane::kEndEffect), row.end_effects) << "played once, at its time";
    EXPECT_NEAR(c.position()[2], row.moved ? 10.0f : 0.0f, 1e-4f);
  }
  EXPECT_NEAR(c.root_yaw(), kPi / 2, 1e-4f) << "facing the target at (10, 0, 10) from the destination";
  EXPECT_NE(c.warp_request & pelvane::kWarpMark, 0);
  // The beam: from 2.0 above the start, turned onto +Z, its length the distance; the
  // arrival effect at the destination; both tagged with the owner.
  EXPECT_FLOAT_EQ(w->beamStart[1], 2.0f);
  EXPECT_FLOAT_EQ(w->beamLength, 10.0f);
  EXPECT_FLOAT_EQ(w->beamRotation[3], 1.0f);
  EXPECT_EQ(PlayedId(w->beamEffect), pelvane::kBeamEffect);
  const app::system::Effect::Instance* beam = RecordOf(w->beamEffect);
  ASSERT_NE(beam, nullptr);
  EXPECT_EQ(beam->owner_id, id);
  EXPECT_EQ(CountPlaying(pelvane::kBeamEffect, pelvane::kWarpEffectTag), 1u);
  EXPECT_EQ(CountPlaying(pelvane::kArrivalEffect, pelvane::kWarpEffectTag), 1u);
  EXPECT_EQ(CountPlaying(pelvane::kEndEffect, 0), 1u) << "the end effect carries no tag";
  EXPECT_EQ(c.status->CountShapes(ActorCollisionGroup::kBody), 1u) << "the box along the beam";
  EXPECT_EQ(Condition(c, "PELVANE_WARP_ARRIVED", {}, "character"), 0);

  Enter(c, "COMMON_ATTACK");
  EXPECT_EQ(CountPlaying(pelvane::kBeamEffect), 0u);
  EXPECT_EQ(CountPlaying(pelvane::kArrivalEffect), 0u);
  EXPECT_EQ(CountPlaying(pelvane::kEndEffect), 1u) << "untagged: not stopped with the warp";
  EXPECT_EQ(c.status->CountShapes(ActorCollisionGroup::kBody), 0u);
  EXPECT_EQ(Condition(c, "PELVANE_WARP_ARRIVED", {}, "character"), 0) << "handled without a warp work";
}

TEST_F(PelvaneTest, AHitOnTheBeamEndsTheWarpAtItsProjectionLoweredOntoNearGround) {
  UseCourse();
  struct Row {
    const char* what;
    float start_y;
    float hit[3];
    float expected[3];
  };
  const Row rows[] = {
      {"projected onto the beam, ground within 2.0 taken", 1.5f, {1.0f, 3.0f, 80.0f}, {0.0f, 0.0f, 80.0f}},
      {"ground farther than 2.0 below: kept", 3.0f, {-1.0f, 5.0f, 76.0f}, {0.0f, 3.0f, 76.0f}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    Character& c = Boss(0.0f, row.start_y, 72.0f);
    Destination(c, 0.0f, row.start_y, 88.0f);
    HitAt(c, 0.0f, 0.0f, 72.0f);
    Enter(c, "PELVANE_LOCATION_EFFECT_WARP");
    ASSERT_TRUE(Unique(c, "PELVANE_SET_WARP_TIMING", Timing(5.0f, 4.0f)));
    MotionAt(c, 0.1f);
    EXPECT_FALSE(Frame(c)) << "a hit before the beam cuts nothing";
    EXPECT_EQ(Condition(c, "PELVANE_WARP_ARRIVED", {}, "character"), 0);
    HitAt(c, row.hit[0], row.hit[1], row.hit[2]);
    EXPECT_TRUE(Frame(c)) << "the cut beam arrives at once";
    for (int i = 0; i < 3; ++i) EXPECT_NEAR(c.position()[i], row.expected[i], 1e-3f) << i;
    EXPECT_EQ(Condition(c, "PELVANE_WARP_ARRIVED", {}, "character"), 1);
    EXPECT_EQ(c.character_status()->beam_interrupt.flag, 0) << "the record is cleared";
    EXPECT_EQ(CountPlaying(pelvane::kEndEffect), 1u) << "with the cut, before its time";
    Frame(c);
    EXPECT_EQ(CountPlaying(pelvane::kEndEffect), 1u) << "never twice";
    Enter(c, "COMMON_ATTACK");
    characters_.clear();
    EXPECT_TRUE(FramesUntil([&] { return CountPlaying(pelvane::kEndEffect) == 0; }));
  }
}

TEST_F(PelvaneTest, BeamRotationTurnsPlusZOntoTheBeamAlsoStraightDownMinusZ) {
  const float dirs[][3] = {{0, 0, 1}, {1, 0, 0}, {0, 3, 0}, {1, -2, 2}, {0, 0, -4}, {0.0f, 1e-4f, -1.0f}};
  for (const auto& d : dirs) {
    SCOPED_TRACE(::testing::Message() << d[0] << " " << d[1] << " " << d[2]);
    float q[4];
    BeamRotation(d, q);
    // q (0, 0, 1) q*: the third column of q's rotation matrix.
    const float z[3] = {2.0f * (q[0] * q[2] + q[3] * q[1]), 2.0f * (q[1] * q[2] - q[3] * q[0]),
                        1.0f - 2.0f * (q[0] * q[0] + q[1] * q[1])};
    const float l = std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
    for (int i = 0; i < 3; ++i) EXPECT_NEAR(z[i], d[i] / l, 1e-3f) << i;
  }
  float q[4];
  const float down[3] = {0.0f, 0.0f, -2.0f};
  BeamRotation(down, q);
  EXPECT_FLOAT_EQ(q[1], 1.0f) << "the half turn about y";
  EXPECT_FLOAT_EQ(q[3], 0.0f);
  const float none[3] = {0.0f, 0.0f, 0.0f};
  BeamRotation(none, q);
  EXPECT_FLOAT_EQ(q[3], 1.0f) << "no direction: the identity";
}

TEST_F(PelvaneTest, ShortWarpCountsDownThenBeamsAndAFailedLandingUsesItsCost) {
  UseCourse();
  {
    // A free ring around the target on open ground.
    Character& c = Boss(0.0f, 0.0f, 72.0f);
    PointTarget(c, 0.0f, 0.0f, 80.0f);
    Enter(c, "PELVANE_SHORT_WARP");
    auto* w = static_cast<ShortWork*>(Of(c).BeamWork());
    ASSERT_NE(w, nullptr);
    ASSERT_TRUE(w->IsA(&ShortWork::kTypeTag));
    ASSERT_TRUE(Unique(c, "PELVANE_SET_WARP_TIMING", Timing(0.0f, 0.0f)));
    EXPECT_FALSE(Frame(c));
    EXPECT_EQ(w->approachDone, 0) << "no countdown yet";
    BlockWriter ring;
    ring.F32(4.0f).F32(4.0f).F32(0.0f).U32(8).U32(8).F32(0.0f).U8(1);
    ASSERT_TRUE(Event(c, "SET_APPROACH_WARP", ring.bytes()));
    EXPECT_FALSE(Frame(c)) << "the countdown chooses the landing point";
    EXPECT_EQ(w->approachDone, 1);
    const Warp* approach = BattleOf(c).BattleWorkAs<Warp>();
    ASSERT_NE(approach->flags & Warp::kFound, 0);
    EXPECT_TRUE(w->beamEffect.null());
    EXPECT_TRUE(Frame(c)) << "then the beam warp, its warp time 0";
    EXPECT_NEAR(std::hypot(c.position()[0], c.position()[2] - 80.0f), 4.0f, 1e-3f);
    EXPECT_EQ(CountPlaying(pelvane::kBeamEffect), 1u);
    Enter(c, "COMMON_ATTACK");
    EXPECT_EQ(CountPlaying(pelvane::kBeamEffect), 0u) << "the exit stops the beam";
    EXPECT_EQ(c.status->CountShapes(ActorCollisionGroup::kBody), 0u);
  }
  struct Row {
    const char* what;
    uint32_t cost, left, expected;
  };
  const Row rows[] = {
      {"the cost is taken from what is left", 2, 3, 1},
      {"a cost above what is left empties it", 5, 3, 0},
      {"nothing left: nothing changes", 2, 0, 0},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    // Every landing point of a ring wider than its minimum lies too close to the target.
    Character& c = Boss(0.0f, 0.0f, 72.0f);
    PointTarget(c, 0.0f, 0.0f, 80.0f);
    auto& action = Component<ActorComponentForAttackAction>(c);
    action.attack_count = row.cost;
    action.attacks_used = row.left;
    Enter(c, "PELVANE_SHORT_WARP");
    BlockWriter ring;
    ring.F32(6.0f).F32(2.0f).F32(0.0f).U32(8).U32(8).F32(0.0f).U8(1);
    ASSERT_TRUE(Event(c, "SET_APPROACH_WARP", ring.bytes()));
    EXPECT_FALSE(Frame(c));
    EXPECT_EQ(BattleOf(c).BattleWorkAs<Warp>()->flags & Warp::kFound, 0);
    EXPECT_EQ(action.attacks_used, row.expected);
    Enter(c, "COMMON_ATTACK");
    characters_.clear();
  }
}

TEST_F(PelvaneTest, WarpStopWaitsUntilTheBeamHasDiedAway) {
  Character& c = Boss();
  Destination(c, 0.0f, 0.0f, 6.0f);
  Enter(c, "PELVANE_WARP_STOP");
  EXPECT_TRUE(Frame(c)) << "no beam: finished at once";
  Enter(c, "PELVANE_LOCATION_EFFECT_WARP");
  ASSERT_TRUE(Unique(c, "PELVANE_SET_WARP_TIMING", Timing(0.0f, 0.0f)));
  MotionAt(c, 0.1f);
  EXPECT_TRUE(Frame(c));
  const app::system::EffectHandle beam = Of(c).BeamWork()->beamEffect;
  ASSERT_EQ(PlayedId(beam), pelvane::kBeamEffect);
  Enter(c, "PELVANE_WARP_STOP");
  EXPECT_EQ(BattleOf(c).BattleWorkAs<Pelvane::BehaviorWorkForWarpStop>()->beamEffect, beam);
  EXPECT_EQ(Of(c).BeamWork(), nullptr) << "the warp's work is dropped after the stop's enter";
  EXPECT_FALSE(Frame(c)) << "the beam still lives";
  EXPECT_TRUE(FramesUntil([&] { return !Live(beam); }));
  EXPECT_TRUE(Frame(c));
}

TEST_F(PelvaneTest, AttackLeansTowardALiveTargetAndNotTowardADeadOne) {
  struct Row {
    const char* what;
    float target[3];
    bool dead;
    float lean;  // reached after enough frames
  };
  const Row rows[] = {
      {"a target 50 degrees or more to the left (positive yaw): 0", {10.0f, 0.0f, 0.0f}, false, 0.0f},
      {"a target to the right: 1", {-10.0f, 0.0f, 1.0f}, false, 1.0f},
      {"25 degrees: half way", {std::tan(0.43633232f) * 10.0f, 0.0f, 10.0f}, false, 0.25f},
      {"a dead target: the boss's own position, atan2(0, 0) = 0", {-10.0f, 0.0f, 1.0f}, true, 0.5f},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    Character& c = Boss();
    c.lean_level = 0.5f;
    Character& t = MakeTarget("target", row.target[0], row.target[1], row.target[2]);
    if (row.dead) t.character_status()->CommitHitPoints(0);
    auto& target = Component<ActorComponentForActionTarget>(c);
    target.has_target = 1;
    target.target_actor_id = core::AcquireActorId(&t);
    Enter(c, "PELVANE_ATTACK");
    EXPECT_FALSE(Frame(c));
    EXPECT_NEAR(c.lean_level, 0.5f + (row.lean - 0.5f) * 0.1f, 1e-3f) << "a tenth of the way in one frame";
    Frames(c, 120);
    EXPECT_NEAR(c.lean_level, row.lean, 1e-3f);
    Enter(c, "COMMON_ATTACK");
    characters_.clear();
  }
}

}  // namespace
}  // namespace app::actor::testing
