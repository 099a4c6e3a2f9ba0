// The boss work operations, the warps, the sneaking barrel and the takedowns, driven
// through their states' enter, events and frames.
#include <cmath>
#include <set>

#include "actors/collision_world/collision_mesh_item.h"
#include "actors/collision_world/collision_mesh_worlds.h"
#include "behaviours/action_world_link.h"
#include "behaviours/behavior_support.h"
#include "behaviours/boss/boss_work.h"
#include "behaviours/common/common_behaviors.h"
#include "behaviours/harness/behaviour_harness.h"
#include "behaviours/locomotion/jump_locomotion.h"
#include "behaviours/locomotion/locomotion_steps.h"
#include "behaviours/primary_work.h"
#include "characters/character_barrel.h"
#include "characters/character_component.h"
#include "characters/character_links.h"
#include "collision/collision_checker.h"
#include "entity/move/entity_move_collision.h"
#include "support/terrain_course.h"

namespace app::actor::testing {
namespace {

using Barrel = Battle::BehaviorWorkForSneakingBarrel;
using Takedown = Battle::BehaviorWorkForTakedownAttack;
using LandingWarp = Battle::BehaviorWorkForLandingWarp;

// Counts the world state slot resets.
class RecordingWorld : public ActionWorldLink {
 public:
  Character* GetPlayer() override { return nullptr; }
  void SetTimeScaleRequest(uint32_t, float, float, float) override {}
  void ClearTimeScaleRequest(uint32_t) override {}
  void SetActorLock(Actor*) override {}
  void ClearActorLock(Actor*) override {}
  void ResetWorldStateSlot() override { ++resets; }
  uint32_t GetExtraModeIndicator() const override { return 0; }
  void SetExtraModeIndicator(uint32_t) override {}
  bool FindMoveRoute(uint32_t, MoveRouteView*) override { return false; }
  GimmickFinder* GetGimmickFinder() override { return nullptr; }
  bool GetViewCameraForward(float[3]) override { return false; }
  int resets = 0;
};

// A placed barrel that records the commands it receives.
class RecordingBarrel : public Character {
 public:
  RecordingBarrel() : Character("placed_barrel", 1) {}
  bool ExecuteCommand(uint32_t category, uint32_t name, const void* data) override {
    if (category == H("gimmick") && name == H("Break")) {
      ++breaks;
      keep = *static_cast<const uint8_t*>(data);
    }
    return true;
  }
  int breaks = 0;
  uint8_t keep = 0xFF;
};

class SneakingTakedownTest : public BehaviourHarness {
 protected:
  void SetUp() override {
    BehaviourHarness::SetUp();
    SetActionWorldLink(&world_);
  }
  void TearDown() override {
    SetActionWorldLink(nullptr);
    BehaviourHarness::TearDown();
  }
  static BlockWriter F(float v) { return std::move(BlockWriter().F32(v)); }
  RecordingWorld world_;
};

TEST_F(SneakingTakedownTest, ArmPhasesRiseHoldAndFall) {
  Character& c = MakeFighter("boss");
  Battle& b = BattleOf(c);
  struct Row {
    const char* what;
    float hold, fall;
    int steps_to_finish;
  };
  // Rise 1 -> 3 at 60/s in 2 steps of 1/60 s... rate 60 per second covers 1 per step.
  const Row rows[] = {
      {"a hold of two steps and a fall of two steps", 2.0f / 60.0f, 2.0f / 60.0f, 2 + 3 + 2},
      {"a fall of no time ends on its first step", 0.0f, 0.0f, 2 + 1 + 1},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    ArmThrowWork arm;
    arm.arm.minLength = arm.arm.length = 1.0f;
    arm.arm.maxLength = 3.0f;
    ArmWorkPhase(&b, &arm, 2.0f, 60.0f, row.hold, row.fall, 0.0f);
    int steps = 0;
    bool done = false;
    while (!done && steps < 20) {
      done = StepWorkPhase(&b, 1.0f / 60.0f, &arm);
      ++steps;
      EXPECT_TRUE(std::isfinite(arm.arm.length));
    }
    EXPECT_TRUE(done);
    EXPECT_LE(steps, row.steps_to_finish + 1);
    EXPECT_FLOAT_EQ(arm.arm.length, 1.0f) << "back at the rest length";
  }
}

TEST_F(SneakingTakedownTest, DefaultWorkTargetIsAheadAtHalfHeight) {
  Character& c = MakeFighter("boss");
  c.body_height = 4.0f;
  AttackWork work;
  SetDefaultWorkTarget(&BattleOf(c), &work);
  EXPECT_EQ(work.hasTarget, 0);
  EXPECT_NEAR(work.targetPoint[2], 10.0f, 1e-4f);
  EXPECT_NEAR(work.targetPoint[1], 0.5f * behaviors::BodyHeightOf(&c), 1e-4f);
}

TEST_F(SneakingTakedownTest, LandingWarpWaitsForSafeGround) {
  Character& c = MakeFighter("enemy");
  const float safe[3] = {5.0f, 1.0f, 5.0f};
  std::copy(safe, safe + 3, c.safe_point);
  RunCase(c, {
                 {"the enter asks for a fresh safe point",
                  [this](BehaviourHarness&, Character& c) {
                    Enter(c, "COMMON_LANDING_WARP");
                    EXPECT_EQ(c.safe_point_pending, 1);
                    EXPECT_EQ(Condition(c, "LANDING_WARP_WAITING", {}), 1);
                  }},
                 {"requested before safe ground: ends without moving",
                  [this](BehaviourHarness&, Character& c) {
                    ASSERT_TRUE(Event(c, "REQUEST_LANDING_WARP", {}));
                    EXPECT_TRUE(Frame(c));
                    EXPECT_NEAR(c.position()[0], 0.0f, 1e-4f);
                  }},
                 {"in the air the character's own step records nothing",
                  [this](BehaviourHarness&, Character& c) {
                    Enter(c, "COMMON_LANDING_WARP");
                    Frames(c, 3);
                    EXPECT_EQ(c.safe_point_pending, 1);
                    EXPECT_EQ(Condition(c, "LANDING_WARP_WAITING", {}), 1);
                  }},
                 {"standing on the ground, its step records where it stands and the warp lands there",
                  [this](BehaviourHarness&, Character& c) {
                    const float ground[3] = {7.0f, 0.0f, 3.0f};
                    core::SetActorPosition(&c, ground);
                    MoveOf(c).no_gravity = 1;
                    MoveOf(c).move_flags |= core::EntityMove::kGrounded;
                    EXPECT_FALSE(Frame(c));
                    EXPECT_EQ(c.safe_point_pending, 0);
                    EXPECT_FALSE(Frame(c));
                    EXPECT_EQ(Condition(c, "LANDING_WARP_WAITING", {}), 0);
                    const float away[3] = {20.0f, 4.0f, 20.0f};
                    core::SetActorPosition(&c, away);
                    ASSERT_TRUE(Event(c, "REQUEST_LANDING_WARP", {}));
                    EXPECT_TRUE(Frame(c));
                    EXPECT_NEAR(c.position()[0], 7.0f, 1e-4f);
                    EXPECT_NEAR(c.position()[2], 3.0f, 1e-4f);
                  }},
             });
}

TEST_F(SneakingTakedownTest, EnemyClimbsIntoABarrelSneaksAndLeavesIt) {
  Character& c = MakeFighter("enemy");
  auto placed = std::make_unique<RecordingBarrel>();
  const float at[3] = {0.0f, 0.0f, 12.0f};
  core::SetActorPosition(placed.get(), at);
  const uint32_t placed_id = core::AcquireActorId(placed.get());
  auto worn = std::make_unique<CharacterBarrel>();
  const uint32_t worn_id = core::AcquireActorId(worn.get());
  auto& sneaking = Component<CharacterComponentForSneakingAction>(c);
  sneaking.barrel_actor_id = worn_id;
  Enter(c, "COMMON_SNEAKING_BARREL_START");
  Barrel* w = BattleOf(c).BattleWorkAs<Barrel>();
  ASSERT_NE(w, nullptr);
  w->barrelActorId = placed_id;  // the placed barrel the enemy heads for
  EXPECT_TRUE((c.flag_word & Character::kFlagInBarrel) != 0);
  EXPECT_FALSE(Event(c, "SET_BARREL_APPROACH", {1, 2, 3}) && w->approachFrames != 0.0f)
      << "a block one byte short changes nothing";
  ASSERT_TRUE(Event(c, "SET_BARREL_APPROACH", F(12.0f).bytes()));
  EXPECT_FLOAT_EQ(w->approachFrames, 12.0f);
  for (int frame = 1; frame <= 11; ++frame) {
    SCOPED_TRACE(frame);
    const float before = 12.0f - c.position()[2];
    EXPECT_FALSE(Frame(c));
    const float after = 12.0f - c.position()[2];
    // Frame k covers 1/(12 - k) of the way left: 1/11 first, the whole rest on the 11th.
    EXPECT_NEAR(after, before * (1.0f - 1.0f / static_cast<float>(12 - frame)), 2e-3f);
  }
  EXPECT_NEAR(c.position()[2], 12.0f, 1e-4f) << "on the barrel after the 11th frame";
  EXPECT_FLOAT_EQ(w->timeout, 0.0f) << "the slide still has a frame to go";
  EXPECT_FALSE(Frame(c));
  EXPECT_NEAR(c.position()[2], 12.0f, 1e-5f) << "the 12th frame places it exactly";
  EXPECT_FLOAT_EQ(w->timeout, 1.0f);
  EXPECT_EQ(MoveOf(c).no_gravity & behaviors::kBehaviorSuspendBit, 0) << "collisions restored";
  ASSERT_TRUE(Event(c, "ENTER_BARREL", F(2.0f).bytes()));
  EXPECT_FALSE(Frame(c));
  EXPECT_EQ(placed->breaks, 1) << "the placed barrel breaks";
  EXPECT_EQ(placed->keep, 0);
  EXPECT_EQ(c.character_status()->in_barrel, 1);
  EXPECT_FLOAT_EQ(worn->elapsed(), 0.0f);
  // Sneaking inside: the worn barrel's stages run out over 120 frames.
  Enter(c, "COMMON_SNEAKING_BARREL_MOVE");
  EXPECT_EQ(BattleOf(c).BattleWorkAs<Barrel>(), w) << "the barrel work carries over";
  EXPECT_TRUE((c.flag_word & Character::kFlagInBarrel) != 0);
  const int frames = Frames(c, 300);
  EXPECT_TRUE(finished_);
  EXPECT_NEAR(frames, 121, 2);
  Enter(c, "COMMON_SNEAKING_BARREL_FINISH");
  EXPECT_FALSE((c.flag_word & Character::kFlagInBarrel) != 0);
  ASSERT_TRUE(Event(c, "LEAVE_BARREL", {}));
  EXPECT_FALSE(Frame(c));
  EXPECT_EQ(w->leaveRequested, 0) << "the leave ran";
}

TEST_F(SneakingTakedownTest, ClimbInTimeoutEndsTheStart) {
  Character& c = MakeFighter("enemy");
  Enter(c, "COMMON_SNEAKING_BARREL_START");
  BattleOf(c).BattleWorkAs<Barrel>()->timeout = 0.05f;
  MoveOf(c).move_flags = 0;
  EXPECT_LE(Frames(c, 10), 4);
  EXPECT_TRUE(finished_);
}

TEST_F(SneakingTakedownTest, TakedownChainOfThreeEndsAndResetsTheSlot) {
  Character& c = MakeFighter("hero");
  auto& sneaking = Component<CharacterComponentForSneakingAction>(c);
  auto& reticle = Component<CharacterComponentForTargetingReticle>(c);
  Character& victim = MakeTarget("victim", 0.0f, 0.0f, 3.0f);
  reticle.reticle_has_target = 1;
  reticle.target_actor_id = core::AcquireActorId(&victim);
  reticle.reticle_has_next = 1;
  sneaking.chain_max = 3;
  sneaking.chain_state = 4;
  struct Row {
    uint32_t state, left;
    int resets;
  };
  const Row rows[] = {{0, 3, 0}, {1, 2, 0}, {1, 1, 0}, {4, 0, 1}};
  for (size_t i = 0; i < std::size(rows); ++i) {
    SCOPED_TRACE(i);
    world_.resets = 0;
    Enter(c, "COMMON_TAKEDOWN_ATTACK");
    const int entered_resets = world_.resets;
    if (i > 0) {
      EXPECT_EQ(entered_resets, 1) << "entered over a takedown work: interrupted";
      EXPECT_EQ(sneaking.chain_state, 3u);
    }
    EXPECT_EQ(BattleOf(c).BattleWorkAs<Takedown>()->victimActorId, reticle.target_actor_id);
    EXPECT_TRUE(MoveOf(c).config_flags & boss_work::kTakedownMoveBits);
    // The exit runs on the way into the next takedown; test it on a state change.
    if (i == 0) sneaking.chain_state = 4;  // the first exit sees the ended chain
    c.OnStateExit(current_key_);
    current_key_ = 0;
    EXPECT_EQ(sneaking.chain_state, rows[i].state);
    EXPECT_EQ(sneaking.chain_left, rows[i].left);
    EXPECT_EQ(world_.resets - entered_resets, rows[i].resets);
    EXPECT_EQ(MoveOf(c).config_flags & boss_work::kTakedownMoveBits, 0) << "collision back";
    if (i + 1 < std::size(rows)) {
      // Leave a takedown work current so the next enter counts as chained.
      BattleOf(c).PlaceBattleWork<Takedown>();
    }
  }
  sneaking.chain_max = 0;
  Enter(c, "COMMON_TAKEDOWN_ATTACK");
  sneaking.chain_state = 7;
  c.OnStateExit(current_key_);
  current_key_ = 0;
  EXPECT_EQ(sneaking.chain_state, 7u) << "chainMax 0: not tracked";
}

TEST_F(SneakingTakedownTest, TakedownHitDirectOrArea) {
  struct Row {
    const char* what;
    float radius;
    uint32_t kind, target;
  };
  for (const Row& row : {Row{"radius 0 hits the victim alone", 0.0f, 9, 1}, Row{"a radius hits an area", 1.5f, 3, 0}}) {
    SCOPED_TRACE(row.what);
    zk::CollisionChecker::Create(qor::memory::GlobalAllocator());
    Character& c = MakeFighter("hero");
    Character& victim = MakeTarget("victim", 0.0f, 0.0f, 2.0f);
    auto& reticle = Component<CharacterComponentForTargetingReticle>(c);
    reticle.reticle_has_target = 1;
    reticle.target_actor_id = core::AcquireActorId(&victim);
    Enter(c, "COMMON_TAKEDOWN_ATTACK");
    BlockWriter hit;
    hit.U32(5).F32(row.radius).F32(4.0f).F32(0.5f).U8(1);
    std::vector<uint8_t> bytes = hit.bytes();
    std::vector<uint8_t> shorter(bytes.begin(), bytes.end() - 1);
    ASSERT_TRUE(Event(c, "SET_TAKEDOWN_HIT", shorter));
    Takedown* w = BattleOf(c).BattleWorkAs<Takedown>();
    EXPECT_EQ(w->hitRequested, 0) << "one byte short";
    ASSERT_TRUE(Event(c, "SET_TAKEDOWN_HIT", bytes));
    EXPECT_FLOAT_EQ(w->knockElevation, -0.5f);
    Frame(c);
    EXPECT_EQ(w->hitRequested, 0);
    EXPECT_EQ(w->hit.reaction_kind, row.kind);
    EXPECT_EQ(w->hit.target_actor_id, row.target != 0 ? reticle.target_actor_id : 0u);
    EXPECT_TRUE(c.status->HasAttackShape(behaviors::takedown::kHitSlot));
    if (row.radius > 0.0f) {
      EXPECT_NEAR(w->hit.knock_back[1], std::sin(0.5f) * 4.0f, 1e-4f) << "upward for a negative elevation";
    } else {
      EXPECT_FLOAT_EQ(w->hit.knock_back[0], 0.0f);
    }
    c.OnStateExit(current_key_);
    current_key_ = 0;
    EXPECT_EQ(c.character_status()->current_attack_id, 0u);
    EXPECT_FALSE(c.status->HasAttackShape(behaviors::takedown::kHitSlot)) << "the exit takes the sphere out";
    characters_.clear();
    zk::CollisionChecker::Get()->Update();
    zk::CollisionChecker::Destroy();
  }
}

// The aerial takedown flies from a fresh aerial work whatever the work before left (a
// turn in hand, a strafe), holds a takedown work and always ends the chain.
TEST_F(SneakingTakedownTest, AerialTakedownStartsFromAFreshAirWorkAndEndsTheChain) {
  struct Row {
    const char* what;
    bool unfinished_turn;  // else a strafe work before
  } rows[] = {{"after a fall whose turn is in hand", true}, {"after a strafe, moving sideways", false}};
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    Character& c = MakeFighter("hero");
    auto& sneaking = Component<CharacterComponentForSneakingAction>(c);
    sneaking.chain_state = 1;
    Battle& b = BattleOf(c);
    if (row.unfinished_turn) {
      auto* fall = behaviors::PlacePrimary<BehaviorWorkForAerialLocomotion>(&b);
      fall->turn.duration = behaviors::AerialTurn::kSeconds;
      fall->turn.progress = 0.5f;
      fall->turn.elapsed = 0.5f * behaviors::AerialTurn::kSeconds;
    } else {
      Enter(c, "STRAFE_LOCOMOTION_IDLE");
      const float sideways[3] = {3.0f, 0.0f, 0.0f};
      MoveOf(c).SetVelocity(sideways, true);
      MoveOf(c).Update(~uint64_t{0});
    }
    Enter(c, "COMMON_AERIAL_TAKEDOWN_ATTACK");
    auto* air = behaviors::PrimaryAs<BehaviorWorkForAerialLocomotion>(&b);
    ASSERT_NE(air, nullptr);
    EXPECT_EQ(air->turn.duration, 0.0f) << "no turn carried over";
    EXPECT_EQ(air->turn.progress, 0.0f);
    EXPECT_NE(b.BattleWorkAs<Takedown>(), nullptr);
    world_.resets = 0;
    c.OnStateExit(current_key_);
    current_key_ = 0;
    EXPECT_EQ(sneaking.chain_state, behaviors::takedown::kChainEnded);
    EXPECT_EQ(world_.resets, 1);
  }
}

// The game cameras' motion plays, as the ids they were asked for.
struct RecordingMotionCameras : GameCameraLink {
  RecordingMotionCameras() { SetGameCameraLink(this); }
  ~RecordingMotionCameras() override { SetGameCameraLink(nullptr); }
  bool PlayMotionCamera(Character*, uint32_t id, const void* image, uint64_t size) override {
    if (image == nullptr || size == 0) return false;
    played.push_back(id);
    return true;
  }
  std::vector<uint32_t> played;
};

TEST_F(SneakingTakedownTest, StartTakedownPlaysOneOfItsCameraMotionsAndMarksTheVictim) {
  zk::CollisionChecker::Create(qor::memory::GlobalAllocator());
  RecordingMotionCameras cameras;
  camera_motions_ = {7, 9};
  Character& c = MakeFighter("hero");
  auto& camera = Component<CharacterComponentForMotionCamera>(c);
  Character& victim = MakeTarget("victim", 0.0f, 0.0f, 2.0f);
  auto& reticle = Component<CharacterComponentForTargetingReticle>(c);
  reticle.reticle_has_target = 1;
  reticle.target_actor_id = core::AcquireActorId(&victim);
  Enter(c, "COMMON_TAKEDOWN_ATTACK");
  const auto ids = [](uint32_t a, uint32_t b, uint32_t c2, uint32_t d) {
    return BlockWriter().U32(a).U32(b).U32(c2).U32(d).bytes();
  };
  // The non-zero ids are the choices: over many starts both are taken, nothing else.
  std::set<uint32_t> taken;
  for (int i = 0; i < 32; ++i) {
    ASSERT_TRUE(Event(c, "START_TAKEDOWN", ids(0, 7, 0, 9)));
    ASSERT_EQ(cameras.played.size(), static_cast<size_t>(i + 1));
    taken.insert(cameras.played.back());
  }
  EXPECT_EQ(taken, (std::set<uint32_t>{7, 9}));
  EXPECT_EQ(camera.playing_id, cameras.played.back());
  EXPECT_TRUE(c.status->HasAttackShape(behaviors::takedown::kHitSlot)) << "the victim is marked";
  struct Row {
    const char* what;
    std::vector<uint8_t> block;
  };
  const Row quiet[] = {
      {"no ids", ids(0, 0, 0, 0)},
      {"an id the archive lacks", ids(5, 0, 0, 0)},
      {"a block short of the four ids", BlockWriter().U32(7).U32(9).U32(0).bytes()},
  };
  for (const Row& row : quiet) {
    SCOPED_TRACE(row.what);
    cameras.played.clear();
    ASSERT_TRUE(Event(c, "START_TAKEDOWN", row.block));
    EXPECT_TRUE(cameras.played.empty());
  }
  camera_motions_.clear();
  characters_.clear();
  zk::CollisionChecker::Get()->Update();
  zk::CollisionChecker::Destroy();
}

TEST_F(SneakingTakedownTest, TakedownConditionsReadTheWork) {
  Character& c = MakeFighter("hero");
  auto& sneaking = Component<CharacterComponentForSneakingAction>(c);
  sneaking.takedown_hit_count = 3;
  sneaking.takedown_flag = 2;
  Enter(c, "COMMON_TAKEDOWN_ATTACK");
  EXPECT_EQ(Condition(c, "TAKEDOWN_HIT_COUNT_ABOVE", {2}), 1);
  EXPECT_EQ(Condition(c, "TAKEDOWN_HIT_COUNT_ABOVE", {3}), 0);
  EXPECT_EQ(Condition(c, "TAKEDOWN_HIT_COUNT_ABOVE", {}), 0) << "short block";
  EXPECT_EQ(Condition(c, "TAKEDOWN_CHAIN_VALUE_IS", {2}), 1);
  sneaking.state = 4;
  EXPECT_EQ(Condition(c, "SNEAKING_ACTIVE", {1}), 0);
  EXPECT_EQ(Condition(c, "SNEAKING_ACTIVE", {0}), 1);
}

// Placements over the baked course: the wall at z = 41.6 (x 5 to 15).
class TakedownPlacementTest : public SneakingTakedownTest {
 protected:
  void SetUp() override {
    SneakingTakedownTest::SetUp();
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
    SneakingTakedownTest::TearDown();
  }
  course::Course course_;
  std::vector<std::unique_ptr<CollisionMeshItem>> items_;
};

TEST_F(TakedownPlacementTest, BesideAWallTakesTheFirstFreeSide) {
  Character& c = MakeFighter("hero");
  Character& victim = MakeTarget("victim", 10.0f, 0.0f, 40.8f);
  victim.body_radius = 0.3f;
  const float from[3] = {10.0f, 0.0f, 44.0f};
  core::SetActorPosition(&c, from);
  Takedown w;
  w.victimActorId = core::AcquireActorId(&victim);
  w.placeDistance = 0.9f;  // the first side stands between the two walls
  UpdateTakedownMove(&BattleOf(c), &w);
  // The attacker's side is in the wall: the next side (turned by pi/2) is free.
  EXPECT_NEAR(c.position()[0], 11.2f, 1e-3f);
  EXPECT_NEAR(c.position()[2], 40.8f, 1e-3f);
  EXPECT_NEAR(behaviors::Wrap(c.root_yaw()), behaviors::Wrap(3.14159265f * 1.5f), 1e-3f)
      << "facing the victim";
  // In the open the attacker's own side wins.
  Character& open = MakeTarget("open", 0.0f, 0.0f, 80.0f);
  const float near[3] = {0.0f, 0.0f, 84.0f};
  core::SetActorPosition(&c, near);
  w.victimActorId = core::AcquireActorId(&open);
  UpdateTakedownMove(&BattleOf(c), &w);
  EXPECT_NEAR(c.position()[2], 80.0f + behaviors::BodyRadiusOf(&open) + 0.9f, 1e-3f);
  EXPECT_NEAR(behaviors::Wrap(c.root_yaw()), 3.14159265f, 1e-3f);
}

}  // namespace
}  // namespace app::actor::testing
