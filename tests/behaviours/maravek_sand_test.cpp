// Maravek's sand components: the great sword's variant table, and the sand whirls' places,
// effects, attack objects, pull bands and ends, and the pull written while the pulled
// character's move runs on another thread.
#include <atomic>
#include <cmath>
#include <string>
#include <thread>

#include "actors/actor_component.h"
#include "behaviours/bosses/maravek_sand_components.h"
#include "behaviours/harness/boss_effect_fixture.h"
#include "characters/attack/attack_object.h"
#include "characters/attack/attack_object_container.h"
#include "characters/character_status.h"
#include "characters/state_behavior_registry.h"
#include "formats/estm_manifest.h"

namespace app::actor::testing {
namespace {

using Whirls = CharacterMaravekComponentForDunewhirl;
using AttackWork = Battle::BehaviorWorkForAttack;
const uint32_t kRise = H("MARAVEK_DUNEWHIRL_RISE");
constexpr float kFarPull = 3.4028235e38f;
constexpr float kRadian = 0.017453292f;

// Ranges 2, 4, 6, 8 (squared 4 .. 64), speeds 40, 30, 20, 10; angles in degrees.
std::vector<uint8_t> Setting(float max_degrees = 60.0f, float spread_degrees = 20.0f) {
  BlockWriter w;
  w.F32(2).F32(4).F32(6).F32(8).F32(40).F32(30).F32(20).F32(10).F32(max_degrees).F32(spread_degrees);
  return w.bytes();
}
// MARAVEK_PLACE_DUNEWHIRL: the rising effect, ids 101 + level, then the variant filter.
BlockWriter PlaceBlock(uint8_t filter = 0, uint8_t variant = 0) {
  BlockWriter w;
  w.U32(kRise);
  for (uint32_t level = 0; level < 5; ++level) w.U32(101 + level);
  w.U8(filter).U8(variant);
  return w;
}

class MaravekSandTest : public BossEffectFixture {
 protected:
  void SetUp() override {
    BossEffectFixture::SetUp();
    SetUpEffects({{kRise, false}});
    std::string error;
    EXPECT_TRUE(formats::CompileEstmManifest("argument attack_object\nstate 1\n", &machine_, &error)) << error;
    // The container loads its machine through the fixture's asset manager: a machine of a
    // single state, whose objects live until released.
    ASSERT_TRUE(disc_.Write("param/attack_object.estm", machine_));
    LoadAttackObjectStateMachine();
    EXPECT_TRUE(asset_test::PumpUntil(*assets_->manager(), [] { return !PollAttackObjectStateMachine(); }));
    ASSERT_TRUE(GetAttackObjectContainer()->machine_loaded());
  }
  void TearDown() override {
    characters_.clear();
    UnloadAttackObjectStateMachine();
    BossEffectFixture::TearDown();
  }
  static AttackObjectContainer& Attacks() { return *GetAttackObjectContainer(); }

  // The boss in the sand-sword attack (an attack work) aimed at `target`, its whirl
  // setting applied through the character's record path.
  Character& Boss(Character* target) {
    Character& c = MakeFighter("maravek", {}, "maravek");
    c.character_status()->hit_points = {100, 100, 0, 0, 0};
    const std::vector<uint8_t> s = Setting();
    EXPECT_TRUE(c.OnParamMessage(CharacterRecord::kMaravekDunewhirlSetting, s.data(), static_cast<uint32_t>(s.size())));
    Enter(c, "MARAVEK_SAND_SWORD_ATTACK");
    if (target != nullptr) BattleOf(c).BattleWorkAs<AttackWork>()->targetActorId = core::AcquireActorId(target);
    return c;
  }
  Character& Victim(float x, float z) {
    Character& v = MakeTarget("victim", x, 0.0f, z);
    EXPECT_TRUE(v.AttachMove());
    return v;
  }
  // Location points of kind 0 at the given (x, z); base point 0.
  void Points(Character& c, std::vector<std::pair<float, float>> xz) {
    BlockWriter w;
    w.U32(static_cast<uint32_t>(xz.size())).U32(0).U32(0).U32(0).U32(0);
    for (auto [x, z] : xz) w.F32(x).F32(0.0f).F32(z);
    location_blocks_.push_back(w.bytes());
    auto* location = new CharacterComponentForActionDataLocation();
    const float zero[3] = {0.0f, 0.0f, 0.0f};
    EXPECT_TRUE(location->Setup(location_blocks_.back().data(), location_blocks_.back().size(), zero));
    EXPECT_TRUE(c.AddCharacterComponent(location));
  }
  static Whirls& Of(Character& c) {
    Whirls* w = GetMaravekDunewhirl(&c);
    EXPECT_NE(w, nullptr);
    return *w;
  }
  static bool Unique(Character& c, const char* name, const std::vector<uint8_t>& block) {
    return BattleOf(c).HandleBehaviorEventBlock(H("character_unique"), H(name),
                                                BehaviorBlock(block.data(), static_cast<uint32_t>(block.size())), 0);
  }
  static void Place(Character& c) { EXPECT_TRUE(Unique(c, "MARAVEK_PLACE_DUNEWHIRL", PlaceBlock().bytes())); }
  static void MoveTo(Character& v, float x, float z) {
    const float p[3] = {x, 0.0f, z};
    core::SetActorPosition(&v, p);
  }
  struct Pull {
    float x, value, z, speed;
  };
  static Pull PullOf(Character& v) {
    auto& m = MoveOf(v);
    return {m.seek_target[0].load(), m.seek_target[1].load(), m.seek_target[2].load(), m.seek_speed.load()};
  }

  std::vector<uint8_t> machine_;
  std::vector<std::vector<uint8_t>> location_blocks_;
};

TEST_F(MaravekSandTest, TwoWhirlsOnOnePointPullTheTargetByBandUntilTheirObjectsAreGone) {
  Character& v = Victim(0.0f, 12.0f);
  Character& c = Boss(&v);
  Points(c, {{0.0f, 10.0f}});
  Whirls& w = Of(c);
  EXPECT_FLOAT_EQ(w.pullRangesSquared[3], 64.0f);
  EXPECT_FLOAT_EQ(w.maxAngle, 60.0f * kRadian);
  Place(c);
  Place(c);
  Place(c);  // no free slot: no effect, no count
  EXPECT_EQ(CountPlaying(kRise), 2u);
  EXPECT_EQ(w.liveCount, 2);
  EXPECT_EQ(w.active, 1);
  for (const Whirls::WhirlSlot& s : w.whirls) {
    EXPECT_EQ(s.locationIndex, 0) << "the only location point";
    EXPECT_FLOAT_EQ(s.position[2], 10.0f);
    EXPECT_EQ(s.attackId, 101u);
  }
  Frame(c);
  EXPECT_EQ(PullOf(v).speed, 0.0f) << "not raised: no object to pull toward";

  EXPECT_TRUE(Unique(c, "MARAVEK_RAISE_DUNEWHIRL", {}));
  const AttackHandle first = w.whirls[0].attackObject;
  EXPECT_TRUE(Unique(c, "MARAVEK_RAISE_DUNEWHIRL", {}));
  EXPECT_EQ(w.whirls[0].attackObject, first) << "a raised whirl keeps its object";
  Attacks().Step(0.0f);
  EXPECT_EQ(Attacks().live_count(), 2u);

  // d exactly r0 squared falls in the second band: the bounds are strict.
  const struct {
    float z;
    float speed;
  } bands[] = {{12.0f, 30.0f}, {11.0f, 40.0f}, {15.5f, 20.0f}, {17.0f, 10.0f}, {18.0f, 0.0f}};
  for (const auto& b : bands) {
    MoveTo(v, 0.0f, b.z);
    Frame(c);
    const Pull p = PullOf(v);
    EXPECT_FLOAT_EQ(p.speed, b.speed) << "target at z " << b.z;
    EXPECT_FLOAT_EQ(p.x, 0.0f);
    EXPECT_FLOAT_EQ(p.z, 10.0f);
    EXPECT_EQ(p.value, kFarPull);
  }

  MoveTo(v, 0.0f, 11.0f);
  SetAttackObjectFlags(w.whirls[0].attackObject, AttackObject::kFlagRelease);
  Attacks().Step(0.0f);
  Attacks().Step(0.0f);
  Frame(c);
  EXPECT_EQ(w.liveCount, 1) << "a gone object frees its slot";
  EXPECT_EQ(w.whirls[0].attackId, 0u);
  EXPECT_FLOAT_EQ(PullOf(v).speed, 40.0f) << "the other still pulls";
  SetAttackObjectFlags(w.whirls[1].attackObject, AttackObject::kFlagRelease);
  Attacks().Step(0.0f);
  Attacks().Step(0.0f);
  Frame(c);
  EXPECT_EQ(w.active, 0) << "the last one stops the whirls";
  EXPECT_EQ(w.targetActorId, 0u);
  const Pull p = PullOf(v);
  EXPECT_EQ(p.x + p.value + p.z + p.speed, 0.0f) << "the pull is cleared";
}

TEST_F(MaravekSandTest, PointsKeepTheirAnglesAndTheSpreadOrFallBackToTheNearestFreeOne) {
  Character& v = Victim(0.0f, 10.0f);
  Character& c = Boss(&v);
  Whirls& w = Of(c);
  const float b[3] = {0.0f, 0.0f, 0.0f}, t[3] = {0.0f, 0.0f, 10.0f};
  const struct {
    float x, z;
    uint8_t live;
    bool passes;
    const char* what;
  } cases[] = {
      {3.0f, 5.0f, 0, true, "31 degrees at both corners"},
      {0.0f, 2.0f, 0, false, "nearer the boss than 2.5"},
      {10.0f, 0.0f, 0, false, "90 degrees at the boss"},
      {0.0f, 20.0f, 0, false, "behind the target: 180 degrees there"},
      {0.0f, 5.0f, 0, true, "in line, no whirl up"},
      {0.0f, 5.0f, 1, false, "in line with a whirl up: under the spread"},
      {3.0f, 5.0f, 1, true, "31 degrees keeps the spread"},
  };
  for (const auto& k : cases) {
    w.liveCount = k.live;
    const float p[3] = {k.x, 0.0f, k.z};
    EXPECT_EQ(w.PointPasses(b, t, p), k.passes) << k.what;
  }
  w.liveCount = 0;

  // The second whirl takes neither the first one's point nor the one in line with the
  // target (whichever the first took).
  Points(c, {{3.0f, 5.0f}, {0.0f, 6.0f}, {-3.0f, 5.0f}});
  Place(c);
  Place(c);
  ASSERT_EQ(w.liveCount, 2);
  EXPECT_NE(w.whirls[1].locationIndex, 1);
  EXPECT_NE(w.whirls[0].locationIndex, w.whirls[1].locationIndex);

  // Every point failing: the nearest free one beyond the reach, and index 0 when all lie
  // within it.
  Character& far = Boss(&v);
  Points(far, {{0.0f, -1.0f}, {20.0f, 0.0f}, {8.0f, 0.0f}});
  Place(far);
  Place(far);
  EXPECT_EQ(Of(far).whirls[0].locationIndex, 2);
  EXPECT_EQ(Of(far).whirls[1].locationIndex, 1);
  Character& near = Boss(&v);
  Points(near, {{0.0f, -1.0f}, {1.0f, 0.0f}});
  Place(near);
  EXPECT_EQ(Of(near).whirls[0].locationIndex, 0);

  // No location points: ahead of the boss by the reach.
  Character& plain = Boss(&v);
  Place(plain);
  const Whirls::WhirlSlot& s = Of(plain).whirls[0];
  EXPECT_EQ(s.locationIndex, Whirls::kNoLocation);
  EXPECT_GE(s.position[2], 2.5f);
  EXPECT_NEAR(s.position[0], 0.0f, 1e-5f);
}

TEST_F(MaravekSandTest, EventsHonourTheLevelFilterAndLayoutAndTheWhirlsEnd) {
  Character& v = Victim(0.0f, 10.0f);
  Character& c = Boss(&v);
  Whirls& w = Of(c);
  const std::vector<uint8_t> setting = Setting(30.0f);
  EXPECT_FALSE(ApplyCharacterRecord(&c, CharacterRecord::kMaravekDunewhirlSetting, setting.data(),
                                    static_cast<uint32_t>(setting.size() - 1)));
  EXPECT_FLOAT_EQ(w.maxAngle, 60.0f * kRadian) << "a record one byte short is ignored";

  Unique(c, "MARAVEK_PLACE_DUNEWHIRL", PlaceBlock().Short());
  Component<ActorComponentForStandardAction>(c).action_variant = 2;
  EXPECT_TRUE(Unique(c, "MARAVEK_PLACE_DUNEWHIRL", PlaceBlock(1, 3).bytes()));
  c.character_status()->attack_level = 5;
  Place(c);
  EXPECT_EQ(w.liveCount, 0) << "short block, other variant, level past the five ids";
  EXPECT_EQ(w.active, 0);
  c.character_status()->attack_level = 4;
  EXPECT_TRUE(Unique(c, "MARAVEK_PLACE_DUNEWHIRL", PlaceBlock(1, 2).bytes()));
  EXPECT_EQ(w.whirls[0].attackId, 105u) << "the id of level 4";

  // The clear releases the whirls and the pull but stays active.
  Unique(c, "MARAVEK_RAISE_DUNEWHIRL", {});
  Attacks().Step(0.0f);
  Frame(c);
  EXPECT_GT(PullOf(v).speed, 0.0f);
  EXPECT_TRUE(Unique(c, "MARAVEK_CLEAR_DUNEWHIRL", {}));
  EXPECT_EQ(w.liveCount, 0);
  EXPECT_EQ(w.active, 1);
  EXPECT_EQ(PullOf(v).speed, 0.0f);
  Attacks().Step(0.0f);
  Attacks().Step(0.0f);
  EXPECT_EQ(Attacks().live_count(), 0u);

  // Death takes them down and ends the activity; so does the component's end.
  Place(c);
  Unique(c, "MARAVEK_RAISE_DUNEWHIRL", {});
  Attacks().Step(0.0f);
  c.character_status()->hit_points.current = 0;
  Frame(c);
  EXPECT_EQ(w.active, 0);
  EXPECT_EQ(w.liveCount, 0);
  Attacks().Step(0.0f);
  Attacks().Step(0.0f);
  EXPECT_EQ(Attacks().live_count(), 0u);
  c.character_status()->hit_points.current = 100;
  Place(c);
  Unique(c, "MARAVEK_RAISE_DUNEWHIRL", {});
  Attacks().Step(0.0f);
  EXPECT_EQ(Attacks().live_count(), 1u);
  characters_.erase(characters_.begin() + 1);  // the boss
  Attacks().Step(0.0f);
  EXPECT_EQ(Attacks().live_count(), 0u);

  // Without an attack work nothing is placed.
  Character& idle = MakeFighter("idle", {}, "maravek");
  Place(idle);
  EXPECT_EQ(Of(idle).liveCount, 0);
}

TEST_F(MaravekSandTest, TheSwordVariantFollowsTheAttacksLeftWithinTheTable) {
  Character& c = MakeFighter("maravek", {}, "maravek");
  auto& action = Component<ActorComponentForStandardAction>(c);
  const uint32_t table[9] = {0x110, 11, 12, 13, 14, 15, 16, 17, 18};
  ASSERT_TRUE(SetLargeSwordVariants(&c, table));
  EXPECT_EQ(action.action_variant, 0x10) << "the first entry's low byte";
  auto& attack = Component<ActorComponentForAttackAction>(c);
  attack.attack_count = 3;
  Enter(c, "MARAVEK_LARGE_SWORD_ATTACK");
  Frame(c);
  EXPECT_EQ(action.action_variant, 13);
  attack.attacks_used = 2;
  Frame(c);
  EXPECT_EQ(action.action_variant, 11);
  attack.attack_count = 11;
  attack.attacks_used = 2;  // index 9: past the table
  Frame(c);
  EXPECT_EQ(action.action_variant, 11);
  attack.attacks_used = 3;
  Frame(c);
  EXPECT_EQ(action.action_variant, 18);
}

// The boss's frames write the pull while another worker steps the target's move, which
// reads it. The target stands on the whirl, so the pull moves it nowhere and its position,
// which the boss reads, does not change.
TEST_F(MaravekSandTest, ThePullIsWrittenWhileTheTargetsMoveRunsOnAnotherThread) {
  system_->gravity = 0.0f;
  Character& v = Victim(0.0f, 10.0f);
  Character& c = Boss(&v);
  Points(c, {{0.0f, 10.0f}});
  Place(c);
  Unique(c, "MARAVEK_RAISE_DUNEWHIRL", {});
  Attacks().Step(0.0f);
  std::atomic<bool> stop{false};
  std::atomic<int> odd{0};
  core::EntityMove& m = MoveOf(v);
  std::thread worker([&] {
    while (!stop.load(std::memory_order_acquire)) {
      m.Update(~uint64_t{0});
      const float speed = m.seek_speed.load(std::memory_order_relaxed);
      if (speed != 0.0f && speed != 40.0f) odd.fetch_add(1);
    }
  });
  for (int i = 0; i < 200; ++i) {
    Frame(c);
    if (i % 50 == 49) {
      Unique(c, "MARAVEK_CLEAR_DUNEWHIRL", {});
      Place(c);
      Unique(c, "MARAVEK_RAISE_DUNEWHIRL", {});
      Attacks().Step(0.0f);
    }
  }
  stop.store(true, std::memory_order_release);
  worker.join();
  EXPECT_EQ(odd.load(), 0);
  Frame(c);  // the last round ended on a fresh placement
  EXPECT_FLOAT_EQ(PullOf(v).speed, 40.0f);
  EXPECT_FLOAT_EQ(v.position()[2], 10.0f);
}

}  // namespace
}  // namespace app::actor::testing
