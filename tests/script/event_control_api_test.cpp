// The event-control script functions, the world notifications and the fade depth types.
#include <gtest/gtest.h>

#include "event_fixture.h"
#include "script/event/event_control_api.h"
#include "script/event/fade_depth_types.h"
#include "control/manager/character_control_manager.h"
#include "support/bare_action_world.h"
#include "game_data/database.h"
#include "world/action/action_world.h"
#include "world/game_world/game_world.h"
#include "world/game_world/world_notifications.h"

namespace app::system {
namespace {

using script::Script;
using script::ScriptValue;
using script::SetCurrentScript;
using Fakes = testing::FakeScriptEngineLink;
namespace api = script_api;

class QuietWorld : public GameWorld {
 public:
  QuietWorld() : GameWorld(qor::memory::GlobalAllocator()) {}

 protected:
  void OnShutdownRequested() override {}
  void OnStart() override {}
  void UpdateRunning(float) override {}
};

class RecordingObserver : public GameWorld::Observer {
 public:
  bool AcceptsNotification(uint32_t kind) override { return (kind & (256 | 512 | 1024)) != 0; }
  void OnNotification(const GameWorld::Notification& n) override {
    kinds.push_back(n.kind);
    if (n.kind == kWorldNotifyUIMessageResult) values.push_back(n.As<WorldNotificationForUIMessageResult>().result);
    if (n.kind == kWorldNotifyUIActionEnd) values.push_back(n.As<WorldNotificationForUIActionEnd>().action);
    if (n.kind == kWorldNotifyCutScene) values.push_back(n.As<WorldNotificationForCutScene>().words[0]);
  }
  std::vector<uint32_t> kinds;
  std::vector<uint32_t> values;
};

class EventControlApiTest : public script_test::EventScriptFixture {
 protected:
  void SetUp() override {
    EventScriptFixture::SetUp();
    Begin();
  }
  // A script to act as the running one: no module, it never runs.
  Script* Running(uint32_t id, uint32_t group = 0) {
    Script* s = system_->AddScript(id, group, 0, false, nullptr);
    SetCurrentScript(s);
    return s;
  }
  void TearDown() override {
    SetCurrentScript(nullptr);
    EventScriptFixture::TearDown();
  }
  // An action world over its own Database, the engine's current world while it lives.
  struct WorldOnDatabase {
    explicit WorldOnDatabase(app::system::testing::FakeScriptEngineLink& engine) : engine(engine) {
      engine.db = &database;
      engine.world = &world;
    }
    ~WorldOnDatabase() {
      engine.world = nullptr;
      engine.db = nullptr;
    }
    app::system::testing::FakeScriptEngineLink& engine;
    Database database{qor::memory::StaticAllocator()};
    game::action::ActionWorldServices services{[this] {
      game::action::ActionWorldServices s;
      s.database = &database;
      return s;
    }()};
    game::action::ActionWorld world{services, 0};
  };
};

TEST_F(EventControlApiTest, VariablesKeepTheFirstLoadAndIgnoreSetsOfMissingKeys) {
  Running(0x60);
  api::CVariableSetOrLoad(5, 1);
  api::CVariableSetOrLoad(5, 2);
  EXPECT_EQ(api::CVariableGet(5), 1);
  api::CVariableSet(7, 3);
  EXPECT_EQ(api::CVariableGet(7), 0);
  api::CVariableSet(5, -4);
  EXPECT_EQ(api::CVariableGet(5), -4);
  api::CVariableClearOrUnload(5);
  EXPECT_EQ(api::CVariableGet(5), 0);
  api::CVariableSetOrLoad(1, 1);
  api::CVariableSetOrLoad(2, 2);
  api::CVariableClearOrUnloadAll();
  EXPECT_EQ(api::CVariableGet(2), 0);

  // System variables are shared by the system's scripts.
  api::CSystemVariableSetOrLoad(9, 11);
  api::CSystemVariableSetOrLoad(9, 12);
  api::CSystemVariableSet(10, 1);
  Running(0x61);
  EXPECT_EQ(api::CSystemVariableGet(9), 11);
  EXPECT_EQ(api::CSystemVariableGet(10), 0);
  api::CSystemVariableSet(9, 13);
  EXPECT_EQ(api::CSystemVariableGet(9), 13);
  api::CSystemVariableClearOrUnload(9);
  EXPECT_EQ(system_->GetSystemVariable(9).kind(), ScriptValue::kEmpty);

  // Floats read truncated towards zero; other kinds read 0.
  Script* s = Running(0x62);
  s->variables().SetOrLoad(1, ScriptValue::Float(-2.75f));
  s->variables().SetOrLoad(2, ScriptValue::Text("seven"));
  EXPECT_EQ(api::CVariableGet(1), -2);
  EXPECT_EQ(api::CVariableGet(2), 0);
  SetCurrentScript(nullptr);
  EXPECT_EQ(api::CVariableGet(1), 0);  // no running script: nothing to read
}

TEST_F(EventControlApiTest, TheScriptFadeTakesFramesAtSixtyPerSecond) {
  Running(0x63);
  api::CFadeOut(9, 8, 7, 30);
  api::CFadeIn(5, 12);
  EXPECT_EQ(engine_.fades, (std::vector<Fakes::Fade>{{"StartFade", 2, 0, 1, 0.5f, 1.0f}, {"EndFade", 2, 0, 1, 0.2f, 0.0f}}));
}

TEST_F(EventControlApiTest, ScriptQueriesActOnTheCallersGroup) {
  Script* caller = Running(0x64, 0x70);
  Script* same = system_->AddScript(0x65, 0x70, 0, false, nullptr);
  Script* other = system_->AddScript(0x65, 0x71, 0, false, nullptr);
  api::CReferScript(0);
  EXPECT_EQ(caller->references(), 1u);
  EXPECT_EQ(same->references(), 1u);
  EXPECT_EQ(other->references(), 0u);
  EXPECT_FALSE(api::CIsReadyScript(0x65));  // still loading
  api::CRemoveScript(0x65);
  EXPECT_NE(same->flags() & Script::kFinished, 0u);
  EXPECT_EQ(other->flags() & Script::kFinished, 0u);
  api::CAddScript(0x66);
  Script* child = system_->FindScript(0x66, 0x70);
  ASSERT_NE(child, nullptr);
  EXPECT_EQ(child->parent_id(), 0x64u);
  EXPECT_NE(child->flags() & Script::kDeleteWhenEnded, 0u);
  EXPECT_FALSE(api::CIsScriptPause());
  EXPECT_FALSE(api::CIsBusyUserData());  // no database
}

TEST_F(EventControlApiTest, GameClearEndsTheActiveDepthFadesThenBlacksOutViewThree) {
  Running(0x67);
  engine_.active = {Fakes::Key(1, 0, 1), Fakes::Key(2, 0, 1), Fakes::Key(3, 1, 1)};
  api::CGameClear();
  EXPECT_EQ(engine_.fades, (std::vector<Fakes::Fade>{{"EndFade", 1, 0, 1, 0.25f, 0.0f},
                                                     {"EndFade", 2, 0, 1, 0.25f, 0.0f},
                                                     {"EndFade", 3, 1, 1, 0.25f, 0.0f},
                                                     {"StartFade", 3, 0, 1, 0.0f, 1.0f}}));
}

// In an action world the script fade mutes its event channel, and the game clear leaves
// the epilogue's retire record and mission in an automatic save and ends the world.
TEST_F(EventControlApiTest, InTheActionWorldTheFadeMutesTheEventsAndTheGameClearSaves) {
  Running(0x69);
  WorldOnDatabase on(engine_);
  Database& database = on.database;
  game::action::ActionWorld& world = on.world;
  api::CFadeOut(0, 0, 0, 30);
  EXPECT_TRUE(world.event_channel_muted());
  api::CGameClear();
  {
    qor::async::ScopedCriticalSection hold(database.lock());
    const UserDataForGeneralPurpose& general = database.save_data().slot_data().general;
    EXPECT_FLOAT_EQ(general.retire_position[0], 37.221f);
    EXPECT_FLOAT_EQ(general.retire_position[2], -220.235f);
    EXPECT_FLOAT_EQ(general.retire_direction, 2.5183878f);
    EXPECT_EQ(general.retire_stage, 0xA7FF8368u);
    EXPECT_EQ(general.current_stage, 0xA7FF8368u);
    EXPECT_EQ(general.saved_mission, 0xD8C30BE7u);
  }
  EXPECT_EQ(world.save_requests(), 1u);
  EXPECT_TRUE(world.shutdown_requested());
}

// The automatic save's volatility picks the world's save to the chosen slot; without
// it the automatic slot is asked for, which a Database without a scenario has none of.
TEST_F(EventControlApiTest, AVolatileAutoSaveGoesToTheChosenSlot) {
  Running(0x6A);
  WorldOnDatabase on(engine_);
  Database& database = on.database;
  game::action::ActionWorld& world = on.world;
  api::CAutoSave(false);
  EXPECT_EQ(database.save_data().save_state(), kSaveStateNone);
  api::CAutoSave(true);
  EXPECT_EQ(database.save_data().save_state(), kSaveStateSave);
  EXPECT_EQ(world.save_requests(), 2u);
}

// Character control counts as disabled while any player-control flag silences the
// player's input; outside an action world it never does.
TEST_F(EventControlApiTest, CharacterControlIsDisabledWhileAPlayerControlFlagIsSet) {
  Running(0x6B);
  EXPECT_FALSE(api::CIsDisableCharacterControl());
  test_support::BareActionWorld world{game::action::ActionWorldServices{}};
  LayerStepKey key = game::action::kStepAttachStage;
  world->GetNextStep(key, 3);  // the character managers: the world is not yet in play
  ASSERT_NE(world->control(), nullptr);
  engine_.world = world.get();
  EXPECT_TRUE(api::CIsDisableCharacterControl());
  world->control()->player_control().SetPlayerControlFlags(false, 4);
  EXPECT_FALSE(api::CIsDisableCharacterControl());
  world->control()->player_control().SetPlayerControlFlags(true, 2);  // a script lock
  EXPECT_TRUE(api::CIsDisableCharacterControl());
  engine_.world = nullptr;
}

TEST_F(EventControlApiTest, LeavingTheGameNeedsAWorld) {
  Running(0x68);
  api::CGameOver();
  EXPECT_TRUE(engine_.log.empty());
  engine_.record_fades = false;
  QuietWorld world;
  engine_.world = &world;
  api::CBackToTitle();
  EXPECT_EQ(engine_.log, (std::vector<std::string>{"scene_request(2147483649)"}));
  EXPECT_TRUE(world.shutdown_requested());
  EXPECT_EQ(engine_.hold & 1u, 1u);
  engine_.world = nullptr;
}

TEST_F(EventControlApiTest, NotificationsReachTheWorldsObserversAndNeedAWorld) {
  api::NotifyMessageEnd(-1);  // no world: nothing happens
  api::NotifyRequestSceneSkip();
  engine_.record_fades = false;
  QuietWorld world;
  RecordingObserver observer;
  world.AddObserver(&observer);
  world.AddObserver(system_.get());
  engine_.world = &world;
  api::NotifyMessageEnd(-1);
  api::NotifyUIActionEnd(5);
  api::NotifyUIActionEnd(6);
  api::NotifyUIActionEnd(8);
  EXPECT_EQ(observer.kinds, (std::vector<uint32_t>{256, 512, 512, 512}));
  EXPECT_EQ(observer.values, (std::vector<uint32_t>{0xFFFFFFFFu, 5, 6, 8}));

  api::NotifyRequestSceneSkip();  // the skip window is closed
  EXPECT_FALSE(system_->IsSkipRequested());
  system_->AllowSkip();
  system_->set_skip_window(true);
  EXPECT_TRUE(system_->IsSkipPromptShown());
  api::NotifyRequestSceneSkip();
  EXPECT_TRUE(system_->IsSkipRequested());
  EXPECT_FALSE(system_->IsSkipPromptShown());
  EXPECT_EQ(observer.values.back(), 2u);
  EXPECT_FALSE(system_->AcceptsNotification(512));
  world.RemoveObserver(system_.get());
  world.RemoveObserver(&observer);
  engine_.world = nullptr;
}

TEST(FadeDepthTypes, MapToTheirFadesAndTypesPastFiveDoNothing) {
  Fakes engine;
  const FadeAddress expected[] = {{1, 0, 0}, {1, 0, 1}, {1, 1, 1}, {2, 0, 1}, {3, 0, 1}, {3, 1, 1}};
  for (uint32_t type = 0; type < 6; ++type) {
    SCOPED_TRACE(type);
    const FadeAddress a = expected[type];
    engine.fades.clear();
    StartFadeForDepthType(&engine, type, 0.5f, 0.75f);
    EndFadeForDepthType(&engine, type, 0.25f);
    EXPECT_EQ(engine.fades, (std::vector<Fakes::Fade>{{"StartFade", a.view, a.layer, a.slot, 0.5f, 0.75f},
                                                      {"EndFade", a.view, a.layer, a.slot, 0.25f, 0.0f}}));
    const uint32_t key = Fakes::Key(a.view, a.layer, a.slot);
    engine.active = {key};
    engine.to_clear = {key};
    EXPECT_TRUE(IsFadeDepthTypeActive(&engine, type));
    EXPECT_FALSE(IsFadeDepthTypeFadingToColour(&engine, type));
    EXPECT_TRUE(IsFadeDepthTypeChanging(&engine, type));
    EXPECT_TRUE(IsFadeDepthTypeClearing(&engine, type));
  }
  engine.fades.clear();
  engine.active = {Fakes::Key(3, 1, 1)};
  StartFadeForDepthType(&engine, 6, 1.0f, 1.0f);
  EndFadeForDepthType(&engine, 7, 1.0f);
  EXPECT_TRUE(engine.fades.empty());
  EXPECT_FALSE(IsFadeDepthTypeActive(&engine, 6));
  EXPECT_FALSE(IsFadeDepthTypeActive(nullptr, 5));
}

TEST(EventControlApi, RegistersOnTopOfTheEngineAndCallsTheGameRegistrar) {
  ScriptManager manager(nullptr);
  static int calls = 0;
  SetActionGameScriptRegistrar([](AngelScript::asIScriptEngine*) { return ++calls, 0; });
  ASSERT_GE(RegisterScriptInterfaces(manager.engine()), 0);
  SetActionGameScriptRegistrar(nullptr);
  EXPECT_EQ(calls, 1);
  EXPECT_NE(manager.engine()->GetGlobalFunctionByDecl("void CYieldSetWaitParam(const int wait_param)"), nullptr);
  EXPECT_NE(manager.engine()->GetGlobalFunctionByDecl("void notify_request_scene_skip()"), nullptr);
  // The field screens' game-data getters are part of every engine's interface.
  EXPECT_NE(manager.engine()->GetGlobalFunctionByDecl("bool get_game_data_uint(int,uint &out)"), nullptr);
  EXPECT_NE(manager.engine()->GetGlobalFunctionByDecl("bool get_game_data_text(int,vptr &out)"), nullptr);
}

}  // namespace
}  // namespace app::system
