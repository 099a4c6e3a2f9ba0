#include <gtest/gtest.h>

#include <vector>

#include "game_records_disc.h"
#include "runtime/memory/allocator.h"
#include "runtime/util/thread_random.h"

namespace game_data_test {
namespace {

using namespace app::system;
using Scope = qor::async::ScopedCriticalSection;

std::vector<uint32_t> ListIds(Database& db) {
  std::vector<uint32_t> ids;
  for (uint32_t i = 0; db.GetInventoryItemIdAt(i) != 0; ++i) ids.push_back(db.GetInventoryItemIdAt(i));
  return ids;
}

TEST_F(GameRecordsTest, GivingStopsAtTheItemMaximumAndUnknownItemsGiveNothing) {
  const uint32_t counter = db_->item_counter();
  EXPECT_EQ(db_->GiveItem(kOre, 7, false), 5u);
  EXPECT_EQ(db_->GiveItem(kOre, 1, false), 0u) << "at its maximum";
  EXPECT_EQ(db_->GetItemCount(kOre), 5u);
  EXPECT_EQ(db_->GiveItem(0x999, 1, false), 0u);
  EXPECT_EQ(db_->GetItemCount(0x999), 0u);
  EXPECT_EQ(db_->item_counter(), counter + 1) << "only the real change moves the counter";
  EXPECT_EQ(db_->AddItemCount(kHerb, 0xFFFFFFFFu), 99u);
}

TEST_F(GameRecordsTest, InventoryListOrdersAndRebuildsOnlyWhenNeeded) {
  for (uint32_t id : {kPotion, kHerb, kOre, kBlueprint}) db_->GiveItem(id, 1, false);
  EXPECT_EQ(db_->BuildInventoryList(0), 0u);
  ASSERT_EQ(db_->BuildInventoryList(0x2 | 0x4), 3u) << "the blueprint's category is not in the mask";
  EXPECT_EQ(ListIds(*db_), (std::vector<uint32_t>{kHerb, kOre, kPotion}));
  db_->SortInventory(1);  // variant descending, then id
  EXPECT_EQ(ListIds(*db_), (std::vector<uint32_t>{kOre, kHerb, kPotion}));
  db_->BuildInventoryList(0x6);
  EXPECT_EQ(ListIds(*db_), (std::vector<uint32_t>{kOre, kHerb, kPotion})) << "same mask: not rebuilt";
  db_->SortInventory(2);  // group ascending, then id
  EXPECT_EQ(ListIds(*db_), (std::vector<uint32_t>{kPotion, kOre, kHerb}));
  db_->SortInventory(7);  // recorded only
  EXPECT_EQ(ListIds(*db_), (std::vector<uint32_t>{kPotion, kOre, kHerb}));

  db_->GiveItem(kHerb, 4, false);
  db_->BuildInventoryList(0x6);
  EXPECT_EQ(ListIds(*db_), (std::vector<uint32_t>{kHerb, kOre, kPotion})) << "a change rebuilds in order 0";
  EXPECT_EQ(db_->GetInventoryItemCountAt(0), 5u);
  EXPECT_EQ(db_->GetInventoryItemRecord(1).name_id(), 0x110u);
  EXPECT_EQ(db_->GetInventoryItemCountAt(3), 0u);
  EXPECT_FALSE(db_->GetInventoryItemRecord(3));
}

TEST_F(GameRecordsTest, DiscardingWornAccessoriesTakesThemOutOfTheirSlots) {
  db_->GiveItem(kHerb, 3, false);
  db_->GiveItem(kRing, 2, false);  // inventory index 1
  EXPECT_FALSE(db_->SetEquippedAccessory(0, 0)) << "a herb is no accessory";
  ASSERT_TRUE(db_->SetEquippedAccessory(1, 0));
  ASSERT_TRUE(db_->SetEquippedAccessory(1, 2));
  EXPECT_EQ(db_->GetItemCount(kRing, 1), 0u);
  EXPECT_EQ(db_->GetItemCount(kRing, 0), 2u);
  ASSERT_TRUE(db_->SetEquippedAccessory(1, 1)) << "no spare copy: it moves from slot 0";
  EXPECT_EQ(db_->GetAccessoryEquipSlot(1), 1u);

  ASSERT_EQ(db_->BuildInventoryList(kItemCategoryAccessory), 1u);
  db_->DiscardItems(kItemCategoryAccessory, 0, 1);
  EXPECT_EQ(db_->GetItemCount(kRing), 1u);
  const auto& equipped = db_->save_data().slot_data().inventory.equipped;
  EXPECT_EQ(equipped[1], 1u);
  EXPECT_EQ(equipped[2], UserDataForItemInventory::kNotEquipped) << "one copy left, one slot keeps it";

  db_->GiveItem(kOre, 1, false);  // index 2, moves down when the ring goes
  db_->DiscardItems(kItemCategoryAccessory, 0, 5);
  EXPECT_EQ(db_->GetItemCount(kRing), 0u);
  EXPECT_FALSE(db_->IsAccessoryEquipped(1));
  for (uint32_t e : equipped) EXPECT_EQ(e, UserDataForItemInventory::kNotEquipped);
  EXPECT_EQ(db_->save_data().slot_data().inventory.entries[1].item_id, kOre);
}

TEST_F(GameRecordsTest, ClearingByAttributeRemovesOnlyMatchingItems) {
  db_->GiveItem(kHerb, 2, false);
  db_->GiveItem(kMissionKey, 1, false);
  db_->ClearItemsWithAttribute(kItemAttributeVolatileMission);
  EXPECT_EQ(db_->GetItemCount(kMissionKey), 0u);
  EXPECT_EQ(db_->GetItemCount(kHerb), 2u);
}

TEST_F(GameRecordsTest, RewardRecordsResolveOnlyWhenTheirEntriesFit) {
  const Database::ResolvedReward good = db_->ResolveReward(7);
  EXPECT_EQ(good.label_id, 0x77u);
  ASSERT_EQ(good.count, 3u);
  EXPECT_EQ(good.entry(2).count, 500u);
  EXPECT_EQ(db_->ResolveReward(9).count, 0u) << "1000 entries claimed, one stored";
  EXPECT_EQ(db_->ResolveReward(1234).count, 0u);
}

TEST_F(GameRecordsTest, DrawsFollowTheSeedAndTheBonus) {
  qor::memory::AllocatorBase* scratch = qor::memory::StaticAllocator();
  auto draw = [&](uint32_t id, float bonus) {
    uint32_t n = 0;
    RewardEntry* e = db_->DrawRewardEntries(&n, id, bonus, scratch);
    RewardEntry out{};
    if (n != 0) out = e[0];
    if (e != nullptr) scratch->Free(e);
    return std::pair<uint32_t, RewardEntry>{n, out};
  };
  auto sequence = [&](float bonus) {
    qor::util::ThreadRandom::Get().Seed(11);
    std::vector<uint32_t> kinds;
    for (int i = 0; i < 200; ++i) {
      auto [n, e] = draw(7, bonus);
      kinds.push_back(n == 0 ? 0 : e.kind * 1000 + e.count);
    }
    return kinds;
  };
  const std::vector<uint32_t> first = sequence(0.0f);
  EXPECT_EQ(sequence(0.0f), first) << "the same seed draws the same";
  const auto empties = std::count(first.begin(), first.end(), 0u);
  EXPECT_GT(empties, 60);  // the empty entry carries half the weight
  EXPECT_LT(empties, 140);
  for (uint32_t k : first) EXPECT_TRUE(k == 0 || k == 1002 || k == 2500) << k;

  const std::vector<uint32_t> boosted = sequence(2.0f);  // weights x3; second chance certain
  EXPECT_LT(std::count(boosted.begin(), boosted.end(), 0u), empties);
  for (uint32_t k : boosted) EXPECT_TRUE(k == 0 || k == 1004 || k == 3000) << k;

  EXPECT_EQ(draw(8, 5.0f).first, 0u) << "weights 0 give nothing";
  EXPECT_EQ(draw(9, 0.0f).first, 0u);
  EXPECT_EQ(draw(1234, 0.0f).first, 0u);
}

TEST_F(GameRecordsTest, RewardsGiveItemsAndCappedMoneyWithBoundedNotices) {
  const RewardEntry money{kRewardMoney, 0, 60000, 1};
  db_->GiveRewardEntries(&money, 1, false);
  db_->GiveRewardEntries(&money, 1, false);
  EXPECT_EQ(db_->GetMoney(), kMoneyCap);
  const RewardEntryInfo info = db_->GetRewardEntryInfo(money);
  EXPECT_EQ(info.name_id, kMoneyNameId);
  EXPECT_EQ(info.icon, kMoneyIcon);
  const RewardEntryInfo herb = db_->GetRewardEntryInfo({kRewardItem, kHerb, 2, 1});
  EXPECT_EQ(herb.item_id, kHerb);
  EXPECT_EQ(herb.count, 2u);
  EXPECT_EQ(herb.name_id, 0x100u);
  EXPECT_EQ(herb.icon, Database::GetItemIconIndex(0x2, 0));

  std::vector<RewardEntry> many(Database::kRewardQueueCapacity + 8, RewardEntry{kRewardItem, kHerb, 1, 1});
  many[0].count = 3;
  db_->GiveRewardEntries(many.data(), static_cast<uint32_t>(many.size()), true);
  EXPECT_EQ(db_->GetItemCount(kHerb), many.size() + 2) << "a full queue drops notices, not items";
  Scope scope(db_->lock());
  RewardEntry taken{};
  uint32_t notices = 0;
  ASSERT_TRUE(db_->TakeReward(&taken));
  EXPECT_EQ(taken.count, 3u) << "the oldest first";
  for (notices = 1; db_->TakeReward(&taken); ++notices) {
  }
  EXPECT_EQ(notices, Database::kRewardQueueCapacity);
}

TEST_F(GameRecordsTest, PerformanceRecordsOfHeldAndWornAccessories) {
  db_->GiveItem(kHerb, 1, false);
  db_->GiveItem(kRing, 1, false);
  ASSERT_TRUE(db_->SetEquippedAccessory(1, 2));
  ParamView worn[3];
  EXPECT_EQ(db_->GetEquippedAccessories(worn), 1u);
  EXPECT_FALSE(worn[0]);
  ASSERT_TRUE(worn[2]);
  EXPECT_EQ(db_->GetAccessoryRecord(1).data(), worn[2].data());
  EXPECT_FALSE(db_->GetAccessoryRecord(0)) << "a herb has no performance record";
  EXPECT_FALSE(db_->GetAccessoryRecord(9));

  // Pairs (condition bits, value): ranks 0 and 2, rank 2, rank 4; a short last pair.
  const uint32_t words[] = {0x5, 10, 0x4, 7, 0x10, 1, 0x1};
  const ParamView record(words, sizeof(words));
  struct Case {
    uint32_t rank;
    int32_t sum;
  };
  for (const Case c : {Case{0, 10}, Case{1, 0}, Case{2, 17}, Case{4, 1}, Case{5, 0}})
    EXPECT_EQ(Database::SumValuesForRank(record, c.rank), c.sum) << c.rank;
}

}  // namespace
}  // namespace game_data_test
