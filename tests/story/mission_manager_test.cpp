// The mission manager's life cycle and its start, report, restart and choice rules.
#include "mission_fixture.h"

namespace story_test {
namespace {

using namespace app::game::action;

class MissionManagerTest : public MissionFixture {};

TEST_F(MissionManagerTest, AMissionRunsItsStatesAndQueuesStartedPurposeAndCompleted) {
  Begin({Record(0xA0, 0, kStartA, kEndA)});
  ASSERT_EQ(missions_->record_count(), 1u);
  Kick();
  db_->Update();
  missions_->CheckGameFlags();
  std::vector<uint32_t> seen = {State(0xA0)};
  const auto note = [&] {
    if (State(0xA0) != seen.back()) seen.push_back(State(0xA0));
  };
  ASSERT_TRUE(StepUntil([&] {
    note();
    return State(0xA0) == kMissionActive;
  }));
  EXPECT_TRUE(db_->IsGameFlagSet(kStartA)) << "the start flag is set on activation";
  EXPECT_EQ(DrainQueue(), (std::vector<std::vector<uint32_t>>{{1, 0, 0}, {2, 0, 0}}));
  EXPECT_EQ(missions_->current_mission(), 0);
  db_->SetGameFlag(kEndA);
  ASSERT_TRUE(StepUntil([&] {
    note();
    return State(0xA0) == 99;
  }));
  // The ready state (2) lasts only inside the update that activates the mission.
  EXPECT_EQ(seen, (std::vector<uint32_t>{kMissionStart, kMissionLoading, kMissionActive, kMissionEnded,
                                         kMissionFinished, 99}));
  EXPECT_EQ(DrainQueue(), (std::vector<std::vector<uint32_t>>{{3, 0, 0}}));
  EXPECT_EQ(missions_->mission_count(), 0u);
  EXPECT_EQ(missions_->current_mission(), -1);
}

// While the current mission forbids interruptions the player may use only its target's
// event object; without the prohibition, or without a current mission, any.
TEST_F(MissionManagerTest, InterruptProhibitionAllowsOnlyTheCurrentMissionsTarget) {
  Begin({Record(0xA0, 0, kStartA, kEndA)});
  EXPECT_TRUE(missions_->IsInteractionAllowed(0x55)) << "no current mission";
  Kick();
  ASSERT_TRUE(Active(0xA0));
  ASSERT_EQ(missions_->current_mission(), 0);
  missions_->SetSuccessAccessGimmick(0xA0, 0x77, 1);
  const struct {
    bool prohibition;
    uint32_t id;
    bool allowed;
  } rows[] = {{false, 0x55, true}, {true, 0x55, false}, {true, 0x77, true}, {false, 0x55, true}};
  for (const auto& row : rows) {
    missions_->SetInterruptProhibition(0xA0, row.prohibition);
    EXPECT_EQ(missions_->IsInteractionAllowed(row.id), row.allowed) << row.prohibition << " " << row.id;
  }
}

TEST_F(MissionManagerTest, StartRulesFollowFlagsRestrictionAndInterruptProhibition) {
  MissionRecordValues side = Record(0xB1, 1, kStartB, kEndB, 1);
  MissionRecordValues main = Record(0xB0, 0, kStartA, kEndA, 2);
  MissionRecordValues gated = Record(0xB2, 1, kStartC, kEndC, 3);
  gated.prerequisites = {kPre, 0, 0, 0};
  MissionRecordValues done = Record(0xB3, 1, 0, 0, 4);
  done.done_flag = kDone;
  Begin({gated, main, side, done});
  EXPECT_EQ(missions_->record(0).code(), 0xB1u) << "sorted by the sort key";

  // Interrupt prohibition starts nothing and accepts no talk.
  system_->SetPaused();
  Kick();
  Step();
  EXPECT_EQ(missions_->mission_count(), 0u);
  EXPECT_EQ(missions_->AcceptByTalk(0xB1, 0), 0u);
  EXPECT_EQ(missions_->mission_count(), 0u);
  EXPECT_EQ(missions_->AcceptByTalk(0x999, 0), 0u) << "prohibition answers before the look-up";
  system_->ClearPaused();

  // Restricted progress: start flags still create missions (rule 2), nothing else starts.
  db_->SetGameFlag(kDone);
  db_->SetGameFlag(kStartA);
  db_->SetGameFlag(kStartB);
  db_->SetGameFlag(MissionManager::kProgressRestrictedFlag);
  ASSERT_TRUE(Active(0xB0));
  ASSERT_TRUE(Active(0xB1));
  EXPECT_EQ(State(0xB2), 99u) << "prerequisite missing";
  EXPECT_EQ(State(0xB3), 99u) << "done";
  EXPECT_TRUE(missions_->progress_restricted());
  EXPECT_EQ(world_.restricted, std::vector<bool>{true}) << "the world switches the mission event objects off";
  missions_->RequestCurrentMission(0);  // the type-1 mission
  Step();
  EXPECT_EQ(missions_->current_mission(), 1) << "restricted: the type-0 mission stays current";
  missions_->SetSuccessEnterArea(0xB1, 0x77);
  missions_->OnAreaEntered(0x77);
  EXPECT_EQ(Find(0xB1)->pending, 0u) << "no events while restricted";
  EXPECT_EQ(missions_->AcceptByTalk(0xB2, 0), 0u) << "restricted: nothing done";
  EXPECT_EQ(State(0xB2), 99u);

  // Lifting the restriction and meeting the prerequisite starts the gated mission; a
  // second accept finds it running.
  db_->ClearGameFlag(MissionManager::kProgressRestrictedFlag);
  db_->SetGameFlag(kPre);
  ASSERT_TRUE(Active(0xB2));
  EXPECT_EQ(world_.restricted, (std::vector<bool>{true, false})) << "and on again";
  EXPECT_EQ(missions_->AcceptByTalk(0xB2, 0), 1u);
  EXPECT_EQ(missions_->AcceptByTalk(0xB2, 5), 2u) << "a challenge id needs a type-4 record";
}

// The missions watch the flags themselves, not the Database's copy of their change
// counter that a running talk holds: a flag set during a talk starts its mission.
TEST_F(MissionManagerTest, AFlagSetDuringATalkStartsItsMission) {
  Begin({Record(0xA0, 0, kStartA, kEndA)});
  for (int i = 0; i < 3; ++i) Step();
  ASSERT_EQ(missions_->mission_count(), 0u);
  db_->set_talk_in_progress(true);
  db_->SetGameFlag(kStartA);
  EXPECT_TRUE(Active(0xA0));
  db_->set_talk_in_progress(false);
}

TEST_F(MissionManagerTest, ReportsWaitForMayReportWhilePurposesAndTheEndFlagMoveOn) {
  MissionRecordValues r = Record(0xC0, 1, kStartA, kEndA);
  r.purposes = {Purpose(0x51), Purpose(0x52)};
  Begin({r});
  db_->SetGameFlag(kStartA);
  ASSERT_TRUE(Active(0xC0));
  DrainQueue();
  may_report_ = false;
  missions_->SetSuccessEnterArea(0xC0, 0x10);
  missions_->OnAreaEntered(0x10);
  db_->AddClearedMission(0x51);
  for (int i = 0; i < 5; ++i) Step();
  EXPECT_EQ(Find(0xC0)->pending, kResultSuccess);
  EXPECT_EQ(missions_->outstanding_count(), 1u);
  EXPECT_EQ(Find(0xC0)->purpose_index, 1u) << "purposes advance";
  EXPECT_TRUE(DrainQueue().empty()) << "the next purpose shows once its script starts it";
  EXPECT_TRUE(TraceNow().empty());
  may_report_ = true;
  ASSERT_TRUE(StepUntil([&] { return TraceNow().size() == 4; }));
  EXPECT_EQ(TraceNow(), (std::vector<int>{0xC0, 0, 1, 0})) << "the purpose id is the script's";
  EXPECT_EQ(Find(0xC0)->pending, 0u);
  may_report_ = false;
  db_->SetGameFlag(kEndA);
  EXPECT_TRUE(StepUntil([&] { return State(0xC0) == 99; })) << "the end flag is honoured";
}

// Failure with each purpose mode, and the end of a challenge mission.
TEST_F(MissionManagerTest, EndingsByPurposeModeAndType) {
  struct Case {
    uint8_t type, mode;
    bool fail;
    uint32_t settles_in;  // the state the mission settles in (99: deleted)
    bool restarted;
  };
  const Case cases[] = {
      {1, 1, true, kMissionActive, true},   // retry: restarts
      {1, 2, true, kMissionFailed, false},  // hold: stays failed
      {1, 0, true, 99, false},              // plain: finishes
      {4, 0, false, kMissionActive, true},  // a challenge restarts after its end, with no kind-3 entry
  };
  uint32_t code = 0xD0;
  std::vector<MissionRecordValues> records;
  for (const Case& c : cases) {
    MissionRecordValues r = Record(code++, c.type, kStartA, c.fail ? 0 : kEndA);
    r.purposes = {Purpose(0x60 + code, c.mode)};
    records.push_back(r);
  }
  Begin(records);
  db_->SetGameFlag(kStartA);
  for (uint32_t i = 0; i < 4; ++i) ASSERT_TRUE(Active(0xD0 + i)) << i;
  DrainQueue();
  for (uint32_t i = 0; i < 4; ++i) {
    if (cases[i].fail) missions_->FailMission(0xD0 + i);
    Find(0xD0 + i)->timer = 3.0f;  // restarting clears the timer
  }
  db_->SetGameFlag(kEndA);
  for (int i = 0; i < 60; ++i) Step();
  db_->ClearGameFlag(kEndA);
  for (uint32_t i = 0; i < 4; ++i) {
    SCOPED_TRACE(i);
    if (cases[i].settles_in == kMissionActive) {
      ASSERT_TRUE(Active(0xD0 + i));
    }
    for (int f = 0; f < 10; ++f) Step();
    EXPECT_EQ(State(0xD0 + i), cases[i].settles_in);
    if (cases[i].restarted) {
      EXPECT_EQ(Find(0xD0 + i)->timer, 0.0f);
    }
  }
  uint32_t kind3 = 0, kind4 = 0;
  for (const auto& e : DrainQueue()) kind3 += e[0] == 3, kind4 += e[0] == 4;
  EXPECT_EQ(kind3, 0u) << "failures and the challenge's end give no completed entry";
  EXPECT_EQ(kind4, 3u);
}

TEST_F(MissionManagerTest, RequestedIndexTutorialQueueAndRecordBounds) {
  MissionRecordValues clamped = Record(0xE2, 1, kStartA, 0, 3);
  clamped.purposes.clear();
  for (uint32_t i = 0; i < 16; ++i) clamped.purposes.push_back(Purpose(0x70 + i));
  clamped.purpose_count = 17;
  Begin({Record(0xE0, 1, kStartA, 0, 1), Record(0xE1, 1, kStartA, 0, 2), clamped});
  // A record cut short is left out when the manager copies the list.
  bytes_.push_back(std::vector<uint8_t>(bytes_[0].begin(), bytes_[0].end() - 1));
  SetRecords();
  {
    MissionManager copy(db_.get(), nullptr, &world_);
    EXPECT_EQ(copy.record_count(), 3u);
  }
  EXPECT_EQ(missions_->record(2).purpose_count(), 16u);
  EXPECT_FALSE(missions_->record(2).purpose(16));
  EXPECT_FALSE(missions_->record(3));

  // Purpose 16 is never read: finishing all sixteen leaves the index at 15.
  for (uint32_t i = 0; i < 16; ++i) db_->AddClearedMission(0x70 + i);
  db_->SetGameFlag(kStartA);
  for (uint32_t code : {0xE0u, 0xE1u, 0xE2u}) ASSERT_TRUE(Active(code));
  for (int i = 0; i < 20; ++i) Step();
  EXPECT_EQ(Find(0xE2)->purpose_index, 15u);

  missions_->RequestCurrentMission(1);
  Step();
  EXPECT_EQ(missions_->current_mission(), 1);
  EXPECT_EQ(missions_->requested_mission(), -1) << "used once";
  missions_->RequestCurrentMission(0);
  Step();
  EXPECT_EQ(missions_->current_mission(), 0);
  missions_->RequestCurrentMission(77);
  Step();
  EXPECT_EQ(missions_->current_mission(), 0) << "an index outside the list is ignored";

  missions_->RequestTutorialWindow(0);
  missions_->RequestTutorialMenu(9);
  missions_->RequestTutorialWindow(5);
  EXPECT_FALSE(missions_->HasTutorialWindowRequest()) << "the first window request has id 0";
  EXPECT_EQ(missions_->TakeTutorialWindowRequest(false), 0u);
  EXPECT_TRUE(missions_->HasTutorialWindowRequest());
  EXPECT_EQ(missions_->TakeTutorialMenuRequest(true), 9u);
  EXPECT_EQ(missions_->TakeTutorialMenuRequest(true), 9u);
  EXPECT_EQ(missions_->TakeTutorialWindowRequest(false), 5u);
  EXPECT_EQ(missions_->TakeTutorialWindowRequest(false), 0u);
}

// The world's pause bytes: a running talk (its talk-running byte) freezes the mission
// timers; a pause that holds the missions (its resume byte cleared) stops the update until
// it ends.
TEST_F(MissionManagerTest, TheWorldsPauseBytesFreezeTheTimersAndHoldTheUpdate) {
  Begin({Record(0xA0, 0, kStartA, kEndA)});
  db_->SetGameFlag(kStartA);
  ASSERT_TRUE(Active(0xA0));
  missions_->StartTimer(0xA0);
  missions_->set_talk_running(true);
  for (int i = 0; i < 3; ++i) Step(0.5f);
  EXPECT_FLOAT_EQ(missions_->GetTimer(0xA0), 0.0f) << "frozen while the talk runs";
  missions_->set_talk_running(false);
  Step(0.5f);
  EXPECT_FLOAT_EQ(missions_->GetTimer(0xA0), 0.5f);
  missions_->clear_resume();
  db_->SetGameFlag(kEndA);
  for (int i = 0; i < 3; ++i) Step(0.5f);
  EXPECT_EQ(State(0xA0), kMissionActive) << "held: the end flag waits";
  EXPECT_FLOAT_EQ(missions_->GetTimer(0xA0), 0.5f);
  missions_->set_resume();
  EXPECT_TRUE(StepUntil([&] { return State(0xA0) == 99; }));
}

// The current purpose's cue plays on music slot 5; without one the slot is stopped each
// update, also when this manager never played on it (music left from an earlier run): the
// world stops it only while the slot is requested.
TEST_F(MissionManagerTest, PurposeMusicPlaysOnSlotFiveAndIsStoppedWithoutACue) {
  MissionRecordValues r = Record(0xA0, 0, kStartA, kEndA);
  r.purposes[0].mode = 1;
  r.purposes[0].music_cue = 0x55;
  Begin({r});
  Step();
  EXPECT_EQ(world_.calls, (std::vector<std::string>{"stop"})) << "no purpose music yet";
  world_.calls.clear();
  Kick();
  ASSERT_TRUE(Active(0xA0));
  Step();
  ASSERT_FALSE(world_.calls.empty());
  EXPECT_EQ(world_.calls.back(), "play 85");
  db_->SetGameFlag(kEndA);
  ASSERT_TRUE(StepUntil([&] { return State(0xA0) == 99; }));
  world_.calls.clear();
  Step();
  EXPECT_EQ(world_.calls, (std::vector<std::string>{"stop"})) << "the purpose is gone";
}

TEST_F(MissionManagerTest, AnEmptyListHasNoMissionsAndNoCurrent) {
  Begin({});
  Kick();
  for (int i = 0; i < 3; ++i) Step();
  EXPECT_EQ(missions_->mission_count(), 0u);
  EXPECT_EQ(missions_->current_mission(), -1);
  uint32_t index = 7, value = 7;
  EXPECT_EQ(missions_->TakeStateQueueEntry(&index, &value), 0u);
  EXPECT_EQ(index, 7u);
  EXPECT_EQ(missions_->AcceptByTalk(1, 0), 2u);
  EXPECT_FALSE(db_->IsGameFlagSet(MissionManager::kFirstMarkedFlag));
}

}  // namespace
}  // namespace story_test
