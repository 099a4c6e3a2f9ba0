#include <gtest/gtest.h>

#include "game_records_disc.h"

namespace game_data_test {
namespace {

using namespace app::system;

class WorldRecordsTest : public GameRecordsTest {
 protected:
  void WriteExtraTables() override {
    // zone, name, area; x, y, z; direction; open flag. The alias zone counts as the
    // main zone; a short record is skipped.
    WriteTable("fast_travel_param",
               "record 1\nu32 0x41cf7816 0x51 1\nf32 1 2 3\nu32 7\n"
               "record 2\nu32 0xd8c629ac 0x52 2\nf32 4 5 6\nu32 8 0x100\n"
               "record 3\nu32 0x12345678 0x53 3\nf32 0 0 0\nu32 0\n"
               "record 4\nu32 0x41cf7816 0x54\n");
    // area, own flag, three required flags, three excluding flags.
    WriteTable("treasure_param",
               "record 1\nu32 1 0x200 0 0 0 0 0 0\n"
               "record 2\nu32 1 0x300 0x100 0 0 0 0 0\n"
               "record 3\nu32 2 0 0 0 0 0 0x100 0\n"
               "record 4\nu32 9 0 0 0 0 0 0 0\n"
               "record 5\nu32 1 0\n");
    WriteTable("tutorial_param", "record 9\nu32 1 2 3 4\nu8 1\nrecord 3\nu32 1 2 3 4\nu8 1\nrecord 5\nu32 1 2 3 4\nu8 0\n");
  }
};

TEST_F(WorldRecordsTest, FastTravelTargetsOfAZoneWithTheAliasAndOpenFlags) {
  ASSERT_EQ(db_->BuildFastTravelTargets(Database::kMainZoneAlias), 2u);
  const auto& targets = db_->fast_travel_targets();
  EXPECT_EQ(targets[0].name_id, 0x51u);
  EXPECT_TRUE(targets[0].opened);
  EXPECT_EQ(targets[1].direction, 8u);
  EXPECT_FLOAT_EQ(targets[1].z, 6.0f);
  EXPECT_FALSE(targets[1].opened);
  db_->SetGameFlag(0x100);
  db_->BuildFastTravelTargets(Database::kMainZone);
  EXPECT_TRUE(db_->fast_travel_targets()[1].opened);
  EXPECT_EQ(db_->BuildFastTravelTargets(0x999), 0u);
}

TEST_F(WorldRecordsTest, MapAreasCountTheirTreasuresByFlags) {
  struct Case {
    uint32_t area;
    bool listed, opened;
    uint32_t found, available;
  };
  const auto check = [&](std::initializer_list<Case> cases) {
    for (const Case& c : cases) {
      uint32_t found = 7, available = 7;
      EXPECT_EQ(db_->FindMapAreaTreasureCount(c.area, &found, &available), c.listed) << c.area;
      EXPECT_EQ(found, c.found) << c.area;
      EXPECT_EQ(available, c.available) << c.area;
      EXPECT_EQ(db_->IsMapAreaOpened(c.area), c.opened) << c.area;
    }
  };
  db_->BuildFastTravelTargets(Database::kMainZone);
  ASSERT_EQ(db_->map_areas().size(), 2u);
  check({{1, true, true, 0, 1}, {2, true, false, 0, 1}, {9, false, false, 0, 0}});
  db_->SetGameFlag(0x200);
  db_->SetGameFlag(0x100);
  check({{1, true, true, 0, 1}});  // kept until the next build
  db_->BuildFastTravelTargets(Database::kMainZone);
  check({{1, true, true, 1, 2}, {2, true, true, 0, 0}, {9, false, false, 0, 0}});
  db_->BuildFastTravelTargets(0x999);
  check({{1, false, false, 0, 0}});
}

TEST_F(WorldRecordsTest, GatedMapsNeedTheirFlagsAndOthersAreAlwaysUsable) {
  EXPECT_FALSE(db_->IsMapUsable(0x61044A7Au)) << "the flag table does not know the gate flags";
  EXPECT_TRUE(db_->IsMapUsable(0x1234u));
}

TEST_F(WorldRecordsTest, TutorialListHoldsOpenRecordsInIdOrder) {
  ASSERT_EQ(db_->BuildTutorialList(), 2u);
  EXPECT_EQ(db_->GetTutorialListEntry(0), 3u);
  EXPECT_EQ(db_->GetTutorialListEntry(1), 9u);
  EXPECT_EQ(db_->GetTutorialListEntry(2), 0u);
  EXPECT_EQ(db_->GetTutorialListCount(), 2u);
  db_->ReleaseTutorialList();
  EXPECT_EQ(db_->GetTutorialListEntry(0), 0u);
  EXPECT_EQ(db_->GetTutorialListCount(), 0u);
}

// Each build picks the loading screen's page after the one displayed last.
TEST_F(WorldRecordsTest, LoadingTutorialFollowsTheOneDisplayed) {
  struct Case {
    uint32_t displayed, index;
  };
  for (const Case& c : {Case{0, 0}, Case{3, 1}, Case{9, 0}, Case{5, 0}}) {
    db_->SetDisplayedLoadingTutorial(c.displayed);
    ASSERT_EQ(db_->BuildTutorialList(), 2u);
    EXPECT_EQ(db_->GetLoadingTutorialIndex(), c.index) << c.displayed;
    EXPECT_EQ(db_->GetDisplayedLoadingTutorial(), c.displayed);
  }
}

}  // namespace
}  // namespace game_data_test
