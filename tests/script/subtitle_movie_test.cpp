// Subtitle tracks over ".csbt" data (direct images and movie subtitle archives), and the
// event scripts' movies: the load, the start with its track, wait modes 17 and 16 with
// skips and the closing fade, and the unload.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "effects_sound/game_sound/game_sound_controller.h"
#include "engine/asset_test_disc.h"
#include "fake_script_engine_link.h"
#include "formats/cut_writer.h"
#include "runtime/async/thread.h"
#include "script/event/cut_scene_subtitle_track.h"
#include "script/event/script.h"
#include "script/event/script_system.h"
#include "support/fake_story_services.h"
#include "world/game_world/game_event_holder.h"
#include "world/game_world/world_notifications.h"

namespace {

using app::system::script::CutSceneSubtitleTrack;
using app::system::script::Script;
using app::system::script::ScriptSystem;
using formats::SubtitleValues;

// The story's services with texts "m<id>" for every message id below 10 but 0.
class FakeStory : public app::game::action::testing::FakeStoryServicesOn<app::system::ScriptStoryServices> {
 public:
  bool IsMissionEntryPending() override { return false; }
  bool IsMissionWaiting() override { return false; }
  void LoadMessageTable(uint32_t id) override { log.push_back("load " + std::to_string(id)); }
  void UnloadMessageTable(uint32_t id) override { log.push_back("unload " + std::to_string(id)); }
  const char16_t* FindMessageText(uint32_t id) override { return id < 10 ? texts[id].c_str() : nullptr; }
  std::u16string texts[10] = {u"", u"m1", u"m2", u"m3", u"m4", u"m5", u"m6", u"m7", u"m8", u"m9"};
  std::vector<std::string> log;
};

void KeepSystem(ScriptSystem*) {}

class SubtitleFixture : public asset_test::AssetFixture {
 protected:
  void SetUp() override {
    ASSERT_TRUE(app::system::SetActiveScriptSystem(&system_, &KeepSystem));
  }
  void TearDown() override {
    app::system::DeleteActiveScriptSystem();
    AssetFixture::TearDown();
  }
  std::u16string Text(CutSceneSubtitleTrack& track) {
    const char16_t* text = track.GetSubtitleText();
    return text != nullptr ? text : u"(none)";
  }
  // A movie subtitle archive on the disc at "movie/subtitles/<id>.qarc", loaded.
  zk::AssetHandle LoadArchive(uint32_t movie_id, const std::vector<std::vector<uint8_t>>& entries) {
    const std::string path = "movie/subtitles/" + asset_test::HexName(movie_id) + ".qarc";
    EXPECT_TRUE(disc_.Write(path, formats::BuildMovieSubtitleArchive(entries)));
    if (assets_ == nullptr) StartAssets();
    zk::AssetHandle handle = 0;
    assets_->RequestAsset(&handle, path.c_str(), nullptr, 2);
    for (int i = 0; i < 100000 && assets_->IsAssetLoading(handle); ++i) {
      assets_->Update();
      qor::async::Sleep(0);
    }
    return handle;
  }

  app::system::testing::FakeScriptEngineLink link_;
  FakeStory story_;
  ScriptSystem system_{nullptr};
};

TEST_F(SubtitleFixture, RecordsRunAsTheirRatioPassesAndEveryOneCounts) {
  // 60 frames; two records at 0.5, one hiding at 0.75.
  const std::vector<uint8_t> data =
      formats::BuildSubtitleData(60.0f, {{0.5f, 1, 1}, {0.5f, 2, 1}, {0.75f, 3, 0}, {0.8f, 2, 1}});
  CutSceneSubtitleTrack track(1, 0, 9);
  track.SetData(data.data(), data.size());
  track.OpenSubtitleData(9);
  EXPECT_FLOAT_EQ(track.length(), 1.0f);
  track.AdvanceSubtitles(0.4f);
  EXPECT_EQ(track.GetSubtitleChangeCounter(), 0u);
  track.AdvanceSubtitles(0.2f);
  EXPECT_EQ(track.GetSubtitleChangeCounter(), 2u);
  EXPECT_EQ(Text(track), u"m2");
  track.AdvanceSubtitles(0.18f);
  EXPECT_EQ(Text(track), u"(none)");
  EXPECT_EQ(track.GetSubtitleChangeCounter(), 3u);
  // Rewinding plays the records again.
  track.AdvanceSubtitles(0.1f);
  EXPECT_FALSE(track.HasPendingRecords());
  track.Rewind();
  EXPECT_TRUE(track.HasPendingRecords());
  track.AdvanceSubtitles(0.55f);
  EXPECT_EQ(Text(track), u"m2");
}

TEST_F(SubtitleFixture, ShortDataKeepsItsLastTextUntilCleared) {
  const std::vector<uint8_t> data = formats::BuildSubtitleData(30.0f, {{0.1f, 4, 1}});
  // Clearing without counting keeps the text shown: a text never changes uncounted.
  struct Case {
    bool count;
    uint32_t counter_after;
    std::u16string text_after;
  } cases[] = {{false, 1, u"m4"}, {true, 2, u"(none)"}};
  for (const Case& c : cases) {
    CutSceneSubtitleTrack track(1, 0, 3);
    track.SetData(data.data(), data.size());
    track.OpenSubtitleData(3);
    for (int i = 0; i < 10; ++i) track.AdvanceSubtitles(0.5f);
    EXPECT_EQ(Text(track), u"m4");
    EXPECT_EQ(track.GetSubtitleChangeCounter(), 1u);
    track.ClearTrack(c.count);
    EXPECT_EQ(Text(track), c.text_after) << c.count;
    EXPECT_EQ(track.GetSubtitleChangeCounter(), c.counter_after) << c.count;
    track.AdvanceSubtitles(1.0f);  // nothing left to play
    EXPECT_EQ(track.GetSubtitleChangeCounter(), c.counter_after);
  }
}

TEST_F(SubtitleFixture, ArchiveEntriesPlayInTurnAndAMissingIdShowsNothing) {
  const zk::AssetHandle handle = LoadArchive(0x51, {formats::BuildSubtitleData(60.0f, {{0.0f, 1, 1}}),
                                                   formats::BuildSubtitleData(120.0f, {{0.5f, 2, 1}})});
  ASSERT_NE(handle, 0u);
  {
    CutSceneSubtitleTrack track(1, handle, 0);
    track.AdvanceSubtitles(0.5f);
    EXPECT_EQ(Text(track), u"m1");
    EXPECT_TRUE(track.HasNextEntry());
    // The first entry's records are done; its length passes, then the second opens.
    track.AdvanceSubtitles(0.4f);
    EXPECT_FLOAT_EQ(track.length(), 1.0f);
    track.AdvanceSubtitles(0.2f);
    EXPECT_FLOAT_EQ(track.length(), 2.0f);
    EXPECT_FALSE(track.HasNextEntry());
    EXPECT_NEAR(track.total_time(), 1.1f, 1e-5f);
    track.AdvanceSubtitles(1.1f);
    EXPECT_EQ(Text(track), u"m2");
    EXPECT_NEAR(track.total_time(), 2.2f, 1e-5f);
  }
  {
    // Id 5 has no ".csbt" entry in the archive.
    CutSceneSubtitleTrack track(1, handle, 5);
    EXPECT_FALSE(track.HasPendingRecords());
    track.AdvanceSubtitles(3.0f);
    EXPECT_EQ(track.GetSubtitleChangeCounter(), 0u);
  }
  assets_->ReleaseAsset(handle);
}

class MovieFixture : public SubtitleFixture {
 protected:
  void SetUp() override {
    SubtitleFixture::SetUp();
    script_ = std::make_unique<Script>(&system_, 4, 0x77, 0, 0, false, nullptr);
  }
  void TearDown() override {
    script_.reset();
    SubtitleFixture::TearDown();
  }
  // One wait test of the script's mode.
  bool Met(int32_t mode) {
    script_->SetWaitMode(mode);
    return WaitTest(*script_);
  }
  static bool WaitTest(Script& script);
  std::unique_ptr<Script> script_;
};

}  // namespace

namespace app::system::script {
// The wait tests are private to the script; the test reaches them as the system does.
struct ScriptWaitProbe {
  static bool Test(Script& script, int32_t mode) {
    bool at_once = true;
    return script.TestMode(mode, &at_once);
  }
};
}  // namespace app::system::script

namespace {

bool MovieFixture::WaitTest(Script& script) {
  return app::system::script::ScriptWaitProbe::Test(script, script.wait_mode());
}

TEST_F(MovieFixture, AMoviePlaysWithItsSubtitlesThenFadesAndUnloads) {
  StartAssets();
  const zk::AssetHandle held = LoadArchive(0xABC, {formats::BuildSubtitleData(60.0f, {{0.25f, 3, 1}})});
  link_.movie_stopped = false;
  script_->LoadMovie(0xABC, 0x99);
  EXPECT_EQ(link_.log.back(), "OpenEventMovie(0,6,00000abc.usm)");
  EXPECT_EQ(story_.log, (std::vector<std::string>{"load 153"}));
  EXPECT_NE(system_.subtitle_handle(), 0u);
  EXPECT_FALSE(Met(app::system::script::kWaitMovieReady));
  link_.movie_stopped = true;
  EXPECT_TRUE(Met(app::system::script::kWaitMovieReady));

  link_.active.insert(app::system::testing::FakeScriptEngineLink::Key(1, 0, 1));  // depth type 1
  script_->StartMovie();
  ASSERT_NE(system_.subtitle_track(), nullptr);
  EXPECT_TRUE(system_.movie_active());
  link_.movie_playing = true;
  link_.fades.clear();
  // The first sample ends the active depth fades at once and plays no subtitle.
  link_.movie_time = 0.5f;
  EXPECT_FALSE(Met(app::system::script::kWaitMovie));
  EXPECT_EQ(link_.fades, (std::vector<app::system::testing::FakeScriptEngineLink::Fade>{{"EndFade", 1, 0, 1, 0.0f, 0.0f}}));
  EXPECT_EQ(system_.GetSubtitleValue(), 0u);
  link_.movie_time = 0.8f;
  EXPECT_FALSE(Met(app::system::script::kWaitMovie));
  EXPECT_EQ(system_.GetSubtitleValue(), 1u);
  EXPECT_NE(system_.GetSubtitleRecord(), 0u);
  // The movie ends: the closing fade without delay, then the wait ends once it settled.
  link_.movie_playing = false;
  link_.to_colour.insert(app::system::testing::FakeScriptEngineLink::Key(1, 1, 1));
  EXPECT_FALSE(Met(app::system::script::kWaitMovie));
  EXPECT_EQ(link_.fades.back(), (app::system::testing::FakeScriptEngineLink::Fade{"StartFade", 1, 1, 1, 0.0f, 1.0f}));
  EXPECT_FALSE(system_.movie_active());
  EXPECT_FALSE(Met(app::system::script::kWaitMovie));
  link_.to_colour.clear();
  EXPECT_TRUE(Met(app::system::script::kWaitMovie));

  script_->UnloadMovie();
  EXPECT_EQ(link_.log.back(), "CloseEventMovie(0)");
  EXPECT_EQ(system_.subtitle_track(), nullptr);
  EXPECT_EQ(system_.subtitle_handle(), 0u);
  EXPECT_EQ(story_.log.back(), "unload 153");
  EXPECT_EQ(script_->movie_id(), 0u);
  assets_->ReleaseAsset(held);
}

TEST_F(MovieFixture, ASkipNeedsTheOpenWindowAndGivesAHalfSecondFade) {
  StartAssets();
  script_->LoadMovie(0x1, 0);
  script_->StartMovie();
  link_.movie_playing = true;
  link_.movie_time = 0.1f;
  const app::WorldNotificationForCutScene skip{{2, 0, 0}};
  // The window is closed: the request is dropped and the movie plays on.
  system_.OnNotification({app::kWorldNotifyCutScene, &skip});
  EXPECT_FALSE(system_.IsSkipRequested());
  EXPECT_FALSE(Met(app::system::script::kWaitMovie));
  EXPECT_EQ(link_.fades.size(), 0u);
  system_.set_skip_window(true);
  system_.OnNotification({app::kWorldNotifyCutScene, &skip});
  EXPECT_TRUE(system_.IsSkipRequested());
  EXPECT_FALSE(Met(app::system::script::kWaitMovie));
  EXPECT_EQ(link_.fades.back(), (app::system::testing::FakeScriptEngineLink::Fade{"StartFade", 1, 1, 1, 0.5f, 1.0f}));
  EXPECT_FALSE(system_.IsSkipRequested());
  EXPECT_FALSE(system_.skip_window());
  EXPECT_TRUE(Met(app::system::script::kWaitMovie));
  script_->UnloadMovie();
}

// The movie start silences the event channel; the cut-scene start (and the staff roll)
// bring it back over a quarter second.
TEST_F(MovieFixture, TheCutSceneStartBringsBackTheChannelTheMovieSilenced) {
  StartAssets();
  app::system::GameSoundController sound(nullptr, nullptr);
  link_.sound = &sound;
  script_->LoadMovie(0x2, 0);
  script_->StartMovie();
  EXPECT_FLOAT_EQ(sound.volumes().channel(app::system::script::kEventVolumeChannel).target, 0.0f);
  script_->UnloadMovie();
  script_->StartCutScene();
  const app::system::VolumeChannel channel = sound.volumes().channel(app::system::script::kEventVolumeChannel);
  EXPECT_FLOAT_EQ(channel.target, 1.0f);
  EXPECT_FLOAT_EQ(channel.duration, 0.25f);
  link_.sound = nullptr;
}

}  // namespace
