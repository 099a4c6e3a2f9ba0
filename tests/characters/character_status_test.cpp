#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "actors/status/actor_collision_manager.h"
#include "actors/status/status_feedback_hooks.h"
#include "characters/character_status.h"
#include "runtime/async/task_scheduler.h"
#include "runtime/memory/allocator.h"

namespace app::actor {
namespace {

using R = HitPointRecord;

TEST(CharacterStatusTest, KindsAreTheShortClassNameHashes) {
  EXPECT_EQ(CharacterStatus::kKind, 0x8092554Au);
  EXPECT_EQ(AttackObjectStatus::kKind, 0xDD3F8B29u);
}

TEST(CharacterStatusTest, CommitHitPointsGuardTable) {
  struct Case {
    const char* name;
    int32_t current;
    uint16_t guards;
    uint32_t flags;
    int64_t value;
    int32_t want;
    uint16_t want_result;
    bool want_dead;
  };
  const Case cases[] = {
      {"loss", 50, 0, 0, 20, 20, R::kDamaged, false},
      {"to zero sets the dead bit", 50, 0, 0, -5, 0, R::kDamaged | R::kReachedZero, true},
      {"dead stays dead", 0, 0, CharacterStatus::kDeadFlag, 80, 0, 0, true},
      {"dead bit blocks a change above zero", 30, 0, CharacterStatus::kDeadFlag, 10, 30, 0, true},
      {"locked", 50, R::kLocked, 0, 0, 50, 0, false},
      {"no loss", 50, R::kNoLoss, 0, 0, 50, 0, false},
      {"no gain", 50, R::kNoGain, 0, 90, 50, 0, false},
      {"floor", 50, R::kFloor, 0, 0, 1, R::kFloorHit | R::kDamaged, false},
      {"ceiling", 50, R::kCeiling, 0, 500, 100, R::kCeilingHit, false},
      {"saturates", 50, 0, 0, int64_t{1} << 40, 2147483647, 0, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CharacterStatus s(nullptr, 5);
    s.hit_points = {c.current, 100, 1, 0, c.guards};
    s.flags_word = c.flags;
    EXPECT_EQ(s.CommitHitPoints(c.value), c.want_result);
    EXPECT_EQ(s.hit_points.current, c.want);
    EXPECT_EQ((s.flags_word & CharacterStatus::kDeadFlag) != 0, c.want_dead);
    EXPECT_EQ(s.IsDead(), c.want_dead || c.want < 1);
  }
}

// A status never given its hit points (maximum 0) is dead only by its dead bit; once it has
// them, running out of them is death too.
TEST(CharacterStatusTest, DeathOnceGivenHitPoints) {
  struct Case {
    const char* name;
    int32_t current, max;
    uint32_t flags;
    bool want;
  };
  const Case cases[] = {
      {"never given", 0, 0, 0, false},
      {"never given, dead bit", 0, 0, CharacterStatus::kDeadFlag, true},
      {"given, alive", 40, 100, 0, false},
      {"given, run out", 0, 100, 0, true},
      {"given, dead bit", 40, 100, CharacterStatus::kDeadFlag, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CharacterStatus s(nullptr, 5);
    s.hit_points = {c.current, c.max, 1, 0, 0};
    s.flags_word = c.flags;
    EXPECT_EQ(s.IsDeadOnceGivenHitPoints(), c.want);
  }
}

TEST(CharacterStatusTest, HitEffectLevels) {
  EXPECT_EQ(HitEffectLevel(3, 0, false), 3);
  EXPECT_EQ(HitEffectLevel(3, 5, false), 5);
  EXPECT_EQ(HitEffectLevel(3, 6, false), 3);
  EXPECT_EQ(HitEffectLevel(3, 2, true), -1);
  EXPECT_EQ(HitEffectLevel(6, 0, false), -1);  // past the table: no effect
  EXPECT_EQ(HitEffectLevel(-1, 0, false), -1);
}

TEST(CharacterStatusTest, AbilityRequirementsAndStageGates) {
  CharacterStatus s(nullptr, 5);
  s.ability_levels[2] = 3;  // entry 2 holds level 3; an entry of 0 counts as level 1
  s.stage_bytes[1] = 4;
  struct Case {
    uint32_t value;
    bool ability;
    bool stage;
  };
  const Case cases[] = {
      {0x00, true, true},     // 0 always passes
      {0x01, true, true},     // entry/byte 0 at 0 counts as level 1, passes value 1
      {0x02, false, false},
      {0x23, true, false},    // entry 2 is 3; stage byte 2 is 0 and 3 != 1
      {0x22, false, false},
      {0x14, false, true},    // ability entry 1 is 0 (level 1); stage byte 1 is 4
      {0x13, false, false},
      {0x101, false, false},  // past either table
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value);
    EXPECT_EQ(s.PassesAbilityRequirement(c.value), c.ability);
    EXPECT_EQ(s.PassesStageGate(c.value), c.stage);
  }
  s.special_gauge = 5999;
  EXPECT_EQ(s.SpecialGaugeLevel(2), 2u);
  s.special_gauge = 90000;
  EXPECT_EQ(s.SpecialGaugeLevel(2), 3u);  // at most three levels
  EXPECT_EQ(s.SpecialGaugeLevel(0), 0u);
  s.SetForm3Active(true);
  EXPECT_EQ(s.form_flags & CharacterStatus::kForm3ActiveFlag, CharacterStatus::kForm3ActiveFlag);
  s.SetForm3Active(false);
  EXPECT_EQ(s.form_flags, 0u);
  EXPECT_EQ(s.form3_active, 0u);
}

// Answers from a fixed table, recording what the status asked.
class FakeHandler : public CharacterStatus::IStatusEventHandler {
 public:
  void ApplyLevels(CharacterStatus* status, uint32_t kind) override { status->levels[kind & 3] = 4; }
  void ResetLevels(CharacterStatus* status) override {
    for (uint8_t& l : status->levels) l = 2;
  }
  bool GetDamageRatio(uint32_t category, float* ratio) override {
    if (category != 3) return false;
    *ratio = 0.5f;
    return true;
  }
  void GetFormKeys(uint32_t* form, uint32_t* accessory, const CharacterStatus*) override {
    *form = 11;
    *accessory = 12;
  }
  bool GetStatusEffectPair(uint32_t* first, uint32_t* second, const CharacterStatus*, uint32_t key) override {
    if (key != 7) return false;
    *first = 70;
    *second = 71;
    return true;
  }
};

TEST(CharacterStatusTest, HandlerSlotsAndTheirAnswersWithoutAHandler) {
  CharacterStatus s(nullptr, 5);
  uint32_t a = 9, b = 9;
  s.levels[0] = 3;
  s.ResetLevels();
  EXPECT_EQ(s.levels[0], 1u);
  EXPECT_FLOAT_EQ(s.DamageRatio(3), 1.0f);
  s.GetFormKeys(&a, &b);
  EXPECT_EQ(a + b, 0u);
  EXPECT_FALSE(s.GetStatusEffectPair(7, &a, &b));
  FakeHandler handler;
  s.handler = &handler;
  s.ApplyLevels(1);
  EXPECT_EQ(s.levels[1], 4u);
  s.ResetLevels();
  EXPECT_EQ(s.levels[1], 2u);
  EXPECT_FLOAT_EQ(s.DamageRatio(3), 0.5f);
  EXPECT_FLOAT_EQ(s.DamageRatio(1), 1.0f);
  s.GetFormKeys(&a, &b);
  EXPECT_EQ(a, 11u);
  EXPECT_EQ(b, 12u);
  ASSERT_TRUE(s.GetStatusEffectPair(7, &a, &b));
  EXPECT_EQ(a, 70u);
  EXPECT_EQ(b, 71u);
  EXPECT_FLOAT_EQ(s.ApplyModifier(1, 2.5f), 2.5f);
}

TEST(CharacterStatusTest, AdjustmentBlocksAndTheAbilityReset) {
  CharacterStatus s(nullptr, 5);
  EXPECT_TRUE(s.AddAdjustment(100, 7, 0.25f));
  EXPECT_TRUE(s.AddAdjustment(100, 7, 0.25f));
  EXPECT_TRUE(s.AddAdjustment(100, 10, 1.0f));
  EXPECT_FALSE(s.AddAdjustment(100, 6, 1.0f));
  EXPECT_FALSE(s.AddAdjustment(0, 7, 1.0f));
  for (uint32_t key = 1; key < CharacterStatus::kAdjustmentBlockCount; ++key) EXPECT_TRUE(s.AddAdjustment(key, 8, 1));
  EXPECT_FALSE(s.AddAdjustment(999, 8, 1.0f));  // every block taken
  const CharacterStatus::AdjustmentBlock* block = s.FindAdjustment(100);
  ASSERT_NE(block, nullptr);
  EXPECT_FLOAT_EQ(block->values[0], 0.5f);
  EXPECT_FLOAT_EQ(block->values[3], 1.0f);
  s.locked_actions_all = 0x80;
  s.locked_actions_form = 0x3;
  s.ability_values[0] = 2.0f;
  s.accessory_result.total = 5;
  s.ResetAbilityState();
  EXPECT_EQ(s.FindAdjustment(100), nullptr);
  EXPECT_EQ(s.locked_actions_form, 0u);
  EXPECT_EQ(s.accessory_result.total, 0);
  EXPECT_EQ(s.locked_actions_all, 0x80u);  // the full apply's to reset
  EXPECT_FLOAT_EQ(s.ability_values[0], 2.0f);
}

TEST(CharacterStatusTest, PlayableEffectTableAndLevelOverrides) {
  PlayableCharacterStatus s(nullptr, 5);
  using E = PlayableCharacterStatus::StatusEffect;
  EXPECT_FALSE(s.AddStatusEffect(E{0, 1, 0, 0}));
  EXPECT_TRUE(s.AddStatusEffect(E{3, PlayableCharacterStatus::kLevelOverrideKind, 0x25, 0}));
  EXPECT_TRUE(s.AddStatusEffect(E{9, 1, 90, 91}));
  EXPECT_TRUE(s.AddStatusEffect(E{9, 1, 92, 93}));  // replaces
  EXPECT_EQ(s.GetStatusEffectEntry(9)->first, 92u);
  uint32_t byte = 0, level = 0;
  ASSERT_TRUE(s.GetStatusLevelOverride(3, &byte, &level));
  EXPECT_EQ(byte, 2u);
  EXPECT_EQ(level, 5u);
  EXPECT_FALSE(s.GetStatusLevelOverride(9, &byte, &level));  // not a level override
  for (uint32_t key = 10; key < 20; ++key) s.AddStatusEffect(E{key, 1, 0, 0});
  EXPECT_FALSE(s.AddStatusEffect(E{50, 1, 0, 0}));  // full
  s.RemoveStatusEffect(9);
  EXPECT_EQ(s.GetStatusEffectEntry(9), nullptr);
  EXPECT_NE(s.GetStatusEffectEntry(3), nullptr);
  EXPECT_TRUE(s.AddStatusEffect(E{50, 1, 0, 0}));
}

class CharacterHitTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(ActorCollisionManager::Create(qor::memory::GlobalAllocator())); }
  void TearDown() override {
    SetStatusFeedbackHooks({});
    ActorCollisionManager::Destroy();
  }
  void Frame() {
    ActorCollisionManager::GetManager()->UpdateDetection();
    ActorCollisionManager::GetManager()->UpdateStatus();
  }
  std::unique_ptr<CharacterStatus> Character(uint32_t id, const float at[3]) {
    auto s = std::make_unique<CharacterStatus>(nullptr, 5);
    s->owner_id = id;
    s->hit_points = {100, 100, 0, 0, 0};
    s->AddDamageSphere(at, 0.5f);
    // Shapes enter the checker at its next update.
    return s;
  }
  qor::async::TaskScheduler scheduler_{2};
};

const float kAt0[3] = {0, 0, 0};
const float kAt1[3] = {1, 0, 0};

TEST_F(CharacterHitTest, AHitUsesTheAttackersFactorsAndShowsForOneFrame) {
  int shakes = 0;
  SetStatusFeedbackHooks({[](void* c, const ActorStatus*, int32_t) { ++*static_cast<int*>(c); }, nullptr, &shakes});
  auto a = Character(1, kAt0);
  auto b = Character(2, kAt1);
  a->attack_factor_a = 2.0f;
  a->attack_power_factor = 1.5f;
  a->attack_attribute_bits = 0x30;
  Frame();
  ASSERT_NE(a->AddCharacterAttackSphere(kAt0, 1.0f, 10, 0, 77), nullptr);
  Frame();
  EXPECT_TRUE(b->hit_result().hit);
  EXPECT_FLOAT_EQ(b->hit_result().damage, 30.0f);
  EXPECT_EQ(b->hit_result().attribute_bits, 0x30u);
  EXPECT_EQ(b->hit_points.current, 70);
  EXPECT_EQ(b->frame_damage, 30);
  EXPECT_EQ(b->last_attacker_id, 1u);
  EXPECT_FLOAT_EQ(b->damage.hit_direction[0], 1.0f);  // from a's sphere towards b's
  EXPECT_EQ(b->hit_flags, CharacterStatus::kHitFlag);
  EXPECT_EQ(a->hit_points.current, 100);  // not by its own attack
  ASSERT_EQ(a->landed_count(), 1u);
  EXPECT_EQ(a->landed(0).actor_id, 2u);
  EXPECT_EQ(a->landed(0).attack_id, 77u);
  EXPECT_EQ(shakes, 1);
  Frame();  // the sphere stays, but a hit lands only when contact begins
  EXPECT_FALSE(b->hit_result().hit);
  EXPECT_EQ(a->landed_count(), 0u);
  EXPECT_EQ(b->hit_points.current, 70);
}

TEST_F(CharacterHitTest, AttackObjectsHitWithTheirOwnersFactorsAndTargetIdsFilter) {
  auto owner = Character(1, kAt0);
  owner->attack_factor_b = 3.0f;
  owner->RemoveDamageGroup();
  auto b = Character(2, kAt1);
  auto other = Character(3, kAt1);
  AttackObjectStatus object(nullptr, 5);
  object.owner_actor_id = 1;
  object.owner_status = owner.get();
  AttackCollisionParam param;
  param.damage = 5;
  param.target_actor_id = 2;  // only b
  Frame();
  object.AddAttackSphere(kAt0, 1.0f, &param, 0, 1);
  Frame();
  EXPECT_EQ(b->hit_points.current, 85);
  EXPECT_EQ(other->hit_points.current, 100);
  EXPECT_FALSE(other->hit_result().hit);
  ASSERT_EQ(owner->landed_count(), 1u);
  EXPECT_EQ(owner->landed(0).actor_id, 2u);
  // An object hitting its own owner does nothing.
  EXPECT_FALSE(owner->AcceptHit(&object, nullptr, kAt0));
  EXPECT_FALSE(b->AcceptHit(b.get(), nullptr, kAt0));
}

TEST_F(CharacterHitTest, NineHitsKeepEightAndCountTheNinth) {
  auto a = Character(1, kAt0);
  a->RemoveDamageGroup();
  std::vector<std::unique_ptr<CharacterStatus>> targets;
  for (uint32_t i = 0; i < 9; ++i) targets.push_back(Character(10 + i, kAt1));
  Frame();
  a->AddInstantAttackSphere(kAt0, 2.0f, 1, 0, 5);
  Frame();
  EXPECT_EQ(a->landed_count(), 8u);
  EXPECT_EQ(a->landed_dropped(), 1u);
  uint32_t hit = 0;
  for (auto& t : targets) hit += t->hit_points.current == 99;
  EXPECT_EQ(hit, 9u);  // every target takes its hit
  EXPECT_EQ(a->CountShapes(ActorCollisionGroup::kAttack), 0u);  // the instant sphere is gone
}

TEST_F(CharacterHitTest, CapsulesAndAttacksAimedAtOneStatus) {
  auto a = Character(1, kAt0);
  a->RemoveDamageGroup();
  const float at3[3] = {3, 0, 0};
  const float at_side[3] = {1, 0, 0};
  auto far_end = Character(2, at3);
  auto side = Character(3, at_side);
  Frame();
  const float axis[3] = {3, 0, 0};
  ASSERT_NE(a->AddCharacterAttackCapsule(kAt0, 0.3f, axis, 4, 0, 21), nullptr);
  Frame();
  EXPECT_EQ(far_end->hit_points.current, 96);
  EXPECT_EQ(side->hit_points.current, 96);
  // A swing aimed at one of them: the other, inside it as well, takes nothing.
  a->AddInstantAttackSphereOn(side.get(), at_side, 3.0f, 10, 22);
  Frame();
  EXPECT_EQ(side->hit_points.current, 86);
  EXPECT_EQ(far_end->hit_points.current, 96);
}

}  // namespace
}  // namespace app::actor
