// The cut-scene functions of the game script API over the action world's cast: their
// answers without a linked player, the fade depth mapping, character registration by data
// type, and the road of a cut scene's own script that declares a cut with a command,
// starts it, waits for its end and ends it while the world's characters stay hidden.
#include <algorithm>

#include "characters/character.h"
#include "cut_fixture.h"
#include "entity/animation/animation_set.h"
#include "entity/core/entity_operations.h"
#include "script/event_fixture.h"
#include "story/cut/cut_scene_cast.h"
#include "story/script/game_script_api.h"
#include "script/system/system_script_api.h"
#include "story/story_script_interfaces.h"
#include "support/bare_action_world.h"

namespace story_test {
namespace {

namespace gs = app::game::action::game_script;
using app::game::action::ActionCutSceneCast;
using Trace = std::vector<int>;
constexpr uint32_t kScene = 0xC7;
constexpr uint32_t kCutReason = 0x40;

class CutSceneFunctions : public script_test::EventScriptFixture {
 protected:
  void SetUp() override {
    EventScriptFixture::SetUp();
    app::game::action::InstallStoryScriptInterfaces();
  }
  void TearDown() override {
    if (system_ != nullptr) system_->ClearCutScenePlayer();
    player_.reset();
    app::system::DeleteActiveScriptSystem();
    engine_.world = nullptr;
    walker_.reset();
    world_.reset();
    EventScriptFixture::TearDown();
    app::game::action::UninstallStoryScriptInterfaces();
  }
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
  void PlaceCut(uint32_t id, uint32_t cut, float frames) {
    formats::CutArchiveValues values{.cut_number = cut, .length_frames = frames};
    ASSERT_TRUE(disc_.Write("cutscene/" + asset_test::HexName(id) + "/" + asset_test::HexName(cut) + ".qarc",
                            formats::BuildCutArchive(values)));
  }
  // A bare action world as the current world, with one character of profile 0x900 in its
  // list; a player over the action world's cast, linked to the script system.
  void BeginWithPlayer() {
    world_ = std::make_unique<test_support::BareActionWorld>(app::game::action::ActionWorldServices{});
    core::EntitySystem::Get()->ReserveEntities(64);
    engine_.world = world_->get();
    walker_ = std::make_unique<app::actor::Character>("walker", 0);
    walker_->profile_id = 0x900;
    walker_->RemoveDisableFlags(1);
    world_->get()->AddCharacterId(core::AcquireActorId(walker_.get()));
    Begin();
    ASSERT_TRUE(app::system::SetActiveScriptSystem(system_.get(), &KeepScriptSystem));
    player_ = std::make_unique<CutScenePlayer>(1, &cut_world_, &cast_, scripts_.get());
    cast_.BindPlayer(player_.get());
    system_->SetCutScenePlayer(player_.get());
  }
  void Tick() {
    Frame();
    system_->Update();
    player_->Update(1.0f / 60.0f);
  }

  RecordingCutWorld cut_world_;
  ActionCutSceneCast cast_;
  std::unique_ptr<CutScenePlayer> player_;
  std::unique_ptr<test_support::BareActionWorld> world_;
  std::unique_ptr<app::actor::Character> walker_;
};

TEST_F(CutSceneFunctions, WithoutAPlayerTheQueriesAnswerTrueAndNothingHappens) {
  EXPECT_TRUE(gs::CutSceneIsReady(1));
  EXPECT_TRUE(gs::CutSceneIsStart(1));
  EXPECT_TRUE(gs::CutSceneIsEnd(1));
  gs::CutSceneRegisterCharacter(1, 2, 3, 4, 0, 0, 0, 0, false);
  gs::CutSceneStart(1);
  gs::CutSceneEnd(1);
  EXPECT_EQ(gs::CharacterGetFormID(4), 0u);
  EXPECT_TRUE(cast_.created().empty());
}

TEST_F(CutSceneFunctions, FadeDepthTypesAndRegistrationByDataType) {
  BeginWithPlayer();
  struct Case {
    int32_t start, end;
    uint32_t type;
  };
  const Case fades[] = {{5, 0, 1}, {0, 5, 1}, {5, 1, 3}, {5, -1, 6}, {0, 2, 6}};
  for (const Case& c : fades) {
    gs::CutSceneSetFadeDepthType(c.start, c.end);
    EXPECT_EQ(player_->end_fade_type(), c.type) << c.start << ", " << c.end;
  }

  // Data type 1 borrows the world's character of the profile; for a profile nobody has it
  // creates one; other data types do nothing.
  gs::CutSceneRegisterCharacter(kScene, 0x51, 0, 0x900, 0, 1, 1, 0, false);
  const uint32_t borrowed = app::game::action::CutSceneActorRegistry::Key(0x51, 0);
  ASSERT_NE(cast_.actors().Find(borrowed), nullptr);
  EXPECT_EQ(cast_.actors().Find(borrowed)->actor, walker_.get());
  EXPECT_EQ(cast_.actors().Find(borrowed)->end_show_type, 1u);
  EXPECT_TRUE(cast_.created().empty());
  gs::CutSceneRegisterCharacter(kScene, 0x52, 0, 0x901, 0, 1, 0, 0, false);
  ASSERT_EQ(cast_.created().size(), 1u);
  EXPECT_EQ(cast_.created().front().profile_id, 0x901u);
  gs::CutSceneRegisterCharacter(kScene, 0x53, 0, 0x902, 0, 2, 0, 0, false);
  EXPECT_EQ(cast_.created().size(), 1u);
  EXPECT_FALSE(gs::CutSceneIsReady(kScene)) << "a created character has not loaded";
  gs::CutSceneUnregisterCharacter(kScene, 0x51, 0, 7);
  EXPECT_EQ(cast_.actors().Find(borrowed), nullptr);

  // The form functions reach the world's character of the profile; its motions move it
  // by root motion only when asked to.
  ASSERT_TRUE(walker_->AttachAnimation(3, false));
  auto* animation = static_cast<core::EntityAnimation*>(walker_->animation);
  ASSERT_NE(animation->CreateAnimationSet(0, 2, 1, nullptr, 0, nullptr, 0), nullptr);
  for (const uint32_t enable : {0u, 1u, 7u}) {
    gs::CharacterChangeForm(0x900, qor::util::NameHash("FORM3"), enable);
    EXPECT_EQ(walker_->form_index(), 2u);
    for (const auto* layer : animation->current()->layers)
      EXPECT_EQ(layer->default_root_mode, enable != 0 ? 1u : 3u) << enable;
  }
  gs::CharacterChangeForm(0x901, qor::util::NameHash("FORM2"), 1);
  EXPECT_EQ(walker_->form_index(), 2u) << "nobody has that profile";
}

// The road: the cut scene's script declares its cut with a camera command, starts it and
// waits for its end; the cut plays its script-built stream and the world's characters are
// inactive from the start to the end.
TEST_F(CutSceneFunctions, AScriptDeclaresStartsAndEndsACutScene) {
  PlaceCut(kScene, 1, 30.0f);
  AddCutSceneSource(kScene, R"(
    int main(uint id, uint value) {
      CutSceneAddCutNo(id, 1, 0, 0.0, 0.0, 0.0);
      CutSceneCutAddCommandCameraParamTarget(id, 1, 0.5, 1.0, 2.0, 3.0, 10.0);
      CutSceneStart(id);
      trace(1);
      while (!CutSceneIsEnd(id)) yield();
      trace(2);
      CutSceneEnd(id);
      trace(3);
      return 0;
    })");
  BeginWithPlayer();
  player_->LoadCutSceneScript(kScene, 0);
  player_->RunCutSceneScript(kScene, 0);
  const app::game::action::CutCommandWriter empty(qor::memory::GlobalAllocator());
  uint32_t written = 0;
  uint64_t played = 0;
  bool hidden_while_playing = false;
  bool camera_targeted = false;
  for (int i = 0; i < 100000; ++i) {
    Tick();
    const Trace t = TraceNow();
    if (!t.empty() && t.back() == 3) break;
    if (t.empty()) {
      qor::async::Sleep(0);
      continue;
    }
    hidden_while_playing = hidden_while_playing || walker_->ReadDisableWord() == kCutReason;
    qor::async::ScopedCriticalSection hold(player_->lock());
    const float* to = player_->target_blend().to;
    camera_targeted = camera_targeted || (player_->camera_mode() == app::game::action::kCutCameraFixed &&
                                          to[0] == 1.0f && to[1] == 2.0f && to[2] == 3.0f);
    for (const auto* list : {&player_->current_cuts(), &player_->finished_cuts()}) {
      for (const auto& cut : *list) {
        played = std::max(played, cut->script_cursor);
        if (cut->script_writer != nullptr) written = std::max(written, cut->script_writer->used());
      }
    }
  }
  EXPECT_EQ(TraceNow(), (Trace{1, 2, 3}));
  EXPECT_GT(written, empty.used()) << "the camera command was written to the cut's stream";
  EXPECT_EQ(played, written - app::system::script::kCutRecordHead) << "and the cut passed it";
  EXPECT_TRUE(camera_targeted) << "the camera command switched to the fixed camera and its target";
  EXPECT_TRUE(hidden_while_playing);
  EXPECT_EQ(walker_->ReadDisableWord(), 0u) << "shown again at the end";
  EXPECT_FALSE(player_->HasCurrentCutScene());
}

}  // namespace
}  // namespace story_test
