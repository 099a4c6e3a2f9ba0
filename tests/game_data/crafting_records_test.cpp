#include <gtest/gtest.h>

#include <atomic>

#include "game_records_disc.h"

namespace game_data_test {
namespace {

using namespace app::system;

std::atomic<int64_t> g_now{1'700'000'000};
int64_t TestNow() { return g_now.load(); }

TEST_F(GameRecordsTest, CreationListPutsMakeableFirstAndBlocksFullProducts) {
  db_->GiveItem(kBlueprint, 1, false);  // three herbs short
  db_->GiveItem(kPlan, 1, false);
  db_->GiveItem(kOre, 1, false);
  ASSERT_EQ(db_->GetRecipeListCount(Database::kRecipeCreation), 2u);
  EXPECT_EQ(db_->GetRecipeListValue(0, 0), kPlan) << "makeable first, though its group is higher";
  EXPECT_FALSE(db_->IsRecipeBlocked(0, 0));
  EXPECT_TRUE(db_->IsRecipeBlocked(0, 1)) << "herbs are short";
  EXPECT_EQ(db_->GetRecipeListEntry(0, 0).material(0), kOre);
  EXPECT_FALSE(db_->GetRecipeListEntry(0, 2));
  EXPECT_EQ(db_->GetRecipeListValue(0, 2), 0u);
  EXPECT_EQ(db_->GetRecipeListCount(5), 0u);

  uint32_t amount = 0;
  EXPECT_EQ(db_->DrawExchangeResult(kBlueprint, &amount, false), 0u) << "materials short";
  EXPECT_EQ(db_->DrawExchangeResult(kPlan, &amount, true), kPotion) << "preview";
  EXPECT_EQ(db_->GetItemCount(kOre), 1u);
  EXPECT_EQ(db_->DrawExchangeResult(kPlan, &amount, false), kPotion);
  EXPECT_EQ(amount, 1u);
  EXPECT_EQ(db_->GetItemCount(kOre), 0u);
  EXPECT_EQ(db_->GetItemCount(kPotion), 1u);
  EXPECT_EQ(db_->GetItemCount(kPlan), 1u) << "the recipe item stays";

  db_->GiveItem(kHerb, 3, false);
  db_->GiveItem(kPotion, 2, false);  // the potion's maximum is held
  ASSERT_EQ(db_->GetRecipeListCount(0), 2u);
  EXPECT_TRUE(db_->IsRecipeBlocked(0, 0));
  EXPECT_TRUE(db_->IsRecipeBlocked(0, 1));
  EXPECT_EQ(db_->DrawExchangeResult(kBlueprint, &amount, false), 0u);
  EXPECT_EQ(db_->GetItemCount(kHerb), 3u) << "a refused draw changes nothing";
}

TEST_F(GameRecordsTest, ListsShareOneStorageAndDisassemblySkipsWornCopies) {
  db_->GiveItem(kRing, 1, false);
  db_->GiveItem(kMap, 1, false);
  db_->GiveItem(kHerb, 2, false);
  ASSERT_EQ(db_->GetRecipeListCount(Database::kRecipeDisassembly), 1u);
  ASSERT_EQ(db_->GetExplorationRecipeCount(), 1u);
  EXPECT_EQ(db_->GetExplorationRecipeValue(0), kMap);
  EXPECT_EQ(db_->GetExplorationItemRecord(0).name_id(), 0x150u);
  EXPECT_EQ(db_->GetRecipeListValue(Database::kRecipeDisassembly, 0), kRing) << "rebuilt after the exploration read";
  uint32_t amount = 0;
  ASSERT_TRUE(db_->SetEquippedAccessory(0, 0));
  EXPECT_EQ(db_->GetRecipeListCount(Database::kRecipeDisassembly), 0u) << "the only copy is worn";
  EXPECT_EQ(db_->DrawExchangeResult(kRing, &amount, false), 0u);
  db_->GiveItem(kRing, 1, false);
  EXPECT_EQ(db_->DrawExchangeResult(kRing, &amount, false), kOre);
  EXPECT_EQ(amount, 2u);
  EXPECT_EQ(db_->GetItemCount(kRing), 1u);
  EXPECT_TRUE(db_->IsAccessoryEquipped(0)) << "the worn copy stays on";
}

TEST(ExplorationBonus, RaisesLevelsUpToFourAndIgnoresMembersOutsideTheRow) {
  const std::vector<uint8_t> bytes = [] {
    std::vector<uint8_t> b(64, 0);
    b[56] = 3, b[58] = 4, b[59] = 2, b[60 + 1] = 1, b[60 + 2] = 2, b[60 + 3] = 3;
    return b;
  }();
  const ExplorationRecipeParam recipe(ParamView(bytes.data(), static_cast<uint32_t>(bytes.size())));
  struct Case {
    uint32_t member, a, b;
    bool a_raised, b_raised;
  };
  for (const Case& c : {Case{0, 4, 2, false, false}, Case{1, 4, 2, false, false}, Case{2, 4, 3, false, true},
                        Case{3, 4, 3, false, true}, Case{1000, 4, 2, false, false}}) {
    const ExplorationLevels l = ApplyMemberBonus(recipe, c.member);
    EXPECT_EQ(l.base, 3u);
    EXPECT_EQ(l.a, c.a) << c.member;
    EXPECT_EQ(l.b, c.b) << c.member;
    EXPECT_EQ(l.a_raised, c.a_raised) << c.member;
    EXPECT_EQ(l.b_raised, c.b_raised) << c.member;
  }
}

TEST_F(GameRecordsTest, ExplorationRunsFromStartToCompletionWithItsHourRules) {
  db_->set_time_source(&TestNow);
  const int64_t start = g_now.load();
  EXPECT_FALSE(db_->IsExplorationMemberUsable(1)) << "the flag table does not know the member's flag";
  EXPECT_FALSE(db_->IsExplorationMemberUsable(9));
  uint32_t hours = 7;
  EXPECT_TRUE(db_->GetExplorationHours(&hours)) << "no count: none under way";
  EXPECT_EQ(hours, 0u);

  db_->GiveItem(kMap, 1, false);
  db_->SetExplorationRecipe(kMap);
  db_->SetExplorationMember(2);
  EXPECT_FALSE(db_->CanStartExploration()) << "no herbs";
  EXPECT_FALSE(db_->StartExploration());
  db_->GiveItem(kHerb, 3, false);
  ASSERT_TRUE(db_->CanStartExploration());
  db_->SetExplorationMember(3);
  EXPECT_FALSE(db_->StartExploration()) << "a new member clears the ready mark";
  ASSERT_TRUE(db_->CanStartExploration());
  ASSERT_TRUE(db_->StartExploration());
  EXPECT_EQ(db_->GetItemCount(kHerb), 1u);
  EXPECT_TRUE(db_->IsExplorationActive());
  EXPECT_TRUE(db_->IsExplorationInState(0));
  EXPECT_FALSE(db_->IsExplorationFlagSet());
  EXPECT_EQ(db_->save_data().slot_data().party.member, 3u);

  struct Case {
    int64_t offset;
    bool counted;
    uint32_t hours;
  };
  for (const Case& c : {Case{0, true, 0}, Case{3 * 3600 + 59, true, 3}, Case{500 * 3600, true, 99},
                        Case{-3600, false, 0}, Case{-2 * 86400, true, 99}}) {
    g_now = start + c.offset;
    EXPECT_EQ(db_->GetExplorationHours(&hours), !c.counted) << c.offset;
    EXPECT_EQ(hours, c.hours) << c.offset;
  }

  // A leg begun by the talk: its grant once, and the flag byte up until the end.
  EXPECT_FALSE(db_->BeginExploration(9)) << "a record whose entry count does not fit";
  EXPECT_FALSE(db_->IsExplorationFlagSet());
  ASSERT_TRUE(db_->BeginExploration(8));
  EXPECT_TRUE(db_->IsExplorationFlagSet());
  EXPECT_EQ(db_->GetItemCount(kHerb), 2u);
  EXPECT_EQ(db_->GetMoney(), 5u);
  EXPECT_FALSE(db_->BeginExploration(8)) << "an entry is already under way";
  EXPECT_EQ(db_->GetMoney(), 5u);

  db_->CompleteExploration();
  EXPECT_FALSE(db_->IsExplorationActive());
  EXPECT_FALSE(db_->IsExplorationFlagSet());
  EXPECT_FALSE(db_->BeginExploration(8)) << "nothing under way";
  EXPECT_EQ(db_->GetItemCount(kOre), 1u) << "the recipe item's reward record";
  EXPECT_EQ(db_->GetMoney(), 45u);
  db_->CompleteExploration();
  EXPECT_EQ(db_->GetItemCount(kOre), 1u) << "nothing under way: nothing given";
  db_->set_time_source(nullptr);
}

}  // namespace
}  // namespace game_data_test
