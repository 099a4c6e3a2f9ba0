// The hero's hover, rush, reticle attack and gravity hold, and his three strikes: the
// rising strike under a ceiling, the warp beside a target and the snipe over the
// world's actors.
#include <cmath>
#include <string>

#include "actors/actor_world_hooks.h"
#include "actors/collision_world/collision_mesh_item.h"
#include "actors/status/actor_status.h"
#include "behaviours/harness/hero_fixture.h"
#include "characters/character_links.h"
#include "collision/collision_checker.h"
#include "collision/collision_shape_mesh.h"
#include "formats/collision_mesh_writer.h"

namespace app::actor::testing {
namespace {

using HoverWork = Tobren::BehaviorWorkForHovering;
using KorrabashWork = Tobren::BehaviorWorkForCommonKorrabashAttack;
using ReticleWork = Tobren::BehaviorWorkForReticleAttack;
constexpr float kPi = 3.14159265f;

// The world's actor list: the ids the test gives.
struct ActorList : ActorWorldHooks {
  std::vector<uint32_t> ids;
  int locked = 0;
  void PostWorldNotification(uint32_t, const void*) override {}
  ActorIdList LockWorldActorList() override {
    ++locked;
    return {ids.data(), static_cast<uint32_t>(ids.size()), this};
  }
  void UnlockWorldActorList() override { --locked; }
  void PushGameEvent(uint32_t, const void*, uint32_t) override {}
};

class HeroMovesTest : public HeroFixture {
 protected:
  static std::vector<uint8_t> HoverParams(float carry, float steer, float base, float start_fall, float glide) {
    BlockWriter w;
    w.F32(6.0f).F32(carry).F32(steer).F32(base).F32(4.0f).F32(2.0f).F32(0.3f).F32(start_fall);
    w.F32(1.0f).F32(0.5f).F32(glide);
    return w.bytes();
  }
  // A horizontal quad at height y over x0..x1, z0..z1 of category `category`.
  void AddCeiling(float x0, float x1, float z0, float z1, float y, uint64_t category) {
    course::Source s;
    const float q[4][3] = {{x0, y, z0}, {x1, y, z0}, {x1, y, z1}, {x0, y, z1}};
    const float down[3] = {0, -1, 0};
    s.Quad(q, down);
    formats::CollisionMeshSource src;
    src.vertices = s.v;
    src.indices = s.i;
    extra_images_.push_back(std::make_unique<std::vector<uint8_t>>(formats::BuildCollisionMeshImage(src)));
    extra_meshes_.push_back(std::make_unique<zk::CollisionShapeMesh>(category, extra_images_.back()->data(),
                                                                      extra_images_.back()->size()));
    extra_meshes_.back()->SetEnabled(true);
    extra_meshes_.back()->RefreshTransform();
    items_.push_back(std::make_unique<CollisionMeshItem>(extra_meshes_.back().get()));
    ASSERT_TRUE(GetTerrainCollisionWorld()->InsertTerrain(items_.back().get()));
  }
  std::vector<std::unique_ptr<std::vector<uint8_t>>> extra_images_;
  std::vector<std::unique_ptr<zk::CollisionShapeMesh>> extra_meshes_;
};

TEST_F(HeroMovesTest, HoverBrakesThenGlidesAtLeastAtBaseSpeedUntilItsTime) {
  struct Row {
    const char* what;
    float glide;
    bool finishes;
  } rows[] = {{"a glide time of 0 never finishes by time", 0.0f, false}, {"half a second", 0.5f, true}};
  for (const Row& r : rows) {
    SCOPED_TRACE(r.what);
    DrivenCharacter& hero = MakeHero(0.0f, 10.0f, 80.0f);
    const float v[3] = {0.0f, -2.0f, 3.0f};
    Move(hero).SetVelocity(v, true);
    HeroStep(hero);
    Enter(hero, "HOVERING");
    EXPECT_NE(Move(hero).collision->no_ground & 0x04, 0);
    HeroFrame(hero);
    EXPECT_EQ(Hero(hero).TobrenWorkAs<HoverWork>()->hoverFlags, 0) << "waits for its parameters";
    ASSERT_TRUE(HeroEvent(hero, "HOVERING_PARAMS", HoverParams(1.0f, 2.0f, 5.0f, 10.0f, r.glide)));
    HeroFrame(hero);
    EXPECT_EQ(Hero(hero).TobrenWorkAs<HoverWork>()->hoverFlags, HoverWork::kBraking | HoverWork::kGliding);
    EXPECT_NEAR(Move(hero).local_velocity[2], 5.0f, 0.2f) << "steerSpeed below baseSpeed: baseSpeed wins";
    int frames = 0;
    bool finished = false;
    while (!finished && frames < 120) {
      Rewrite(hero);
      finished = hero.AcceptStateChange(key_);
      HeroStep(hero);
      ++frames;
    }
    EXPECT_EQ(finished, r.finishes);
    if (r.finishes) {
      EXPECT_NEAR(frames, 30, 2);
    }
  }
}

TEST_F(HeroMovesTest, RushAimsWithLeanAndPitch) {
  struct Row {
    const char* what;
    float aim[3];  // relative to the hero
    float lean;
    float pitch;
  } rows[] = {
      {"straight above", {0, 5, 0}, 0.5f, -kPi / 2},
      {"straight below", {0, -5, 0}, 0.5f, kPi / 2},
      {"within 15 degrees keeps the lean", {10 * std::sin(0.26f), 0, 10 * std::cos(0.26f)}, 0.5f, 0.0f},
      {"just beyond 15 degrees", {10 * std::sin(0.27f), 0, 10 * std::cos(0.27f)}, 0.5f - 0.5f * 0.27f / 1.0471976f, 0},
      {"just beyond, the other way", {-10 * std::sin(0.27f), 0, 10 * std::cos(0.27f)}, 0.5f + 0.5f * 0.27f / 1.0471976f,
       0},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.what);
    DrivenCharacter& hero = MakeHero(0.0f, 0.0f, 80.0f);
    auto& reticle = Component<CharacterComponentForTargetingReticle>(hero);
    for (int i = 0; i < 3; ++i) reticle.aim_point[i] = hero.position()[i] + r.aim[i];
    Enter(hero, "FORM3_RUSH_MOVE");
    EXPECT_NEAR(hero.lean_level, r.lean, 1e-4f);
    for (int i = 0; i < 7; ++i) hero.AdvanceTurns(1.0f);
    EXPECT_NEAR(hero.body_angles[0], r.pitch, 1e-4f);
  }
  DrivenCharacter& blind = MakeHero(0.0f, 0.0f, 80.0f);
  Enter(blind, "FORM3_RUSH_MOVE");
  EXPECT_EQ(Hero(blind).update_function, nullptr) << "no reticle: nothing more";
}

TEST_F(HeroMovesTest, ReticleAttackLaunchesOnItsEventAndGravityHoldOutlivesItsState) {
  DrivenCharacter& hero = MakeHero(0.0f, 3.0f, 80.0f);
  Enter(hero, "RETICLE_ATTACK");
  EXPECT_NE(hero.status->invulnerable_mask(), 0u);
  EXPECT_NE(Move(hero).no_gravity & 0x04, 0);
  ASSERT_TRUE(HeroEvent(hero, "RETICLE_REQUEST_POINT", BlockWriter().F32(10).F32(4).F32(2).F32(1).bytes()));
  HeroFrame(hero);
  EXPECT_NEAR(Move(hero).speed, 0.0f, 1e-4f) << "no launch yet";
  ASSERT_TRUE(HeroEvent(hero, "RETICLE_REQUEST_SET", {}));
  HeroFrame(hero);
  const auto* w = Hero(hero).BattleWorkAs<ReticleWork>();
  ASSERT_NE(w, nullptr);
  EXPECT_EQ(w->launchState, 2u);
  EXPECT_GT(hero.position()[2], 80.1f) << "launched along the facing";
  Enter(hero, "SUSPEND_GRAVITY");
  EXPECT_EQ(hero.status->invulnerable_mask(), 0u) << "the reticle attack's exit";
  EXPECT_NE(Move(hero).no_gravity & 0x04, 0) << "held again by SUSPEND_GRAVITY";
  Enter(hero, "NO_SUCH_BEHAVIOR");
  EXPECT_NE(Move(hero).no_gravity & 0x04, 0) << "nothing clears it when the state ends";
  Enter(hero, "GROUND_LOCOMOTION_MOVE_START");
  EXPECT_EQ(Move(hero).no_gravity & 0x04, 0) << "the next ground move does";
}

TEST_F(HeroMovesTest, RisingStrikeMeasuresTheRiseAndReturns) {
  AddCeiling(-3, 3, 77, 83, 6.0f, course::kWall);
  struct Row {
    const char* what;
    float x, y;
    float heights[3];
    int32_t mode;
    float rise;
  } rows[] = {
      {"already above both heights: no rise", 10.0f, 8.0f, {3, 4, 0.1f}, 2, 0.0f},
      {"open sky: to the second height", 10.0f, 0.0f, {3, 4, 0.1f}, 2, 4.0f},
      // The sweep starts at body height 2 + radius 0.375 and touches the ceiling at 6:
      // the hit lies 3.625 from its origin, plus the margin.
      {"a ceiling closer than wanted", 0.0f, 0.0f, {5, 4, 0.25f}, 3, 3.625f + 0.25f},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.what);
    DrivenCharacter& hero = MakeHero(r.x, r.y, 80.0f);
    Move(hero).collision->worker.ground.point[1] = 0.0f;
    Enter(hero, "COMMON_KORRABASH_ATTACK");
    ASSERT_TRUE(HeroEvent(hero, "KORRABASH_RISE_REQUEST",
                          BlockWriter().F32(r.heights[0]).F32(r.heights[1]).F32(r.heights[2]).bytes()));
    hero.AcceptStateChange(key_);
    const auto* w = Hero(hero).TobrenWorkAs<KorrabashWork>();
    EXPECT_EQ(w->riseMode, r.mode);
    EXPECT_NEAR(w->riseHeight, r.rise, 0.02f);
    EXPECT_NE(hero.status->invulnerable_mask(), 0u) << "held";
    hero.warp_request = 0;
    ASSERT_TRUE(HeroEvent(hero, "KORRABASH_RISE", {}));
    hero.AcceptStateChange(key_);
    EXPECT_NEAR(hero.position()[1], r.y + r.rise, 0.02f);
    EXPECT_EQ(hero.warp_request, r.mode == 2 ? 1 : 0) << "a measured free rise is a placement";
    hero.warp_request = 0;
    // Ground and wall contact suspended by the behaviours come back with a free rise's
    // release only.
    Move(hero).collision->no_ground |= 0x04;
    Move(hero).collision->SetWallSwitch(0x04, true);
    ASSERT_TRUE(HeroEvent(hero, "KORRABASH_RETURN", {}));
    EXPECT_EQ(HeroCondition(hero, "IS_KORRABASH_RETURN", {}), 1);
    hero.AcceptStateChange(key_);
    EXPECT_NEAR(hero.position()[1], r.y, 1e-4f);
    EXPECT_EQ(hero.warp_request, 1) << "the return is a placement";
    EXPECT_EQ(hero.status->invulnerable_mask(), 0u) << "released";
    EXPECT_EQ(Move(hero).no_gravity & 0x04, 0);
    const uint8_t kept = r.mode == 2 ? 0 : 0x04;
    EXPECT_EQ(Move(hero).collision->no_ground & 0x04, kept);
    EXPECT_EQ(Move(hero).collision->wall_switch() & 0x04, kept);
    EXPECT_EQ(Move(hero).collision->contact_mask() & core::EntityMoveCollision::kWallSwitched, kept != 0 ? 0x02 : 0);
  }
  // A rise before any request rises by the initial height of 0, placing the actor itself.
  DrivenCharacter& eager = MakeHero(10.0f, 1.0f, 80.0f);
  Enter(eager, "COMMON_KORRABASH_ATTACK");
  HeroEvent(eager, "KORRABASH_RISE", {});
  eager.AcceptStateChange(key_);
  EXPECT_FLOAT_EQ(eager.position()[1], 1.0f);
  EXPECT_EQ(Hero(eager).TobrenWorkAs<KorrabashWork>()->riseStep, 2);

  // Leaving the state before the return still releases the hold.
  DrivenCharacter& early = MakeHero(10.0f, 0.0f, 80.0f);
  Enter(early, "COMMON_KORRABASH_ATTACK");
  HeroEvent(early, "KORRABASH_RISE_REQUEST", BlockWriter().F32(3).F32(4).F32(0).bytes());
  early.AcceptStateChange(key_);
  Enter(early, "NO_SUCH_BEHAVIOR");
  EXPECT_EQ(early.status->invulnerable_mask(), 0u);
}

// The game cameras' transitions, as "camera duration;", installed while it lives.
struct RecordingCameras : GameCameraLink {
  RecordingCameras() { SetGameCameraLink(this); }
  ~RecordingCameras() override { SetGameCameraLink(nullptr); }
  std::string log;
  bool PlayMotionCamera(Character*, uint32_t, const void*, uint64_t) override { return false; }
  void StartCameraTransition(uint32_t camera, float duration) override {
    log += std::to_string(camera) + " " + std::to_string(static_cast<int>(duration)) + ";";
  }
};

TEST_F(HeroMovesTest, SensationWarpLandsBesideTheTargetOrOnTopWhenBoxedIn) {
  RecordingCameras cameras;
  struct Row {
    const char* what;
    float target_z;
    float expected[3];  // relative to the target
  } rows[] = {
      {"open ground: on the hero's side, facing the target", 80.0f, {1.5f, 0.0f, 0.0f}},
      {"inside the closed box: every side blocked, on top", 62.0f, {0.0f, 2.0f, 0.0f}},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.what);
    DrivenCharacter& target = MakeHero(0.0f, 0.0f, r.target_z, {});
    DrivenCharacter& hero = MakeHero(6.0f, 0.0f, r.target_z);
    auto& reticle = Component<CharacterComponentForTargetingReticle>(hero);
    reticle.target_actor_id = core::AcquireActorId(&target);
    Enter(hero, "COMMON_SENSATION_WARP");
    EXPECT_FALSE(hero.AcceptStateChange(key_)) << "waits for its go";
    ASSERT_TRUE(HeroEvent(hero, "SENSATION_WARP_GO", BlockWriter().F32(1.5f).bytes()));
    EXPECT_EQ(hero.warp_request, 0);
    EXPECT_TRUE(hero.AcceptStateChange(key_));
    for (int i = 0; i < 3; ++i) EXPECT_NEAR(hero.position()[i], target.position()[i] + r.expected[i], 1e-4f) << i;
    EXPECT_EQ(hero.warp_request, 1) << "the warp is a placement";
    if (r.expected[1] == 0.0f) {
      EXPECT_NEAR(hero.root_yaw(), 1.5f * kPi, 1e-4f);
    }
    EXPECT_EQ(cameras.log, "0 0;") << "the game camera restarts its state once, with no blend";
    cameras.log.clear();
  }
}

TEST_F(HeroMovesTest, SnipeStrikesEachTargetInTheConeAndInSightOnce) {
  zk::CollisionChecker::Create(qor::memory::GlobalAllocator());
  ActorList list;
  SetActorWorldHooks(&list);
  DrivenCharacter& hero = MakeHero(0.0f, 0.0f, 70.5f);
  DrivenCharacter& ahead = MakeHero(1.0f, 0.0f, 78.0f, {});
  DrivenCharacter& aside = MakeHero(8.0f, 0.0f, 71.0f, {});
  DrivenCharacter& dead = MakeHero(-1.0f, 0.0f, 78.0f, {});
  dead.character_status()->flags_word |= CharacterStatus::kDeadFlag;
  DrivenCharacter& hidden = MakeHero(0.0f, 0.0f, 85.0f, {});
  {
    // A screen hiding the far one: a wall across z = 81 of the ground category.
    course::Source s;
    s.WallZ(-2, 2, 81.0f, -1.0f);
    formats::CollisionMeshSource src;
    src.vertices = s.v;
    src.indices = s.i;
    extra_images_.push_back(std::make_unique<std::vector<uint8_t>>(formats::BuildCollisionMeshImage(src)));
    extra_meshes_.push_back(std::make_unique<zk::CollisionShapeMesh>(course::kGround, extra_images_.back()->data(),
                                                                      extra_images_.back()->size()));
    extra_meshes_.back()->SetEnabled(true);
    extra_meshes_.back()->RefreshTransform();
    items_.push_back(std::make_unique<CollisionMeshItem>(extra_meshes_.back().get()));
    ASSERT_TRUE(GetTerrainCollisionWorld()->InsertTerrain(items_.back().get()));
  }
  for (Character* c : std::initializer_list<Character*>{&hero, &ahead, &aside, &dead, &hidden})
    list.ids.push_back(core::AcquireActorId(c));

  Enter(hero, "FORM2_CLAIRVOYANCE_SNIPE");
  HeroFrame(hero);
  EXPECT_EQ(hero.status->CountShapes(ActorCollisionGroup::kAttack), 0u) << "nothing before the fire event";
  ASSERT_TRUE(HeroEvent(hero, "CLAIRVOYANCE_SNIPE_FIRE", BlockWriter().U32(7).F32(0.5f).bytes()));
  hero.AcceptStateChange(key_);
  EXPECT_EQ(list.locked, 0) << "the list lock is left";
  EXPECT_EQ(hero.status->CountShapes(ActorCollisionGroup::kAttack), 1u) << "only the one ahead, in sight";
  hero.AcceptStateChange(key_);
  EXPECT_EQ(hero.status->CountShapes(ActorCollisionGroup::kAttack), 1u) << "struck once";
  Enter(hero, "NO_SUCH_BEHAVIOR");  // the exit frees the ids

  // A cone of half angle 0: the target dead ahead lies on its edge and is not struck.
  DrivenCharacter& sniper = MakeHero(1.0f, 0.0f, 70.5f);
  list.ids.push_back(core::AcquireActorId(&sniper));
  Enter(sniper, "FORM2_CLAIRVOYANCE_SNIPE");
  HeroEvent(sniper, "CLAIRVOYANCE_SNIPE_FIRE", BlockWriter().U32(7).F32(0.0f).bytes());
  sniper.AcceptStateChange(key_);
  EXPECT_EQ(sniper.status->CountShapes(ActorCollisionGroup::kAttack), 0u);
  Enter(sniper, "NO_SUCH_BEHAVIOR");
  SetActorWorldHooks(nullptr);
  // The statuses' shapes go before the checker.
  for (auto& c : heroes_) c->Discard();
  heroes_.clear();
  zk::CollisionChecker::Get()->Update();
  zk::CollisionChecker::Destroy();
}

}  // namespace
}  // namespace app::actor::testing
