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

TEST(CharacterStatusTest, HitEffectLevels) {
  EXPECT_EQ(HitEffectLevel(3, 0, false), 3);
  EXPECT_EQ(HitEffectLevel(3, 5, false), 5);
  EXPECT_EQ(HitEffectLevel(3, 6, false), 3);
  EXPECT_EQ(HitEffectLevel(3, 2, true), -1);
  EXPECT_EQ(HitEffectLevel(6, 0, false), -1);  // past the table: no effect
  EXPECT_EQ(HitEffectLevel(-1, 0, false), -1);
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

}  // namespace
}  // namespace app::actor
