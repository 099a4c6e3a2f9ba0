#include <gtest/gtest.h>

#include "achievement_scope.h"
#include "game_records_disc.h"

namespace game_data_test {
namespace {

using namespace app::system;

constexpr uint32_t kHero = 0xABCD;

class ScenarioRecordsTest : public GameRecordsTest {
 protected:
  void WriteExtraTables() override {
    // Four leading words, start position, direction, mode; record 0x52 is too short.
    WriteTable("playable_param",
               "record 0x51\nu32 1 2 0x61 4\nf32 1.5 2.5 -3.5 0.75\nu32 0xB0B\n"
               "record 0x52\nu32 1 2 0x62 4\nf32 1 2 3\n"
               "record 0x53\nu32 1 2 0x63 4\nf32 0 0.5 0 0\nu32 0 0x5A5A\n"
               // Then the required add-on bits, an item count and (item, count) pairs:
               // 0x54 counts three pairs but holds two, 0x55 counts far more than one.
               "record 0x54\nu32 1 2 0x64 4\nf32 0 0 0 0\nu32 0 0\nu32 0x6 3 0x10 4 0x11 9\n"
               "record 0x55\nu32 1 2 0x65 4\nf32 0 0 0 0\nu32 0 0\nu32 0 0xFFFFFFFF 0x10 1\n");
    // The scenario table (record 4) and the mission table: scenario 0x51's archive of two
    // records, scenario 0x53's entry that is no archive.
    WriteTable("game_system_param",
               "record 1\nf32 9.8\nat 180\nu16 1 2 3 4 5 6 7\nu8 20 30 40\nrecord 2\nu16 100\n"
               "record 4\nu32 0x51 0x53 0 0\n");
    WriteTable("mission_param",
               "archive 0x51\nrecord 0x1002\nu32 0x1002 8\nrecord 0x1001\nu32 0x1001 7\nend\n"
               "record 0x53\nu32 5\n");
    // Title, then text ids until a 0 or the record's end.
    WriteTable("scenario_summary_param",
               "record 0x61\nu32 0x7171 0x11 0x12 0 0x13\n"
               "record 0x62\nu32 0x7272 1 2 3 4 5\n"
               "record 0x63\nu16 1\n");
    // Location id, value, ambient, discovery flag, second flag. Record 3 has no
    // location id and record 4 no discovery flag: neither counts.
    WriteTable("stage_location_param",
               "record 1\nu32 0x10 0 0 0x100 0\n"
               "record 2\nu32 0x20 0 0 0x200 0x300\n"
               "record 3\nu32 0 0 0 0x300 0\n"
               "record 4\nu32 0x40 0 0 0 0\n");
  }
};

TEST_F(ScenarioRecordsTest, ScenarioStartNeedsASelectedScenarioAndWholeStartFields) {
  EXPECT_FALSE(db_->ApplyScenarioStart()) << "no scenario selected";
  db_->save_data().scenario_id = 0x51;
  EXPECT_FALSE(db_->ApplyScenarioStart()) << "table 6 not loaded";
  db_->LoadParamTable(kPlayableParam);
  ASSERT_TRUE(WaitTables({kPlayableParam}));
  ASSERT_TRUE(db_->ApplyScenarioStart());
  const UserDataForGeneralPurpose& general = db_->save_data().slot_data().general;
  EXPECT_FLOAT_EQ(general.retire_position[0], 1.5f);
  EXPECT_FLOAT_EQ(general.retire_position[2], -3.5f);
  EXPECT_FLOAT_EQ(general.retire_direction, 0.75f);
  EXPECT_EQ(db_->save_data().mode_word, 0xB0Bu);

  for (const uint32_t id : {0x52u, 0x99u}) {
    db_->save_data().scenario_id = id;
    EXPECT_FALSE(db_->ApplyScenarioStart()) << id;
    EXPECT_FLOAT_EQ(general.retire_position[0], 1.5f) << "unchanged";
    EXPECT_EQ(db_->save_data().mode_word, 0xB0Bu) << "unchanged";
  }
}

// A scenario's listed items are topped up to their counts (never past an item's maximum),
// so a second start gives nothing; its add-on bits must all be installed.
TEST_F(ScenarioRecordsTest, AScenariosItemsAreToppedUpAndItsAddonsMustAllBeInstalled) {
  db_->LoadParamTable(kPlayableParam);
  ASSERT_TRUE(WaitTables({kPlayableParam}));
  struct Case {
    uint32_t scenario, installed;
    bool missing;
    uint32_t given, first, second;  // copies given, then held of items 0x10 and 0x11
  };
  const Case cases[] = {
      {0, 0, false, 0, 0, 0},         // no scenario
      {0x51, 0, false, 0, 0, 0},      // a record without the fields
      {0x55, 0, false, 1, 1, 0},      // a count past the record reads the one pair held
      {0x54, 0x2, true, 8, 4, 5},     // three more of 0x10; 0x11 stops at its maximum of 5
      {0x54, 0xE, false, 0, 4, 5},    // started again: nothing twice; all bits installed
      {0x54, 0x4, true, 0, 4, 5},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.scenario);
    db_->save_data().scenario_id = c.scenario;
    db_->save_data().installed_addon_mask = c.installed;
    EXPECT_EQ(db_->IsScenarioAddonMissing(), c.missing);
    EXPECT_EQ(db_->ApplyScenarioItems(), c.given);
    EXPECT_EQ(db_->GetItemCount(0x10), c.first);
    EXPECT_EQ(db_->GetItemCount(0x11), c.second);
  }
}

// The scenario table and each scenario's mission records come with the data; starting a
// scenario selects its records and, when its record names one, its start stage.
TEST_F(ScenarioRecordsTest, ScenarioTableMissionRecordsAndStartStageComeWithTheData) {
  db_->LoadParamTable(kPlayableParam);
  ASSERT_TRUE(WaitTables({kPlayableParam}));
  UserDataForGeneralPurpose& general = db_->save_data().slot_data().general;
  struct Case {
    uint32_t index, id, missions, first_code, stage;
  };
  const Case cases[] = {
      {0, 0x51, 2, 0x1001, 0x77},   // two records in code order; no start stage: saved kept
      {1, 0x53, 0, 0, 0x5A5A},      // an entry that is no archive lists none; its start stage
      {2, 0, 0, 0, 0x5A5A},         // no scenario: no records, nothing started
  };
  for (const Case& c : cases) {
    general.current_stage = 0x77;
    if (c.id == 0) general.current_stage = 0x5A5A;
    db_->SetScenario(c.index);
    EXPECT_EQ(db_->save_data().scenario_id, c.id) << c.index;
    EXPECT_EQ(db_->ApplyScenarioStart(), c.id != 0) << c.index;
    ASSERT_EQ(db_->GetMissionRecordCount(), c.missions) << c.index;
    if (c.missions != 0) {
      EXPECT_EQ(db_->GetMissionRecord(0).code(), c.first_code);
      EXPECT_EQ(db_->GetMissionRecord(1).U32(4), 8u);
    }
    EXPECT_EQ(general.current_stage, c.stage) << c.index;
  }
}

TEST_F(ScenarioRecordsTest, PendingStartBlockFromTheCurrentPlayablesSummary) {
  EXPECT_FALSE(db_->SetPendingStateFromScenario()) << "no current playable";
  struct Case {
    uint32_t playable;
    bool found;
    uint32_t title, count;
    uint32_t texts[4];
  };
  const Case cases[] = {
      {0x61, true, 0x7171, 2, {0x11, 0x12, 0, 0}},  // a 0 ends the texts
      {0x62, true, 0x7272, 4, {1, 2, 3, 4}},        // at most four
      {0x63, false, 0, 0, {}},                      // too short for a title
      {0x64, false, 0, 0, {}},                      // no record
  };
  for (const Case& c : cases) {
    db_->set_current_playable(c.playable);
    EXPECT_EQ(db_->SetPendingStateFromScenario(), c.found) << c.playable;
    const Database::PendingStart p = db_->pending_start();
    EXPECT_EQ(p.title_id, c.title) << c.playable;
    ASSERT_EQ(p.count, c.count) << c.playable;
    for (uint32_t k = 0; k < 4; ++k) EXPECT_EQ(p.text_ids[k], c.texts[k]) << c.playable << " " << k;
  }
  db_->set_current_playable(0x62);
  ASSERT_TRUE(db_->SetPendingStateFromScenario());
  db_->ResetPendingState();
  EXPECT_EQ(db_->pending_start().count, 0u);
  EXPECT_EQ(db_->pending_start().title_id, 0u);
  EXPECT_EQ(db_->pending_start().text_ids[0], 0u);
}

TEST_F(ScenarioRecordsTest, LocationDiscoveryUnlocksOnceEveryCountedFlagIsSetInTheMainScenario) {
  AchievementServiceScope platform;
  qor::system::Achievement* service = platform.service();
  ASSERT_NE(service, nullptr);
  db_->set_hero_behaviour_hash(kHero);
  db_->save_data().scenario_id = kHero;
  db_->SetGameFlag(0x100);
  db_->SetGameFlag(0x200);
  EXPECT_FALSE(db_->CheckLocationDiscovery()) << "table 4 not loaded";
  db_->LoadParamTable(kStageLocationParam);
  ASSERT_TRUE(WaitTables({kStageLocationParam}));

  db_->save_data().scenario_id = 0x1234;
  EXPECT_FALSE(db_->CheckLocationDiscovery()) << "not the main scenario";
  db_->save_data().scenario_id = kHero;
  db_->ClearGameFlag(0x200);
  EXPECT_FALSE(db_->CheckLocationDiscovery()) << "a discovery flag is clear";
  EXPECT_EQ(service->Progress(Database::kLocationAchievement), 0u);
  db_->SetGameFlag(0x200);
  EXPECT_TRUE(db_->CheckLocationDiscovery()) << "flag 0x300 of record 3 does not count";
  EXPECT_EQ(service->Progress(Database::kLocationAchievement), 100u);
}

TEST_F(ScenarioRecordsTest, StagePointsNearestWithinTheRadius) {
  const Database::StagePoint points[] = {
      {{100, 0, 0}, 0, {1, 0}},  // outside 80
      {{30, 0, 0}, 0, {0, 1}},   {{0, 0, 10}, 7, {1, 1}}, {{0, 50, 0}, 0, {0, 0}},
      {{0, 0, 79}, 0, {0, 0}},   {{0, 0, -10}, 8, {0, 0}},  // ties with the third: list order
  };
  db_->SetStagePoints(5, points, 6);
  const float origin[3] = {0, 0, 0};
  Database::StagePoint out[Database::kStagePointListMax] = {};
  ASSERT_EQ(db_->FindStagePoints(out, 5, origin), 3u);
  EXPECT_EQ(out[0].crowd_id, 7u);
  EXPECT_EQ(out[1].crowd_id, 8u);
  EXPECT_FLOAT_EQ(out[2].position[0], 30.0f);
  EXPECT_EQ(out[2].flags[1], 1u);

  const float far[3] = {0, 0, 150};
  EXPECT_EQ(db_->FindStagePoints(out, 5, far), 1u) << "only the point at z 79";
  EXPECT_EQ(db_->FindStagePoints(out, 5, origin, 20.0f), 2u);
  EXPECT_EQ(db_->FindStagePoints(out, 6, origin), 0u) << "another stage";
  EXPECT_EQ(db_->FindStagePoints(out, 0, origin), 0u);
  EXPECT_EQ(db_->FindStagePoints(out, 5, origin, -1.0f), 0u);
  EXPECT_EQ(db_->FindStagePoints(nullptr, 5, origin), 0u);
  db_->SetStagePoints(5, nullptr, 0);
  EXPECT_EQ(db_->FindStagePoints(out, 5, origin), 0u) << "cleared";
}

TEST_F(ScenarioRecordsTest, GameMenuRebuildsItsListsAndDecidesOnSaving) {
  db_->GiveItem(kHerb, 1, false);
  ASSERT_EQ(db_->BuildInventoryList(0x2), 1u);
  EXPECT_FALSE(db_->PrepareGameMenu()) << "no scenario";
  db_->SetScenario(0);
  EXPECT_TRUE(db_->PrepareGameMenu());
  EXPECT_TRUE(db_->game_menu_may_save());
  // The inventory changed behind the list's back: the menu's next build sees it.
  db_->save_data().slot_data().inventory.entries[0].item_id = kOre;
  EXPECT_EQ(db_->BuildInventoryList(0x2), 1u);
  EXPECT_EQ(db_->GetInventoryItemIdAt(0), kOre);

  struct Case {
    const char* what;
    uint32_t mode_flags, menu_block;
  };
  for (const Case& c : {Case{"save prohibited", 1, 0}, Case{"menus blocked", 0, 4}}) {
    db_->save_data().mode_flags = c.mode_flags;
    db_->save_data().menu_block = c.menu_block;
    EXPECT_FALSE(db_->PrepareGameMenu()) << c.what;
  }
  db_->save_data().mode_flags = 0;
  db_->save_data().menu_block = 0;
  db_->RequestSlotSave();  // queued, not run: busy
  EXPECT_FALSE(db_->PrepareGameMenu()) << "a save is queued";
}

TEST_F(ScenarioRecordsTest, ClimaxEntriesRaiseRecordsAndClearTheMarker) {
  UserDataForMission& mission = db_->save_data().slot_data().mission;
  mission.marker_area = 3;
  mission.marker_x = 5.0f;
  db_->RecordTalkPlayed(0x900, 1);  // kind-1 record of the talk, count 1
  const Database::ClimaxEntry entries[] = {{1, 0x900, 5}, {4, 0x77, 0}, {0, 1, 1}, {2, 0, 1}, {1, 0x900, 2}};
  EXPECT_EQ(db_->ApplyClimaxEntries(entries, 5), 3u);
  EXPECT_EQ(mission.marker_area, 0u);
  EXPECT_FLOAT_EQ(mission.marker_x, 0.0f);
  EXPECT_EQ(db_->GetTalkPlayCount(0x900), 5u) << "raised, never lowered";
  EXPECT_TRUE(db_->IsGameRecordSet(4, 0x77));
  EXPECT_FALSE(db_->IsGameRecordSet(0, 1));
  EXPECT_EQ(db_->ApplyClimaxEntries(nullptr, 3), 0u);

  // A full record section takes no more.
  UserDataForGameRecord& records = db_->save_data().slot_data().records;
  records.record_count = UserDataForGameRecord::kRecordCapacity;
  const Database::ClimaxEntry more[] = {{9, 1, 1}};
  EXPECT_EQ(db_->ApplyClimaxEntries(more, 1), 0u);
}

TEST(ClimaxFileTest, TheCountMustFitTheImage) {
  // count 2, then (1, 0x900, 5) and (4, 0x77, 0), little-endian.
  const std::vector<uint8_t> two = {2, 0, 0, 0, 1, 0, 0, 0, 0, 9, 0, 0, 5, 0, 0, 0,
                                    4, 0, 0, 0, 0x77, 0, 0, 0, 0, 0, 0, 0};
  const std::vector<Database::ClimaxEntry> read = Database::ReadClimaxFile(two.data(), two.size());
  ASSERT_EQ(read.size(), 2u);
  EXPECT_EQ(read[0].kind, 1u);
  EXPECT_EQ(read[0].id, 0x900u);
  EXPECT_EQ(read[0].count, 5u);
  EXPECT_EQ(read[1].id, 0x77u);
  struct Case {
    const char* what;
    std::vector<uint8_t> image;
  };
  const Case refused[] = {
      {"empty", {}},
      {"shorter than its count word", {1, 0, 0}},
      {"one entry short", std::vector<uint8_t>(two.begin(), two.end() - 1)},
      {"a count whose size wraps 32 bits", {0xAB, 0xAA, 0xAA, 0x15, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12}},
  };
  for (const Case& c : refused) {
    EXPECT_TRUE(Database::ReadClimaxFile(c.image.data(), c.image.size()).empty()) << c.what;
  }
  EXPECT_TRUE(Database::ReadClimaxFile(nullptr, 64).empty());
}

}  // namespace
}  // namespace game_data_test
