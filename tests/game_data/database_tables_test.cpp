#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "param_disc.h"
#include "runtime/archive/archive_reader.h"

namespace game_data_test {
namespace {

using app::system::Database;

constexpr const char* kStageBase =
    "record 1\n"
    "i16 10 -20 30\nu16 1 2 3\nu16 0 5 4 3 2 1\nu16 64 32 64\ni16 -1\nu8 2 1 2\nu8 8 1 8\nu8 1\n"
    "record 2\n"
    "i16 1 2 3\n";  // short: only the origin

class DatabaseTables : public ParamDiscTest {
 protected:
  void SetUp() override {
    WriteResidentTables();
    WriteTable("stage_base_param", kStageBase);
    WriteTable("camera_param", "record 4\nf32 2.5\n");
    StartDatabase();
  }
};

TEST_F(DatabaseTables, LoadCountsHoldsAndDropsDecideWhenATableGoes) {
  db_->LoadParamTable(2);
  db_->LoadParamTable(2);
  EXPECT_TRUE(db_->IsParamTableLoading(2));
  ASSERT_TRUE(WaitTables({2}));
  db_->ReleaseParamTable(2);
  EXPECT_NE(db_->FindParamRecord(2, 1), nullptr) << "two loads, one release: still loaded";

  const uint32_t list[] = {2, 7};
  db_->RetainParamTables(list, 2);
  EXPECT_TRUE(db_->table_set_requested());
  db_->ReleaseParamTable(2);
  EXPECT_NE(db_->FindParamRecord(2, 1), nullptr) << "held: the last release keeps it";
  Frame();  // the update applies the hold: table 7 is requested too
  EXPECT_FALSE(db_->table_set_requested());
  ASSERT_TRUE(WaitTables({7}));
  EXPECT_EQ(db_->GetCameraParam(4).F32(0), 2.5f);

  db_->DropParamTables(list, 2);
  EXPECT_NE(db_->FindParamRecord(2, 1), nullptr) << "a drop waits for the update";
  Frame();
  EXPECT_EQ(db_->FindParamRecord(2, 1), nullptr);
  EXPECT_EQ(db_->GetCameraParam(4).data(), nullptr);
  EXPECT_FALSE(db_->IsParamTableLoading(2));
}

TEST_F(DatabaseTables, LookUpsAnswerNullForEveryKindOfMiss) {
  EXPECT_EQ(db_->FindParamRecord(2, 1), nullptr) << "not loaded";
  db_->LoadParamTable(2);
  ASSERT_TRUE(WaitTables({2}));
  uint32_t size = 0;
  ASSERT_NE(db_->FindParamRecord(2, 1, &size), nullptr);
  EXPECT_EQ(size, 0x27u);
  EXPECT_EQ(db_->FindParamRecord(2, 0), nullptr) << "id 0";
  EXPECT_EQ(db_->FindParamRecord(2, 3), nullptr) << "missing id";
  EXPECT_EQ(db_->FindParamRecord(32, 1), nullptr) << "index 32";
  EXPECT_EQ(db_->FindParamRecord(0xFFFFFFFFu, 1), nullptr);
  // Record 2 holds only six bytes: the raw record is there, its typed view is not.
  ASSERT_NE(db_->FindParamRecord(2, 2, &size), nullptr);
  EXPECT_EQ(size, 6u);
  EXPECT_FALSE(db_->GetStageBaseParam(2));

  const app::system::StageBaseParam stage = db_->GetStageBaseParam(1);
  ASSERT_TRUE(stage);
  EXPECT_EQ(stage.x(), 10);
  EXPECT_EQ(stage.y(), -20);
  EXPECT_EQ(stage.z(), 30);
  EXPECT_EQ(stage.streaming_distance(0), 1000000u) << "0 stands for 1000000";
  EXPECT_EQ(stage.streaming_distance(1), 5u);
  EXPECT_EQ(stage.chunk_size(2), 64u);
  EXPECT_EQ(stage.environment_value(), -1);
  EXPECT_EQ(stage.chunk_count(0), 2u);
  EXPECT_EQ(stage.terrain_cells(2), 8u);
  EXPECT_TRUE(stage.ocean());
}

TEST_F(DatabaseTables, BadIndicesUnnamedTablesAndExtraReleasesChangeNothing) {
  for (uint32_t index : {0u, 5u, 32u, 1000u}) {
    db_->LoadParamTable(index);
    EXPECT_FALSE(db_->IsParamTableLoading(index)) << index;
    db_->ReleaseParamTable(index);
  }
  // Releases below zero are ignored: one load after them is still one load.
  db_->ReleaseParamTable(2);
  db_->ReleaseParamTable(2);
  const uint32_t drops[] = {2, 2, 40};
  db_->DropParamTables(drops, 3);
  Frame();
  db_->LoadParamTable(2);
  ASSERT_TRUE(WaitTables({2}));
  ASSERT_NE(db_->FindParamRecord(2, 1), nullptr);
  db_->ReleaseParamTable(2);
  EXPECT_EQ(db_->FindParamRecord(2, 1), nullptr);
}

TEST_F(DatabaseTables, AMissingTableFinishesLoadingWithNoRecords) {
  db_->LoadParamTable(3);  // no file
  ASSERT_TRUE(WaitTables({3}));
  EXPECT_EQ(db_->GetStageGimmickBaseParam(1).data(), nullptr);
  const uint32_t list[] = {2, 3};
  db_->LoadParamTable(2);
  EXPECT_TRUE(db_->AreParamTablesLoading(list, 2));
  ASSERT_TRUE(WaitTables({2, 3}));
}

// A record found during a frame stays readable for the rest of that frame although the
// update in between drops its table: its bytes go at the next asset pump.
TEST_F(DatabaseTables, ARecordHeldAcrossTheDropStaysValidToTheFrameEnd) {
  const uint32_t list[] = {2};
  db_->RetainParamTables(list, 1);
  Frame();
  ASSERT_TRUE(WaitTables({2}));
  const app::system::StageBaseParam held = db_->GetStageBaseParam(1);
  ASSERT_TRUE(held);
  std::vector<uint8_t> copy(held.data(), held.data() + held.size());

  db_->DropParamTables(list, 1);
  db_->Update();  // phase 2 of the same frame
  EXPECT_EQ(db_->FindParamRecord(2, 1), nullptr);
  EXPECT_EQ(std::memcmp(held.data(), copy.data(), copy.size()), 0);
  EXPECT_EQ(held.z(), 30);
  Frame();  // the next frame's pump deletes the bytes; the handle is long gone
  EXPECT_EQ(db_->FindParamRecord(2, 1), nullptr);
}

TEST(GameSystemParamRecordFields, PlayerPriorityDecayIsValue42WithRateOneForNone) {
  for (const float stored : {0.5f, 0.0f, -2.0f}) {
    std::vector<uint8_t> bytes(app::system::GameSystemParamRecord::kSize, 0);
    std::memcpy(bytes.data() + 42 * 4, &stored, sizeof stored);
    const app::system::GameSystemParamRecord record(
        app::system::ParamView(bytes.data(), static_cast<uint32_t>(bytes.size())));
    EXPECT_FLOAT_EQ(record.player_priority_decay(), stored > 0.0f ? stored : 1.0f) << stored;
  }
}

TEST_F(DatabaseTables, ResidentTablesLoadOnTheirOwnAndAnswerTypedRecords) {
  EXPECT_FALSE(db_->loaded());
  ASSERT_TRUE(FrameUntil([&] { return db_->loaded(); }));
  EXPECT_EQ(db_->failed_resident_table(), nullptr);
  const app::system::GameSystemParams params = db_->GetGameSystemParams();
  ASSERT_TRUE(params.general);
  EXPECT_FLOAT_EQ(params.general.gravity(), 9.8f);
  EXPECT_EQ(params.general.alert_threshold(), 1u);
  EXPECT_EQ(params.general.visibility(2), 7u);
  EXPECT_EQ(params.general.sneaking_sight_reduction(), 20u);
  EXPECT_FLOAT_EQ(params.general.sneaking_sight_factor(), 0.8f);
  EXPECT_EQ(params.general.alert_band(1), 40u);
  EXPECT_FLOAT_EQ(params.general.player_priority_decay(), 1.0f) << "value 42 left 0: the rate 1";
  ASSERT_TRUE(params.gauge);
  EXPECT_EQ(params.gauge.units_per_level(), 100u);

  EXPECT_EQ(db_->GetItemParam(5).name_id(), 0x1234u);
  EXPECT_FALSE(db_->GetItemParam(6));
  const app::system::TutorialParam tutorial = db_->GetTutorialParam(1);
  ASSERT_TRUE(tutorial);
  EXPECT_EQ(tutorial.image_id(1), 4u);
  EXPECT_TRUE(tutorial.open());
  const app::system::AccessoryAbilityParam accessory = db_->GetAccessoryAbilityParam(1);
  ASSERT_TRUE(accessory);
  EXPECT_EQ(accessory.slot_kind(), 4u);
  EXPECT_TRUE(accessory.usable_in_form(0));
  EXPECT_FALSE(accessory.usable_in_form(1));
  EXPECT_FALSE(db_->GetCharacterFormParams(1)) << "a form record shorter than its fields";
  EXPECT_EQ(db_->GetFormTableCount(), 1u);
  EXPECT_EQ(db_->GetFormTableKey(0), 7u);
  EXPECT_EQ(db_->GetFormTableEntry(0).U32(0), 0x99u);
  EXPECT_EQ(db_->FindKeyboardInformationColumn(Database::kKeyboardTextureColumn, 0x1e), 0x41u);
  EXPECT_EQ(db_->FindKeyboardInformationColumn(Database::kKeyboardLabelColumn, 0x1e), 0x61u);
  EXPECT_EQ(db_->FindKeyboardInformationColumn(5, 0x1e), 0u) << "no such column";
  EXPECT_EQ(db_->FindKeyboardInformationColumn(0, 0x1f), 0u);
  qor::util::ArchiveReader ability;
  const app::system::ParamView image = db_->GetCharacterAbilityParam();
  ASSERT_TRUE(ability.Attach(const_cast<uint8_t*>(image.data()), image.size()));
  EXPECT_EQ(ability.GetEntryCount(), 1u);
}

TEST_F(DatabaseTables, ShortGameSystemRecordsAnswerNull) {
  // The first database's reads of the file must be over before the file is rewritten.
  ASSERT_TRUE(FrameUntil([&] { return db_->loaded(); }));
  db_.reset();
  manager().Update();  // the released tables go before the file changes
  WriteTable("game_system_param", "record 1\nf32 9.8\nat 180\nu16 1 2 3 4 5 6 7\nu8 20 30\nrecord 2\nu8 1\n");
  db_ = std::make_unique<Database>(qor::memory::StaticAllocator());
  ASSERT_TRUE(FrameUntil([&] { return db_->loaded(); }));
  const app::system::GameSystemParams params = db_->GetGameSystemParams();
  EXPECT_FALSE(params.general) << "196 bytes: the last alert band is missing";
  EXPECT_EQ(params.general.gravity(), 0.0f);
  EXPECT_FALSE(params.gauge);
}

TEST_F(DatabaseTables, ControllerGraphsComeFromTheirSubTables) {
  db_.reset();
  WriteTable("character_controller",
             "archive 0x13991734\nrecord 5\nu32 55\nend\n"
             "archive 0x8e9dab6a\nrecord 5\nu32 66\nend\n"
             "record 0x22845cd1\nu32 1\n");  // not an archive
  db_ = std::make_unique<Database>(qor::memory::StaticAllocator());
  db_->LoadParamTable(16);
  ASSERT_TRUE(WaitTables({16}));
  EXPECT_EQ(db_->GetBattleControllerGraph(5).U32(0), 55u);
  EXPECT_EQ(db_->GetCalmControllerGraph(5).U32(0), 66u);
  EXPECT_FALSE(db_->GetCalmControllerGraph(6));
  EXPECT_FALSE(db_->GetCalmControllerGraph(0));
  EXPECT_FALSE(db_->GetFellowControllerGraph(5));
}

class DatabaseResidentFailure : public ParamDiscTest {};

TEST_F(DatabaseResidentFailure, AMissingResidentTableKeepsTheDatabaseUnloaded) {
  WriteResidentTables(static_cast<int>(app::system::ResidentTable::kTutorialParam));
  StartDatabase();
  ASSERT_TRUE(FrameUntil([&] { return db_->failed_resident_table() != nullptr; }));
  EXPECT_STREQ(db_->failed_resident_table(), "tutorial_param");
  for (int i = 0; i < 20; ++i) Frame();
  EXPECT_FALSE(db_->loaded());
}

}  // namespace
}  // namespace game_data_test
