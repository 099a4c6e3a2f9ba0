// Reads the save the headless road leaves (RunToMission) through the database's own load.
// Run by the RunToMissionSave and RunToMissionOnFoot tests after the road, with VELDRAKE_ROAD_SAVE_DIR naming the
// run's save folder; the program's own discovery leaves it out.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include "disc_assets.h"
#include "game_data/database.h"
#include "game_data/play_statistics.h"
#include "game_data/save_data.h"
#include "runtime/memory/allocator.h"
#include "runtime/name_hash.h"

namespace app {
namespace {

using Scope = qor::async::ScopedCriticalSection;

class RoadSave : public app_test::DiscAssets {
 protected:
  void SetUp() override {
    const char* folder = std::getenv("VELDRAKE_ROAD_SAVE_DIR");
    ASSERT_NE(folder, nullptr) << "VELDRAKE_ROAD_SAVE_DIR names the road's save folder";
    folder_ = std::string(folder) + "/";
    ASSERT_TRUE(std::filesystem::exists(folder_ + system::kSaveFileName)) << folder_;
    DiscAssets::SetUp();
    if (HasFatalFailure()) return;
    database_ = std::make_unique<system::Database>(qor::memory::StaticAllocator());
    ASSERT_TRUE(Pump([&] {
      database_->Update();
      return database_->loaded();
    })) << "the sample disc's resident tables";
    ASSERT_TRUE(database_->save_data().Open(folder_.c_str()));
  }
  void TearDown() override {
    database_.reset();
    DiscAssets::TearDown();
  }
  // One request of the save machine, run to its end; the state it ended in.
  uint32_t Load(uint32_t slot) {
    system::SaveData& save = database_->save_data();
    {
      Scope hold(database_->lock());
      save.requested_slot = slot;
    }
    save.RequestLoad();
    EXPECT_TRUE(Pump([&] {
      save.Update();
      return !save.IsBusy();
    }));
    return save.save_state();
  }

  std::string folder_;
  std::unique_ptr<system::Database> database_;
};

TEST_F(RoadSave, TheAutomaticSlotHoldsTheCompletedSampleMission) {
  system::SaveData& save = database_->save_data();
  ASSERT_EQ(Load(system::kSlotHeaderOnly), system::kSaveStateLoaded) << "the header reads back whole";
  save.SetScenario(0);
  EXPECT_NE(save.GetSlotSaveTime(system::kAutoSaveFirstSlot), 0) << "automatic slot 20 of scenario 0";
  for (uint32_t slot = 0; slot < system::kSlotCount; ++slot) {
    if (slot == system::kAutoSaveFirstSlot) continue;
    EXPECT_EQ(save.GetSlotSaveTime(slot), 0) << "slot " << slot;
  }
  for (uint32_t scenario = 1; scenario < system::kScenarioCount; ++scenario) {
    save.SetScenario(scenario);
    for (uint32_t slot = 0; slot < system::kSlotCount; ++slot)
      EXPECT_EQ(save.GetSlotSaveTime(slot), 0) << "scenario " << scenario << " slot " << slot;
  }

  save.SetScenario(0);
  const uint32_t done = qor::util::NameHash("sample_mission_done");
  ASSERT_FALSE(database_->IsGameFlagSet(done)) << "only the slot sets it";
  ASSERT_EQ(Load(system::kAutoSaveFirstSlot), system::kSaveStateLoaded);
  EXPECT_TRUE(database_->IsGameFlagSet(done));
  EXPECT_TRUE(database_->IsGameFlagSet(qor::util::NameHash("sample_mission_ready"))) << "the start script's flag";
  EXPECT_TRUE(database_->IsMissionCleared(qor::util::NameHash("sample_purpose"))) << "the purpose is cleared";
}

// The road's hero walks from the scenario's start to the sample guide before the talk; the
// slot keeps where it stood (its retire position) when the mission saved.
TEST_F(RoadSave, TheHeroWalkedTowardsTheSampleGuide) {
  constexpr float kStart[3] = {0.0f, 0.0f, 0.0f};   // the sample scenario's start (its height aside)
  constexpr float kGuide[3] = {0.0f, 0.0f, -24.0f};  // the talk event of sample_field.placements
  system::SaveData& save = database_->save_data();
  ASSERT_EQ(Load(system::kSlotHeaderOnly), system::kSaveStateLoaded);
  save.SetScenario(0);
  ASSERT_EQ(Load(system::kAutoSaveFirstSlot), system::kSaveStateLoaded);
  float at[3];
  {
    Scope hold(database_->lock());
    for (int a = 0; a < 3; ++a) at[a] = save.slot_data().general.retire_position[a];
  }
  const float walked[2] = {at[0] - kStart[0], at[2] - kStart[2]};
  const float towards[2] = {kGuide[0] - kStart[0], kGuide[2] - kStart[2]};
  const float length = std::hypot(walked[0], walked[1]);
  EXPECT_GE(length, 3.0f) << "the hero stood at " << at[0] << ", " << at[2];
  const float cosine = length > 0.0f ? (walked[0] * towards[0] + walked[1] * towards[1]) /
                                           (length * std::hypot(towards[0], towards[1]))
                                     : 0.0f;
  EXPECT_GT(cosine, 0.9f) << "towards the guide: the hero stood at " << at[0] << ", " << at[2];
}

}  // namespace
// The road's fight and box: the sample enemy (character 00000002 of sample_field.placements)
// fell on the way and the reward box beside it was opened; the slot keeps the defeat and
// the play log both.
TEST_F(RoadSave, TheSlotCountsTheSampleEnemyDefeatedOnTheWay) {
  constexpr uint32_t kSampleEnemy = 0x00000002;
  system::SaveData& save = database_->save_data();
  ASSERT_EQ(Load(system::kSlotHeaderOnly), system::kSaveStateLoaded);
  save.SetScenario(0);
  ASSERT_EQ(Load(system::kAutoSaveFirstSlot), system::kSaveStateLoaded);
  EXPECT_EQ(database_->GetEnemyDefeatCount(kSampleEnemy, 0), 1u);
  EXPECT_EQ(database_->GetPlayLogStat(system::kStatEnemyDefeats), 1u);
  EXPECT_EQ(database_->GetPlayLogStat(system::kStatRewardsTaken), 1u) << "the reward box";
}

}  // namespace app
