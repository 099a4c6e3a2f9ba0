// The game script API as event scripts call it: every declaration registers in the fixed
// order after the event-control functions; outside the action world the queries answer
// their neutral values and the requests do nothing; the items, flags, tutorial mask,
// retire record, event objects, menus and sky stage over a Database and a bare world.
#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <memory>
#include <string>

#include "effects_sound/game_sound/game_sound_controller.h"
#include "game_data/game_records_disc.h"
#include "script/system_api_fixture.h"
#include "asbc/compiler.h"
#include "story/karma/karma_script_api.h"
#include "story/karma/pirate_karma_manager.h"
#include "story/script/game_script_api.h"
#include "story/story_script_interfaces.h"
#include "support/bare_action_world.h"
#include "support/fake_story_services.h"
#include "world/action/action_world_menus.h"
#include "world/action/game_data_manager.h"
#include "world/game_world/game_event_holder.h"
#include "world/game_world/game_event_manager.h"

namespace app::game::action {
namespace {

using game_data_test::kHerb;
using game_data_test::kMissionKey;
using game_data_test::kOre;

constexpr uint32_t kRestrictedFlag = 0x7CE17145u;
constexpr uint32_t kNeutralStage = 0xA7FF8368u;
constexpr uint32_t kAllLockBits = 0x3FFFFu;

class GameScriptApiTest : public game_data_test::GameRecordsTest {
 protected:
  // The flag table knows the restriction flag and one plain flag.
  void WriteExtraTables() override {
    WriteTable("game_flag", "record 0x7CE17145\nrecord 0x1ED5E0EA\nrecord 0x200\nrecord hash:indexed_flags\nu32 0x200\n");
  }
  void SetUp() override {
    GameRecordsTest::SetUp();
    if (HasFatalFailure()) return;
    InstallStoryScriptInterfaces();
    runner_ = std::make_unique<script_test::ScriptRunner>();
    ASSERT_TRUE(runner_->registered());
    runner_->Use(db_.get());
  }
  void TearDown() override {
    runner_.reset();
    UninstallStoryScriptInterfaces();
    GameRecordsTest::TearDown();
  }
  // A bare action world that the engine link names as the current world.
  std::unique_ptr<test_support::BareActionWorld> EnterWorld() {
    ActionWorldServices services;
    services.database = db_.get();
    auto world = std::make_unique<test_support::BareActionWorld>(services);
    runner_->link.world = world->get();
    return world;
  }
  void LeaveWorld(std::unique_ptr<test_support::BareActionWorld>& world) {
    runner_->link.world = nullptr;
    world.reset();
  }
  app::system::UserDataForGeneralPurpose General() {
    qor::async::ScopedCriticalSection hold(db_->lock());
    return db_->save_data().slot_data().general;
  }
  int32_t Items(uint32_t id) { return game_script::CGetItem(id); }

  std::unique_ptr<script_test::ScriptRunner> runner_;
};

// Every row of the three families and the talk table is callable, in the order scripts
// are compiled against: after the event-control functions, talks, world, characters,
// tutorials.
TEST_F(GameScriptApiTest, EveryDeclarationRegistersInItsOrder) {
  AngelScript::asIScriptEngine* engine = runner_->engine();
  auto index_of = [&](const char* declaration) -> int {
    AngelScript::asIScriptFunction* f = engine->GetGlobalFunctionByDecl(declaration);
    for (AngelScript::asUINT i = 0; f != nullptr && i < engine->GetGlobalFunctionCount(); ++i)
      if (engine->GetGlobalFunctionByIndex(i) == f) return static_cast<int>(i);
    return -1;
  };
  EXPECT_EQ(WorldScriptFunctions().size(), 17u);
  EXPECT_EQ(CharacterScriptFunctions().size(), 12u);
  EXPECT_EQ(TutorialScriptFunctions().size(), 4u);
  EXPECT_EQ(CutSceneScriptFunctions().size(), 19u);
  int last = index_of("void CYieldSetWaitParam(const int wait_param)");
  ASSERT_GE(last, 0);
  const int talk = index_of("void CTalkLoad(const uint talk_id, const uint talk_type, const bool is_auto_start)");
  EXPECT_GT(talk, last) << "the talk table opens the game script API";
  last = index_of("void CClearMobTalk(const uint mob_id)");
  EXPECT_GT(last, talk);
  for (const auto* table : {&WorldScriptFunctions(), &CharacterScriptFunctions(), &CutSceneScriptFunctions(),
                            &TutorialScriptFunctions()}) {
    for (const GameScriptFunction& f : *table) {
      const int at = index_of(f.declaration);
      EXPECT_GT(at, last) << f.declaration;
      last = at;
    }
  }
}

// The byte-code compiler registers the complete interface: a script calling each of the
// cut-scene functions by its exact signature compiles and validates.
TEST_F(GameScriptApiTest, AsbcCompilesAgainstTheCutSceneFunctions) {
  const std::string source = R"(
    int main() {
      CutSceneRegisterCharacter(1, 2, 3, 4, 0, 1, 0, 0, false);
      CutSceneUnregisterCharacter(1, 2, 3, 1);
      CutSceneSetFadeTime(0.5, 0.5);
      CutSceneSetFadeDepthType(0, -1);
      CutSceneAddCutNo(1, 1, 0, 0.0, 0.0, 0.0);
      CutSceneClearAllCutNo(1);
      CutSceneStart(1);
      CutSceneRequestStart(1);
      CutSceneHide(1);
      CutSceneEnd(1);
      bool all = CutSceneIsReady(1) && CutSceneIsStart(1) && CutSceneIsEnd(1);
      uint form = CharacterGetFormID(4);
      CharacterChangeForm(4, form, 1);
      CutSceneSetTalk(1, 0, 5);
      CutSceneCutAddCommandCameraParamBody(1, 1, 0.5, 1.0, 2.0, 3.0, 45.0, 10.0);
      CutSceneCutAddCommandCameraParamTarget(1, 1, 0.5, 1.0, 2.0, 3.0, 10.0);
      CutSceneCutAddCommandMotionCurrentPlay(1, 1, 0.5, 7, 8, 10.0);
      return all ? 1 : 0;
    })";
  std::vector<uint8_t> bytes;
  std::string error;
  EXPECT_TRUE(asbc::CompileScript("cut_scene.as", source, &bytes, &error)) << error;
  EXPECT_FALSE(bytes.empty());
}

// No action world: queries are neutral, requests change nothing; the Database's flags,
// items and the talk's sound channel need no world.
TEST_F(GameScriptApiTest, OutsideTheActionWorldTheAnswersAreNeutral) {
  PirateKarmaManager karma(db_.get(), nullptr, 0, nullptr, 0);
  SetScriptKarmaManager(&karma);
  struct Case {
    const char* expression;
    uint32_t expected;
  };
  const Case cases[] = {
      {"CGetKarma(0)", 0},
      {"CPlayableCharacterIsSpecialForm() ? 1 : 0", 0},
      {"CPlayableCharacterIsNeutralState() ? 1 : 0", 1},
      {"CTalkGetPauseMode(1)", 0},
      {"CIsTalking(1) ? 1 : 0", 0},
  };
  for (const Case& c : cases)
    EXPECT_EQ(runner_->RunUint(std::string("return uint(") + c.expression + ");"), c.expected) << c.expression;
  SetScriptKarmaManager(nullptr);

  app::system::GameSoundController sound(nullptr, nullptr);
  sound.SetVolume(9, 0.0f, 0.0f);
  runner_->link.sound = &sound;
  runner_->RunVoid(
      "CTalkStart(1);"
      "CRequestFastTravel(1, 2, 3, 0); CRequestFastTravelStage(5, 1, 2, 3, 0);"
      "CCreateFellowCharacter(1, 2, 0, 0, 0, 0); CDestroyFellowCharacter();"
      "CAnnihilationEnemy(0, 0, 0, 10, 10); CGoSkyStage(0x41CF7816);"
      "CPlayableCharacterClearSpecialForm(); CPlayableCharacterRequestNeutralState();"
      "CPlayableCameraFocusControllerPlay(1, 2, 3); CTutorialDispWindow(4); CSetTutorialMenuID(1);"
      "COpenMenu(0x1FF08F4F); CEventObjectOn(1, 2, 3); CEventObjectOff(1); CStartDigUpTreasureEvent();"
      "CHideMissionPurposeUI(); CShowMissionPurposeUI(); CHideFieldUserInterface(); CDispFieldUserInterface();");
  EXPECT_FLOAT_EQ(sound.volumes().channel(9).target, 1.0f) << "the talk's channel rises without a talk manager";
  runner_->link.sound = nullptr;

  EXPECT_EQ(runner_->RunUint("CGameFlagSet(0x200, true); return CGameFlagGet(0x200) ? 1 : 0;"), 1u);
  EXPECT_EQ(runner_->RunUint("CGiveItem(0x10, 2); return uint(CGetItem(0x10));"), 2u);
  runner_->Use(nullptr);
  EXPECT_EQ(runner_->RunUint("return (CGameFlagGet(0x200) ? 1 : 0) + uint(CGetItem(0x10));"), 0u)
      << "without a Database";
}

// A negative count takes away what is held and never goes below 0.
TEST_F(GameScriptApiTest, NegativeGiveItemStopsAtZero) {
  struct Step {
    uint32_t item;
    int32_t count;
    int32_t held;
  };
  const Step steps[] = {
      {kHerb, 5, 5}, {kHerb, -2, 3}, {kHerb, -10, 0}, {kHerb, 1, 1}, {kHerb, INT_MIN, 0},
      {kOre, -1, 0}, {kOre, 7, 5},   {kOre, -4, 1},
  };
  for (const Step& s : steps) {
    game_script::CGiveItem(s.item, s.count);
    EXPECT_EQ(Items(s.item), s.held) << s.item << " " << s.count;
  }
  // The mission's volatile items go; the others stay.
  game_script::CGiveItem(kMissionKey, 1);
  EXPECT_EQ(runner_->RunUint("CClearVolatileMissionItems(); return uint(CGetItem(0x17) * 10 + CGetItem(0x11));"), 1u);
}

TEST_F(GameScriptApiTest, TutorialInputLocksTheKindsLeftOut) {
  struct Case {
    uint32_t input;
    uint32_t mask;
  };
  const Case cases[] = {
      {kAllLockBits, 0},                      // every kind usable
      {0, kAllLockBits},                      // every kind locked
      {0xFFFC0000u, kAllLockBits},            // bits 18 and above count for nothing
      {kAllLockBits & ~(1u << 2), 1u << 14},  // kind 2 locks input 14
      {kAllLockBits & ~(1u << 14), 1u << 7},  // kind 14 locks input 7
  };
  for (const Case& c : cases) {
    game_script::CTutorialControlInput(c.input);
    EXPECT_EQ(General().tutorial_input_restriction, c.mask) << std::hex << c.input;
  }
}

// Degrees become radians; outside the world the stage is the neutral one, inside the
// world's current stage.
TEST_F(GameScriptApiTest, RetirePositionKeepsRadiansAndTheStage) {
  runner_->RunVoid("CPlayableCharacterRetirePosition(1.5, 2.5, -3.5, 180);");
  app::system::UserDataForGeneralPurpose general = General();
  EXPECT_FLOAT_EQ(general.retire_position[0], 1.5f);
  EXPECT_FLOAT_EQ(general.retire_position[2], -3.5f);
  EXPECT_NEAR(general.retire_direction, 3.14159265f, 1e-5f);
  EXPECT_EQ(general.retire_stage, kNeutralStage);
  EXPECT_EQ(general.current_stage, kNeutralStage);

  auto world = EnterWorld();
  game_script::CPlayableCharacterRetirePosition(0.0f, 0.0f, 0.0f, -90.0f);
  general = General();
  EXPECT_NEAR(general.retire_direction, -1.57079633f, 1e-5f);
  EXPECT_EQ(general.retire_stage, (*world)->current_stage_id());
  EXPECT_EQ(general.current_stage, (*world)->current_stage_id());
  LeaveWorld(world);
}

TEST_F(GameScriptApiTest, OpenMenuAnswersOnlyTheDressMenuCrc) {
  auto world = EnterWorld();
  for (uint32_t crc : {0u, 0x9D3B1CCBu, 0x1FF08F4Eu}) {
    game_script::COpenMenu(crc);
    EXPECT_EQ((*world)->requested_menu_id(), 0u) << std::hex << crc;
  }
  game_script::COpenMenu(0x1FF08F4Fu);
  EXPECT_EQ((*world)->requested_menu_id(), kDressMenuId);
  EXPECT_EQ((*world)->current_menu_id(), kDressMenuId) << "no scene manager: granted at once";
  LeaveWorld(world);
}

TEST_F(GameScriptApiTest, SkyStageTargets) {
  const float player[3] = {10.0f, 20.0f, 30.0f};
  struct Case {
    uint32_t id;
    uint32_t stage;
    float x, y, z;
  };
  // The sample folder has no stage base records: their offsets read 0.
  const Case cases[] = {
      {0x12345678u, kNeutralStage, 10.0f, 3000.0f, 30.0f},
      {kNeutralStage, kNeutralStage, 10.0f, 3000.0f, 30.0f},
      {0x41CF7816u, 0x41CF7816u, 110.0f, 80.0f, -70.0f},
      {0xD8C629ACu, 0xD8C629ACu, 15.0f, 50.0f, 130.0f},
  };
  for (const Case& c : cases) {
    const SkyStageTarget t = ChooseSkyStage(db_.get(), c.id, player);
    EXPECT_EQ(t.stage_id, c.stage) << std::hex << c.id;
    EXPECT_FLOAT_EQ(t.position[0], c.x);
    EXPECT_FLOAT_EQ(t.position[1], c.y);
    EXPECT_FLOAT_EQ(t.position[2], c.z);
  }
  // Without a player the world's sky stage stays unset.
  auto world = EnterWorld();
  game_script::CGoSkyStage(0x12345678u);
  EXPECT_EQ((*world)->sky_stage_id(), 0u);
  LeaveWorld(world);
}

// A mission's object is bound unless its mission may progress while restricted; a bound
// object starts off while the restriction flag is set. Tutorial requests reach the
// mission manager only inside the world.
TEST_F(GameScriptApiTest, EventObjectsAndTutorialsFollowTheMissions) {
  app::system::CreateGameEventHolder();
  testing::FakeStoryServices story;
  story.unrestricted_mission = 0x77;
  game_script::CTutorialDispWindow(3);
  EXPECT_TRUE(story.log.empty()) << "outside the world";

  auto world = EnterWorld();
  app::system::GameEventManager* events = app::system::GetGameEventManager();
  ASSERT_NE(events, nullptr);
  struct Case {
    bool missions;
    bool restricted;
    uint32_t mission;
    bool bound, enabled;
  };
  const Case cases[] = {
      {true, true, 0x55, true, false},   // bound and restricted
      {true, false, 0x55, true, true},   // bound, free to progress
      {true, true, 0x77, false, true},   // its mission may progress while restricted
      {true, true, 0, false, true},      // no mission
      {false, true, 0x55, false, true},  // no mission manager
  };
  uint32_t id = 100;
  for (const Case& c : cases) {
    story.mission_manager = c.missions;
    game_script::CControlProgressMission(!c.restricted);
    EXPECT_EQ(game_script::CGameFlagGet(kRestrictedFlag), c.restricted);
    game_script::CEventObjectOn(++id, 4, c.mission);
    app::system::EventObjectEntry entry{};
    ASSERT_TRUE(events->FindEventObject(id, &entry));
    EXPECT_EQ(entry.mission_controlled != 0, c.bound) << id;
    EXPECT_EQ(entry.enabled != 0, c.enabled) << id;
    EXPECT_EQ(entry.value, 0xFFFFFFFFu);
  }
  story.mission_manager = false;
  game_script::CSetTutorialMenuID(1);
  EXPECT_TRUE(story.log.empty()) << "no mission manager";
  story.mission_manager = true;
  game_script::CTutorialDispWindow(3);
  game_script::CSetTutorialMenuID(5);
  EXPECT_EQ(story.log, (std::vector<std::string>{"RequestTutorialWindow(3)", "RequestTutorialMenu(5)"}));
  LeaveWorld(world);
  app::system::DestroyGameEventHolder();
}

// One event script inside the world calls each family in turn: the fakes log the requests
// that leave the story layer in the script's order, and the rest lands in the Database and
// the world.
TEST_F(GameScriptApiTest, AnEventScriptReachesEveryFamily) {
  testing::FakeStoryServices story;
  story.mission_manager = true;
  auto world = EnterWorld();
  ASSERT_EQ((*world)->fast_travel_state(), 14u);
  runner_->link.fades.clear();  // the world's own fades at its start
  runner_->RunVoid(
      "CTalkLoad(7, 0, false);"                                   // talks: no talk manager
      "CGameFlagSet(0x200, true);"                                // flags
      "CGiveItem(0x10, 3);"                                       // items
      "CFadeOutForMission();"                                     // world
      "CTutorialDispWindow(3);"                                   // tutorials
      "CPlayableCharacterRetirePosition(1.0, 2.0, 3.0, 0.0);"     // characters
      "CAnnihilationEnemy(0, 0, 0, 10, 10);"                      // enemies: none in this world
      "COpenMenu(0x1FF08F4F);"                                    // menus
      "CutSceneStart(1);"                                         // cut scenes: no player
      "CSetTutorialMenuID(5);"
      "CRequestFastTravelStage(0x41CF7816, 4.0, 5.0, 6.0, 0.0);"
      "CFadeInForMission();");
  EXPECT_EQ(story.log, (std::vector<std::string>{"RequestTutorialWindow(3)", "RequestTutorialMenu(5)"}));
  using Fade = app::system::testing::FakeScriptEngineLink::Fade;
  EXPECT_EQ(runner_->link.fades,
            (std::vector<Fade>{{"StartFade", 1, 0, 0, 0.5f, 1.0f}, {"EndFade", 1, 0, 0, 0.5f, 0.0f}}));
  EXPECT_TRUE(game_script::CGameFlagGet(0x200));
  EXPECT_EQ(Items(0x10), 3);
  EXPECT_FLOAT_EQ(General().retire_position[1], 2.0f);
  EXPECT_EQ((*world)->requested_menu_id(), kDressMenuId);
  EXPECT_EQ((*world)->fast_travel_state(), 0u) << "the travel was requested";
  EXPECT_TRUE(runner_->RunBool("return CutSceneIsEnd(1);"));
  LeaveWorld(world);
}

// Out and back in: the fade of view 1, the event channel and the field display.
TEST_F(GameScriptApiTest, MissionFadesGoOutAndComeBack) {
  app::system::GameDataManager* data = app::system::GameDataManager::CreateInstance();
  app::system::GameSoundController sound(nullptr, nullptr);
  runner_->link.sound = &sound;
  game_script::CFadeOutForMission();
  EXPECT_FALSE(data->hud_visible());
  EXPECT_FLOAT_EQ(sound.volumes().channel(11).target, 0.0f);
  game_script::CHideMissionPurposeUI();
  game_script::CHideMissionPurposeUI();
  game_script::CShowMissionPurposeUI();
  EXPECT_EQ(data->mission_display_counter(), -1);
  game_script::CFadeInForMission();
  EXPECT_TRUE(data->hud_visible());
  EXPECT_FLOAT_EQ(sound.volumes().channel(11).target, 1.0f);
  using Fade = app::system::testing::FakeScriptEngineLink::Fade;
  EXPECT_EQ(runner_->link.fades,
            (std::vector<Fade>{{"StartFade", 1, 0, 0, 0.5f, 1.0f}, {"EndFade", 1, 0, 0, 0.5f, 0.0f}}));
  runner_->link.sound = nullptr;
  app::system::GameDataManager::DestroyInstance();
}

}  // namespace
}  // namespace app::game::action
