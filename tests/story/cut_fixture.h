#pragma once
// Cut scenes on a disc ("cutscene/<id>/<cut>.qarc", "effects/cutscene/<id>.qarc"), the
// asset manager over it, an active script system for the skip words, a recording engine
// link for the fades, a world that records what the player posts, and a player over them.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "engine/asset_test_disc.h"
#include "formats/cut_writer.h"
#include "runtime/async/thread.h"
#include "script/event/script_system.h"
#include "script/fake_script_engine_link.h"
#include "story/cut/cut_scene_player.h"
#include "world/game_world/game_event_holder.h"
#include "world/game_world/world_notifications.h"

namespace story_test {

using app::game::action::CutScenePlayer;

struct RecordingCutWorld : app::game::action::CutSceneWorld {
  bool IsActionWorld() override { return true; }
  bool HoldsCutScenePlayer() override { return true; }
  void PostNotification(uint32_t kind, const void* payload) override {
    const auto* w = static_cast<const uint32_t*>(payload);
    posts.push_back({kind, w[0], w[1]});
  }
  bool IsTransitionIdle() override { return transition_idle; }
  bool HasTalkManager() override { return talks; }
  uint32_t GetCurrentTalkId() override { return current_talk; }
  void SetEventFlag(bool on) override { event_flag = on; }
  core::CameraManager* cameras() override { return camera_manager; }
  core::CameraManager* camera_manager = nullptr;
  std::vector<std::vector<uint32_t>> posts;
  bool transition_idle = true;
  bool talks = false;
  uint32_t current_talk = 0;
  bool event_flag = false;
};

inline void KeepScriptSystem(app::system::script::ScriptSystem*) {}

class CutFixture : public asset_test::AssetFixture {
 protected:
  static constexpr float kStep = 1.0f / 60.0f;

  void SetUp() override {
    ASSERT_TRUE(app::system::SetActiveScriptSystem(&system_, &KeepScriptSystem));
  }
  void TearDown() override {
    player_.reset();
    app::system::DeleteActiveScriptSystem();
    AssetFixture::TearDown();
  }
  // A cut of `frames` frames with `commands` (and `subtitles` when given).
  void PlaceCut(uint32_t id, uint32_t cut, float frames, std::vector<formats::CutCommandValues> commands = {},
                std::vector<formats::SubtitleValues> subtitles = {}) {
    formats::CutArchiveValues values{.cut_number = cut, .length_frames = frames};
    values.commands = std::move(commands);
    values.has_subtitles = !subtitles.empty();
    values.subtitle_length_frames = frames;
    values.subtitles = std::move(subtitles);
    ASSERT_TRUE(disc_.Write("cutscene/" + asset_test::HexName(id) + "/" + asset_test::HexName(cut) + ".qarc",
                            formats::BuildCutArchive(values)));
  }
  void Begin(app::game::action::CutSceneCast* cast = nullptr) {
    StartAssets();
    player_ = std::make_unique<CutScenePlayer>(1, &world_, cast, nullptr);
  }
  void Frame(float dt = kStep) {
    assets_->Update();
    player_->Update(dt);
  }
  template <typename Done>
  bool FramesUntil(Done done, int frames = 100000) {
    for (int i = 0; i < frames; ++i) {
      Frame();
      if (done()) return true;
      qor::async::Sleep(0);
    }
    return false;
  }
  // The state of the head current cut, or 100 without one.
  uint32_t HeadState() {
    qor::async::ScopedCriticalSection hold(player_->lock());
    return player_->current_cuts().empty() ? 100 : player_->current_cuts().front()->state;
  }
  bool Playing() {
    return FramesUntil([&] { return HeadState() == 6; });
  }
  void Notify(uint32_t command, uint32_t id, uint32_t argument) {
    const app::WorldNotificationForCutScene payload{{command, id, argument}};
    player_->OnNotification({app::kWorldNotifyCutScene, &payload});
  }

  app::system::testing::FakeScriptEngineLink link_;
  app::system::script::ScriptSystem system_{nullptr};
  RecordingCutWorld world_;
  std::unique_ptr<CutScenePlayer> player_;
};

}  // namespace story_test
