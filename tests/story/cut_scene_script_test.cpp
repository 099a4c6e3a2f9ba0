// Cut-scene scripts: an event script loads, starts and waits for a cut scene's own script
// (wait modes 5 then 4) through the game script API, the preloads, and a script unloaded
// while it runs or after it finished.
#include "cut_fixture.h"
#include "script/event_fixture.h"
#include "script/system/system_script_api.h"
#include "story/story_script_interfaces.h"

namespace story_test {
namespace {

using Trace = std::vector<int>;
constexpr uint32_t kScene = 0xC5;

class CutSceneScripts : public script_test::EventScriptFixture {
 protected:
  void SetUp() override {
    EventScriptFixture::SetUp();
    app::game::action::InstallStoryScriptInterfaces();
  }
  void TearDown() override {
    if (system_ != nullptr) system_->ClearCutScenePlayer();
    player_.reset();
    app::system::DeleteActiveScriptSystem();
    EventScriptFixture::TearDown();
    app::game::action::UninstallStoryScriptInterfaces();  // later tests register the talk table themselves
  }
  // The cut scene's own module "<id>.asb" in the second "cutscene" folder.
  void AddCutSceneSource(uint32_t id, const std::string& source) {
    if (!compiler_) {
      compiler_ = std::make_unique<app::system::ScriptManager>(nullptr);
      ASSERT_TRUE(script_test::RegisterEventTestInterface(compiler_->engine()));
    }
    const std::string name = asset_test::HexName(id);
    AngelScript::asIScriptModule* module = script_test::BuildModule(compiler_->engine(), name.c_str(), source);
    ASSERT_NE(module, nullptr) << source;
    mkdisc::DiscFile file;
    file.path = "cutscene/" + name + ".asb";
    file.bytes = script_test::SaveModule(module);
    module->Discard();
    ASSERT_TRUE(disc_.Write(file.path, file.bytes));
    listed_.push_back(file);
  }
  void BeginWithPlayer() {
    Begin();
    ASSERT_TRUE(app::system::SetActiveScriptSystem(system_.get(), &KeepScriptSystem));
    player_ = std::make_unique<CutScenePlayer>(1, &world_, nullptr, scripts_.get());
    system_->SetCutScenePlayer(player_.get());
  }
  void Tick() {
    Frame();
    system_->Update();
    player_->Update(1.0f / 60.0f);
  }
  bool TicksUntil(const std::function<bool()>& done, int ticks = 100000) {
    for (int i = 0; i < ticks; ++i) {
      Tick();
      if (done()) return true;
      qor::async::Sleep(0);
    }
    return false;
  }

  RecordingCutWorld world_;
  std::unique_ptr<CutScenePlayer> player_;
};

TEST_F(CutSceneScripts, AnEventScriptWaitsForACutSceneScriptThatYieldsTenTimes) {
  AddSource(0x100, R"(
    int main() {
      CSceneSetValue(7);
      CSceneLoad(0xC5);
      CYieldSetWaitMode(5); yield();
      trace(1);
      CSceneStart(0x999);
      CYieldSetWaitMode(4); yield();
      trace(2);
      CSceneUnload(0xC5);
      trace(3);
      return 0;
    })");
  AddCutSceneSource(kScene, R"(
    int main(uint id, uint value) {
      trace(int(id)); trace(int(value));
      for (int i = 0; i < 10; ++i) { trace(100 + i); yield(); }
      return 0;
    }
    int cancel(uint id, uint value) { trace(-1); return 0; })");
  BeginWithPlayer();
  ASSERT_NE(system_->AddScript(0x100, 0, 0, true, nullptr), nullptr);
  ASSERT_TRUE(TicksUntil([] {
    const Trace t = TraceNow();
    return !t.empty() && t.back() == 3;
  }));
  Trace expected{1, int(kScene), 7};
  for (int i = 0; i < 10; ++i) expected.push_back(100 + i);
  expected.push_back(2);
  expected.push_back(3);
  EXPECT_EQ(TraceNow(), expected);  // finished: the unload ran no "cancel"
  EXPECT_TRUE(player_->IsCutSceneScriptFinished(kScene));
  EXPECT_FALSE(player_->HasCurrentCutScene());
  EXPECT_EQ(player_->camera_mode(), app::game::action::kCameraModeNone);
  EXPECT_EQ(scripts_->ModuleUsers("000000c5"), 0u);
}

TEST_F(CutSceneScripts, LoadsKeepTheFirstValueAndPreloadsKeepTheModule) {
  AddCutSceneSource(kScene, R"(
    int main(uint id, uint value) { trace(int(value)); yield(); yield(); return 0; }
    int cancel(uint id, uint value) { trace(-int(value)); return 0; })");
  BeginWithPlayer();
  // Started before its module loaded: "main" runs once the load is done.
  player_->LoadCutSceneScript(kScene, 4);
  player_->LoadCutSceneScript(kScene, 5);
  player_->RunCutSceneScript(kScene, 0);
  ASSERT_TRUE(TicksUntil([] { return !TraceNow().empty(); }));
  EXPECT_EQ(TraceNow(), (Trace{4}));
  EXPECT_FALSE(player_->IsCutSceneScriptFinished(kScene));
  // Unloaded while it runs: "cancel" with its value.
  player_->UnloadCutSceneScript(kScene);
  EXPECT_EQ(TraceNow(), (Trace{4, -4}));
  EXPECT_EQ(scripts_->ModuleUsers("000000c5"), 0u);

  // Preloaded: the load takes the resident module and the unload leaves it.
  ClearTrace();
  AngelScript::asIScriptEngine* engine = scripts_->engine();
  ASSERT_TRUE(TicksUntil([&] { return engine->GetModule("000000c5", AngelScript::asGM_ONLY_IF_EXISTS) == nullptr; }));
  EXPECT_FALSE(player_->IsPreloadReady(kScene));  // never preloaded and no module
  player_->PreloadCutScene(kScene);
  ASSERT_TRUE(TicksUntil([&] { return player_->IsPreloadReady(kScene); }));
  const uint32_t users = scripts_->ModuleUsers("000000c5");
  EXPECT_EQ(users, 1u);
  player_->LoadCutSceneScript(kScene, 9);
  EXPECT_EQ(scripts_->ModuleUsers("000000c5"), users);
  player_->RunCutSceneScript(kScene, 0);
  ASSERT_TRUE(TicksUntil([&] { return player_->IsCutSceneScriptFinished(kScene); }));
  player_->UnloadCutSceneScript(kScene);
  EXPECT_EQ(TraceNow(), (Trace{9}));
  EXPECT_EQ(scripts_->ModuleUsers("000000c5"), users);
  player_->ReleaseCutScenePreload(kScene);
  EXPECT_EQ(scripts_->ModuleUsers("000000c5"), 0u);
}

}  // namespace
}  // namespace story_test
