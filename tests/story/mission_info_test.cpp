// The missions' user-interface queries and the script functions over them.
#include "formats/talk_writer.h"
#include "mission_fixture.h"
#include "story/talk/talk_manager.h"

#include <thread>

namespace story_test {
namespace {

using namespace app::game::action;

class MissionInfoTest : public MissionFixture {};

TEST_F(MissionInfoTest, InformationRecordMarkersAndSaveMissionId) {
  MissionRecordValues shown = Record(0x10, 5, kStartA, 0);
  shown.purposes[0].markers_hidden = 1;
  MissionRecordValues next = Record(0x11, 1, kStartA, 0);
  next.purposes = {Purpose(0x61, 0, 30), Purpose(0x62, 0, 30)};
  Begin({shown, next});
  db_->SetGameFlag(kStartA);
  ASSERT_TRUE(Active(0x10));
  ASSERT_TRUE(Active(0x11));

  MissionInfo info;
  missions_->GetMissionInfo(&info, 1);
  EXPECT_EQ(info.time, 30.0f) << "the remaining time of the limit";
  // The next purpose is not shown until its script starts it.
  db_->AddClearedMission(0x61);
  Step();
  missions_->GetMissionInfo(&info, 1);
  EXPECT_EQ(info.purpose_index, 0u);
  EXPECT_EQ(info.time, -1.0f);
  EXPECT_EQ(info.valid_mask, 0u);
  EXPECT_EQ(info.stage_ids[0], 0u);

  missions_->SetNavigationData(0x10, 0, 0x51, 1, 2, 3, 0, 0, 0, 1);   // hidden circle, size 0: shown
  missions_->SetNavigationData(0x10, 1, 0x51, 1, 2, 3, 10, 3, 0, 1);  // size 10: not shown
  missions_->SetNavigationData(0x10, 2, 0, 4, 5, 6, 2, 2, 0.5f, 3);   // display type 3
  missions_->GetMissionInfo(&info, 0);
  EXPECT_EQ(info.show[0], 1);
  EXPECT_EQ(info.show[1], 0);
  EXPECT_EQ(info.sizes[1][1], 10.0f) << "a circle's second size is its first";
  EXPECT_EQ(info.stage_ids[2], kDefaultMarkerStage);
  EXPECT_EQ(info.positions[2][2], 6.0f);
  EXPECT_EQ(info.display_types[2], 3);
  EXPECT_EQ(info.show[2], 0);
  EXPECT_EQ(info.valid_mask, 0x3u);
  EXPECT_EQ(info.time, -1.0f);

  // Save mission id: a tutorial mission alone is recorded, beside another mission it is not.
  EXPECT_EQ(missions_->GetSaveMissionId(), 0u);
  MissionChallengeResult challenge;
  missions_->GetChallengeResult(&challenge, 0);
  EXPECT_EQ(challenge.final_rank, 0u) << "not a challenge: stays zero";
  EXPECT_EQ(missions_->GetTypeTextId(0, 1), 0u);
  EXPECT_EQ(missions_->GetTypeTextId(1, 2), 0x504A1239u);
  EXPECT_EQ(missions_->GetTypeTextId(5, 0), 0u);
}

TEST_F(MissionInfoTest, SaveMissionIdOfALoneTutorial) {
  Begin({Record(0x20, 5, kStartA, 0)});
  db_->SetGameFlag(kStartA);
  ASSERT_TRUE(Active(0x20));
  EXPECT_EQ(missions_->GetSaveMissionId(), 0x20u + 0x10000u);
}

// A save: the mission in progress becomes the saved current mission (kept while none is),
// the current mission's code the saved mission word (0 without one).
TEST_F(MissionInfoTest, ASaveStoresTheMissionInProgressAndTheCurrentMissionsCode) {
  Begin({Record(0x20, 5, kStartA, 0)});
  app::system::UserDataForGeneralPurpose& general = db_->save_data().slot_data().general;
  general.current_mission = 7;
  general.saved_mission = 9;
  missions_->StoreSaveMission();
  EXPECT_EQ(general.current_mission, 7u) << "none in progress";
  EXPECT_EQ(general.saved_mission, 0u) << "no current mission";
  db_->SetGameFlag(kStartA);
  ASSERT_TRUE(Active(0x20));
  ASSERT_TRUE(StepUntil([&] { return missions_->current_mission() >= 0; }));
  missions_->StoreSaveMission();
  EXPECT_EQ(general.current_mission, 0x20u + 0x10000u);
  EXPECT_EQ(general.saved_mission, 0x20u);
}

// The script functions: the title screen's answers, then the bounds with a manager.
TEST_F(MissionInfoTest, ScriptFunctionsAnswerNeutrallyAndBoundIndexes) {
  AddSource(0x701, R"(
    int main() {
      trace(get_mission_num());
      trace(is_mission_main(0) ? 1 : 0);
      trace(is_mission_open(0) ? 1 : 0);
      trace(int(get_active_mission_index()));
      trace(int(CMissionGetTimer(0x30) * 10));
      CMissionCompletePurpose(0x8001, 0);
      trace(CMissionIsCompletedPurpose(0x8001) ? 1 : 0);
      trace(is_tutorial_open(0x7777) ? 1 : 0);
      return 0;
    })");
  AddSource(0x702, R"(
    int main() {
      trace(get_mission_num());
      trace(int(CMissionGetTimer(0x31) * 10));
      trace(int(CMissionGetTimer(0x30) * 10));
      trace(is_mission_main(5) ? 1 : 0);
      trace(is_mission_open(-1) ? 1 : 0);
      trace(get_mission_purpose_num(5));
      trace(is_mission_tutorial(0) ? 1 : 0);
      set_active_mission_index(9);
      trace(int(get_active_mission_index()));
      return 0;
    })");
  Begin({Record(0x30, 1, kStartA, 0)});
  db_->SetGameFlag(kStartA);
  ASSERT_TRUE(Active(0x30));
  SetScriptMissionManager(nullptr);
  ClearTrace();
  Add(0x701);
  ASSERT_TRUE(StepUntil([&] { return TraceNow().size() == 7; }, 2000));
  EXPECT_EQ(TraceNow(), (std::vector<int>{0, 1, 0, -1, 0, 1, 0}));
  SetScriptMissionManager(missions_.get());
  ClearTrace();
  Find(0x30)->timer = 1.5f;
  Add(0x702);
  ASSERT_TRUE(StepUntil([&] { return TraceNow().size() == 8; }, 2000));
  EXPECT_EQ(TraceNow(), (std::vector<int>{1, -10, 15, 1, 0, 0, 0, 9}));
  Step();
  EXPECT_EQ(missions_->requested_mission(), -1);
  EXPECT_EQ(missions_->current_mission(), -1) << "the stored index past the list is ignored";
}

// The Database's part of the menus: accept positions, the tutorial list and the loading
// screen's tutorial; retire and retry leave their request with the engine.
TEST_F(MissionInfoTest, AcceptPositionsTutorialListsRetireAndRetry) {
  AddSource(0x703, R"(
    int main() {
      trace(get_mission_accept_position_param_num());
      for (int i = -1; i <= 3; ++i) {
        bool shown = false; uint state = 0, stage = 0; float x = 0, y = 0, z = 0;
        if (get_mission_accept_position_param(i, shown, state, stage, x, y, z)) {
          trace(shown ? 1 : 0); trace(int(state)); trace(int(stage)); trace(int(z));
        } else {
          trace(-1);
        }
      }
      trace(get_tutorial_num());
      trace(int(get_tutorial_id(0))); trace(int(get_tutorial_id(1))); trace(int(get_tutorial_id(-1)));
      trace(int(get_tutorial_index_for_loading()));
      set_displayed_tutorial_for_loading(1);
      retire_mission();
      return 0;
    })");
  AddSource(0x704, "int main() { retry_mission(); trace(1); return 0; }");
  Begin({});
  struct Accept {
    uint32_t exclusion, required[3];
    uint8_t marker[2];
    uint16_t pad;
    uint32_t stage;
    float x, y, z;
  };
  static_assert(sizeof(Accept) == app::system::MissionAcceptParam::kSize);
  const Accept records[] = {
      {0, {0, 0, 0}, {0, 1}, 0, 0, 1, 2, 3},       // second marker, no stage
      {0, {0, 0, 0}, {1, 1}, 0, 0x51, 4, 5, 6},    // first marker wins
      {kF1, {0, 0, 0}, {0, 0}, 0, 0x52, 7, 8, 9},  // excluded once F1 is set
  };
  db_->SetGameFlag(kF1);
  std::vector<app::system::ParamView> views;
  for (const Accept& a : records) views.emplace_back(&a, static_cast<uint32_t>(sizeof a));
  db_->SetMissionAcceptRecords(views.data(), static_cast<uint32_t>(views.size()));
  ASSERT_EQ(db_->BuildTutorialList(), 1u);
  Add(0x703);
  const int no_stage = static_cast<int>(kDefaultMarkerStage);
  const std::vector<int> expected = {3, -1, 1, 2, no_stage, 3, 1, 1, 0x51, 6, -1, -1, 1, 1, 0, 0, 0};
  ASSERT_TRUE(StepUntil([&] { return TraceNow().size() == expected.size(); }, 2000));
  EXPECT_EQ(TraceNow(), expected);
  EXPECT_EQ(db_->GetDisplayedLoadingTutorial(), 1u);
  EXPECT_EQ(engine_.user_data_slot_request, app::system::kSlotRetire);
  ClearTrace();
  Add(0x704);
  ASSERT_TRUE(StepUntil([&] { return TraceNow().size() == 1; }, 2000));
  EXPECT_EQ(engine_.user_data_slot_request, app::system::kSlotRetry);
}

class MissionTalkRoad : public MissionFixture {
 protected:
  void TearDown() override {
    talks_.reset();
    MissionFixture::TearDown();
  }
  std::unique_ptr<TalkManager> talks_;
};

// A talk played through the talk flow reaches the mission's script as its success.
TEST_F(MissionTalkRoad, APlayedTalkSucceedsThePlayTalkMission) {
  constexpr uint32_t kTalk = 0x4400;
  ASSERT_TRUE(disc_.Write("event/talk/00004400.bin",
                          formats::BuildTalkFile(0, {formats::MakeTalkRecord(0, 0, 0, 0, 0, 0, 0)})));
  Begin({Record(0x40, 1, kStartA, 0)});
  talks_ = std::make_unique<TalkManager>(1, nullptr);
  db_->SetGameFlag(kStartA);
  ASSERT_TRUE(Active(0x40));
  missions_->StartPurpose(0x40, 0x41);
  missions_->SetSuccessPlayTalk(0x40, 0x3, kTalk, 0);
  ClearTrace();
  talks_->RequestTalk(kTalk, 1, true, 0);
  ASSERT_TRUE(StepUntil([&] {
    talks_->Update();
    return TraceNow().size() == 4;
  }));
  EXPECT_EQ(TraceNow(), (std::vector<int>{0x40, 0x41, 1, 0}));
  EXPECT_EQ(db_->GetTalkPlayCount(kTalk), 1u);
  EXPECT_EQ(missions_->outstanding_count(), 1u) << "a talk result other than 1 keeps it outstanding";
}

// "World(System)" runs the talk flow and its records while "World(Behavior)" updates the
// missions, with no order between them.
TEST_F(MissionTalkRoad, FlowAndUpdateRunSideBySide) {
  constexpr uint32_t kTalk = 0x4401;
  MissionRecordValues accepted = Record(0x51, 1, kStartB, kEndB);
  accepted.prerequisites = {kPre, 0, 0, 0};
  Begin({Record(0x50, 1, kStartA, 0), accepted});
  talks_ = std::make_unique<TalkManager>(1, nullptr);
  db_->SetGameFlag(kStartA);
  ASSERT_TRUE(Active(0x50));
  missions_->SetSuccessPlayTalk(0x50, 0x3, kTalk, 0);
  const uint32_t items[3] = {5, 0, 0}, counts[3] = {1000, 0, 0};
  missions_->SetSuccessHaveItem(0x50, items, counts);
  constexpr int kFrames = 1000;
  std::thread system([&] {
    for (int i = 0; i < kFrames; ++i) {
      talks_->Update();
      db_->RecordTalkPlayed(kTalk, i & 1);
      db_->GiveItem(5, 1, false);
      missions_->AcceptByTalk(0x51, 0);
      if (i % 100 == 50) db_->SetGameFlag(kEndB);
      if (i % 100 == 99) db_->ClearGameFlag(kEndB);
    }
  });
  std::thread behavior([&] {
    for (int i = 0; i < kFrames; ++i) {
      missions_->Update(1.0f / 60.0f, true);
      MissionInfo info;
      missions_->GetMissionInfo(&info, 0);
    }
  });
  system.join();
  behavior.join();
  EXPECT_EQ(db_->GetTalkPlayCount(kTalk), 99u);
  EXPECT_TRUE(StepUntil([&] { return Find(0x50)->pending == 0; }, 2000));
  EXPECT_EQ(Find(0x50)->counters[0].current, db_->GetItemCount(5)) << "the inventory counts are refreshed";
  EXPECT_GT(db_->GetItemCount(5), 0u);
}

}  // namespace
}  // namespace story_test
