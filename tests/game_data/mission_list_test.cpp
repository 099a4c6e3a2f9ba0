#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "achievement_scope.h"
#include "game_records_disc.h"

namespace game_data_test {
namespace {

using namespace app::system;

constexpr uint32_t kFlagA = 0x100, kFlagB = 0x200, kFlagC = 0x300;

class MissionListTest : public GameRecordsTest {
 protected:
  void WriteExtraTables() override {
    WriteTable("game_flag", "record 0x100\nrecord 0x200\nrecord 0x300\nrecord 0x7CE17145\n"
                            "record hash:indexed_flags\nu32 0x200 0x300\n");
  }
};

struct Accept {
  uint32_t exclusion, required[3];
  uint8_t marker[2];
  uint16_t pad;
  uint32_t stage;
  float x, y, z;
};
static_assert(sizeof(Accept) == MissionAcceptParam::kSize);

ParamView View(const Accept& a) { return ParamView(&a, sizeof(a)); }

TEST_F(MissionListTest, AcceptRecordsShowOnlyWhenTheirFlagsAllow) {
  const Accept records[] = {
      {0, {0, 0, 0}, {0, 1}, 0, 0x51, 1, 2, 3},            // always
      {kFlagA, {0, 0, 0}, {1, 0}, 0, 0, 0, 0, 0},          // hidden once A is set
      {0, {kFlagB, 0, kFlagC}, {1, 0}, 0, 0, 0, 0, 0},     // needs B and C
  };
  std::vector<ParamView> views;
  for (const Accept& a : records) views.push_back(View(a));
  views.push_back(ParamView(&records[0], MissionAcceptParam::kSize - 1));  // cut short
  db_->SetMissionAcceptRecords(views.data(), static_cast<uint32_t>(views.size()));
  ASSERT_EQ(db_->GetMissionAcceptRecordCount(), 4u);

  const auto shown = [&] {
    std::vector<uint32_t> out;
    for (uint32_t i = 0; i <= db_->GetMissionAcceptRecordCount(); ++i)
      if (db_->GetMissionAcceptRecord(i)) out.push_back(i);
    return out;
  };
  EXPECT_EQ(shown(), (std::vector<uint32_t>{0, 1}));
  EXPECT_EQ(db_->GetMissionAcceptRecord(0).stage_id(), 0x51u);
  EXPECT_EQ(db_->GetMissionAcceptRecord(0).position(2), 3.0f);
  db_->SetGameFlag(kFlagB);
  EXPECT_EQ(shown(), (std::vector<uint32_t>{0, 1})) << "C is still missing";
  db_->SetGameFlag(kFlagC);
  db_->SetGameFlag(kFlagA);
  EXPECT_EQ(shown(), (std::vector<uint32_t>{0, 2}));
  db_->SetGameFlag(Database::kAcceptMarkedOnlyFlag);
  EXPECT_EQ(shown(), (std::vector<uint32_t>{2})) << "only records with the first marker";
  db_->SetMissionAcceptRecords(nullptr, 0);
  EXPECT_EQ(db_->GetMissionAcceptRecordCount(), 0u);
}

// A mission record long enough to carry the completion byte.
std::vector<uint8_t> MissionRecord(uint32_t code, bool counts) {
  std::vector<uint8_t> r(MissionRecordView::kCompletionByte + 2, 0);
  std::memcpy(r.data(), &code, 4);
  r[MissionRecordView::kCompletionByte] = counts ? 1 : 0;
  return r;
}

TEST_F(MissionListTest, MainScenarioCompletionsFillTheSetAndUnlockByCount) {
  AchievementServiceScope platform;
  qor::system::Achievement* service = platform.service();
  ASSERT_NE(service, nullptr);
  std::vector<std::vector<uint8_t>> bytes;
  for (uint32_t code = 1; code <= 20; ++code) bytes.push_back(MissionRecord(code, code != 7));
  bytes.push_back(MissionRecord(21, true));
  bytes.back().resize(MissionRecordView::kCompletionByte);  // too short to carry the byte
  std::vector<ParamView> views;
  for (const auto& b : bytes) views.emplace_back(b.data(), static_cast<uint32_t>(b.size()));
  db_->SetMissionRecords(views.data(), static_cast<uint32_t>(views.size()));

  db_->set_hero_behaviour_hash(0xABCD);
  db_->save_data().scenario_id = 0x1234;
  EXPECT_FALSE(db_->RecordMissionCompletion(1)) << "not the main scenario";
  db_->save_data().scenario_id = 0xABCD;
  EXPECT_TRUE(db_->RecordMissionCompletion(1));
  EXPECT_EQ(service->Progress(Database::kMissionCompletionAchievements[0][1]), 100u);
  EXPECT_FALSE(db_->RecordMissionCompletion(1)) << "already in the set";
  EXPECT_FALSE(db_->RecordMissionCompletion(7)) << "its record does not count";
  EXPECT_FALSE(db_->RecordMissionCompletion(21)) << "its record is too short";
  EXPECT_FALSE(db_->RecordMissionCompletion(99)) << "no such mission";
  for (uint32_t code = 2; code <= 20; ++code) db_->RecordMissionCompletion(code);
  EXPECT_EQ(db_->GetCompletedMissionCount(), 19u);
  EXPECT_EQ(service->Progress(Database::kMissionCompletionAchievements[1][1]), 0u);

  // A mission set with more counting missions reaches 20.
  bytes.push_back(MissionRecord(30, true));
  views.emplace_back(bytes.back().data(), static_cast<uint32_t>(bytes.back().size()));
  db_->SetMissionRecords(views.data(), static_cast<uint32_t>(views.size()));
  EXPECT_TRUE(db_->RecordMissionCompletion(30));
  EXPECT_EQ(service->Progress(Database::kMissionCompletionAchievements[1][1]), 100u);
  EXPECT_EQ(service->Progress(Database::kMissionCompletionAchievements[2][1]), 0u);
  const UserDataForMission& m = db_->save_data().slot_data().mission;
  EXPECT_TRUE(std::is_sorted(m.completed, m.completed + m.completed_count));
}

}  // namespace
}  // namespace game_data_test
