// Mission conditions and their events, each case on one active mission restarted with a
// fresh purpose.
#include "mission_fixture.h"

namespace story_test {
namespace {

using namespace app::game::action;

constexpr uint32_t kCode = 0xF0;

class MissionConditionsTest : public MissionFixture {
 protected:
  void BeginActive() {
    MissionRecordValues r = Record(kCode, 1, kStartA, 0);
    r.purposes = {Purpose(0x91, 0, 2)};  // a time limit of 2 s
    Begin({r});
    db_->SetGameFlag(kStartA);
    ASSERT_TRUE(Active(kCode));
  }
  Mission& M() { return *Find(kCode); }
  // Reports what is pending and clears it.
  std::vector<int> Report() {
    ClearTrace();
    EXPECT_TRUE(StepUntil([&] { return M().pending == 0 && TraceNow().size() >= 4; }, 2000));
    std::vector<int> t = TraceNow();
    ClearTrace();
    return t;
  }
};

TEST_F(MissionConditionsTest, SuccessKindsDecideOnTheirEvents) {
  BeginActive();
  // Flags already set when the setter runs: success at once.
  db_->SetGameFlag(kF1);
  db_->SetGameFlag(kF2);
  missions_->StartPurpose(kCode, 0x31);
  missions_->SetNavigationData(kCode, 1, 0, 1, 2, 3, 4, 4, 0, 1);
  const uint32_t flags[9] = {kF1, kF2, 0, 0, 0, 0, 0, 0, 0};
  missions_->SetSuccessGameFlag(kCode, 2, flags);
  EXPECT_EQ(M().pending, kResultSuccess);
  EXPECT_EQ(M().navigation[1].visible, 0) << "a set flag hides its marker";
  EXPECT_EQ(Report(), (std::vector<int>{kCode, 0x31, 1, 0}));

  // Nine zero group ids: the first group-defeated event (through the Database) succeeds.
  missions_->StartPurpose(kCode, 0x32);
  const uint32_t none[9] = {};
  missions_->SetSuccessDefeatEnemyGroup(kCode, none);
  db_->RecordEnemyGroupDefeat(0x55);
  EXPECT_EQ(M().pending, kResultSuccess);
  Report();

  // A time limit running out without TimeOver is a success, also for a talk mission.
  missions_->StartPurpose(kCode, 0x33);
  missions_->SetSuccessPlayTalk(kCode, 0x5, 0x6, 0x7);
  missions_->StartTimer(kCode);
  ASSERT_TRUE(StepUntil([&] { return TraceNow().size() >= 4; }, 400));
  EXPECT_EQ(TraceNow(), (std::vector<int>{kCode, 0x33, 1, 0}));
  missions_->StopTimer(kCode);
  ClearTrace();

  // FailAreaMissions overrides a pending success, and a later success leaves it.
  missions_->StartPurpose(kCode, 0x34);
  missions_->SetSuccessEnterArea(kCode, 0x40);
  missions_->SetFailureExitArea(kCode, 0x41, 0x42);
  missions_->OnAreaEntered(0x40);
  ASSERT_EQ(M().pending, kResultSuccess);
  missions_->FailAreaMissions();
  missions_->OnAreaEntered(0x40);
  EXPECT_EQ(M().pending, kResultFailure);
  EXPECT_EQ(M().reason, 10u);
  Report();
}

TEST_F(MissionConditionsTest, GimmickWarningsThenFailure) {
  BeginActive();
  missions_->StartPurpose(kCode, 0x35);
  missions_->SetFailureAccessGimmick(kCode, 0x77, 5, 3, 2);
  std::vector<uint32_t> results;
  for (int access = 1; access <= 5; ++access) {
    missions_->OnGimmickAccessed(0x77, 1);
    results.push_back(M().pending);
    if (M().pending != 0) Report();
  }
  EXPECT_EQ(results, (std::vector<uint32_t>{0, kResultMild, kResultSevere, 0, kResultFailure}));
  missions_->OnGimmickAccessed(0x78, 1);
  EXPECT_EQ(M().counters[0].current, 5u) << "another gimmick does not count";
}

// A group with a discovery code starting to fight fails a mission that watches for its
// code, or for any code when it names none.
TEST_F(MissionConditionsTest, ADiscoveryFailsTheMissionsWatchingForIt) {
  BeginActive();
  struct Case {
    uint32_t watched, discovered;
    bool fails;
  } cases[] = {{0x9, 0x9, true}, {0x9, 0x8, false}, {0, 0x8, true}};
  uint32_t purpose = 0x40;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.watched * 100 + c.discovered);
    missions_->StartPurpose(kCode, ++purpose);
    missions_->SetFailureDiscovered(kCode, c.watched);
    missions_->OnDiscovered(c.discovered);
    EXPECT_EQ(M().pending, c.fails ? kResultFailure : kResultNone);
    if (!c.fails) continue;
    EXPECT_EQ(M().reason, 4u);
    Report();
  }
}

TEST_F(MissionConditionsTest, ShortTimeRanksAndTheRunningRankLosesToASuccess) {
  BeginActive();
  struct Case {
    float seconds;
    uint8_t rank;
    uint32_t score;
  };
  for (const Case& c : {Case{45, 0, 45000}, Case{75, 1, 75000}, Case{100, kNoRank, 0}}) {
    SCOPED_TRACE(c.seconds);
    missions_->StartPurpose(kCode, 0x36);
    const uint32_t thresholds[5] = {60, 90, 0, 0, 0};
    missions_->SetEvaluation(kCode, kEvaluationShortTime, thresholds);
    missions_->SetSuccessInputButton(kCode, 0x9);
    M().timer = c.seconds;
    missions_->OnButtonInput(0x9);
    Report();
    EXPECT_EQ(M().final_rank, c.rank);
    EXPECT_EQ(M().score, c.score);
    EXPECT_EQ(missions_->GetEvaluateRewardIndex(kCode), c.rank);
  }

  // The first item both satisfies the success and changes the running rank: the success
  // is reported; without the success kind the rank change is.
  for (const bool with_success : {true, false}) {
    missions_->StartPurpose(kCode, 0x37);
    const uint32_t items[3] = {5, 0, 0}, counts[3] = {db_->GetItemCount(5) + 1, 0, 0};
    missions_->SetSuccessHaveItem(kCode, items, counts);
    if (with_success) missions_->SetSuccessAcquireItem(kCode);
    const uint32_t thresholds[5] = {counts[0], 0, 0, 0, 0};
    missions_->SetEvaluation(kCode, kEvaluationAcquireItem, thresholds);
    ASSERT_EQ(db_->GiveItem(5, 1, false), 1u);
    EXPECT_EQ(M().running_rank, 0);
    EXPECT_EQ(M().pending, with_success ? kResultSuccess : 5u);
    Report();
  }
}

TEST_F(MissionConditionsTest, SettersForAnUnknownCodeChangeNothing) {
  BeginActive();
  missions_->StartPurpose(kCode, 0x38);
  missions_->SetSuccessEnterArea(0xDEAD, 0x40);
  missions_->SetNavigationData(kCode, 9, 1, 0, 0, 0, 1, 1, 0, 0);  // past the nine entries
  missions_->OnAreaEntered(0x40);
  EXPECT_EQ(M().pending, 0u);
  EXPECT_EQ(M().navigation[8].visible, 0);
  EXPECT_EQ(missions_->GetTimer(0xDEAD), -1.0f);
}

}  // namespace
}  // namespace story_test
