#include "control/manager/character_ability_manager.h"

#include <gtest/gtest.h>

#include "characters/character.h"
#include "control/camera/game_camera_manager.h"
#include "game_data/param_disc.h"

namespace {

using app::game::action::CharacterAbilityManager;

// Abilities: id, prerequisite, flag, name / cost, kind / parameter, amount, form hash.
constexpr const char* kAbilities =
    "record 1\nu32 1 0 0 0\nat 40\nu16 2 1\nu32 11 0 0\n"          // root: unlocks 0x2000
    "record 2\nu32 2 1 0 0\nat 40\nu16 3 1\nu32 12 0 0\n"          // after 1: unlocks 0x1000
    "record 3\nu32 3 0 0x100 0\nat 40\nu16 0 5\nu32 7 3 0\n"       // flagged root: value 7 += 3
    "record 4\nu32 4 3 0 0\nat 40\nu16 1 6\nu32 3 25 0\n"          // after 3: category 3 damage -0.25
    "record 5\nu32 5 1 0 0\nat 40\nu16 0 6\nu32 1 0 0\n"           // after 1: category 1 damage +0
    "record 6\nu32 6 99 0 0\nat 40\nu16 0 7\nu32 0 50 0\n"         // unknown prerequisite
    "record 7\nu32 7 1 0 0\nat 40\nu16 1 2\nu32 257 0 0xAAAA\n"    // form 1 only: unlocks 0x100000
    "record 9\nu32 9 3 0 0\nat 40\nu16 0 5\nu32 16 1 0\n"          // after 3: value 16 += 1 (a slot)
    "record 8\nu32 8 0 0 0\n";                                      // short record: left out

class Forms : public CharacterAbilityManager::FormResolver {
 public:
  uint32_t FormIndex(const app::actor::CharacterStatus*) const override { return form; }
  uint32_t AccessoryFormIndex(const app::actor::CharacterStatus*) const override { return form; }
  uint32_t FormHash(uint32_t i) const override { return i == 1 ? 0xAAAAu : 0x1000u + i; }
  uint32_t form = 0;
};

class AbilityTest : public game_data_test::ParamDiscTest {
 protected:
  void SetUp() override {
    ParamDiscTest::SetUp();
    WriteResidentTables(static_cast<int>(app::system::ResidentTable::kCharacterAbilityParam));
    WriteTable("character_ability_param", kAbilities);
    StartDatabase();
    ASSERT_TRUE(FrameUntil([&] { return db_->loaded(); }));
  }
  std::unique_ptr<CharacterAbilityManager> Make() {
    return std::make_unique<CharacterAbilityManager>(db_->GetCharacterAbilityParam(), nullptr, db_.get(), &forms_);
  }
  Forms forms_;
};

TEST_F(AbilityTest, ConstructionLinksTreesLearnsOpenRootsAndCollectsLockableBits) {
  auto m = Make();
  EXPECT_EQ(m->entry_count(), 8u) << "the short record is left out";
  EXPECT_EQ(m->root_count(), 2u);
  EXPECT_TRUE(m->FindAbilityEntry(1)->learned);
  EXPECT_FALSE(m->FindAbilityEntry(3)->learned) << "its flag is not set";
  EXPECT_EQ(m->all_forms_lockable(), 0x2000u | 0x1000u);
  EXPECT_EQ(m->form_lockable(1), 0x100000u);
  EXPECT_EQ(m->FindAbilityEntry(6)->prerequisite, nullptr);
  EXPECT_TRUE(m->IsAbilityUnlocked(m->FindAbilityEntry(6))) << "an unknown prerequisite does not block";
  db_->SetGameFlag(0x100);
  m->UnlockFlaggedRoots();
  EXPECT_TRUE(m->FindAbilityEntry(3)->learned);
}

TEST_F(AbilityTest, LearningSpendsPointsOnceAndNeverBelowZero) {
  auto m = Make();
  {
    qor::async::CriticalSection& lock = db_->lock();
    lock.Enter();
    db_->AddAbilityPoints(4);
    lock.Leave();
  }
  auto points = [&] {
    db_->lock().Enter();
    const uint32_t p = db_->GetAbilityPoints();
    db_->lock().Leave();
    return p;
  };
  EXPECT_TRUE(m->LearnAbility(2));
  EXPECT_EQ(points(), 1u);
  EXPECT_FALSE(m->LearnAbility(2)) << "already learned";
  EXPECT_EQ(points(), 1u);
  EXPECT_FALSE(m->LearnAbility(4)) << "its prerequisite's flag is not set";
  EXPECT_FALSE(m->LearnAbility(99));
  EXPECT_TRUE(m->LearnAbility(7));
  EXPECT_TRUE(m->LearnAbility(5));
  EXPECT_EQ(points(), 0u);
  EXPECT_TRUE(db_->IsAbilityLearned(2));
  // A new manager (respawn) starts from the roots and the saved list.
  auto again = Make();
  EXPECT_FALSE(again->FindAbilityEntry(2)->learned);
  again->RefreshUnlocked();
  EXPECT_TRUE(again->FindAbilityEntry(2)->learned);
}

TEST_F(AbilityTest, AppliedAbilitiesUnlockBitsAddValuesAndAnswerTheStatus) {
  auto m = Make();
  app::actor::CharacterStatus status(nullptr, 5);
  status.handler = m.get();
  m->ApplyAbilities(&status, false);
  EXPECT_EQ(status.locked_actions_all, 0x1000u) << "only ability 1 is learned";
  EXPECT_EQ(db_->accessory_slot_count(), 1u) << "the status's own slot";
  db_->SetGameFlag(0x100);
  m->UnlockFlaggedRoots();
  ASSERT_TRUE(m->LearnAbility(2));
  ASSERT_TRUE(m->LearnAbility(4));
  ASSERT_TRUE(m->LearnAbility(5));
  ASSERT_TRUE(m->LearnAbility(7));
  ASSERT_TRUE(m->LearnAbility(9));
  m->ApplyAbilities(&status, false);
  EXPECT_EQ(status.locked_actions_all, 0u);
  EXPECT_EQ(db_->accessory_slot_count(), 2u) << "value 16 opens a second slot for the menus";
  EXPECT_FLOAT_EQ(status.ability_values[6], 3.0f) << "value 7 takes the whole amount";
  EXPECT_EQ(status.locked_actions_form, 0u) << "form 0 has nothing lockable";
  forms_.form = 1;
  m->ApplyAbilities(&status, true);
  EXPECT_EQ(status.locked_actions_form, 0u) << "ability 7 unlocks its bit in form 1";
  float ratio = 0.0f;
  EXPECT_TRUE(m->GetDamageRatio(3, &ratio));
  EXPECT_FLOAT_EQ(ratio, 0.75f);
  EXPECT_FALSE(m->GetDamageRatio(1, &ratio)) << "a ratio of exactly 1";
  EXPECT_FALSE(m->GetDamageRatio(9, &ratio));
  EXPECT_FLOAT_EQ(ratio, 1.0f);
  uint32_t key = 0, accessory = 0;
  m->GetFormKeys(&key, &accessory, &status);
  EXPECT_EQ(key, 0xAAAAu);
  EXPECT_EQ(CharacterAbilityManager::ActionBit(1, 11), 0x2000u);
  EXPECT_EQ(CharacterAbilityManager::ActionBit(1, 12), 0x1000u);
  EXPECT_EQ(CharacterAbilityManager::ActionBit(1, 19), 0u);
}

TEST_F(AbilityTest, AnEmptyArchiveGivesAnEmptyManager) {
  CharacterAbilityManager m(app::system::ParamView(), nullptr, db_.get());
  EXPECT_EQ(m.entry_count(), 0u);
  EXPECT_EQ(m.roots(), nullptr);
  EXPECT_FALSE(m.LearnAbility(1));
  // Without a resolver the status's owner answers the forms: none for a status of no character.
  app::actor::CharacterStatus status(nullptr, 5);
  uint32_t key = 1, accessory = 1;
  m.GetFormKeys(&key, &accessory, &status);
  EXPECT_EQ(key, 0u);
  EXPECT_EQ(accessory, 0u);
  EXPECT_EQ(CharacterAbilityManager::DefaultFormResolver().FormHashToIndex(app::actor::FormIndexToHash(2)), 2u);
}

class ShakeByIdTest : public game_data_test::ParamDiscTest {};

TEST_F(ShakeByIdTest, EntriesPastTheEighthAreIgnored) {
  // Values 12-37 hold eight 12-byte entries {amplitude, radius, duration, priority}; the
  // values after them would read as a ninth.
  std::string text = "record 1\nf32 9.8\nat 48\n";
  for (int i = 0; i < 8; ++i) text += "f32 " + std::to_string(i + 1) + " 100\nu16 30 0\n";
  text += "f32 50 100\nu16 30 0\nat 197\nrecord 2\nu16 100\n";
  WriteResidentTables(static_cast<int>(app::system::ResidentTable::kGameSystemParam));
  WriteTable("game_system_param", text);
  StartDatabase();
  ASSERT_TRUE(FrameUntil([&] { return db_->loaded(); }));
  app::system::GameCameraManager manager(nullptr, nullptr, db_.get());
  manager.CreateFixedCamera(0);
  manager.SetViewCamera(0, 0, 0.0f, 0);
  const qor::math::Vector3 at{0.0f, 0.0f, 0.0f};
  manager.RequestShakeById(8, &at);
  manager.RequestShakeById(-1, &at);
  EXPECT_FALSE(manager.shake(0).active);
  manager.RequestShakeById(7, &at);
  EXPECT_TRUE(manager.shake(0).active);
  EXPECT_FLOAT_EQ(manager.shake(0).strength, 8.0f);
  EXPECT_EQ(manager.shake(0).kind, 1);
}

}  // namespace
