// The scenario start over a database of small tables, the player actions the missions
// watch, the fallen companion's return and the battle music of the field.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "control/camera/game_camera.h"
#include "control/camera/game_camera_manager.h"
#include "effects_sound/game_sound/game_sound_controller.h"
#include "effects_sound/sound/sound_layer.h"
#include "formats/audio_kit_writer.h"
#include "host/kit/audio/testing.h"
#include "stage/streaming/stage_manager.h"
#include "scene/display/camera_view.h"
#include "behaviours/hero/extra_mode_control.h"
#include "characters/fellow_character.h"
#include "characters/playable_character.h"
#include "control/manager/character_control_manager.h"
#include "game_data/param_table_index.h"
#include "engine/tick/tick_manager.h"
#include "entity/core/entity_operations.h"
#include "entity/core/entity_system.h"
#include "game_data/param_disc.h"
#include "runtime/name_hash.h"
#include "support/fake_engine_link.h"
#include "support/fake_story_services.h"
#include "world/action/action_world.h"
#include "world/action/mission_actions.h"

namespace app::game::action {
namespace {

using qor::util::NameHashConst;

class ScenarioStart : public game_data_test::ParamDiscTest {
 protected:
  void SetUp() override {
    zk::CreateTickManager();
    WriteResidentTables();
    WriteTable("game_flag",
               "record hash:flag_free_battle_a\nrecord hash:flag_free_battle_b\nrecord hash:flag_free_battle_c\n"
               "record hash:flag_first_start\nrecord hash:flag_second_start\n"
               "record hash:flag_story_return\nrecord hash:flag_story_return_done\n"
               "record 0x4444\nrecord hash:indexed_flags\nu32 0 0 0 0 0x4444\n");
    // A scenario that requires add-on bits 1 and 2 (the playable record's add-on word).
    WriteTable("playable_param", "record 0x54\nu32 1 2 0x64 4\nf32 0 0 0 0\nu32 0 0\nu32 0x6 0\n");
    StartDatabase();
    ASSERT_TRUE(FrameUntil([&] { return db_->loaded(); }));
    services.database = db_.get();
  }
  void TearDown() override {
    ParamDiscTest::TearDown();
    zk::DeleteTickManager();
  }
  // The control manager, the game managers (the story's and the battle talks) and the
  // spawned player, as the load phase's steps build them.
  static void BuildPlayer(ActionWorld& world) {
    for (const system::LayerStepKey step : {kStepAttachStage, kStepCreateCharacterManagers}) {
      system::LayerStepKey key = step;
      world.GetNextStep(key, system::kWorldPhaseLoad);
    }
    system::LayerStepKey key = kStepRestoreCostumeSelection;
    if (const system::StepPoll poll = world.GetNextStep(key, system::kWorldPhaseLoad)) poll(&world, 0.0f);
  }
  // The Database's exit code word.
  uint32_t ExitCode() {
    qor::async::ScopedCriticalSection hold(db_->lock());
    return db_->save_data().exit_code;
  }
  void SetExitCode(uint32_t code) {
    qor::async::ScopedCriticalSection hold(db_->lock());
    db_->save_data().exit_code = code;
  }
  ActionWorldServices services;
};

TEST_F(ScenarioStart, AScenarioWithoutAllItsAddonsEndsThroughTheAddonMessage) {
  db_->LoadParamTable(system::kPlayableParam);
  ASSERT_TRUE(WaitTables({system::kPlayableParam}));
  const struct {
    uint32_t installed, state;
  } rows[] = {{0, 1}, {0x2, 1}, {0x4, 1}, {0x6, 0}, {0xFF, 0}};
  for (const auto& row : rows) {
    SCOPED_TRACE(row.installed);
    db_->save_data().scenario_id = 0x54;
    db_->save_data().installed_addon_mask = row.installed;
    ActionWorld world(services, 0x54);
    ASSERT_TRUE(world.StartScenario());
    EXPECT_EQ(world.dialog_state(), row.state);
  }
}

// The scan's add-ons become the installed mask; the scenario's add-on archive is registered
// and waited for while its add-on is installed, skipped when not, and removed at the end.
TEST_F(ScenarioStart, TheScenariosAddonArchiveComesWithItsAddonAndGoesWithTheWorld) {
  asset_test::PackedArchive addon;
  addon.Add("param/addon_only.bin", asset_test::Bytes("add-on"));
  ASSERT_TRUE(disc_.WriteAddon(2001, addon, 1));
  source_.SetItems({{2001, "Second"}});
  manager().addon_manager()->RequestScan(false);
  ASSERT_TRUE(asset_test::PumpUntil(manager(), [&] { return !manager().addon_manager()->IsBusy(); }));
  const struct {
    uint32_t scenario;
    uint16_t archive;
    bool registered;
  } rows[] = {{2, 1, true}, {3, 2, false}};
  for (const auto& row : rows) {
    SCOPED_TRACE(row.scenario);
    db_->save_data().installed_addon_mask = 0xFF;
    {
      ActionWorld world(services, row.scenario);
      system::LayerStepKey key = kStepOpenLoadingScreen;
      const system::StepPoll poll = world.GetNextStep(key, system::kWorldPhasePrepare);
      ASSERT_NE(poll, nullptr);
      ASSERT_TRUE(asset_test::PumpUntil(manager(), [&] { return poll(&world, 0.0f); }));
      EXPECT_EQ(world.addon_archive(), row.archive);
      EXPECT_EQ(db_->save_data().installed_addon_mask, 1u << 1) << "written from the scan";
      asset_test::Archives archives{manager()};
      EXPECT_EQ(archives.Ready(1, row.archive), row.registered);
      EXPECT_EQ(archives.Gone(1, row.archive), !row.registered);
    }
    ASSERT_TRUE(asset_test::PumpUntil(manager(), [&] { return asset_test::Archives{manager()}.Gone(1, row.archive); }))
        << "removed with the world";
  }
}

// The watch reads the player's status's mode entries and its extra modes.
TEST_F(ScenarioStart, TheMissionsHearThePlayersModeEntriesAndExtraModes) {
  testing::FakeStoryServices story;
  ActionWorld world(services, 7);
  BuildPlayer(world);
  ASSERT_TRUE(story.mission_manager);
  ASSERT_NE(world.control(), nullptr);
  actor::PlayableCharacter* player = world.playable();
  ASSERT_NE(player, nullptr);
  actor::PlayableCharacterStatus* status = player->playable_status();
  ASSERT_NE(status, nullptr);
  story.watch_mask = 0x3FFFu;
  const uint32_t form1 = NameHashConst("FORM_MODE_1"), form2 = NameHashConst("FORM_MODE_2");
  const uint32_t special3 = NameHashConst("SPECIAL_MODE_3"), other = 0x1234u;
  struct Row {
    std::vector<uint32_t> keys;
    std::vector<uint32_t> kinds;
  };
  const Row rows[] = {
      {{}, {}}, {{form1}, {10}}, {{form2, other}, {9, 10}}, {{special3}, {9, 11}}, {{other}, {9}},
  };
  for (const Row& row : rows) {
    for (uint32_t key : {form1, form2, special3, other}) status->RemoveStatusEffect(key);
    for (uint32_t key : row.keys) ASSERT_TRUE(status->AddStatusEffect({key, 0, 0, 0}));
    story.played_actions.clear();
    world.WatchMissionActions();
    EXPECT_EQ(story.played_actions, row.kinds) << row.keys.size();
  }
  for (uint32_t key : {form1, form2, special3, other}) status->RemoveStatusEffect(key);
  auto* mode = new actor::CharacterTobrenComponentForExtraModeControl(player);
  ASSERT_TRUE(player->AddCharacterComponent(mode));
  ASSERT_EQ(actor::GetTobrenExtraModeControl(player), mode);
  for (const uint8_t on : {0, 1}) {
    mode->slowTimeModeOn = on;
    story.played_actions.clear();
    world.WatchMissionActions();
    EXPECT_EQ(story.played_actions, on != 0 ? std::vector<uint32_t>{12} : std::vector<uint32_t>{});
  }
  mode->slowTimeModeOn = 0;
}

// Running or not, the game-state step fades the tracked characters near view 0's camera
// and evaluates the battle talks over them; a running world clears the start fades.
TEST_F(ScenarioStart, TheGameStateFadesTrackedCharactersAndFiresBattleTalks) {
  core::EntitySystem entities(nullptr);  // the actor ids
  ASSERT_TRUE(entities.ReserveEntities(16));
  core::EntitySystem::SetInstance(&entities);
  system::testing::FakeEngineLink link;
  testing::FakeStoryServices story;
  system::GameCameraManager cameras(qor::memory::GlobalAllocator(), nullptr, nullptr);
  services.cameras = &cameras;
  ActionWorld world(services, 0);
  BuildPlayer(world);
  actor::PlayableCharacter* player = world.playable();
  ASSERT_NE(player, nullptr);
  ASSERT_NE(world.battle_talks(), nullptr);
  const float at[3] = {10.0f, 0.0f, 0.0f};
  ASSERT_TRUE(player->WarpTo(at, 0.0f, 0, false));
  const uint32_t id = core::AcquireActorId(player);
  ASSERT_NE(id, 0u);
  world.AddCharacterId(id);
  cameras.CreateFixedCamera(5);
  cameras.SetViewCamera(0, 5, 0.0f, 0);
  const float up[3] = {0.0f, 1.0f, 0.0f}, target[3] = {0.0f, 0.0f, 0.0f};
  for (const auto& row : {std::pair<float, float>{11.0f, 0.5f}, {10.2f, 0.0f}, {30.0f, 1.0f}}) {
    const float from[3] = {row.first, 0.0f, 0.0f};
    const core::FixedCameraSetup setup{from, up, target};
    cameras.GetCamera(5)->Setup(&setup);
    cameras.Update(1.0f);
    world.UpdateGameState();
    EXPECT_NEAR(player->camera_fade(), row.second, 1e-4f) << row.first;
  }

  // A condition on the player's own hit points (ratio 0.5-1.0, no interval) fires when
  // its result turns true.
  uint8_t condition[kBattleTalkConditionSize] = {};
  const uint32_t talk = 0x7A1C0042u;
  const float low = 0.5f, high = 1.0f;
  std::memcpy(condition, &talk, 4);
  std::memcpy(condition + 8, &low, 4);
  std::memcpy(condition + 12, &high, 4);
  world.battle_talks()->Register(player->registry_id, condition, 1);
  ASSERT_NE(player->character_status(), nullptr);
  player->character_status()->hit_points.max = 100;
  player->character_status()->hit_points.current = 20;
  const std::string asked = "RequestTalk(" + std::to_string(talk) + ",0)";
  story.log.clear();
  world.UpdateGameState();
  EXPECT_EQ(std::count(story.log.begin(), story.log.end(), asked), 0) << "a ratio of 0.2";
  player->character_status()->hit_points.current = 80;
  world.UpdateGameState();
  EXPECT_EQ(std::count(story.log.begin(), story.log.end(), asked), 1) << "it turned true";

  // The start fades still covering clear over 0.125 s in a running world; one already
  // clearing is left alone (a restarted clear would never end).
  world.Start();
  for (const bool fading : {false, true}) {
    link.fades.clear();
    link.fading = true;  // changing either way: covering, or clearing
    link.covering = fading;
    world.UpdateGameState();
    const auto cleared = [&](uint32_t view, int32_t layer, int32_t slot) {
      for (const auto& f : link.fades)
        if (f.view == view && f.layer == layer && f.slot == slot && f.duration == 0.125f) return true;
      return false;
    };
    EXPECT_EQ(cleared(1, 0, 0), fading);
    EXPECT_EQ(cleared(1, 1, 1), fading);
  }
  world.RemoveCharacterId(id);
  core::EntitySystem::SetInstance(nullptr);
}

// The player's set-up binds its actions to the camera (mode 0: no follow bit); the game
// camera follows bound while bit 0 of the word is set.
TEST_F(ScenarioStart, TheCameraFollowBitCopiesTheBindCameraComponent) {
  system::GameCameraManager cameras(qor::memory::GlobalAllocator(), nullptr, nullptr);
  services.cameras = &cameras;
  ActionWorld world(services, 0);
  BuildPlayer(world);
  ASSERT_TRUE(world.player_ready());
  ASSERT_NE(world.game_camera(), nullptr);
  auto* bind = world.playable()->FindComponent<actor::ActorComponentForBindCamera>();
  ASSERT_NE(bind, nullptr) << "made with the player";
  EXPECT_EQ(bind->camera_mode, actor::ActorComponentForBindCamera::kBound);
  uint8_t& flags = world.game_camera()->camera_flags;
  for (const auto& row : {std::pair<uint32_t, bool>{1, true}, {0, false}, {3, true}, {2, false}}) {
    flags = system::GameCamera::kAimRequested;
    bind->camera_mode = row.first;
    world.UpdatePlayerCamera();
    EXPECT_EQ((flags & system::GameCamera::kFollowBound) != 0, row.second) << row.first;
    EXPECT_NE(flags & system::GameCamera::kAimRequested, 0) << "the other bits stay";
  }
}

// The marker's arrival counts the twin stage as its other stage.
TEST_F(ScenarioStart, TheMarkerIsReachedOnItsStageOrFromTheTwinStage) {
  testing::FakeStoryServices story;
  game::StageManager stage(nullptr, nullptr, nullptr);
  services.stage = &stage;
  struct Row {
    uint32_t active, marker;
    bool talk;
  } rows[] = {{0x0C, 0x0C, true}, {0x0D, 0x0C, true}, {0x0D, 0x0D, false}, {0x0E, 0x0C, false}};
  for (const Row& row : rows) {
    SCOPED_TRACE(row.active);
    ActionWorld world(services, 0);
    BuildPlayer(world);
    ASSERT_TRUE(world.player_ready());
    stage.ChangeStage(row.active);
    const auto place = [&](float x) {
      const float p[3] = {x, 0.0f, 0.0f};
      ASSERT_TRUE(world.playable()->WarpTo(p, 0.0f, 0, false));
      {
        qor::async::ScopedCriticalSection hold(db_->lock());
        system::UserDataForMission& mission = db_->save_data().slot_data().mission;
        mission.marker_x = 0.0f;
        mission.marker_y = 0.0f;
        mission.marker_area = row.marker;
      }
      world.CheckMarkerArrival();
    };
    story.log.clear();
    place(20.0f);  // away: armed
    place(2.0f);   // arrived
    const bool talked = !story.log.empty() && story.log.back() == "RequestTalk(" + std::to_string(0x7A1C0001u) + ",0)";
    EXPECT_EQ(talked, row.talk);
  }
}

// A retire or retry left by the menus goes to the Database's requested slot word once and
// ends the world.
TEST_F(ScenarioStart, AMenusRetireOrRetryEndsTheWorldWithItsSlotRequest) {
  system::testing::FakeEngineLink link;
  for (const uint32_t slot : {system::kSlotRetire, system::kSlotRetry}) {
    SCOPED_TRACE(slot);
    ActionWorld world(services, 0);
    world.UpdateGameState();
    EXPECT_FALSE(world.shutdown_requested()) << "no request";
    link.user_data_slot_request = slot;
    world.UpdateGameState();
    EXPECT_TRUE(world.shutdown_requested());
    EXPECT_EQ(link.user_data_slot_request, system::EngineLink::kNoUserDataSlotRequest) << "taken";
    qor::async::ScopedCriticalSection hold(db_->lock());
    EXPECT_EQ(db_->save_data().requested_slot, slot);
  }
}

TEST_F(ScenarioStart, ANewGameSetsTheFirstStartAndSavesOnceAndItsSecondStartDoesNeither) {
  {
    ActionWorld world(services, 0);
    ASSERT_TRUE(world.StartScenario());
    EXPECT_TRUE(db_->IsGameFlagSet(NameHashConst("flag_first_start")));
    EXPECT_TRUE(db_->IsGameFlagSet(NameHashConst("flag_second_start")));
    EXPECT_TRUE(db_->IsGameFlagSet(NameHashConst("flag_free_battle_b")));
    EXPECT_EQ(ExitCode(), 0x80000001u);
    EXPECT_EQ(world.save_requests(), 1u);
    EXPECT_EQ(world.start_script_id(), 0u);
    // The start waits while the first save runs.
    if (db_->IsBusy()) {
      ActionWorld waiting(services, 0);
      EXPECT_FALSE(waiting.StartScenario());
    }
  }
  ASSERT_TRUE(FrameUntil([&] { return !db_->IsBusy(); }));
  SetExitCode(0x80000000u);  // taken by the root layer after the first world
  {
    ActionWorld world(services, 0);
    ASSERT_TRUE(world.StartScenario());
    EXPECT_EQ(ExitCode(), 0x80000000u);
    EXPECT_EQ(world.save_requests(), 0u);
  }
  // The story's return: the player is put at its fixed place once, with its script.
  db_->SetGameFlag(NameHashConst("flag_story_return"));
  {
    ActionWorld world(services, 0);
    ASSERT_TRUE(world.StartScenario());
    EXPECT_NE(world.start_script_id(), 0u);
    EXPECT_TRUE(db_->IsGameFlagSet(NameHashConst("flag_story_return_done")));
    qor::async::ScopedCriticalSection hold(db_->lock());
    EXPECT_FLOAT_EQ(db_->save_data().slot_data().general.retire_position[0], -67.2f);
    EXPECT_FLOAT_EQ(db_->save_data().slot_data().general.retire_direction, 2.7925267f);
  }
  {
    ActionWorld world(services, 0);
    ASSERT_TRUE(world.StartScenario());
    EXPECT_EQ(world.start_script_id(), 0u) << "the return runs once";
  }
}

TEST(MissionActions, EachKindIsReportedUnderItsConditionInTheMissionsOrder) {
  struct Row {
    uint32_t kind;
    void (*set)(MissionActionInputs&);
    void (*almost)(MissionActionInputs&);  // just short of the condition; null: none
  };
  const Row rows[] = {
      {0, [](MissionActionInputs& in) { in.gauges[0] = 0.5f; }, [](MissionActionInputs& in) { in.gauges[0] = 0.49f; }},
      {1, [](MissionActionInputs& in) { in.gauges[1] = 1.0f; }, [](MissionActionInputs& in) { in.gauges[1] = 0.99f; }},
      {2, [](MissionActionInputs& in) { in.gauges[2] = 1.0f; }, [](MissionActionInputs& in) { in.gauges[2] = 0.99f; }},
      {3, [](MissionActionInputs& in) { in.action_states[0] = true; in.gauges[1] = 0.1f; },
       [](MissionActionInputs& in) { in.action_states[0] = true; }},
      {4, [](MissionActionInputs& in) { in.action_states[1] = true; }, nullptr},
      {5, [](MissionActionInputs& in) { in.action_flag = true; }, nullptr},
      {6, [](MissionActionInputs& in) { in.action_states[2] = true; }, nullptr},
      {7, [](MissionActionInputs& in) { in.action_states[3] = true; }, nullptr},
      {8, [](MissionActionInputs& in) { in.last_form = 1; in.current_form = 2; },
       [](MissionActionInputs& in) { in.last_form = 0; in.current_form = 2; }},
      {9, [](MissionActionInputs& in) { in.other_mode = true; }, nullptr},
      {10, [](MissionActionInputs& in) { in.form_mode = true; }, nullptr},
      {11, [](MissionActionInputs& in) { in.special_mode = true; }, nullptr},
      {12, [](MissionActionInputs& in) { in.extra_mode = true; }, nullptr},
      {13, [](MissionActionInputs& in) { in.action_states[4] = true; }, nullptr},
  };
  uint32_t kinds[kMissionActionKindCount];
  for (const Row& row : rows) {
    MissionActionInputs in;
    row.set(in);
    ASSERT_EQ(CollectPlayedMissionActions(1u << row.kind, in, kinds), 1u) << row.kind;
    EXPECT_EQ(kinds[0], row.kind);
    EXPECT_EQ(CollectPlayedMissionActions(~(1u << row.kind), in, kinds) == 0 || kinds[0] != row.kind, true)
        << "a kind outside the mask is not reported: " << row.kind;
    if (row.almost != nullptr) {
      MissionActionInputs near;
      row.almost(near);
      EXPECT_EQ(CollectPlayedMissionActions(1u << row.kind, near, kinds), 0u) << row.kind;
    }
  }
  // Everything at once: kind 13 is told before the form and mode kinds.
  MissionActionInputs all;
  for (const Row& row : rows) row.set(all);
  all.gauges[1] = 1.0f;
  ASSERT_EQ(CollectPlayedMissionActions(0x3FFFu, all, kinds), 14u);
  const std::vector<uint32_t> order(kinds, kinds + 14);
  EXPECT_EQ(order, (std::vector<uint32_t>{0, 1, 2, 3, 4, 5, 6, 7, 13, 8, 9, 10, 11, 12}));
  EXPECT_EQ(CollectPlayedMissionActions(0, all, kinds), 0u);
}

TEST(FellowReturn, AFallenCompanionIsWarpedBackOnceItsTimerReachesASecond) {
  zk::CreateTickManager();
  {
    testing::FakeStoryServices story;
    ActionWorld world(7);
    system::LayerStepKey key = kStepCreateCharacterManagers;
    world.GetNextStep(key, system::kWorldPhaseLoad);
    ASSERT_TRUE(story.mission_manager);
    world.SpawnFellowCharacter(7, 0);
    actor::FellowCharacter* fellow = world.fellow();
    ASSERT_NE(fellow, nullptr);
    ASSERT_NE(fellow->character_status(), nullptr);
    fellow->character_status()->hit_points.current = 10;
    fellow->return_position[0] = 12.0f;
    fellow->return_position[2] = -3.0f;
    fellow->SetStateBits(actor::PlayableCharacter::kStateFell, true);
    world.UpdateGameplay(0.6f);
    EXPECT_FLOAT_EQ(world.fellow_return_timer(), 0.6f);
    // The fall ends early: the timer keeps its value and goes on with the next fall.
    fellow->SetStateBits(actor::PlayableCharacter::kStateFell, false);
    world.UpdateGameplay(0.5f);
    EXPECT_FLOAT_EQ(world.fellow_return_timer(), 0.6f);
    fellow->SetStateBits(actor::PlayableCharacter::kStateFell, true);
    world.UpdateGameplay(0.3f);
    EXPECT_NE(fellow->ReadStateWord() & actor::PlayableCharacter::kStateFell, 0u) << "0.9 s: not yet";
    world.UpdateGameplay(0.1f);
    EXPECT_EQ(fellow->ReadStateWord() & actor::PlayableCharacter::kStateFell, 0u);
    EXPECT_FLOAT_EQ(fellow->position()[0], 12.0f);
    EXPECT_FLOAT_EQ(fellow->position()[2], -3.0f);
    EXPECT_FLOAT_EQ(world.fellow_return_timer(), 0.0f) << "the timer restarts";
    // A dead companion fails the missions that need it, once.
    EXPECT_EQ(story.fellow_failures, 0);
    fellow->character_status()->hit_points.current = 0;
    world.UpdateGameplay(0.1f);
    world.UpdateGameplay(0.1f);
    EXPECT_EQ(story.fellow_failures, 1);
  }
  zk::DeleteTickManager();
}

TEST(FieldMusic, WithoutAnEngagedGroupTheBattleCueFadesOutOverTwoSeconds) {
  zk::CreateTickManager();
  {
    system::GameSoundController sound(qor::memory::GlobalAllocator(), nullptr);
    ActionWorldServices services;
    services.sound = &sound;
    ActionWorld world(services, 0);
    sound.ActivateMusicSlot(3);
    sound.PlayMusicSlot(3, 0x1234u, 0.0f, 0, 0);
    world.UpdateFieldMusic(1.0f / 60.0f);
    {
      qor::async::ScopedCriticalSection hold(sound.music().lock());
      EXPECT_EQ(sound.music().slot(3).request.sound_id, 0u) << "no engaged group: the battle cue stops";
      EXPECT_FLOAT_EQ(sound.music().slot(3).request.fade_out, 2.0f);
    }
  }
  zk::DeleteTickManager();
}

// A free player gets the field's music back: the restoration stops the event music of
// slot 0, and the scenario music of slot 4 once its indexed flag clears, and each slot is
// given up once its fade has ended (left requested, the lowest one would stay the audible
// slot, and the ambient sound silenced, for good).
TEST_F(ScenarioStart, TheRestorationGivesTheEventAndScenarioMusicSlotsUp) {
  constexpr uint32_t kScenario = 0x54;
  constexpr uint32_t kScenarioMusicFlag = 0x4444;  // indexed game flag 4
  system::GameSoundController sound(qor::memory::GlobalAllocator(), nullptr);
  services.sound = &sound;
  ActionWorld world(services, kScenario);
  world.set_main_scenario_id(kScenario);
  BuildPlayer(world);
  world.Start();
  db_->SetGameFlag(kScenarioMusicFlag);
  world.UpdateGameState();
  ASSERT_NE(sound.requested_mask() & (1u << 4), 0u) << "the scenario music starts";
  sound.ActivateMusicSlot(0);
  sound.PlayMusicSlot(0, 0x1234u, 0.0f, 0, 0);
  db_->ClearGameFlag(kScenarioMusicFlag);
  world.UpdateGameState();
  {
    qor::async::ScopedCriticalSection hold(sound.music().lock());
    EXPECT_EQ(sound.music().slot(0).request.sound_id, 0u);
    EXPECT_EQ(sound.music().slot(4).request.sound_id, 0u);
  }
  sound.Update(1.0f / 60.0f);
  EXPECT_EQ(sound.requested_mask() & ((1u << 0) | (1u << 4)), 0u) << "both slots are given up";
}

// "World(Stage)" sets the sound listener: in the field the world camera's transform with the
// player's position, during a started cut scene or a busy talk view 0's camera; the
// behaviour tick's streaming focus follows the player, and a current cut scene gives none.
TEST(StageAndListener, TheListenerAndTheStreamingFocusFollowTheFieldOrViewZero) {
  zk::CreateTickManager();
  host::kit::audio::testing::SetManualClock(true);
  host::kit::audio::testing::UseMemorySink(true);
  {
    const std::vector<uint8_t> project = formats::BuildKitProject({{7}, {1}, {"KUV_DSPDefault"}, 0, 4});
    system::SoundVoicePoolDesc pool = {system::kSoundCodecHca, 1, 2, 48000, 0, 0, 0, {}};
    system::SoundLayerSettings settings{};
    settings.server_frequency = 60.0f;
    settings.max_virtual_voices = 4;
    settings.project_file_id = 0xFFFFFFFFu;
    settings.project_data = project.data();
    settings.project_data_size = project.size();
    settings.pools = &pool;
    settings.pool_count = 1;
    settings.bank_capacity = 1;
    system::SoundLayer* layer = system::SoundLayer::Create(settings, qor::memory::GlobalAllocator());
    ASSERT_NE(layer, nullptr);
    testing::FakeStoryServices story;
    system::GameSoundController sound(qor::memory::GlobalAllocator(), nullptr);
    system::GameCameraManager cameras(qor::memory::GlobalAllocator(), nullptr, nullptr);
    game::StageManager stage(nullptr, nullptr, nullptr);
    ActionWorldServices services;
    services.sound = &sound;
    services.cameras = &cameras;
    services.stage = &stage;
    ActionWorld world(services, 0);
    // The game managers' step (the story's), then the player's.
    system::LayerStepKey key = kStepCreateCharacterManagers;
    world.GetNextStep(key, system::kWorldPhaseLoad);
    key = kStepRestoreCostumeSelection;
    world.GetNextStep(key, system::kWorldPhaseLoad);
    ASSERT_NE(world.playable(), nullptr);
    ASSERT_NE(world.game_camera(), nullptr);
    const float at[3] = {4.0f, 1.0f, -6.0f};
    ASSERT_TRUE(world.playable()->WarpTo(at, 0.0f, 0, false));
    qor::math::Matrix34& eye = world.game_camera()->view->world;
    eye.m[0][3] = 4.0f, eye.m[1][3] = 3.0f, eye.m[2][3] = -1.0f;
    // View 0 shows a fixed camera far away.
    cameras.CreateFixedCamera(5);
    const float from[3] = {100.0f, 5.0f, 0.0f}, up[3] = {0.0f, 1.0f, 0.0f}, target[3] = {0.0f, 0.0f, 0.0f};
    const core::FixedCameraSetup setup{from, up, target};
    cameras.GetCamera(5)->Setup(&setup);
    cameras.SetViewCamera(0, 5, 0.0f, 0);
    cameras.Update(1.0f);

    struct Row {
      bool cut_scene_started;
      uint32_t talk_type;
      float position[3], focus[3];
    } rows[] = {{false, 0, {4.0f, 3.0f, -1.0f}, {4.0f, 1.0f, -6.0f}},
                {true, 0, {100.0f, 5.0f, 0.0f}, {100.0f, 5.0f, 0.0f}},
                {false, 1, {100.0f, 5.0f, 0.0f}, {100.0f, 5.0f, 0.0f}},
                {false, 0, {4.0f, 3.0f, -1.0f}, {4.0f, 1.0f, -6.0f}}};
    for (const Row& row : rows) {
      story.cut_scene_started = row.cut_scene_started;
      story.busy_talk_type = row.talk_type;
      world.SyncStageAndListener(1.0f / 60.0f);
      for (int a = 0; a < 3; ++a) {
        EXPECT_NEAR((&layer->GetListenerPosition()->x)[a], row.position[a], 1e-4f) << row.cut_scene_started << a;
        EXPECT_NEAR((&layer->GetListenerFocus()->x)[a], row.focus[a], 1e-4f) << row.talk_type << a;
      }
    }

    world.UpdateFieldMusic(1.0f / 60.0f);
    EXPECT_TRUE(stage.use_parked_focus());
    EXPECT_FLOAT_EQ(stage.parked_focus()[0], 4.0f);
    EXPECT_FLOAT_EQ(stage.parked_focus()[2], -6.0f);
    story.cut_scene_current = true;
    const float away[3] = {40.0f, 1.0f, 2.0f};
    ASSERT_TRUE(world.playable()->WarpTo(away, 0.0f, 0, false));
    world.UpdateFieldMusic(1.0f / 60.0f);
    EXPECT_FLOAT_EQ(stage.parked_focus()[0], 4.0f) << "no focus while a cut scene is current";
    story.cut_scene_current = false;
    world.UpdateFieldMusic(1.0f / 60.0f);
    EXPECT_FLOAT_EQ(stage.parked_focus()[0], 40.0f);
  }
  system::SoundLayer::Destroy();
  host::kit::audio::testing::SetManualClock(false);
  host::kit::audio::testing::UseMemorySink(false);
  zk::DeleteTickManager();
}

}  // namespace
}  // namespace app::game::action
