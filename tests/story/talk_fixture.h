#pragma once
// Talk files on a disc, the asset manager over it, a Database behind a recording engine
// link, a talk world that records what the talks post, and a talk manager over them.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "engine/asset_test_disc.h"
#include "formats/qmsg_writer.h"
#include "formats/talk_writer.h"
#include "runtime/message/language.h"
#include "game_data/database.h"
#include "runtime/async/thread.h"
#include "runtime/memory/allocator.h"
#include "script/fake_script_engine_link.h"
#include "story/talk/talk_manager.h"

namespace story_test {

using app::game::action::TalkManager;
using formats::MakeTalkRecord;
using formats::TalkRecordValues;

struct RecordingTalkWorld : app::game::action::TalkWorld {
  bool action = true;
  std::vector<std::vector<uint32_t>> posts;
  std::vector<uint32_t> controlled;
  bool IsActionWorld() override { return action; }
  bool HasCutScenePlayer() override { return true; }
  void PostNotification(uint32_t kind, const void* payload) override {
    const auto* w = static_cast<const uint32_t*>(payload);
    posts.push_back({kind, w[0], w[1], w[2]});
  }
  bool HasControlManager() override { return true; }
  uint32_t PlayerActorId() override { return 1; }
  void BeginTalkControl(const uint32_t* ids, uint32_t count) override { controlled.assign(ids, ids + count); }
  std::vector<std::string> calls;
  bool HasGameCamera() override { return true; }
  void RequestShake(float frames, float amplitude, bool endless) override {
    calls.push_back("shake " + std::to_string(static_cast<int>(frames)) + " " +
                    std::to_string(static_cast<int>(amplitude * 100)) + (endless ? " endless" : ""));
  }
  void StopShake(float fade) override { calls.push_back("stop " + std::to_string(static_cast<int>(fade))); }
  // Characters for the talk camera by actor id, standing at x = id along the x axis.
  bool camera = false;
  std::vector<std::pair<uint32_t, float>> turned;
  std::vector<app::game::action::TalkShot> shots;
  bool GetTalkActor(uint32_t id, ActorView* view) override {
    if (!camera || id == 0 || id > 9) return false;
    const float x = static_cast<float>(id);
    *view = ActorView{{x, 0, 0}, 1.7f, {x, 1.6f, 0}, {x, 1.0f, 0}, {0, 0, 1}, true};
    return true;
  }
  bool GetTalkLens(app::game::action::TalkLens* lens) override {
    if (!camera) return false;
    *lens = {{2, 1.6f, -6}, {0, 1, 0}, 1.0f, 1.5f, 0.1f};
    return true;
  }
  void TurnTalkActor(uint32_t id, float yaw) override { turned.push_back({id, yaw}); }
  void ApplyTalkShot(const app::game::action::TalkShot& shot) override { shots.push_back(shot); }
  void PushTalkCamera() override { calls.push_back("push camera"); }
  void PopTalkCamera() override { calls.push_back("pop camera"); }
  void SetTalkProjectionFlag(uint8_t value) override { calls.push_back("projection " + std::to_string(value)); }
};

inline std::string Hex(uint32_t id) {
  char text[16];
  std::snprintf(text, sizeof(text), "%08x", id);
  return text;
}

class TalkFixture : public asset_test::AssetFixture {
 protected:
  void SetUp() override {
    db_ = std::make_unique<app::system::Database>(qor::memory::StaticAllocator());
    link_.db = db_.get();
  }
  void TearDown() override {
    talks_.reset();
    AssetFixture::TearDown();
  }
  void PlaceTalk(uint32_t talk_id, const std::vector<TalkRecordValues>& records, uint32_t bank = 0) {
    ASSERT_TRUE(disc_.Write("event/talk/" + Hex(talk_id) + ".bin", formats::BuildTalkFile(bank, records)));
  }
  // The talk's message table in the current language: message id -> text.
  void PlaceMessages(uint32_t talk_id, const std::vector<std::pair<uint32_t, std::u16string>>& texts) {
    formats::QmsgWriter writer(1u << qor::util::GetLanguage());
    for (const auto& [id, text] : texts) writer.Set(id, qor::util::GetLanguage(), {text});
    ASSERT_TRUE(disc_.Write("event/talk_message/en_us/" + Hex(talk_id) + ".qmsg", writer.Build()));
  }
  void Begin(bool with_world = true) {
    StartAssets();
    talks_ = std::make_unique<TalkManager>(1, with_world ? &world_ : nullptr);
  }
  void Frame() {
    assets_->Update();
    talks_->Update();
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
  // Frames until the first request is active (its files attached).
  bool Active(uint32_t talk_id) {
    return FramesUntil([&] { return talks_->IsTalkActive(talk_id) || !talks_->IsTalking(talk_id); });
  }

  app::system::testing::FakeScriptEngineLink link_;
  std::unique_ptr<app::system::Database> db_;
  RecordingTalkWorld world_;
  std::unique_ptr<TalkManager> talks_;
};

}  // namespace story_test
