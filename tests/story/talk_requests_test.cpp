#include <cstring>

#include "talk_fixture.h"

namespace story_test {
namespace {

using app::game::action::TalkCondition;

constexpr uint32_t kA = 0x100, kB = 0x200;

// One message record then the end.
std::vector<TalkRecordValues> Simple() {
  return {MakeTalkRecord(0, 0, 0x11, 0, 0, 0, 0), MakeTalkRecord(0, 0, 0, 0, 0, 7, 0)};
}

class TalkRequests : public TalkFixture {};

TEST_F(TalkRequests, EmptyQueueAnswers) {
  Begin();
  EXPECT_FALSE(talks_->HasRequests());
  EXPECT_EQ(talks_->GetCurrentTalkId(), 0u);
  EXPECT_EQ(talks_->GetStepCounter(), 0xFFFFFFFFu);
  EXPECT_EQ(talks_->GetChoiceCount(), 0u);
  EXPECT_EQ(talks_->GetCurrentMessageText(), nullptr);
  EXPECT_EQ(talks_->GetSpeakerName(), nullptr);
  EXPECT_EQ(talks_->GetChoiceText(0), nullptr);
  EXPECT_EQ(talks_->GetWindowStyle(), 0u);
  EXPECT_EQ(talks_->GetChoiceIndex(kA), -1);
  EXPECT_EQ(talks_->GetTalkResult(kA), 0u);
  EXPECT_FALSE(talks_->IsMessageReady());
  EXPECT_FALSE(talks_->IsInTransition());
  EXPECT_FALSE(talks_->StartTalk(kA));
  talks_->AdvanceTalk();  // nothing to advance
  EXPECT_EQ(talks_->queued_count(), 0u);
}

// Mode 0 resolved from the new talk's type and the first request's: refused, queued
// behind, or queued with the first cancelled.
TEST_F(TalkRequests, ModeResolution) {
  struct Case {
    uint32_t first_type, new_type;
    bool refused, first_cancelled;
  };
  const Case cases[] = {
      {1, 0, true, false},   // ambient behind a conversation: refused
      {1, 1, false, false},  // queued behind
      {0, 1, false, true},   // a conversation interrupts an ambient talk
      {0, 0, false, true},   // equal priority: the older ambient talk goes
      {2, 0, false, false},  // behind a cut-scene talk: queued
      {1, 7, false, false},  // other types queue as they come
  };
  PlaceTalk(kA, Simple());
  PlaceTalk(kB, Simple());
  Begin();
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.first_type << "->" << c.new_type);
    talks_ = std::make_unique<TalkManager>(1, &world_);
    ASSERT_NE(talks_->RequestTalk(kA, c.first_type, false, 0), 0u);
    const uint32_t id = talks_->RequestTalk(kB, c.new_type, false, 0);
    EXPECT_EQ(id == 0, c.refused);
    EXPECT_EQ(talks_->queued_count(), c.refused ? 1u : 2u);
    Frame();
    // A cancelled request without a message on screen is finished and reaped at once
    // (ambient) or after the flow's end sequence.
    EXPECT_EQ(talks_->IsTalking(kA), !c.first_cancelled);
  }
}

TEST_F(TalkRequests, OnlyWhenIdleIsRefusedWhileBusy) {
  PlaceTalk(kA, Simple());
  Begin();
  EXPECT_NE(talks_->RequestTalk(kA, 1, false, 3), 0u);  // idle: queued
  EXPECT_EQ(talks_->RequestTalk(kB, 1, false, 3), 0u);
  EXPECT_EQ(talks_->LoadedReferenceCount(kB, kB), 0u);  // nothing loaded for it
}

TEST_F(TalkRequests, AmbientWithMessageShownEndsOnTheMessageResult) {
  PlaceTalk(kA, Simple());
  PlaceTalk(kB, Simple());
  Begin();
  talks_->RequestTalk(kA, 0, true, 0);
  ASSERT_TRUE(Active(kA));
  Frame();
  ASSERT_TRUE(talks_->IsMessageReady());
  talks_->RequestRecordSound();
  ASSERT_NE(talks_->RequestTalk(kB, 1, true, 0), 0u);
  EXPECT_TRUE(talks_->IsCancelling());
  Frame();
  EXPECT_TRUE(talks_->IsTalking(kA));  // still on screen
  // A second ambient talk now finds nothing to cancel: queued finished, reaped unplayed,
  // yet reported as played with result 0.
  const uint32_t kC = 0x300;
  ASSERT_NE(talks_->RequestTalk(kC, 0, true, 2), 0u);
  Frame();
  EXPECT_FALSE(talks_->IsTalking(kC));
  EXPECT_EQ(db_->GetTalkPlayCount(kC), 1u);
  talks_->OnMessageResult(-1);
  Frame();
  EXPECT_FALSE(talks_->IsTalking(kA));
  EXPECT_EQ(db_->GetTalkPlayCount(kA), 1u);
  EXPECT_EQ(talks_->GetTalkResult(kA), 0u);  // cancelled: no result of its own
}

TEST_F(TalkRequests, OneTalkTwiceLoadsOnceAndReapsTwice) {
  PlaceTalk(kA, Simple());
  Begin();
  talks_->RequestTalk(kA, 0, true, 1);
  talks_->RequestTalk(kA, 0, true, 1);
  EXPECT_EQ(talks_->LoadedReferenceCount(kA, kA), 2u);
  EXPECT_EQ(talks_->queued_count(), 2u);
  for (int round = 0; round < 2; ++round) {
    ASSERT_TRUE(FramesUntil([&] { return talks_->IsMessageReady(); }));
    talks_->OnMessageResult(0);  // past the message onto the end record (result 7)
    Frame();
  }
  EXPECT_EQ(talks_->queued_count(), 0u);
  EXPECT_EQ(talks_->LoadedReferenceCount(kA, kA), 0u);
  EXPECT_EQ(db_->GetTalkPlayCount(kA), 2u);
  EXPECT_EQ(talks_->GetTalkResult(kA), 7u);
  EXPECT_EQ(talks_->GetChoiceIndex(kA), -1);
}

TEST_F(TalkRequests, MissingRecordsFinishAtOnceAndStillCount) {
  Begin();
  talks_->RequestTalk(kA, 1, true, 0);  // no file on the disc
  ASSERT_TRUE(FramesUntil([&] { return !talks_->HasRequests(); }));
  EXPECT_EQ(db_->GetTalkPlayCount(kA), 1u);
}

TEST_F(TalkRequests, SelectTalkMobTalksAndConditions) {
  // No flag is set (the Database has no flag table here).
  std::vector<uint8_t> conditions = formats::BuildTalkConditions({
      {0x50, {{0x900, 5, 0, 1, 1}, {0x901, 0, 6, 1, 0}, {0x902, 0, 0, 0, 1}, {0x903, 0, 0, 1, 1}}},
  });
  Begin();
  ASSERT_TRUE(talks_->AttachConditions(conditions.data(), conditions.size()));
  const TalkCondition* c = talks_->SelectTalk(0x50, 0, 1);
  ASSERT_NE(c, nullptr);
  EXPECT_EQ(c->talk_id, 0x901u);  // the first needs flag 5
  db_->RecordTalkPlayed(0x901, 0);  // not repeatable: once played, passed over
  EXPECT_EQ(talks_->SelectTalk(0x50, 0, 1)->talk_id, 0x903u);
  EXPECT_EQ(talks_->SelectTalk(0, 0x50, 0)->talk_id, 0x902u);
  EXPECT_EQ(talks_->SelectTalk(0x51, 0, 1), nullptr);
  EXPECT_EQ(talks_->GetTalkKind(0x901), 1u);
  EXPECT_EQ(talks_->GetTalkKind(0x902), 0u);

  const uint32_t counter = talks_->GetTalkCounter();
  talks_->SetMobTalk(0x50, 0x77);
  c = talks_->SelectTalk(0x50, 0, 1);
  ASSERT_NE(c, nullptr);
  EXPECT_EQ(c->talk_id, 0xFFFFFFFFu);
  EXPECT_EQ(c->required_flag, 0x77u);  // the group id rides in the second word
  EXPECT_EQ(talks_->SelectTalk(0, 0x50, 0)->talk_id, 0x902u);  // only key 1 finds mob talks
  talks_->ClearMobTalk(0x50, 0);
  talks_->ClearMobTalk(0x51, 0);  // absent: still counts
  EXPECT_EQ(talks_->GetTalkCounter() - counter, 3u);
  EXPECT_EQ(talks_->SelectTalk(0x50, 0, 1)->talk_id, 0x903u);
}

TEST_F(TalkRequests, WindowStyleInStyledWindowMode) {
  const uint32_t speaker = 0xD491D772u;
  PlaceTalk(kA, {MakeTalkRecord(0, 0, 0, 0, 38, 0, 0), MakeTalkRecord(0, 0, 0, 0, 34, 9, 0x8D89C194u),
                 MakeTalkRecord(0, speaker, 0x11, 0, 0, 0, 0), MakeTalkRecord(0, 0xDB6BCD18u, 0x12, 0, 0, 0, 0)});
  Begin();
  talks_->RequestTalk(kA, 0, true, 1);
  ASSERT_TRUE(FramesUntil([&] { return talks_->IsMessageReady(); }));
  EXPECT_EQ(talks_->GetWindowStyle(), 3u);  // group A key with that speaker
  talks_->OnMessageResult(0);              // the style key goes with the message
  EXPECT_EQ(talks_->GetWindowStyle(), 18u);
}

}  // namespace
}  // namespace story_test
