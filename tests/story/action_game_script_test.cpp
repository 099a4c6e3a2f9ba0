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

}  // namespace
}  // namespace story_test
