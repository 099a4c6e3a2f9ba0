#include <atomic>
#include <cmath>
#include <string>
#include <thread>

#include "talk_fixture.h"

namespace story_test {
namespace {

constexpr uint32_t kTalk = 0x4000;
constexpr uint32_t kOther = 0x0F00;  // a talk never played
constexpr uint32_t kL1 = 0x51, kL2 = 0x52;

TalkRecordValues End(uint32_t result, uint32_t label = 0) { return MakeTalkRecord(label, 0, 0, 0, 0, result, 0); }
TalkRecordValues Command(uint32_t code, uint32_t p0 = 0, uint32_t p1 = 0, uint32_t jump = 0) {
  TalkRecordValues r = MakeTalkRecord(0, 0, 0, 0, code, p0, p1);
  r.words[8] = jump;
  return r;
}
TalkRecordValues Message(uint32_t id, std::vector<std::pair<uint32_t, uint32_t>> choices = {}) {
  return MakeTalkRecord(0, 0, id, 0, 0, 0, 0, std::move(choices));
}

class TalkFlow : public TalkFixture {
 protected:
  // Runs a conversation to its end, answering every message with `answer`.
  void Run(const std::vector<TalkRecordValues>& records, int32_t answer = 0, uint32_t type = 1) {
    PlaceTalk(kTalk, records);
    Begin();
    ASSERT_NE(talks_->RequestTalk(kTalk, type, true, 0), 0u);
    ASSERT_TRUE(FramesUntil([&] {
      if (talks_->IsMessageReady()) talks_->OnMessageResult(answer);
      return !talks_->IsTalking(kTalk);
    }));
  }
};

TEST_F(TalkFlow, Commands) {
  struct Case {
    const char* name;
    std::vector<TalkRecordValues> records;
    int32_t answer;
    uint32_t result;
    int32_t choice;
  };
  const std::vector<Case> cases = {
      {"end keeps the low 16 bits", {End(0x12345)}, 0, 0x2345, -1},
      {"21 without a match: the next record tests as 22 and is not run",
       {Command(21, kOther, 3, kL1), Command(0, kOther, 1, kL2), End(1), End(2, kL1), End(3, kL2)}, 0, 3, -1},
      {"21 second test fails: execution goes on after it",
       {Command(21, kOther, 5, kL1), Command(0, kOther, 0, kL2), End(1), End(2, kL1), End(3, kL2)}, 0, 1, -1},
      {"21 with a match reads the jump target as the second test",
       {Command(21, kOther, 0, kL1), End(1), End(2, kL1), End(4), End(3, kL2)}, 0, 4, -1},
      {"choice 1 jumps by word 10", {Message(0x10, {{0x21, kL1}, {0x22, kL2}}), End(1), End(2, kL1), End(3, kL2)}, 1,
       3, 1},
      {"a choice labelled 0 ends and keeps the choice", {Message(0x10, {{0x21, 0}, {0x22, kL2}}), End(1), End(3, kL2)},
       0, 0, 0},
      {"a choice index past the choices makes no jump",
       {Message(0x10, {{0x21, kL1}, {0x22, kL2}}), End(1), End(2, kL1), End(3, kL2)}, 4, 1, -1},
      {"254 is skipped", {Command(254), End(9)}, 0, 9, -1},
      {"a jump to a missing label ends", {Command(16, 0, 0, 0x99), End(1)}, 0, 0, -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Run(c.records, c.answer);
    EXPECT_EQ(talks_->GetTalkResult(kTalk), c.result);
    EXPECT_EQ(talks_->GetChoiceIndex(kTalk), c.choice);
    EXPECT_EQ(talks_->flow_state(), 0);
    talks_.reset();
    AssetFixture::TearDown();
    assets_.reset();
  }
}

std::atomic<int64_t> g_now{1'700'000'000};
int64_t TestNow() { return g_now.load(); }

// Commands 25 (under an hour) and 29 (no hour count) against the exploration's stamp.
TEST_F(TalkFlow, ExplorationHourJumps) {
  struct Case {
    const char* name;
    bool under_way;
    int64_t started_ago;  // seconds; negative: a stamp ahead of now
    uint32_t result_25, result_29;
  };
  const Case cases[] = {
      {"half an hour in: 0 hours", true, 1800, 2, 1},
      {"two hours in", true, 2 * 3600, 1, 1},
      {"a stamp an hour ahead: no count", true, -3600, 2, 2},
      {"nothing under way", false, 1800, 1, 1},
  };
  for (const Case& c : cases) {
    for (const uint32_t code : {25u, 29u}) {
      SCOPED_TRACE(std::string(c.name) + ", command " + std::to_string(code));
      PlaceTalk(kTalk, {Command(code, 0, 0, kL1), End(1), End(2, kL1)});
      Begin();
      db_->set_time_source(&TestNow);
      app::system::UserDataForPartyEvent& party = db_->save_data().slot_data().party;
      party.exploration_state = c.under_way ? 0 : app::system::UserDataForPartyEvent::kNoExploration;
      party.exploration_stamp = g_now.load() - c.started_ago;
      ASSERT_NE(talks_->RequestTalk(kTalk, 1, true, 0), 0u);
      ASSERT_TRUE(FramesUntil([&] { return !talks_->IsTalking(kTalk); }));
      EXPECT_EQ(talks_->GetTalkResult(kTalk), code == 25 ? c.result_25 : c.result_29);
      talks_.reset();
      AssetFixture::TearDown();
      assets_.reset();
    }
  }
}

TEST_F(TalkFlow, ShakesTimedAndEndless) {
  Run({Command(35, 250, 500), Message(0x10), Command(35, 100, static_cast<uint32_t>(-1000)), Message(0x11), End(1)});
  EXPECT_EQ(world_.calls, (std::vector<std::string>{"shake 30 250", "push camera", "shake 30 100 endless", "stop 60", "pop camera"}));
}

TEST_F(TalkFlow, PlaceholdersShowTheExplorationHours) {
  PlaceMessages(kTalk, {{0x10, u"Back in %exploration_time% h (%exploration_time%)"}});
  PlaceTalk(kTalk, {Command(46), Message(0x10), End(1)});
  Begin();
  talks_->RequestTalk(kTalk, 1, true, 0);
  ASSERT_TRUE(FramesUntil([&] { return talks_->IsMessageReady(); }));
  EXPECT_EQ(std::u16string(talks_->GetCurrentMessageText()), u"Back in 0 h (0)");
  talks_->OnMessageResult(0);
}

// The game data holds its rewards back while a conversation shows.
TEST_F(TalkFlow, AConversationShowsOnceItsMessageIsPresented) {
  PlaceTalk(kTalk, {Message(0x10), End(1)});
  Begin();
  EXPECT_FALSE(talks_->IsTalkShown(1));
  talks_->RequestTalk(kTalk, 1, true, 0);
  EXPECT_FALSE(talks_->IsTalkShown(1)) << "queued, not presented yet";
  ASSERT_TRUE(FramesUntil([&] { return talks_->IsMessageReady(); }));
  EXPECT_TRUE(talks_->IsTalkShown(1));
  EXPECT_FALSE(talks_->IsTalkShown(0)) << "a talk of another type";
  talks_->OnMessageResult(0);
}

TEST_F(TalkFlow, MessagesAndChoicesReadFromTheTalkTable) {
  PlaceMessages(kTalk, {{0x10, u"Which way?"}, {0x21, u"Left"}, {0x22, u"Right"}});
  PlaceTalk(kTalk, {Message(0x10, {{0x21, kL1}, {0x22, kL2}}), End(1), End(2, kL1), End(3, kL2)});
  Begin();
  talks_->RequestTalk(kTalk, 1, true, 0);
  ASSERT_TRUE(FramesUntil([&] { return talks_->IsMessageReady(); }));
  EXPECT_EQ(std::u16string(talks_->GetCurrentMessageText()), u"Which way?");
  ASSERT_EQ(talks_->GetChoiceCount(), 2u);
  EXPECT_EQ(std::u16string(talks_->GetChoiceText(1)), u"Right");
  EXPECT_EQ(link_.cursor & 4u, 4u);  // the cursor shows for a choice (reason bit 4)
}

TEST_F(TalkFlow, CancelledInTheRunningStateRunsTheEndSequence) {
  PlaceTalk(kTalk, {Message(0x10), End(1)});
  PlaceTalk(kOther, {End(5)});
  Begin();
  talks_->RequestTalk(kTalk, 1, true, 0);
  ASSERT_TRUE(FramesUntil([&] { return talks_->IsMessageReady(); }));
  ASSERT_EQ(talks_->flow_state(), 8);
  EXPECT_TRUE(db_->talk_in_progress());
  EXPECT_EQ(world_.controlled, (std::vector<uint32_t>{1}));
  ASSERT_NE(talks_->RequestTalk(kOther, 1, true, 2), 0u);  // interrupts
  link_.fades.clear();
  std::vector<int32_t> states;
  ASSERT_TRUE(FramesUntil([&] {
    const int32_t s = talks_->flow_state();
    if (states.empty() || states.back() != s) states.push_back(s);
    return !talks_->IsTalking(kTalk);
  }));
  EXPECT_EQ(states.front(), 12);  // 10 and 11 ran in the first frame
  EXPECT_EQ(db_->GetTalkPlayCount(kTalk), 1u);
  EXPECT_EQ(talks_->GetTalkResult(kTalk), 0u);
  bool cleared = false;
  for (const auto& f : link_.fades) cleared = cleared || (f.call == "EndFade" && f.view == 1 && f.layer == 0 && f.duration == 0);
  EXPECT_TRUE(cleared);
  ASSERT_TRUE(FramesUntil([&] { return !talks_->IsTalking(kOther); }));
  EXPECT_EQ(talks_->GetTalkResult(kOther), 5u);
}

TEST_F(TalkFlow, CutSceneCommandsPostAfterTheLockIsReleased) {
  Run({Command(1, 0x77), Command(2, 0x77), Command(2, 0x78), End(1)}, 0, 2);
  ASSERT_EQ(world_.posts.size(), 2u);
  EXPECT_EQ(world_.posts[0], (std::vector<uint32_t>{1024, 0, 0x77, 0}));
  EXPECT_EQ(world_.posts[1], (std::vector<uint32_t>{1024, 1, 0x77, 0}));
}

}  // namespace
}  // namespace story_test

namespace story_test {
namespace {

// The flow on one thread, the user interface's queries and answers on another.
TEST_F(TalkFlow, FlowAndQueriesOnTwoThreads) {
  std::vector<TalkRecordValues> records;
  for (uint32_t i = 0; i < 40; ++i) records.push_back(Message(0x10 + i, i % 3 == 0 ? std::vector<std::pair<uint32_t, uint32_t>>{{1, 0x99}, {2, 0}} : std::vector<std::pair<uint32_t, uint32_t>>{}));
  records.push_back(End(6));
  PlaceTalk(kTalk, records);
  Begin();
  talks_->RequestTalk(kTalk, 1, true, 0);
  std::atomic<bool> done{false};
  std::thread ui([&] {
    while (!done.load()) {
      if (talks_->IsMessageReady()) {
        (void)talks_->GetCurrentMessageText();
        (void)talks_->GetChoiceCount();
        (void)talks_->GetStepCounter();
        talks_->RequestRecordSound();
        talks_->OnMessageResult(5);  // past any choice: no jump
      }
      std::this_thread::yield();
    }
  });
  const bool ended = FramesUntil([&] { return !talks_->IsTalking(kTalk); }, 2000000);
  done = true;
  ui.join();
  ASSERT_TRUE(ended);
  EXPECT_EQ(talks_->GetTalkResult(kTalk), 6u);
}

}  // namespace
}  // namespace story_test

namespace story_test {
namespace {

// Command 43 names the pair; the shot is composed as the talk opens and again, after a
// short fade, when a later batch names a new pair.
TEST_F(TalkFlow, ParticipantsFrameTheShot) {
  world_.camera = true;
  Run({Command(43, 1, 0), Command(43, 3, 3), Message(0x10), Command(43, 2, 0), Command(43, 9, 3), Message(0x11),
       End(1)});
  ASSERT_EQ(world_.shots.size(), 2u);
  for (const auto& shot : world_.shots) EXPECT_TRUE(std::isfinite(shot.eye.x) && std::isfinite(shot.target.z));
  // Both characters of the first pair stand in front of the camera.
  const auto view = app::game::action::MakeLookAtMatrix(world_.shots[0].eye, {0, 1, 0}, world_.shots[0].target);
  for (float x : {1.0f, 3.0f}) EXPECT_LT(view.row[2][0] * x + view.row[2][1] * 1.6f + view.row[2][3], -1.0f);
  ASSERT_GE(world_.turned.size(), 4u);
  EXPECT_EQ(world_.turned[0].first, 1u);
  EXPECT_NEAR(world_.turned[0].second, 3.14159265f / 2, 1e-4);  // 1 faces 3 along +x
  EXPECT_EQ(world_.turned[2].first, 2u);
  EXPECT_EQ(world_.controlled, (std::vector<uint32_t>{1, 3, 2, 9}));  // the player (1) first
  // View 0's camera is saved once for the conversation and given back at its end; each
  // shot raises camera 4's projection option for the one frame after it.
  EXPECT_EQ(world_.calls, (std::vector<std::string>{"push camera", "projection 1", "projection 0", "projection 1",
                                                    "projection 0", "pop camera"}));
}

}  // namespace
}  // namespace story_test
