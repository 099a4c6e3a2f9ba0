#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "achievement_scope.h"
#include "game_records_disc.h"

namespace game_data_test {
namespace {

using namespace app::system;

// Records the triggers, and whether the database lock was held when they came.
class FakeKarma : public KarmaTriggerHooks {
 public:
  explicit FakeKarma(Database& db) : db_(db) {}
  void OnItemRecorded(uint32_t id) override { Note("item:" + std::to_string(id)); }
  void OnTrigger12(uint32_t, uint32_t) override { Note("12"); }
  void OnDefeatRecorded(uint32_t, uint32_t) override { Note("defeat"); }
  void OnTrigger1And2() override { Note("1+2"); }
  void OnTrigger3() override { Note("3"); }
  void OnTrigger4() override { Note("4"); }
  void OnTrigger5() override { Note("5"); }
  std::vector<std::string> calls;
  bool called_under_lock = false;

 private:
  void Note(std::string s) {
    called_under_lock |= db_.lock().IsHeldByCurrentThread();
    calls.push_back(std::move(s));
  }
  Database& db_;
};

TEST_F(GameRecordsTest, StatisticsSaturateAndTellTheKarmaHooksOutsideTheLock) {
  FakeKarma karma(*db_);
  db_->SetKarmaTriggerHooks(&karma);
  db_->RecordAirTime(1500);
  db_->RecordAirTime(900);
  EXPECT_EQ(db_->GetPlayLogStat(kStatLongestAirTime), 1500u) << "the longest stays";
  db_->RecordExtraModeTime(2000);
  db_->RecordExtraModeTime(1000);
  EXPECT_EQ(db_->GetPlayLogStat(kStatLongestExtraMode), 2000u);
  EXPECT_EQ(db_->GetPlayLogStat(kStatTotalExtraMode), 3000u);
  db_->AddTravelDistance(0xFFFFFFF0u);
  db_->AddTravelDistance(0x100u);
  EXPECT_EQ(db_->GetPlayLogStat(kStatTravelDistance), 0xFFFFFFFFu) << "saturates, never wraps";
  db_->AddPlayStatistic(kStatStatistic15, 1);
  db_->AddPlayStatistic(200, 1);  // no such statistic
  EXPECT_EQ(db_->GetPlayLogStat(200), 0u);
  db_->GiveItem(kHerb, 2, false);
  EXPECT_EQ(db_->GetPlayLogStat(kStatItemsObtained), 2u);
  EXPECT_EQ(karma.calls, (std::vector<std::string>{"1+2", "1+2", "1+2", "3", "1+2", "3", "5", "5", "4",
                                                   "item:" + std::to_string(kHerb)}));
  db_->RecordEnemyDefeat(0x50, 0, 0);
  EXPECT_EQ(karma.calls.back(), "defeat");
  EXPECT_FALSE(karma.called_under_lock);
  db_->SetKarmaTriggerHooks(nullptr);
  db_->RecordAirTime(5000);  // no hooks: nothing to tell
  EXPECT_EQ(karma.calls.size(), 11u);
}

// Reads the summary value whenever an item is recorded, as the karma manager's item
// trigger does.
class SummaryKarma : public FakeKarma {
 public:
  explicit SummaryKarma(Database& db) : FakeKarma(db), db_(db) {}
  void OnItemRecorded(uint32_t) override { seen.push_back(db_.GetPlayLogSummaryValue()); }
  std::vector<uint32_t> seen;

 private:
  Database& db_;
};

TEST_F(GameRecordsTest, SummaryValueSumsTheCountsAndIsCurrentWhenTheItemTriggerAsks) {
  SummaryKarma karma(*db_);
  db_->SetKarmaTriggerHooks(&karma);
  db_->RecordAirTime(5000);
  db_->RecordExtraModeTime(7000);
  db_->AddTravelDistance(100000);
  EXPECT_EQ(db_->GetPlayLogSummaryValue(), 0u) << "distance and times are not counts";
  db_->GiveItem(kHerb, 2, false);
  db_->AddPlayStatistic(kStatBreaks, 3);
  db_->AddPlayStatistic(kStatRewardsTaken, 4);
  db_->AddPlayStatistic(kStatStatistic15, 5);
  db_->RecordEnemyDefeat(0x50, 0, 0);
  EXPECT_EQ(db_->GetPlayLogSummaryValue(), 2u + 3 + 4 + 5 + 1);
  db_->GiveItem(kHerb, 1, false);
  EXPECT_EQ(karma.seen, (std::vector<uint32_t>{2, 16})) << "the item is counted before the trigger reads";
  db_->SetKarmaTriggerHooks(nullptr);

  db_->save_data().slot_data().play_log.values[kStatBreaks] = 0xFFFFFFFAu;  // with 13 other counts: past the top
  EXPECT_EQ(db_->GetPlayLogSummaryValue(), 0xFFFFFFFFu) << "saturates, never wraps";
}

TEST_F(GameRecordsTest, PlayRecordTablesAreBoundedAndReadTheStatistics) {
  struct Case {
    uint32_t category, count, first_text;
  };
  for (const Case& c : {Case{0, 11, 0x9C51BADFu}, Case{1, 17, 0x1C43DA24u}, Case{2, 5, 0xA0BC506Fu}, Case{3, 0, 0}}) {
    EXPECT_EQ(Database::GetPlayLogContentsCount(c.category), c.count);
    EXPECT_EQ(Database::GetPlayLogContentsTextId(c.category, 0), c.first_text);
    EXPECT_EQ(Database::GetPlayLogContentsTextId(c.category, c.count), 0u) << "one past the table";
  }
  EXPECT_EQ(Database::GetPlayLogCategoryTextId(2), 0xF82035ABu);
  EXPECT_EQ(Database::GetPlayLogCategoryTextId(3), 0u);
  EXPECT_EQ(Database::GetPlayLogValueFormat(0, 7), 1u);
  EXPECT_EQ(Database::GetPlayLogValueFormat(1, 7), 0u);
  db_->RecordAirTime(777);
  db_->AddTravelDistance(123);
  EXPECT_EQ(db_->GetPlayLogValue(0, 7), 777u);
  EXPECT_EQ(db_->GetPlayLogValue(0, 0), 123u);
  EXPECT_EQ(db_->GetPlayLogValue(0, 5), 0u);
  EXPECT_EQ(db_->GetPlayLogValue(0, 400), 0u);
  EXPECT_EQ(db_->GetPlayLogValue(9, 0), 0u);
}

TEST_F(GameRecordsTest, ThresholdsUnlockOnceAndKarmaOnlyForTheHero) {
  AchievementServiceScope platform;
  qor::system::Achievement* service = platform.service();
  ASSERT_NE(service, nullptr);

  uint32_t count = 0;
  const StatisticThreshold* t = StatisticThresholds(&count);
  ASSERT_GT(count, 0u);
  db_->AddPlayStatistic(t[0].kind, t[0].threshold - 1);
  EXPECT_EQ(service->Progress(t[0].achievement), 0u);
  EXPECT_FALSE(service->dirty());
  db_->AddPlayStatistic(t[0].kind, 1);
  EXPECT_EQ(service->Progress(t[0].achievement), 100u);
  qor::system::UpdatePlatformServices();
  EXPECT_FALSE(service->dirty());
  db_->AddPlayStatistic(t[0].kind, 1);
  EXPECT_FALSE(service->dirty()) << "past the threshold: not asked again";

  db_->ReportKarmaAchievements(100, true);
  EXPECT_EQ(service->Progress(13), 0u) << "no hero: no karma achievements";
  db_->set_hero_behaviour_hash(0xABCD);
  db_->save_data().mode_word = 0xABCD;
  db_->ReportKarmaAchievements(50, false);
  EXPECT_EQ(service->Progress(13), 100u);
  EXPECT_EQ(service->Progress(14), 100u);
  EXPECT_EQ(service->Progress(15), 0u);
  EXPECT_EQ(service->Progress(16), 0u);
  db_->ReportKarmaAchievements(100, true);
  EXPECT_EQ(service->Progress(15), 100u);
  EXPECT_EQ(service->Progress(16), 100u);

}

// Keeps the arguments of the defeat and attack triggers.
class CounterKarma : public FakeKarma {
 public:
  using FakeKarma::FakeKarma;
  void OnTrigger12(uint32_t key, uint32_t kind) override { attacks.push_back({key, kind}); }
  void OnDefeatRecorded(uint32_t key, uint32_t index) override { defeats.push_back({key, index}); }
  std::vector<std::pair<uint32_t, uint32_t>> attacks, defeats;
};

TEST_F(GameRecordsTest, EnemyCountersKeepEachKindApartAndAnswerTheKarmaQueries) {
  CounterKarma karma(*db_);
  db_->SetKarmaTriggerHooks(&karma);
  db_->RecordEnemyDefeat(0x50, 0, 0);
  db_->RecordEnemyDefeat(0x50, 0, 2);
  db_->RecordEnemyDefeat(0x50, 0, 2);
  db_->RecordEnemyDefeat(0x60, 0, 2);
  db_->RecordEnemyDefeat(0x60, 0, Database::kEnemyCounterKinds);  // counts the statistic only
  db_->RecordEnemyAttack(0x60, 1);
  db_->RecordEnemyAttack(0x60, 1);
  db_->RecordEnemyAttack(0x60, 99);  // no such kind: nothing recorded, nobody told
  db_->SetKarmaTriggerHooks(nullptr);

  struct Case {
    uint32_t key, kind, defeats, attacks;
  };
  for (const Case& c : {Case{0x50, 0, 1, 0}, Case{0x50, 2, 2, 0}, Case{0x60, 2, 1, 0}, Case{0x60, 1, 0, 2},
                        Case{0x70, 0, 0, 0}, Case{0x50, 99, 0, 0}}) {
    EXPECT_EQ(db_->GetEnemyDefeatCount(c.key, c.kind), c.defeats) << c.key << " kind " << c.kind;
    EXPECT_EQ(db_->GetEnemyAttackCount(c.key, c.kind), c.attacks) << c.key << " kind " << c.kind;
  }
  EXPECT_EQ(db_->GetEnemyDefeatCount(0x50), 1u) << "one argument is kind 0";
  EXPECT_EQ(db_->GetPlayLogTotal(2), 3u);
  EXPECT_EQ(db_->GetPlayLogTotal(0), 1u);
  EXPECT_EQ(db_->GetPlayLogTotal(99), 0u);
  EXPECT_EQ(db_->GetPlayLogStat(kStatEnemyDefeats), 5u);

  ASSERT_EQ(karma.defeats.size(), 5u);
  EXPECT_EQ(karma.defeats[4].second, 0xFFFFFFFFu) << "no record for that kind";
  const uint32_t record_of_0x50 = karma.defeats[1].second;  // kind 2
  EXPECT_EQ(db_->GetPlayLogRecordCount(record_of_0x50, 2), 2u);
  EXPECT_EQ(db_->GetPlayLogRecordCount(record_of_0x50, 0), 1u) << "the same enemy, another kind";
  EXPECT_EQ(db_->GetPlayLogRecordCount(500, 0), 0u) << "outside the records";
  EXPECT_EQ(karma.attacks, (std::vector<std::pair<uint32_t, uint32_t>>{{0x60, 1}, {0x60, 1}}));

  // Counts saturate.
  db_->save_data().slot_data().records.records[record_of_0x50].count = 0xFFFFFFFFu;
  db_->RecordEnemyDefeat(0x50, 0, 2);
  EXPECT_EQ(db_->GetEnemyDefeatCount(0x50, 2), 0xFFFFFFFFu);
  EXPECT_EQ(db_->GetPlayLogTotal(2), 0xFFFFFFFFu);
}

}  // namespace
}  // namespace game_data_test

namespace game_data_test {
namespace {

TEST_F(GameRecordsTest, SaveLocationAndKarmaIdsGoIntoTheSlotForTheNextSave) {
  const float position[3] = {1.0f, -2.0f, 3.5f};
  db_->SetPlayerLocation(position, 0.75f, 12);
  const UserDataForGeneralPurpose& general = db_->save_data().slot_data().general;
  EXPECT_FLOAT_EQ(general.retire_position[1], -2.0f);
  EXPECT_FLOAT_EQ(general.retire_direction, 0.75f);
  EXPECT_EQ(general.retire_stage, 12u);
  EXPECT_EQ(general.current_stage, 12u);

  std::vector<uint32_t> first(UserDataForPlayLog::kIdListCapacity + 5);
  for (uint32_t i = 0; i < first.size(); ++i) first[i] = i + 1;
  const uint32_t second[2] = {40, 41};
  db_->StorePlayLogIds(first.data(), static_cast<uint32_t>(first.size()), second, 2);
  const UserDataForPlayLog& log = db_->save_data().slot_data().play_log;
  EXPECT_EQ(log.first_id_count, UserDataForPlayLog::kIdListCapacity) << "a longer list keeps its first ids";
  EXPECT_EQ(log.first_ids[UserDataForPlayLog::kIdListCapacity - 1], UserDataForPlayLog::kIdListCapacity);
  EXPECT_EQ(log.second_id_count, 2u);
  EXPECT_EQ(log.second_ids[1], 41u);
  db_->StorePlayLogIds(nullptr, 3, second, 0);
  EXPECT_EQ(log.first_id_count, 0u);
  EXPECT_EQ(log.second_id_count, 0u);
}

}  // namespace
}  // namespace game_data_test
