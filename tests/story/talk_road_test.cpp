// One talk end to end: an event script loads and starts it and waits for its end, a screen
// script answers its message with a choice, the talk jumps and ends, and the script reads
// the result while the Database counts the play.
#include "effects_sound/game_sound/game_sound_controller.h"
#include "formats/talk_writer.h"
#include "support/fake_story_services.h"
#include "game_data/database.h"
#include "script/event_fixture.h"
#include "story/script/action_game_script_system.h"
#include "story/script/talk_script_api.h"
#include "story/talk/talk_manager.h"
#include "world/game_world/game_world.h"

namespace story_test {
namespace {

using app::game::action::TalkManager;
using formats::MakeTalkRecord;

class QuietWorld : public app::system::GameWorld {
 public:
  QuietWorld() : GameWorld(qor::memory::GlobalAllocator()) {}

 protected:
  void OnShutdownRequested() override {}
  void OnStart() override {}
  void UpdateRunning(float) override {}
};

// The talk calls of the story services go to the test's talk manager.
class TalkStoryLink : public app::game::action::testing::FakeStoryServicesOn<app::system::ScriptStoryServices> {
 public:
  explicit TalkStoryLink(TalkManager* talks) : talks_(talks) {}
  bool IsMissionEntryPending() override { return false; }
  bool IsMissionWaiting() override { return false; }
  bool IsTalking(uint32_t id) override { return talks_->IsTalking(id); }
  bool IsTalkActive(uint32_t id) override { return talks_->IsTalkActive(id); }
  void LoadMessageTable(uint32_t id) override { talks_->LoadMessageTable(id); }
  void UnloadMessageTable(uint32_t id) override { talks_->UnloadMessageTable(id); }

 private:
  TalkManager* talks_;
};

class TalkRoad : public script_test::EventScriptFixture {
 protected:
  void TearDown() override {
    app::game::action::SetScriptTalkManager(nullptr);
    system_.reset();
    if (talks_ != nullptr) world_.RemoveObserver(talks_.get());
    talks_.reset();
    EventScriptFixture::TearDown();
  }
  QuietWorld world_;
  std::unique_ptr<app::system::Database> db_ = std::make_unique<app::system::Database>(qor::memory::StaticAllocator());
  std::unique_ptr<TalkManager> talks_;
};

TEST_F(TalkRoad, ScriptTalkChoiceResultAndPlayCount) {
  constexpr uint32_t kTalk = 0x4000, kL1 = 0x51, kL2 = 0x52;
  compiler_ = std::make_unique<app::system::ScriptManager>(nullptr);
  ASSERT_TRUE(script_test::RegisterEventTestInterface(compiler_->engine()));
  ASSERT_EQ(app::game::action::RegisterTalkScriptFunctions(compiler_->engine()), 0);
  AddSource(app::system::script::kTalkScriptModuleId, "int main(uint talk) { return 0; }");
  AddSource(app::game::action::script::kCutSceneScriptModuleId, "int main() { return 0; }");
  AddSource(0x700, R"(
    int main() {
      CTalkLoad(0x4000, 1, false);
      CTalkStart(0x4000);
      CYieldSetWaitParam(0x4000); CYieldSetWaitMode(7); yield();
      trace(int(CTalkGetResult(0x4000)));
      trace(int(CTalkGetChoiceIndex(0x4000)));
      trace(CTalkIsPast(0x4000) ? 1 : 0);
      return 0;
    })");
  AddSource(0x701, "int main() { notify_message_end(1); return 0; }");
  const std::vector<formats::TalkRecordValues> records = {
      MakeTalkRecord(0, 0, 0x10, 0, 0, 0, 0, {{0x21, kL1}, {0x22, kL2}}), MakeTalkRecord(0, 0, 0, 0, 0, 1, 0),
      MakeTalkRecord(kL1, 0, 0, 0, 0, 2, 0), MakeTalkRecord(kL2, 0, 0, 0, 0, 3, 0)};
  ASSERT_TRUE(disc_.Write("event/talk/00004000.bin", formats::BuildTalkFile(0, records)));

  Start();
  ASSERT_TRUE(script_test::RegisterEventTestInterface(scripts_->engine()));
  ASSERT_EQ(app::game::action::RegisterTalkScriptFunctions(scripts_->engine()), 0);
  engine_.db = db_.get();
  engine_.world = &world_;
  app::system::GameSoundController sound(nullptr, nullptr);
  sound.SetVolume(9, 0.0f, 0.0f);
  engine_.sound = &sound;
  system_ = std::make_unique<app::game::action::script::ActionGameScriptSystem>(scripts_.get());
  talks_ = std::make_unique<TalkManager>(1, nullptr);
  world_.AddObserver(talks_.get());
  app::game::action::SetScriptTalkManager(talks_.get());
  TalkStoryLink link(talks_.get());
  ASSERT_TRUE(Settle());

  ASSERT_NE(app::game::action::script::StartEventScript(system_.get(), 0x700, 0x700), nullptr);
  bool answered = false;
  ASSERT_TRUE(FramesUntil([&] {
    system_->Update();
    talks_->Update();
    if (!answered && talks_->IsMessageReady()) {
      answered = true;
      system_->AddScript(0x701, 0, 0, true, nullptr);
    }
    return TraceNow().size() == 3;
  }));
  EXPECT_EQ(TraceNow(), (std::vector<int>{3, 1, 1}));
  EXPECT_EQ(db_->GetTalkPlayCount(kTalk), 1u);
  const app::system::VolumeChannel channel = sound.volumes().channel(9);
  EXPECT_FLOAT_EQ(channel.target, 1.0f) << "the talk raises channel 9";
  EXPECT_FLOAT_EQ(channel.duration, 0.25f);
  engine_.sound = nullptr;
}

}  // namespace
}  // namespace story_test
