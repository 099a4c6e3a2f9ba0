#include "script/event_fixture.h"
#include "story/script/action_game_script_system.h"

namespace story_test {
namespace {

namespace story = app::game::action::script;
using Trace = std::vector<int>;

class ActionGameScripts : public script_test::EventScriptFixture {
 protected:
  void BeginActionGame() {
    Start();
    ASSERT_TRUE(script_test::RegisterEventTestInterface(scripts_->engine()));
    system_ = std::make_unique<story::ActionGameScriptSystem>(scripts_.get());
    ASSERT_TRUE(Settle());
  }
};

TEST_F(ActionGameScripts, TalkScriptsShareTheModuleWithTheirOwnArguments) {
  AddSource(app::system::script::kTalkScriptModuleId, R"(
    int main(uint talk) { trace(int(talk)); CYieldSetWaitMode(99); yield(); trace(int(talk) + 1); return 0; }
    void dtor() { trace(-1); })");
  AddSource(story::kCutSceneScriptModuleId, R"(
    int main(uint id, float a, float b, float c, float d, float e, float f, uint w0, uint w1, uint w2, uint w3, bool on) {
      trace(int(id)); trace(int(a + f)); trace(int(w0 + w3)); trace(on ? 1 : 0); return 0; }
    int cancel(uint id) { trace(-int(id)); return 0; })");
  BeginActionGame();
  story::Script* a = story::StartTalkScript(system_.get(), 10, 1, 10);
  story::Script* b = story::StartTalkScript(system_.get(), 20, 0, 20);
  ASSERT_NE(a, nullptr);
  ASSERT_NE(b, nullptr);
  ASSERT_TRUE(Settle());
  Pass(2);
  EXPECT_EQ(TraceNow(), (Trace{10, 20}));
  b->RequestCancel();  // no cancel function: straight to "dtor"
  Pass(4);
  EXPECT_EQ(TraceNow(), (Trace{10, 20, -1}));
  EXPECT_EQ(system_->FindScript(app::system::script::kTalkScriptModuleId, 20), nullptr);
  EXPECT_EQ(system_->FindScript(app::system::script::kTalkScriptModuleId, 10), a);
  // Both shared modules stay loaded while the system lives.
  EXPECT_NE(system_->FindSharedModule(app::system::script::kTalkScriptModuleId), nullptr);
  EXPECT_NE(system_->FindSharedModule(story::kCutSceneScriptModuleId), nullptr);

  ClearTrace();
  story::CutSceneScriptValues values;
  values.cut_scene_id = 7;
  values.floats[0] = 1.5f;
  values.floats[5] = 2.5f;
  values.words[0] = 3;
  values.words[3] = 4;
  values.byte = 9;
  ASSERT_NE(story::StartCutSceneScript(system_.get(), values, 7), nullptr);
  ASSERT_TRUE(Settle());
  Pass(3);
  EXPECT_EQ(TraceNow(), (Trace{7, 4, 7, 1}));
}

TEST_F(ActionGameScripts, CancelledCutSceneRunsItsCancel) {
  AddSource(app::system::script::kTalkScriptModuleId, "int main(uint talk) { return 0; }");
  AddSource(story::kCutSceneScriptModuleId, R"(
    int main(uint id, float a, float b, float c, float d, float e, float f, uint w0, uint w1, uint w2, uint w3, bool on) {
      CYieldSetWaitMode(99); yield(); trace(1); return 0; }
    int cancel(uint id) { trace(-int(id)); return 0; })");
  BeginActionGame();
  story::CutSceneScriptValues values;
  values.cut_scene_id = 5;
  story::Script* s = story::StartCutSceneScript(system_.get(), values, 5);
  ASSERT_TRUE(Settle());
  Pass(2);
  s->RequestCancel();
  Pass(4);
  EXPECT_EQ(TraceNow(), (Trace{-5}));
}

// The entry call: a "main" that yields answers 0 and leaves its context in the slot for
// the resume; one that finishes answers its result with the slot empty; no "main": 0 and
// the slot empty.
TEST_F(ActionGameScripts, TheCutSceneEntryKeepsAYieldingContext) {
  AddSource(app::system::script::kTalkScriptModuleId, "int main(uint talk) { return 0; }");
  AddSource(story::kCutSceneScriptModuleId, R"(
    int main(uint id, float a, float b, float c, float d, float e, float f, uint w0, uint w1, uint w2, uint w3, bool on) {
      if (on) { CYieldSetWaitMode(99); yield(); }
      return int(id + w2); })");
  BeginActionGame();
  Pass(2);
  app::system::ScriptModuleRef* module = system_->FindSharedModule(story::kCutSceneScriptModuleId);
  ASSERT_NE(module, nullptr);
  story::CutSceneScriptValues values;
  values.cut_scene_id = 40;
  values.words[2] = 2;
  AngelScript::asIScriptContext* slot = nullptr;
  EXPECT_EQ(story::ActionGameCutSceneScript(values).RunMain(&slot, module), 42u);
  EXPECT_EQ(slot, nullptr);
  values.byte = 1;
  EXPECT_EQ(story::ActionGameCutSceneScript(values).RunMain(&slot, module), 0u);
  ASSERT_NE(slot, nullptr);
  EXPECT_EQ(slot->GetState(), AngelScript::asEXECUTION_SUSPENDED);
  slot->Release();
  app::system::ScriptModuleRef none;
  slot = reinterpret_cast<AngelScript::asIScriptContext*>(&none);
  EXPECT_EQ(story::ActionGameCutSceneScript(values).RunMain(&slot, &none), 0u);
  EXPECT_EQ(slot, nullptr);
}

}  // namespace
}  // namespace story_test
