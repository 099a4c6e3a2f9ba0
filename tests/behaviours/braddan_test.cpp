// Braddan's gravity areas: their placement, growth and end with their effects, the catch
// of the characters the boss targets, and the catch step while the caught characters'
// moves run on other threads.
#include <atomic>
#include <cmath>
#include <thread>

#include "actors/actor_component.h"
#include "behaviours/attack_work.h"
#include "behaviours/bosses/braddan_gravity_area.h"
#include "behaviours/harness/boss_effect_fixture.h"
#include "characters/character_status.h"
#include "characters/state_behavior_registry.h"
#include "graphics_device/release_ring.h"

namespace app::actor::testing {
namespace {

using Gravity = CharacterBraddanComponentForGravityArea;
constexpr uint32_t kBossSide = 0x1, kVictimSide = 0x2, kBystanderSide = 0x4;

class BraddanTest : public BossEffectFixture {
 protected:
  void SetUp() override {
    BossEffectFixture::SetUp();
    SetUpEffects({{braddan::kAreaEffect, true}, {braddan::kCaughtEffect, true}});
    SetActionWorldLink(&world_);
    SetActorWorldHooks(&hooks_);
  }
  // The boss, alive, targeting the victims' side.
  Character& Boss() {
    Character& c = MakeFighter("braddan", {}, "braddan");
    MoveOf(c).no_gravity = 1;
    c.character_status()->hit_points = {100, 100, 0, 0, 0};
    c.character_status()->SetCollisionSides(kBossSide, kVictimSide);
    hooks_.ids.push_back(core::AcquireActorId(&c));
    return c;
  }
  Character& Victim(float x, float y, float z, uint32_t side = kVictimSide) {
    Character& v = MakeTarget("victim", x, y, z);
    EXPECT_TRUE(v.AttachMove());
    v.character_status()->SetCollisionSides(side, kBossSide);
    hooks_.ids.push_back(core::AcquireActorId(&v));
    return v;
  }
  static Gravity& Areas(Character& boss) {
    Gravity* g = boss.FindComponent<Gravity>();
    EXPECT_NE(g, nullptr);
    return *g;
  }
  static void Place(Character& v, float x, float y, float z) {
    const float p[3] = {x, y, z};
    core::SetActorPosition(&v, p);
  }
  static float GravityFactor(Character& v) { return MoveOf(v).gravity_factor.load(std::memory_order_relaxed); }
  static float HorizontalScale(Character& v) { return MoveOf(v).horizontal_scale.load(std::memory_order_relaxed); }
  static uint32_t Growing(const Gravity& g) {
    uint32_t n = 0;
    for (const Gravity::GravityAreaData* a = g.firstArea; a != nullptr; a = a->next()) n += a->life >= 0.0f ? 1 : 0;
    return n;
  }
  static std::vector<uint8_t> Request(float r0, float half, float frames, float r1, float distance, uint8_t at_target,
                                      uint8_t filter, uint8_t value) {
    BlockWriter w;
    w.F32(r0).F32(half).F32(frames).F32(r1).F32(distance).U8(at_target).U8(filter).U8(value);
    return w.bytes();
  }
  static bool Unique(Character& c, const char* name, const std::vector<uint8_t>& block) {
    return BattleOf(c).HandleBehaviorEventBlock(H("character_unique"), H(name),
                                                BehaviorBlock(block.data(), static_cast<uint32_t>(block.size())), 0);
  }
};

TEST_F(BraddanTest, ACaughtCharacterMovesBetweenAreasWithOneEffectAndIsReleasedOutsideOrWhenTheBossDies) {
  Character& boss = Boss();
  Gravity& g = Areas(boss);
  const float factors[2] = {2.5f, 0.5f};
  ASSERT_TRUE(ApplyCharacterRecord(&boss, CharacterRecord::kGravityAreaFactors, factors, 7) == false);
  EXPECT_FLOAT_EQ(g.caughtGravityFactor, 1.0f) << "a short record is ignored";
  ASSERT_TRUE(ApplyCharacterRecord(&boss, CharacterRecord::kGravityAreaFactors, factors, 8));
  Character& v = Victim(1.0f, 0.0f, 0.0f);
  Character& bystander = Victim(1.0f, 0.0f, 0.5f, kBystanderSide);
  const uint32_t id = core::AcquireActorId(&v);
  const float a[3] = {0.0f, 0.0f, 0.0f}, b[3] = {5.0f, 0.0f, 0.0f};
  g.AddGravityArea(a, 10.0f, 3.0f, 2.0f, 3.0f);
  g.AddGravityArea(b, 10.0f, 3.0f, 2.0f, 3.0f);
  const Gravity::GravityAreaData* first = g.firstArea;
  const Gravity::GravityAreaData* second = g.lastArea;
  struct Row {
    const char* what;
    float x;
    const Gravity::GravityAreaData* area;  // null: not caught
  };
  const Row rows[] = {
      {"inside the first area: caught", 1.0f, first},
      {"where both overlap: stays in its own", 2.5f, first},
      {"only in the second: moved over", 4.0f, second},
      {"outside both: released", 9.0f, nullptr},
      {"back inside: caught again", 5.0f, second},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    Place(v, row.x, 0.0f, 0.0f);
    Frame(boss);
    Gravity::GravityHitData* hit = g.FindHit(id);
    EXPECT_EQ(g.hit_count(), row.area != nullptr ? 1u : 0u);
    EXPECT_EQ(CountPlaying(braddan::kCaughtEffect), row.area != nullptr ? 1u : 0u) << "one caught effect";
    EXPECT_FLOAT_EQ(GravityFactor(v), row.area != nullptr ? 2.5f : 1.0f);
    EXPECT_FLOAT_EQ(HorizontalScale(v), row.area != nullptr ? 0.5f : 1.0f);
    if (row.area == nullptr) continue;
    ASSERT_NE(hit, nullptr);
    EXPECT_EQ(hit->area, row.area);
    const app::system::Effect::Instance* follow = RecordOf(hit->caughtEffect);
    ASSERT_NE(follow, nullptr);
    EXPECT_FLOAT_EQ(follow->local.m[0][3], row.x) << "the caught effect follows";
  }
  EXPECT_FLOAT_EQ(GravityFactor(bystander), 1.0f) << "a side the boss does not target";
  EXPECT_EQ(CountPlaying(braddan::kAreaEffect), 2u);
  boss.character_status()->CommitHitPoints(0);
  Frame(boss);
  EXPECT_FLOAT_EQ(GravityFactor(v), 1.0f) << "the dead boss's areas are cleared on its next frame";
  EXPECT_FLOAT_EQ(HorizontalScale(v), 1.0f);
  EXPECT_EQ(g.area_count(), 0u);
  EXPECT_EQ(CountPlaying(braddan::kAreaEffect), 0u);
  EXPECT_EQ(CountPlaying(braddan::kCaughtEffect), 0u);
}

TEST_F(BraddanTest, TheCatchNeedsTheActionWorldALiveCharacterAndTheBoundary) {
  Character& boss = Boss();
  Gravity& g = Areas(boss);
  g.caughtGravityFactor = 2.0f;
  const float centre[3] = {0.0f, 0.0f, 0.0f};
  g.AddGravityArea(centre, 10.0f, 2.0f, 1.0f, 2.0f);
  struct Row {
    const char* what;
    float p[3];
    bool dead, world, caught;
  };
  const Row rows[] = {
      {"exactly at the radius: inside", {2.0f, 0.0f, 0.0f}, false, true, true},
      {"exactly half height above: inside", {0.0f, 1.0f, 0.0f}, false, true, true},
      {"half height + 0.01 above: outside", {0.0f, 1.01f, 0.0f}, false, true, false},
      {"a dead character is not looked at", {0.0f, 0.0f, 0.0f}, true, true, false},
      {"no action world: no catch", {0.0f, 0.0f, 0.0f}, false, false, false},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    Character& v = Victim(row.p[0], row.p[1], row.p[2]);
    if (row.dead) v.character_status()->CommitHitPoints(0);
    SetActionWorldLink(row.world ? &world_ : nullptr);
    const int locks = hooks_.locks;
    Frame(boss);
    EXPECT_EQ(hooks_.locks, locks + (row.world ? 1 : 0)) << "the list is read under its lock";
    EXPECT_EQ(g.FindHit(core::AcquireActorId(&v)) != nullptr, row.caught);
    EXPECT_FLOAT_EQ(GravityFactor(v), row.caught ? 2.0f : 1.0f);
    g.ClearGravityAreas();
    EXPECT_FLOAT_EQ(GravityFactor(v), 1.0f) << "the clear releases";
    g.AddGravityArea(centre, 10.0f, 2.0f, 1.0f, 2.0f);
    hooks_.ids.pop_back();
  }
  SetActionWorldLink(&world_);
}

TEST_F(BraddanTest, AreasGrowOrShrinkToZeroAndANinthMakesTheOldestGrowingOneFade) {
  Character& boss = Boss();
  Gravity& g = Areas(boss);
  struct Row {
    const char* what;
    float seconds, r0, r1;
    float after_half_second;
  };
  const Row rows[] = {
      {"grows", 1.0f, 1.0f, 3.0f, 2.0f},
      {"shrinks and stays at 0", 0.25f, 1.0f, -1.0f, 0.0f},
      {"no time: neither grows nor lives", 0.0f, 1.0f, 5.0f, 1.0f},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    const float p[3] = {0.0f, 0.0f, 0.0f};
    g.AddGravityArea(p, row.seconds, row.r0, 1.0f, row.r1);
    Gravity::GravityAreaData* area = g.lastArea;
    EXPECT_TRUE(std::isfinite(area->radiusRate));
    for (int i = 0; i < 30; ++i) Frame(boss);
    ASSERT_EQ(g.area_count(), 1u);
    EXPECT_NEAR(area->radius, row.after_half_second, 0.05f);
    app::system::EffectInstance* effect = EffectOf(area->areaEffect);
    ASSERT_NE(effect, nullptr);
    EXPECT_NEAR(effect->local_scale[0], 2.0f * area->radius, 1e-4f) << "the instance scale follows the radius";
    EXPECT_FLOAT_EQ(effect->local_scale[1], 1.0f);
    // Past its life the area fades out and goes once its effect has played out.
    EXPECT_TRUE(FramesUntil([&] {
      Frame(boss);
      return g.area_count() == 0;
    }));
    EXPECT_EQ(CountPlaying(braddan::kAreaEffect), 0u);
  }
  const float p[3] = {0.0f, 0.0f, 0.0f};
  for (int i = 0; i < 8; ++i) g.AddGravityArea(p, 10.0f, 1.0f, 1.0f, 1.0f);
  const Gravity::GravityAreaData* oldest = g.firstArea;
  EXPECT_EQ(Growing(g), 8u);
  g.AddGravityArea(p, 10.0f, 1.0f, 1.0f, 1.0f);
  EXPECT_FLOAT_EQ(oldest->life, -1.0f) << "the ninth makes the first fade";
  EXPECT_EQ(Growing(g), 8u);
  g.AddGravityArea(p, 10.0f, 1.0f, 1.0f, 1.0f);
  EXPECT_EQ(Growing(g), 8u) << "a tenth makes the oldest growing one fade, not the fading one again";
  EXPECT_EQ(g.area_count(), 10u);
  Frame(boss);
  EXPECT_TRUE(FramesUntil([&] {
    Frame(boss);
    return g.area_count() == 8;
  }));
  EXPECT_EQ(Growing(g), 8u);
}

TEST_F(BraddanTest, TheEventPlacesTheAreaAtTheTargetPushedOutToItsDistanceOrAhead) {
  Character& boss = Boss();
  Gravity& g = Areas(boss);
  auto& action = Component<ActorComponentForStandardAction>(boss);
  action.action_variant = 2;
  struct Row {
    const char* what;
    bool target;
    float target_point[3];
    uint8_t at_target, filter, value;
    bool placed;
    float centre[3];
  };
  const Row rows[] = {
      {"a target 1.0 away, distance 3.0: 3.0 toward it", true, {1.0f, 0.0f, 0.0f}, 1, 0, 0, true, {3.0f, 0.0f, 0.0f}},
      {"a target beyond the distance: at the target", true, {0.0f, 0.0f, 7.0f}, 1, 0, 0, true, {0.0f, 0.0f, 7.0f}},
      {"a target on the boss: the boss's position", true, {0.0f, 0.0f, 0.0f}, 1, 0, 0, true, {0.0f, 0.0f, 0.0f}},
      {"no target: the distance ahead", false, {}, 1, 0, 0, true, {0.0f, 0.0f, 3.0f}},
      {"not at the target: at the boss", true, {1.0f, 0.0f, 0.0f}, 0, 0, 0, true, {0.0f, 0.0f, 0.0f}},
      {"the filter's variant matches", false, {}, 0, 1, 2, true, {0.0f, 0.0f, 0.0f}},
      {"the filter's variant differs: nothing", false, {}, 0, 1, 3, false, {}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    Enter(boss, "COMMON_ATTACK");
    auto* attack = BattleOf(boss).BattleWorkAs<AttackWork>();
    ASSERT_NE(attack, nullptr);
    attack->hasTarget = row.target ? 1 : 0;
    for (int i = 0; i < 3; ++i) attack->targetPoint[i] = row.target_point[i];
    g.ClearGravityAreas();
    const std::vector<uint8_t> block = Request(1.0f, 2.0f, 60.0f, 4.0f, 3.0f, row.at_target, row.filter, row.value);
    EXPECT_TRUE(Unique(boss, "BRADDAN_GRAVITY_AREA", std::vector<uint8_t>(block.begin(), block.end() - 1)));
    EXPECT_EQ(g.area_count(), 0u) << "one byte short: nothing";
    EXPECT_TRUE(Unique(boss, "BRADDAN_GRAVITY_AREA", block));
    ASSERT_EQ(g.area_count(), row.placed ? 1u : 0u);
    if (!row.placed) continue;
    for (int i = 0; i < 3; ++i) EXPECT_NEAR(g.lastArea->centre[i], row.centre[i], 1e-4f) << i;
    EXPECT_FLOAT_EQ(g.lastArea->life, 1.0f) << "60 frames";
    EXPECT_FLOAT_EQ(g.lastArea->radiusRate, 3.0f);
    EXPECT_FLOAT_EQ(g.lastArea->halfHeight, 2.0f);
  }
}

// The boss's worker catches and releases characters while eight workers step their moves,
// which read the two factors the catch writes. The characters stand still (no gravity, no
// speed), so their positions, which the catch reads, do not change.
TEST_F(BraddanTest, CatchingWhileEightWorkersStepTheCaughtCharactersMoves) {
  system_->gravity = 0.0f;
  Character& boss = Boss();
  Gravity& g = Areas(boss);
  g.caughtGravityFactor = 3.0f;
  g.caughtHorizontalFactor = 0.25f;
  std::vector<Character*> victims;
  for (int i = 0; i < 40; ++i) victims.push_back(&Victim(static_cast<float>(i % 8), 0.0f, static_cast<float>(i / 8)));
  std::atomic<bool> stop{false};
  std::atomic<int> odd{0};
  std::vector<std::thread> workers;
  for (int t = 0; t < 8; ++t) {
    workers.emplace_back([&, t] {
      while (!stop.load(std::memory_order_acquire)) {
        for (size_t i = static_cast<size_t>(t); i < victims.size(); i += 8) {
          core::EntityMove& m = MoveOf(*victims[i]);
          m.Update(~uint64_t{0});
          const float f = m.gravity_factor.load(std::memory_order_relaxed);
          if (f != 1.0f && f != 3.0f) odd.fetch_add(1);
        }
      }
    });
  }
  const float centre[3] = {4.0f, 0.0f, 2.0f};
  for (int round = 0; round < 50; ++round) {
    g.AddGravityArea(centre, 10.0f, 20.0f, 1.0f, 20.0f);
    g.UpdateGravityAreas(0.016666666f);
    EXPECT_EQ(g.hit_count(), victims.size());
    g.ClearGravityAreas();
    // The stopped effects' slots come free over the next device frames.
    for (int i = 0; i < 3; ++i) {
      app::system::test::EffectServiceTest::Frame();
      qor::gfx::AdvanceReleaseRing(qor::gfx::GlobalReleaseRing());
    }
  }
  g.AddGravityArea(centre, 10.0f, 20.0f, 1.0f, 20.0f);
  g.UpdateGravityAreas(0.016666666f);
  stop.store(true, std::memory_order_release);
  for (std::thread& w : workers) w.join();
  EXPECT_EQ(odd.load(), 0);
  for (Character* v : victims) {
    EXPECT_FLOAT_EQ(GravityFactor(*v), 3.0f);
    EXPECT_FLOAT_EQ(HorizontalScale(*v), 0.25f);
    EXPECT_FLOAT_EQ(v->position()[1], 0.0f);
  }
  g.ClearGravityAreas();
}

}  // namespace
}  // namespace app::actor::testing
