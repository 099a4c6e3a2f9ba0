#include <gtest/gtest.h>

#include <vector>

#include "game_records_disc.h"

namespace game_data_test {
namespace {

using namespace app::system;
constexpr uint32_t kNone = UserDataForItemInventory::kNotEquipped;

class FakePlayer : public PlayerStatusSource {
 public:
  PlayerFactors GetFactors() override { return {}; }
  void GetStatusBonuses(float out[5]) override {
    const float bonus[5] = {10.4f, 0.0f, 0.0f, 0.0f, -0.6f};
    for (int k = 0; k < 5; ++k) out[k] = bonus[k];
  }
};

std::vector<int32_t> Values(const Database& db, int32_t (Database::*get)(uint32_t) const) {
  std::vector<int32_t> out;
  for (uint32_t k = 0; k <= Database::kAccessoryStatusKinds; ++k) out.push_back((db.*get)(k));
  return out;
}

// The ring's record gives rank 0 a bonus of 5 and rank 1 one of 3.
TEST_F(GameRecordsTest, AccessoryPreviewEditsSlotsWithoutTouchingTheWornOnesUntilApplied) {
  db_->GiveItem(kHerb, 1, false);
  db_->GiveItem(kRing, 2, false);  // inventory index 1
  ASSERT_TRUE(db_->SetEquippedAccessory(1, 0));

  EXPECT_FALSE(db_->BuildAccessoryPreviewCache()) << "no player character";
  db_->EquipAccessory(1, 2);
  EXPECT_EQ(db_->GetAccessoryPreviewSlot(2), kNone);
  EXPECT_EQ(db_->GetAccessoryStatusValue(0), 0);

  FakePlayer player;
  db_->SetPlayerStatusSource(&player);
  ASSERT_TRUE(db_->BuildAccessoryPreviewCache());
  EXPECT_EQ(Values(*db_, &Database::GetAccessoryStatusValue), (std::vector<int32_t>{115, 103, 100, 100, 99, 0}));
  EXPECT_EQ(Values(*db_, &Database::GetAccessoryEffectValue), (std::vector<int32_t>{105, 103, 100, 100, 100, 0}));
  EXPECT_EQ(Values(*db_, &Database::GetAccessoryPreviewEffectValue),
            Values(*db_, &Database::GetAccessoryEffectValue));

  db_->EquipAccessory(1, 2);  // the spare copy
  EXPECT_EQ(db_->GetAccessoryPreviewEffectValue(0), 110);
  EXPECT_EQ(db_->GetAccessoryPreviewStatusValue(1), 106);
  EXPECT_EQ(db_->GetAccessoryEffectValue(0), 105) << "the worn values wait for apply";
  db_->EquipAccessory(0, 1);  // a herb is no accessory
  db_->EquipAccessory(7, 1);  // no such entry
  db_->EquipAccessory(1, 3);  // no such slot
  EXPECT_EQ(db_->GetAccessoryPreviewSlot(1), kNone);
  db_->EquipAccessory(1, 1);  // no third copy: it leaves slot 0
  EXPECT_EQ(db_->GetAccessoryPreviewSlot(0), kNone);
  EXPECT_EQ(db_->GetAccessoryPreviewSlot(1), 1u);
  db_->UnequipAccessory(2);
  EXPECT_EQ(db_->GetAccessoryPreviewEffectValue(0), 105);
  EXPECT_EQ(db_->GetAccessoryEquipSlot(1), 0u) << "the section is untouched before apply";

  db_->ApplyAccessoryPreview();
  EXPECT_EQ(db_->GetAccessoryEquipSlot(1), 1u);
  EXPECT_EQ(Values(*db_, &Database::GetAccessoryStatusValue),
            Values(*db_, &Database::GetAccessoryPreviewStatusValue));

  // Losing the ring empties its preview slot as well.
  db_->EquipAccessory(1, 0);
  ASSERT_EQ(db_->BuildInventoryList(kItemCategoryAccessory), 1u);
  db_->DiscardItems(kItemCategoryAccessory, 0, 1);
  const int kept = (db_->GetAccessoryPreviewSlot(0) == 1u ? 1 : 0) + (db_->GetAccessoryPreviewSlot(1) == 1u ? 1 : 0);
  EXPECT_EQ(kept, 1) << "one copy left, one preview slot keeps it";
  db_->DiscardItems(kItemCategoryAccessory, 0, 1);
  for (uint32_t s = 0; s < 3; ++s) EXPECT_EQ(db_->GetAccessoryPreviewSlot(s), kNone);

  ASSERT_TRUE(db_->BuildAccessoryPreviewCache()) << "a second build replaces the cache";
  EXPECT_EQ(db_->GetAccessoryEffectValue(0), 100);
  db_->ReleaseAccessoryPreviewCache();
  EXPECT_FALSE(db_->HasAccessoryPreviewCache());
  EXPECT_EQ(db_->GetAccessoryPreviewStatusValue(0), 0);
  db_->SetPlayerStatusSource(nullptr);
}

TEST(AccessoryRecords, RankSumsHoldWithinTheIntegerRange) {
  const uint32_t record[10] = {1, 0x7FFFFFFF, 1, 0x7FFFFFFF, 2, 0x80000000u, 2, 0x80000000u, 0, 9};
  const ParamView view(record, sizeof(record));
  EXPECT_EQ(Database::SumValuesForRank(view, 0), INT32_MAX);
  EXPECT_EQ(Database::SumValuesForRank(view, 1), INT32_MIN);
  EXPECT_EQ(Database::SumValuesForRank(view, 5), 0);
  EXPECT_EQ(Database::SumValuesForRank(ParamView(record, 12), 0), 0x7FFFFFFF) << "a pair cut short is left out";
}

}  // namespace
}  // namespace game_data_test
