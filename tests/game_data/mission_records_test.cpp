#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "game_data/challenge_records.h"
#include "game_records_disc.h"
#include "runtime/memory/thread_scratch_allocator.h"

namespace game_data_test {
namespace {

using namespace app::system;
using Scope = qor::async::ScopedCriticalSection;

uint32_t TestDate() { return ChallengeDateWord(2025, 14, 40); }

class FakeMissions : public MissionEventHooks {
 public:
  void OnTalkPlayed(uint32_t talk, uint32_t result) override {
    calls.push_back("talk:" + std::to_string(talk) + "/" + std::to_string(result));
  }
  void OnEnemyGroupDefeated(uint32_t group) override { calls.push_back("group:" + std::to_string(group)); }
  std::vector<std::string> calls;
};

TEST_F(GameRecordsTest, ClearedMissionsStaySortedAndBounded) {
  for (uint32_t id : {30u, 10u, 20u, 10u}) db_->AddClearedMission(id);
  const UserDataForMission& m = db_->save_data().slot_data().mission;
  ASSERT_EQ(m.cleared_count, 3u);
  EXPECT_EQ(std::vector<uint32_t>(m.cleared, m.cleared + 3), (std::vector<uint32_t>{10, 20, 30}));
  EXPECT_TRUE(db_->IsMissionCleared(20));
  db_->RemoveClearedMission(20);
  db_->RemoveClearedMission(99);
  EXPECT_FALSE(db_->IsMissionCleared(20));
  EXPECT_TRUE(db_->IsMissionCleared(30));
  for (uint32_t id = 100; db_->AddClearedMission(id); ++id) {
  }
  EXPECT_EQ(m.cleared_count, UserDataForMission::kClearedCapacity) << "full: no write past the list";
}

TEST_F(GameRecordsTest, TalkPlaysAreCountedUpToNinetyNineAndReported) {
  FakeMissions missions;
  db_->SetMissionEventHooks(&missions);
  db_->RecordTalkPlayed(7, 1);
  EXPECT_EQ(db_->GetTalkPlayCount(7), 1u);
  EXPECT_TRUE(db_->IsGameRecordSet(Database::kRecordTalkPlayed, 7));
  EXPECT_FALSE(db_->IsGameRecordSet(Database::kRecordTalkPlayedClean, 7));
  db_->RecordTalkPlayed(7, 0);
  EXPECT_TRUE(db_->IsGameRecordSet(Database::kRecordTalkPlayedClean, 7));
  for (int i = 0; i < 200; ++i) db_->RecordTalkPlayed(7, 2);
  EXPECT_EQ(db_->GetTalkPlayCount(7), Database::kTalkPlayCountCap);
  db_->RecordEnemyGroupDefeat(44);
  EXPECT_TRUE(db_->IsGameRecordSet(Database::kRecordDefeatedGroup, 44));
  ASSERT_EQ(missions.calls.size(), 203u);
  EXPECT_EQ(missions.calls[1], "talk:7/0");
  EXPECT_EQ(missions.calls.back(), "group:44");
  db_->SetMissionEventHooks(nullptr);
}

class FakeWorld : public WorldQueryHooks {
 public:
  bool IsFieldMenuOpen() override { return true; }
  bool IsInRetirableMission() override { return false; }
  void OnEnemyDefeated(uint32_t key, uint32_t second) override { shown.push_back(key + second); }
  std::vector<uint32_t> shown;
};

TEST_F(GameRecordsTest, DefeatsAreCountedPerEnemyAndReachTheWorldHooks) {
  EXPECT_FALSE(db_->IsFieldMenuOpen()) << "no world: neutral answers";
  db_->RecordEnemyDefeat(0x50, 1, 0);
  FakeWorld world;
  db_->SetWorldQueryHooks(&world);
  EXPECT_TRUE(db_->IsFieldMenuOpen());
  EXPECT_FALSE(db_->IsInRetirableMission());
  db_->RecordEnemyDefeat(0x50, 2, 0);
  db_->RecordEnemyDefeat(0x60, 3, 0);
  EXPECT_EQ(db_->GetEnemyDefeatCount(0x50), 2u);
  EXPECT_EQ(db_->GetEnemyDefeatCount(0x60), 1u);
  EXPECT_EQ(db_->GetEnemyDefeatCount(0x70), 0u);
  EXPECT_EQ(db_->GetPlayLogStat(kStatEnemyDefeats), 3u);
  EXPECT_EQ(world.shown, (std::vector<uint32_t>{0x52, 0x63}));
  db_->SetWorldQueryHooks(nullptr);
}

TEST_F(GameRecordsTest, ChallengesKeepTheBestFivePerKind) {
  db_->set_date_source(&TestDate);
  struct Case {
    uint32_t kind;
    std::vector<uint32_t> scores;
    std::vector<uint32_t> best;
  };
  const Case cases[] = {
      {kChallengeKindTime, {50, 40, 60, 40, 30, 70, 20}, {20, 30, 40, 40, 50}},
      {kChallengeKindScore, {5, 9, 0, 7, 9}, {9, 9, 7, 5}},
  };
  uint32_t mission = 0x100;
  for (const Case& c : cases) {
    for (uint32_t s : c.scores) db_->RecordChallengeResult(mission, c.kind, s);
    PackedChallengeRecord out[6];
    const uint32_t n = db_->save_data().slot_data().mission.GetChallengeRecords(mission, out, 6);
    std::vector<uint32_t> values;
    for (uint32_t i = 0; i < n; ++i) values.push_back(out[i].value);
    EXPECT_EQ(values, c.best) << std::hex << c.kind;
    EXPECT_EQ(out[5].value, 0u) << "the rest is cleared";
    // Class, then the date with month and day capped.
    EXPECT_EQ(out[0].info, ChallengeRecordClass(c.kind) | 2025u << 4 | 12u << 16 | 31u << 20);
    ++mission;
  }
  uint8_t fresh = 9;
  EXPECT_EQ(db_->LookupChallengeRecord(&fresh, 0x100, kChallengeKindTime, 20), 3u);
  EXPECT_EQ(fresh, 0) << "a stored time as small";
  EXPECT_EQ(db_->LookupChallengeRecord(&fresh, 0x100, kChallengeKindTime, 19), 3u);
  EXPECT_EQ(fresh, 1);
  EXPECT_EQ(db_->LookupChallengeRecord(&fresh, 0x101, kChallengeKindScore, 10), 2u);
  EXPECT_EQ(fresh, 1);
  EXPECT_EQ(db_->LookupChallengeRecord(&fresh, 0x101, kChallengeKindCountA, 1), 1u);
  EXPECT_EQ(fresh, 1) << "another kind";
  PackedChallengeRecord latest{};
  ASSERT_TRUE(db_->save_data().slot_data().mission.GetLatestChallengeRecord(0x100, &latest));
  EXPECT_EQ(latest.value, 20u);
  EXPECT_FALSE(db_->save_data().slot_data().mission.GetLatestChallengeRecord(0x555, &latest));
  db_->set_date_source(nullptr);
}

TEST_F(GameRecordsTest, AbilitiesStaySortedAndPointsStayInRange) {
  EXPECT_TRUE(db_->AddLearnedAbility(9, 3));
  EXPECT_TRUE(db_->AddLearnedAbility(4, 3));
  EXPECT_FALSE(db_->AddLearnedAbility(9, 3));
  EXPECT_TRUE(db_->IsAbilityLearned(4));
  EXPECT_FALSE(db_->IsAbilityLearned(5));
  const UserDataForCharacterAbility& a = db_->save_data().slot_data().ability;
  EXPECT_EQ(a.learned[0], 4u);
  for (uint32_t id = 100; db_->AddLearnedAbility(id, 0); ++id) {
  }
  EXPECT_EQ(a.learned_count, UserDataForCharacterAbility::kLearnedCapacity);

  db_->AddAbilityPoints(30);
  db_->SubtractAbilityPoints(50);
  db_->AddAbilityPoints(0xFFFFFFFFu);
  Scope scope(db_->lock());
  EXPECT_EQ(db_->GetAbilityPoints(), kMoneyCap);
}

TEST_F(GameRecordsTest, PlaylistComesBackInScratchMemoryOfTheCallingScope) {
  UserDataForMusicPlayer& music = db_->save_data().slot_data().music;
  music.mode = 3;
  music.playlist_count = 3;
  music.playlist[0] = 11, music.playlist[1] = 22, music.playlist[2] = 33;
  qor::memory::ScratchScope frame;
  const Database::MusicPlaylist list = db_->GetMusicPlaylist();
  ASSERT_EQ(list.count, 3u);
  EXPECT_TRUE(list.on);
  EXPECT_TRUE(list.shuffle);
  EXPECT_EQ(list.ids[2], 33u);
  music.playlist[2] = 44;
  EXPECT_EQ(list.ids[2], 33u) << "a copy, not the section";
  music.playlist_count = 5000;  // a damaged count reads no further than the list
  EXPECT_EQ(db_->GetMusicPlaylist().count, UserDataForMusicPlayer::kPlaylistCapacity);
}

}  // namespace
}  // namespace game_data_test
