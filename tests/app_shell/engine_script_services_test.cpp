// The action world's script starts over the engine: talks, automatic talks and cut scenes
// reach the active event script system with their arguments and stay until the world
// removes them.
#include "app_shell/engine_script_services.h"
#include "script/event_fixture.h"
#include "story/script/action_game_script_system.h"
#include "world/game_world/game_event_holder.h"

namespace app {
namespace {

namespace story = game::action::script;
using Trace = std::vector<int>;

class EngineScriptStarts : public script_test::EventScriptFixture {
 protected:
  void BeginActive() {
    Start();
    ASSERT_TRUE(script_test::RegisterEventTestInterface(scripts_->engine()));
    active_ = new story::ActionGameScriptSystem(scripts_.get());
    ASSERT_TRUE(system::SetActiveScriptSystem(active_, [](system::script::ScriptSystem* s) { delete s; }));
    ASSERT_TRUE(Settle());
  }
  void TearDown() override {
    system::DeleteActiveScriptSystem();
    EventScriptFixture::TearDown();
  }
  void Run(int passes) {
    for (int i = 0; i < passes; ++i) active_->Update();
  }

  EngineScriptServices services_{nullptr};
  story::ActionGameScriptSystem* active_ = nullptr;
};

TEST_F(EngineScriptStarts, StartsNothingWithoutAnActiveSystem) {
  const float zero[3] = {};
  const uint32_t values[4] = {};
  EXPECT_EQ(services_.StartTalkScript(1, 1), nullptr);
  EXPECT_EQ(services_.StartAutoTalkScript(1, 2), nullptr);
  EXPECT_EQ(services_.StartCutSceneScript(1, zero, zero, values, 0, true), nullptr);
  EXPECT_TRUE(services_.IsEventScriptSystemIdle());
}

TEST_F(EngineScriptStarts, ATalkRunsWithItsIdAndWaitsForTheWorldToRemoveIt) {
  AddSource(system::script::kTalkScriptModuleId, "int main(uint talk) { trace(int(talk)); return 0; }");
  AddSource(story::kCutSceneScriptModuleId, "int main(uint id, float a, float b, float c, float d, float e, "
                                            "float f, uint w0, uint w1, uint w2, uint w3, bool on) { return 0; }");
  BeginActive();
  void* talk = services_.StartTalkScript(33, 0);
  ASSERT_NE(talk, nullptr);
  EXPECT_FALSE(services_.IsEventScriptSystemIdle()) << "a talk is about to run";
  ASSERT_TRUE(Settle());
  Run(4);
  EXPECT_EQ(TraceNow(), (Trace{33}));
  EXPECT_TRUE(services_.IsScriptWaiting(talk)) << "ended, kept for the world";
  EXPECT_EQ(active_->FindScript(system::script::kTalkScriptModuleId, 0), talk);
  services_.RemoveScript(talk);
  Run(1);  // removed scripts go at the next pass
  EXPECT_EQ(active_->FindScript(system::script::kTalkScriptModuleId, 0), nullptr);
  EXPECT_TRUE(services_.IsEventScriptSystemIdle());
}

TEST_F(EngineScriptStarts, ACutSceneGetsItsPointValuesAndSkipAndACancelRunsItsCancel) {
  AddSource(system::script::kTalkScriptModuleId, "int main(uint talk) { return 0; }");
  AddSource(story::kCutSceneScriptModuleId, R"(
    int main(uint id, float x, float y, float z, float rx, float ry, float rz, uint w0, uint w1, uint w2, uint w3,
             bool skip) {
      trace(int(id)); trace(int(x + ry)); trace(int(w0 * 1000 + w1 * 100 + w2 * 10 + w3)); trace(skip ? 1 : 0);
      CYieldSetWaitMode(99); yield(); trace(99); return 0; }
    int cancel(uint id) { trace(-int(id)); return 0; })");
  BeginActive();
  const float position[3] = {4.0f, 0.0f, 0.0f};
  const float rotation[3] = {0.0f, 2.0f, 0.0f};
  const uint32_t values[4] = {1, 2, 3, 4};
  void* cut = services_.StartCutSceneScript(12, position, rotation, values, 7, true);
  ASSERT_NE(cut, nullptr);
  ASSERT_TRUE(Settle());
  Run(3);
  EXPECT_EQ(TraceNow(), (Trace{12, 6, 1234, 1}));
  EXPECT_EQ(active_->FindScript(story::kCutSceneScriptModuleId, 7), cut) << "in the group given";
  services_.CancelScript(cut);
  Run(4);
  EXPECT_EQ(TraceNow(), (Trace{12, 6, 1234, 1, -12}));
  EXPECT_TRUE(services_.IsScriptWaiting(cut));
  services_.RemoveScript(cut);
}

}  // namespace
}  // namespace app
