// The cut-scene player: sequences and their cuts, playback to the end with its results,
// the start gate, talks, skips and stops, wait modes, end fades, the created-character
// wait and the ticker beside script calls on another thread.
#include <atomic>
#include <thread>

#include "cut_fixture.h"
#include "entity/camera/camera_manager.h"

namespace story_test {
namespace {

using app::game::action::CutSceneCutSequence;

constexpr uint32_t kScene = 0xC0FFEE;

formats::CutCommandValues Record(uint32_t kind, float time) { return {kind, time, {}}; }

TEST_F(CutFixture, ACutPlaysToItsEndAndPostsItsResults) {
  PlaceCut(kScene, 1, 30.0f, {Record(0x1234, 0.5f)}, {{0.2f, 0, 1}});
  Begin();
  player_->AddCutNoForScript(kScene, 1, 0, 0.0f, 0.0f, 0.0f);
  player_->RequestStart();
  ASSERT_TRUE(FramesUntil([&] { return player_->IsEnd(false); }));
  EXPECT_TRUE(player_->playing());
  EXPECT_TRUE(world_.event_flag);  // no talk and skipping permitted: skippable
  EXPECT_EQ(world_.posts, (std::vector<std::vector<uint32_t>>{{2048, kScene, 1}, {2048, kScene, 0}}));
  {
    qor::async::ScopedCriticalSection hold(player_->lock());
    ASSERT_EQ(player_->finished_cuts().size(), 1u);
    const CutSceneCutSequence& cut = *player_->finished_cuts().front();
    // Its whole frames played (frames of 0.016666666 s, so 30 of them make 29 whole).
    EXPECT_FLOAT_EQ(cut.duration, 0.5f);
    EXPECT_NEAR(cut.time, 29.0f / 60.0f, 1e-4f);
    EXPECT_EQ(player_->sequences().front()->state, 5u);
  }
  // The subtitle's record ran (message 0 has no text anywhere, but it counts).
  EXPECT_EQ(player_->GetSubtitleChangeCounter(), 1u);
  player_->Reset();
  EXPECT_FALSE(player_->HasCurrentCutScene());
  EXPECT_FALSE(player_->playing());
  EXPECT_FALSE(world_.event_flag);
}

TEST_F(CutFixture, CutsOfOneFrameShareASequenceAndALaterCutAsksForTheEffectsAgain) {
  PlaceCut(kScene, 1, 600.0f);
  PlaceCut(kScene, 2, 600.0f);
  Begin();
  player_->AddCutNoForScript(kScene, 1, 0, 0.0f, 0.0f, 0.0f);
  player_->AddCutNoForScript(kScene, 2, 0, 0.0f, 0.0f, 0.0f);
  ASSERT_EQ(player_->sequences().size(), 1u);
  EXPECT_EQ(player_->sequences().front()->entries.size(), 2u);
  player_->RequestStart();
  ASSERT_TRUE(Playing());
  EXPECT_EQ(player_->sequences().front()->state, 4u);
  player_->AddCutNoForScript(kScene, 3, 0, 60.0f, 0.0f, 0.0f);
  EXPECT_EQ(player_->sequences().front()->state, 0u);
  Frame();
  EXPECT_EQ(player_->sequences().front()->state, 2u);
  ASSERT_TRUE(FramesUntil([&] { return player_->sequences().front()->state == 4; }));
  qor::async::ScopedCriticalSection hold(player_->lock());
  EXPECT_EQ(player_->pending_cuts().size() + player_->current_cuts().size(), 3u);
}

TEST_F(CutFixture, TheStartTakesViewZeroAndTheResetGivesItBack) {
  core::CameraManager cameras(4, 8, qor::memory::StaticAllocator());
  world_.camera_manager = &cameras;
  cameras.CreateFixedCamera(1);
  cameras.SetViewCamera(0, 1, 0.0f, 0);
  PlaceCut(kScene, 1, 600.0f);
  Begin();
  player_->AddCutNoForScript(kScene, 1, 0, 0.0f, 0.0f, 0.0f);
  player_->RequestStart();
  ASSERT_TRUE(Playing());
  EXPECT_EQ(player_->camera_mode(), app::game::action::kCutCameraMotion5);
  EXPECT_EQ(cameras.GetViewCamera(0)->current_index, 5u);
  EXPECT_NE(cameras.GetCamera(4), nullptr);
  player_->Reset();
  EXPECT_EQ(player_->camera_mode(), app::game::action::kCameraModeNone);
  EXPECT_EQ(cameras.GetViewCamera(0)->current_index, 1u);
  EXPECT_EQ(cameras.GetCamera(5), nullptr);
  player_.reset();
  world_.camera_manager = nullptr;
}

// Record times are ratios of the cut's duration: an end time of 60 frames over a 30-frame
// file plays the record at 0.5 half a second in (a quarter without it), and the script
// stream's records alike.
TEST_F(CutFixture, RecordTimesFollowTheEndTimeOverride) {
  struct RecordingCast : app::game::action::CutSceneCast {
    std::vector<std::pair<uint32_t, float>> runs;  // kind, cut time when it ran
    uint64_t PlayCut(CutScenePlayer& player, CutSceneCutSequence& cut, const app::system::script::CutStream& stream,
                     uint64_t offset, float ratio, bool has_talk) override {
      app::system::script::CutRecord record;
      if (app::system::script::PeekCutRecord(stream, offset, &record) && record.time < ratio)
        runs.push_back({record.kind, cut.time});
      return CutSceneCast::PlayCut(player, cut, stream, offset, ratio, has_talk);
    }
  } cast;
  PlaceCut(kScene, 1, 30.0f, {Record(0x77, 0.5f)});
  Begin(&cast);
  player_->AddCutNoForScript(kScene, 1, 0, 60.0f, 0.0f, 0.0f);
  ASSERT_NE(player_->GetCutCommandWriter(kScene, 1), nullptr);
  EXPECT_EQ(player_->GetCutCommandWriter(kScene, 2), nullptr);
  EXPECT_EQ(player_->GetCutCommandWriter(kScene + 1, 1), nullptr);
  player_->GetCutCommandWriter(kScene, 1)->AppendCameraTargetCommand(0.25f, 0, 0, 0, 0);
  player_->RequestStart();
  ASSERT_TRUE(FramesUntil([&] { return player_->IsEnd(false); }));
  ASSERT_EQ(cast.runs.size(), 2u);
  EXPECT_EQ(cast.runs[0].first, app::game::action::kCutCameraTarget);
  EXPECT_NEAR(cast.runs[0].second, 0.25f, 1.5f / 60.0f);
  EXPECT_EQ(cast.runs[1].first, 0x77u);
  EXPECT_NEAR(cast.runs[1].second, 0.5f, 1.5f / 60.0f);
  player_.reset();
}

TEST_F(CutFixture, FadeDepthTypesOfTheScriptFunction) {
  Begin();
  const struct {
    int32_t value;
    uint32_t type;
  } cases[] = {{1, 3}, {-1, 6}, {0, 1}, {2, 1}, {7, 1}};
  for (const auto& c : cases) {
    player_->SetFadeDepthTypeForScript(c.value);
    EXPECT_EQ(player_->end_fade_type(), c.type) << c.value;
  }
}

TEST_F(CutFixture, ASkipWaitsForTheScriptFadeThenFinishesEveryCut) {
  PlaceCut(kScene, 1, 600.0f);
  PlaceCut(kScene, 2, 600.0f);
  Begin();
  player_->PreloadCutScene(kScene);  // the scene counts as ready
  player_->AddCutNoForScript(kScene, 1, 0, 0.0f, 0.0f, 0.0f);
  player_->AddCutNoForScript(kScene, 2, 0, 0.0f, 0.0f, 0.0f);
  player_->RequestStart();
  ASSERT_TRUE(Playing());
  ASSERT_TRUE(player_->IsStarted());
  EXPECT_TRUE(system_.movie_active());  // the skip is allowed
  system_.set_skip_window(true);
  const app::WorldNotificationForCutScene skip{{2, 0, 0}};
  system_.OnNotification({app::kWorldNotifyCutScene, &skip});
  ASSERT_TRUE(system_.IsSkipRequested());
  const uint32_t fade = app::system::testing::FakeScriptEngineLink::Key(2, 0, 1);
  link_.to_colour.insert(fade);
  Frame();
  Frame();
  EXPECT_TRUE(player_->skipping());
  EXPECT_FALSE(system_.IsSkipRequested());
  EXPECT_EQ(HeadState(), 6u);
  link_.to_colour.clear();
  Frame();
  EXPECT_FALSE(player_->skipping());
  {
    qor::async::ScopedCriticalSection hold(player_->lock());
    EXPECT_EQ(player_->finished_cuts().size(), 2u);
    EXPECT_TRUE(player_->current_cuts().empty());
    EXPECT_TRUE(player_->pending_cuts().empty());
  }
  // Every cut finished in order and the sequence ends; the skipped cuts post nothing more.
  const size_t posts = world_.posts.size();
  ASSERT_TRUE(FramesUntil([&] { return player_->IsEnd(false); }));
  EXPECT_EQ(world_.posts.size(), posts);
  player_->ReleaseCutScenePreload(kScene);
}

// A skip asked for while the cut waits at its start gate does not hold it there: the start
// drops the request and the cut plays through.
TEST_F(CutFixture, ASkipRequestBeforeTheStartIsDropped) {
  PlaceCut(kScene, 1, 30.0f);
  Begin();
  player_->PreloadCutScene(kScene);
  player_->AddCutNoForScript(kScene, 1, 0, 0.0f, 0.0f, 0.0f);
  ASSERT_TRUE(FramesUntil([&] { return HeadState() == 5; }));
  ASSERT_TRUE(player_->IsReady());
  system_.set_skip_window(true);
  const app::WorldNotificationForCutScene skip{{2, 0, 0}};
  system_.OnNotification({app::kWorldNotifyCutScene, &skip});
  ASSERT_TRUE(system_.IsSkipRequested());
  Frame();
  EXPECT_FALSE(player_->skipping());
  player_->RequestStart();
  ASSERT_TRUE(Playing());
  EXPECT_FALSE(system_.IsSkipRequested());
  EXPECT_FALSE(player_->skipping());
  ASSERT_TRUE(FramesUntil([&] { return player_->IsEnd(false); }));
  EXPECT_EQ(world_.posts, (std::vector<std::vector<uint32_t>>{{2048, kScene, 1}, {2048, kScene, 0}}));
  player_->ReleaseCutScenePreload(kScene);
}

TEST_F(CutFixture, AStopEndsTheNamedSequencesAndEveryCut) {
  for (uint32_t stop_id : {0u, kScene}) {
    SCOPED_TRACE(stop_id);
    PlaceCut(kScene, 1, 600.0f);
    PlaceCut(kScene + 1, 1, 600.0f);
    if (player_ == nullptr) Begin();
    player_->Reset();
    // Talk-bound sequences wait for a stop to end (no talk manager: no talk to wait for).
    player_->SetTalk(kScene, 0, true);
    player_->AddCutNoForScript(kScene, 1, 1, 0.0f, 0.0f, 0.0f);
    player_->SetTalk(kScene + 1, 0, true);
    player_->AddCutNoForScript(kScene + 1, 1, 1, 0.0f, 0.0f, 0.0f);
    player_->RequestStart();
    ASSERT_TRUE(Playing());
    Notify(1, stop_id, 0);
    qor::async::ScopedCriticalSection hold(player_->lock());
    EXPECT_EQ(player_->sequences().front()->end, 1);
    EXPECT_EQ(player_->sequences().back()->end, stop_id == 0 ? 1 : 0);
    EXPECT_TRUE(player_->pending_cuts().empty());
    for (const auto& cut : player_->current_cuts()) {
      EXPECT_EQ(cut->state, 7u);
      EXPECT_EQ(cut->proceed, 1);
    }
  }
}

TEST_F(CutFixture, ATalkBoundCutWaitsForItsTalkAndItsEnd) {
  PlaceCut(kScene, 1, 6.0f);
  Begin();
  world_.talks = true;
  player_->SetTalk(kScene, 55, true);
  player_->AddCutNoForScript(kScene, 1, 0, 0.0f, 0.0f, 0.0f);
  player_->RequestStart();
  ASSERT_TRUE(FramesUntil([&] { return HeadState() == 3; }));
  for (int i = 0; i < 20; ++i) Frame();
  EXPECT_EQ(HeadState(), 3u);
  world_.current_talk = 55;
  ASSERT_TRUE(FramesUntil([&] { return HeadState() == 100 && !player_->finished_cuts().empty(); }));
  for (int i = 0; i < 20; ++i) Frame();
  EXPECT_EQ(player_->sequences().front()->state, 4u);  // its end flag waits for the talk
  Notify(1, kScene, 0);
  ASSERT_TRUE(FramesUntil([&] { return player_->IsEnd(false); }));
}

TEST_F(CutFixture, NothingStepsWhileACreatedCharacterIsUnadopted) {
  struct WaitingCast : app::game::action::CutSceneCast {
    std::atomic<bool> waiting{true};
    bool HasUnadoptedCharacter() override { return waiting; }
  } cast;
  PlaceCut(kScene, 1, 6.0f);
  Begin(&cast);
  player_->AddCutNoForScript(kScene, 1, 0, 0.0f, 0.0f, 0.0f);
  player_->RequestStart();
  for (int i = 0; i < 50; ++i) Frame();
  EXPECT_EQ(player_->sequences().front()->state, 0u);
  EXPECT_TRUE(world_.posts.empty());
  cast.waiting = false;
  ASSERT_TRUE(FramesUntil([&] { return player_->IsEnd(false); }));
  EXPECT_EQ(world_.posts.size(), 2u);
  player_.reset();  // before the cast goes
}

TEST_F(CutFixture, WaitModesHoldLoopOrStopThePromotion) {
  PlaceCut(kScene, 1, 12.0f, {Record(0x1, 0.5f)});
  PlaceCut(kScene, 2, 12.0f);
  Begin();
  // Mode 1 holds at its end until advanced.
  player_->AddCutNoForScript(kScene, 1, 1, 0.0f, 0.0f, 0.0f);
  player_->AddCutNoForScript(kScene, 2, 0, 0.0f, 0.0f, 0.0f);
  player_->RequestStart();
  ASSERT_TRUE(FramesUntil([&] { return HeadState() == 7; }));
  for (int i = 0; i < 30; ++i) Frame();
  EXPECT_EQ(HeadState(), 7u);
  player_->Advance();
  ASSERT_TRUE(FramesUntil([&] { return player_->finished_cuts().size() == 1; }));

  // Mode 2 loops: its file stream and time start over while it waits.
  player_->Reset();
  player_->AddCutNoForScript(kScene, 1, 2, 0.0f, 0.0f, 0.0f);
  player_->RequestStart();
  ASSERT_TRUE(Playing());
  float last = 0.0f;
  int loops = 0;
  for (int i = 0; i < 60; ++i) {
    Frame();
    qor::async::ScopedCriticalSection hold(player_->lock());
    const float time = player_->current_cuts().front()->time;
    if (time < last) ++loops;
    last = time;
  }
  EXPECT_GE(loops, 3);
  EXPECT_EQ(HeadState(), 6u);
  // An advance flag left from before the cut was current fast-forwards only to its loop
  // point: the cut keeps looping.
  player_->Reset();
  player_->Advance();
  player_->AddCutNoForScript(kScene, 1, 2, 0.0f, 0.0f, 0.0f);
  player_->RequestStart();
  ASSERT_TRUE(Playing());
  for (int i = 0; i < 5; ++i) Frame();
  EXPECT_EQ(HeadState(), 6u);
  EXPECT_FALSE(player_->advancing());
  Notify(0, 0, 0);  // advance: the proceed flag ends the loop
  ASSERT_TRUE(FramesUntil([&] { return player_->IsEnd(false); }));

  // Mode 3 keeps the next cut pending; once it is done, the cut scene counts as ended.
  player_->Reset();
  player_->AddCutNoForScript(kScene, 1, 3, 0.0f, 0.0f, 0.0f);
  player_->AddCutNoForScript(kScene, 2, 0, 0.0f, 0.0f, 0.0f);
  player_->RequestStart();
  ASSERT_TRUE(Playing());
  for (int i = 0; i < 5; ++i) Frame();
  {
    qor::async::ScopedCriticalSection hold(player_->lock());
    EXPECT_EQ(player_->current_cuts().size(), 1u);
    EXPECT_EQ(player_->pending_cuts().size(), 1u);
  }
  ASSERT_TRUE(FramesUntil([&] { return player_->finished_cuts().size() == 1; }));
  EXPECT_TRUE(player_->IsEnd(false));
}

TEST_F(CutFixture, TheEndFadeStartsInTheFramePairOfItsStart) {
  PlaceCut(kScene, 1, 300.0f);
  Begin();
  player_->AddCutNoForScript(kScene, 1, 0, 0.0f, 0.0f, 0.0f);
  player_->SetFadeDepthType(3);
  player_->SetFadeTime(0.5f, 0.5f);
  player_->RequestStart();
  ASSERT_TRUE(Playing());
  link_.fades.clear();
  int fade_frame = -1;
  for (int i = 0; i < 400 && fade_frame < 0; ++i) {
    Frame();
    for (const auto& f : link_.fades)
      if (f.call == "StartFade" && f.view == 2) {
        qor::async::ScopedCriticalSection hold(player_->lock());
        fade_frame = player_->current_cuts().empty() ? -2 : static_cast<int>(player_->current_cuts().front()->time * 60.0f);
      }
  }
  EXPECT_TRUE(fade_frame == 269 || fade_frame == 270) << fade_frame;
  EXPECT_EQ(player_->end_fade_type(), 6u);
  EXPECT_EQ(link_.fades.back().duration, 0.5f);
}

// The ticker's update on this thread while another thread declares, stops, asks and
// resets as event scripts do.
TEST_F(CutFixture, TickerAndScriptCallsOnTwoThreads) {
  PlaceCut(kScene, 1, 3.0f);
  PlaceCut(kScene, 2, 3.0f);
  Begin();
  std::atomic<bool> done{false};
  std::thread scripts([&] {
    for (int i = 0; i < 300; ++i) {
      player_->AddCutNoForScript(kScene, 1 + (i & 1), i % 4, 0.0f, 0.0f, 0.0f);
      player_->RequestStart();
      (void)player_->IsEnd(true);
      (void)player_->IsStarted();
      (void)player_->GetActiveCutSceneId();
      player_->SetFadeTime(0.1f, 0.1f);
      if (i % 7 == 0) Notify(1, 0, 0);
      if (i % 11 == 0) Notify(0, kScene, 2);
      if (i % 13 == 0) player_->Reset();
      (void)player_->GetSubtitleText();
      qor::async::Sleep(0);
    }
    done = true;
  });
  while (!done) Frame();
  scripts.join();
  player_->Reset();
  EXPECT_FALSE(player_->HasCurrentCutScene());
}

}  // namespace
}  // namespace story_test
