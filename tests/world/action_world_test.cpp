#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

#include <string>
#include <vector>

#include "engine/objects/layer.h"
#include "engine/tick/tick_manager.h"
#include "actors/actor_services.h"
#include "characters/attack/attack_object_container.h"
#include "characters/event_actor.h"
#include "characters/fellow_character.h"
#include "control/manager/character_control_manager.h"
#include "stage/streaming/stage_manager.h"
#include "support/bare_action_world.h"
#include "support/fake_engine_link.h"
#include "support/fake_script_services.h"
#include "support/fake_story_services.h"
#include "formats/placement_writers.h"
#include "world/action/action_world.h"
#include "world/enemies/enemy_manager.h"
#include "world/enemies/mob_manager.h"
#include "world/game_world/game_event_holder.h"
#include "world/game_world/game_event_manager.h"
#include "world/game_world/world_notifications.h"

namespace app::game::action {
namespace {

using system::kIdleStepKey;
using system::LayerStepKey;

class ActionWorldTest : public ::testing::Test {
 protected:
  void SetUp() override { zk::CreateTickManager(); }
  void TearDown() override { zk::DeleteTickManager(); }
  static void Tick(ActionWorld& world) { world.StepSystem(zk::TickArgument{~uint64_t{0}, 1.0f / 60, 2}); }

  // Destroys the world's layer tree; without an engine layer nothing deletes the layers.
  static void Destroy(ActionWorld* world) {
    test_support::DestroyActionWorld(world);
  }

  static std::vector<std::string> Log(const ActionWorld& world) {
    std::vector<std::string> out;
    for (const char* step : world.step_log()) out.emplace_back(step);
    return out;
  }

  system::testing::FakeEngineLink link;
};

TEST_F(ActionWorldTest, ConstructionSetsTheIdleValuesAndBuildsTheTenLayersUnderTheirParents) {
  link.cursor = 1;  // the title's reason
  auto* world = new ActionWorld(7);
  world->CreateUnder(nullptr);
  EXPECT_EQ(link.cursor & 1u, 0u) << "the game hides the title's cursor";
  EXPECT_TRUE(link.in_game);
  EXPECT_EQ(world->respawn_state(), 7u);
  EXPECT_EQ(world->fast_travel_state(), 14u);
  EXPECT_EQ(world->addon_archive(), kNoAddonArchive);
  EXPECT_FLOAT_EQ(world->revive_timer(), 1.0f);
  EXPECT_EQ(world->layer_at(0), world->layer());
  for (uint32_t i = 1; i < ActionWorld::kLayerCount; ++i) {
    ASSERT_NE(world->layer_at(i), nullptr) << ActionWorld::kLayerNames[i];
    EXPECT_EQ(world->layer_at(i)->parent(), world->layer_at(ActionWorld::kLayerParents[i]))
        << ActionWorld::kLayerNames[i];
  }
  // Children keep their creation order under each parent.
  EXPECT_EQ(world->layer_at(0)->first_child(), world->layer_at(1));
  EXPECT_EQ(world->layer_at(0)->last_child(), world->layer_at(10));
  EXPECT_EQ(world->layer_at(3)->first_child(), world->layer_at(4));
  EXPECT_EQ(world->layer_at(3)->last_child(), world->layer_at(5));
  world->AddCharacterId(11);
  world->AddCharacterId(12);
  world->RemoveCharacterId(11);
  EXPECT_EQ(world->character_count(), 1u);
  Destroy(world);
  EXPECT_NE(link.cursor & 1u, 0u) << "the world's release shows it again";
  EXPECT_FALSE(link.in_game);
}

TEST_F(ActionWorldTest, StepChainsWalkTheirKeysAndEndIdle) {
  struct Row {
    uint32_t phase;
    LayerStepKey before, after;
  };
  const Row rows[] = {
      {0, kIdleStepKey, kStepPrepareDatabase},
      {0, kStepPrepareDatabase, kStepOpenLoadingScreen},
      {0, kStepOpenLoadingScreen, kStepAddonScan},
      {0, kStepAddonScan, kIdleStepKey},
      {1, kIdleStepKey, kIdleStepKey},
      {2, kIdleStepKey, kIdleStepKey},
      {3, kIdleStepKey, kStepLoadSharedAssets},
      {3, kStepLoadSharedAssets, kStepAttachStage},
      {3, kStepAttachStage, kStepCreateCharacterManagers},
      {3, kStepCreateCharacterManagers, kStepCreateGameManagers},
      {3, kStepCreateGameManagers, kStepRestoreCostumeSelection},
      {3, kStepRestoreCostumeSelection, kStepSpawnPlayer},
      {3, kStepSpawnPlayer, kStepAttachGameDataManager},
      {3, kStepAttachGameDataManager, kIdleStepKey},
      {4, kIdleStepKey, kStepRegisterLocators},
      {4, kStepRegisterLocators, kStepCreateManagementTickers},
      {4, kStepCreateManagementTickers, kStepWaitLoadingScreen},
      {4, kStepWaitLoadingScreen, kStepBeginPlay},
      {4, kStepBeginPlay, kIdleStepKey},
      {5, kIdleStepKey, kIdleStepKey},
  };
  ActionWorld world;
  for (const Row& row : rows) {
    LayerStepKey key = row.before;
    world.GetNextStep(key, row.phase);
    EXPECT_EQ(key, row.after) << "phase " << row.phase << " key " << std::hex << row.before;
  }
  const std::vector<std::string> expected = {
      "PrepareDatabase",       "OpenLoadingScreen",       "RequestAddonScan",   "LoadSharedAssets",
      "AttachStage",           "CreateCharacterManagers", "CreateGameManagers", "RestoreCostumeSelection",
      "SpawnPlayer",           "AttachGameDataManager",   "RegisterLocators",   "CreateManagementTickers",
      "BeginPlay"};
  EXPECT_EQ(Log(world), expected);
  EXPECT_TRUE(world.began());
}

TEST_F(ActionWorldTest, BuildingStepsHandedOutTwiceBuildNothingAndSpawnPlayerOnlyReplaces) {
  ActionWorld world;
  for (int round = 0; round < 2; ++round) {
    LayerStepKey key = kIdleStepKey;
    do world.GetNextStep(key, 3);
    while (key != kIdleStepKey);
  }
  const std::vector<std::string> expected = {
      "LoadSharedAssets", "AttachStage", "CreateCharacterManagers", "CreateGameManagers", "RestoreCostumeSelection",
      "SpawnPlayer",      "AttachGameDataManager", "RestoreCostumeSelection", "PlacePlayer"};
  EXPECT_EQ(Log(world), expected);
  // The tickers' step: a poll the first time only.
  for (int round = 0; round < 2; ++round) {
    LayerStepKey key = kStepRegisterLocators;
    EXPECT_EQ(world.GetNextStep(key, 4) != nullptr, round == 0) << round;
    EXPECT_EQ(key, kStepCreateManagementTickers);
  }
  const std::vector<std::string> log = Log(world);
  EXPECT_EQ(std::count(log.begin(), log.end(), "CreateManagementTickers"), 1);
}

TEST_F(ActionWorldTest, AddonArchivePerScenario) {
  const uint32_t ids[3] = {0x10, 0x20, 0x30};
  struct Row {
    uint32_t scenario;
    uint16_t archive;
  } rows[] = {{0x10, 0}, {0x20, 1}, {0x30, 2}, {0x40, kNoAddonArchive}, {0, kNoAddonArchive}};
  for (const Row& row : rows) EXPECT_EQ(ActionWorld::AddonArchiveFor(row.scenario, ids), row.archive) << row.scenario;
}

TEST_F(ActionWorldTest, ANewGameReachesTheRunningPhaseAndItsEndTakesThreeTicks) {
  testing::FakeStoryServices story;
  auto* world = new ActionWorld(0x20);
  world->set_scenario_ids(0x10, 0x20, 0x30);
  world->CreateUnder(nullptr);
  link.addon_busy = true;
  int ticks = 0;
  for (; ticks < 20; ++ticks) Tick(*world);
  EXPECT_EQ(world->phase(), system::kWorldPhasePrepare);
  EXPECT_EQ(world->step_key(), kStepAddonScan) << "the third step waits for the scan";
  link.addon_busy = false;
  for (; ticks < 60 && !world->IsReady(); ++ticks) Tick(*world);
  ASSERT_TRUE(world->IsReady());
  EXPECT_NE(world->battle_talks(), nullptr);
  EXPECT_NE(world->move_routes(), nullptr);
  EXPECT_EQ(world->addon_archive(), 1u);
  EXPECT_TRUE(world->began());

  world->Start();
  ASSERT_FALSE(link.fades.empty());
  EXPECT_EQ(link.fades.back().view, 3u);
  EXPECT_EQ(link.fades.back().slot, 1);
  EXPECT_FLOAT_EQ(link.fades.back().duration, 0.25f);
  world->synchronize_ticker()->Tick(zk::TickArgument{~uint64_t{0}, 1.0f / 60, 2});
  EXPECT_EQ(world->block_code(), kBlockNone);
  world->UpdateGameplay(1.0f / 60);
  // An outstanding menu request holds the missions' progress.
  ASSERT_TRUE(world->RequestMenu(0x12345678u));
  world->synchronize_ticker()->Tick(zk::TickArgument{~uint64_t{0}, 1.0f / 60, 2});
  EXPECT_EQ(world->block_code(), kBlockMenuRequest);
  world->UpdateGameplay(1.0f / 60);
  EXPECT_EQ(story.mission_progress, (std::vector<bool>{true, false}));

  world->RequestShutdown();
  world->Update();
  int end_ticks = 0;
  while (!world->finished() && end_ticks < 10) {
    Tick(*world);
    ++end_ticks;
  }
  EXPECT_EQ(end_ticks, 3);
  EXPECT_EQ(world->battle_talks(), nullptr);
  EXPECT_EQ(world->move_routes(), nullptr);
  EXPECT_EQ(world->addon_archive(), kNoAddonArchive);
  for (uint32_t flag = 0; flag < ActionWorld::kDoneFlagCount; ++flag)
    EXPECT_FALSE(world->done(static_cast<ActionWorld::DoneFlag>(flag))) << flag;
  Destroy(world);
}

// The end leaves the process-wide event queue as a new game needs it: no event, event
// object or current script of this game; the managers stop once the shutdown begins.
TEST_F(ActionWorldTest, TheShutdownStopsTheManagersAndTheEndEmptiesTheGameEventQueue) {
  system::CreateGameEventHolder();
  system::GameEventManager* events = system::GetGameEventManager();
  auto* world = new ActionWorld;
  world->CreateUnder(nullptr);
  LayerStepKey key = kStepAttachStage;
  world->GetNextStep(key, 3);
  ASSERT_NE(world->enemies(), nullptr);
  ASSERT_NE(world->mobs(), nullptr);
  ASSERT_TRUE(events->PushEvent(0, 41, 7, 0));
  events->EnableEventObject(42, 0, 9, false, true);
  int script = 0;
  events->SetCurrentScript(&script);
  world->RequestShutdown();
  world->Update();
  EXPECT_NE(world->enemies()->hold_mask_a & ActionWorld::kManagerStopShutdown, 0u);
  EXPECT_NE(world->mobs()->hold_mask & ActionWorld::kManagerStopShutdown, 0u);
  for (int tick = 0; tick < 10 && !world->finished(); ++tick) Tick(*world);
  ASSERT_TRUE(world->finished());
  EXPECT_EQ(events->queued_count(), 0u);
  EXPECT_EQ(events->event_object_count(), 0u);
  EXPECT_EQ(events->current_script(), nullptr);
  Destroy(world);
  system::DestroyGameEventHolder();
}

TEST_F(ActionWorldTest, AWorldEndedBeforeLoadingEndsInThreeCallsAndANegativeTimeNeverWaits) {
  ActionWorld world;
  link.fading = true;
  EXPECT_FALSE(world.StepEnd(0.1f)) << "waits for the screen's fade";
  EXPECT_FALSE(world.StepEnd(0.1f));
  EXPECT_EQ(world.end_stage(), 1u);
  EXPECT_FALSE(world.StepEnd(-1.0f));
  EXPECT_FALSE(world.StepEnd(-1.0f));
  EXPECT_TRUE(world.StepEnd(-1.0f));
  EXPECT_TRUE(world.StepEnd(-1.0f)) << "the last stage may be entered again";
}

TEST_F(ActionWorldTest, TheWorldAnswersTheBehaviourAndPlacementSeamsWhileItExists) {
  auto* world = new ActionWorld;
  EXPECT_EQ(actor::GetActionWorldLink(), nullptr);
  world->CreateUnder(nullptr);
  ASSERT_NE(actor::GetActionWorldLink(), nullptr);
  ASSERT_NE(GetActionGameReceivers(), nullptr);

  // Time-scale slots are clamped; slots past 3 change nothing.
  actor::SetTimeScaleRequest(2, 0.0f, 0.5f, 2.0f);
  actor::SetTimeScaleRequest(4, 0.1f, 0.1f, 0.1f);
  EXPECT_FLOAT_EQ(world->time_scale_request(2).world, 0.001f);
  EXPECT_FLOAT_EQ(world->time_scale_request(2).player, 0.5f);
  EXPECT_TRUE(world->time_scale_request(2).active);
  actor::ClearTimeScaleRequest(2);
  EXPECT_FALSE(world->time_scale_request(2).active);
  actor::SetExtraModeIndicator(2);
  EXPECT_EQ(actor::GetExtraModeIndicator(), 2u);

  // Routes and their receiver exist once the character managers are built.
  ASSERT_EQ(system::GetGameEventManager(), nullptr);
  EXPECT_EQ(GetActionGameReceivers()->GetReceiver(PlacementKind::kMoveRoutes), nullptr);
  EXPECT_EQ(GetActionGameReceivers()->GetReceiver(PlacementKind::kEvents), nullptr) << "no event manager";
  EXPECT_EQ(GetActionGameReceivers()->GetReceiver(PlacementKind::kEnemies), nullptr);
  system::LayerStepKey key = kStepAttachStage;
  world->GetNextStep(key, 3);
  PlacementReceiver* routes = GetActionGameReceivers()->GetReceiver(PlacementKind::kMoveRoutes);
  ASSERT_NE(routes, nullptr);
  const std::vector<uint8_t> image = formats::BuildMrlc({{5, false, {{1, 2, 3, 0}, {4, 5, 6, 0}}}});
  const float origin[3] = {10, 0, 0};
  routes->Add(image.data(), image.size(), origin);
  actor::MoveRouteView view;
  ASSERT_TRUE(actor::FindMoveRoute(5, &view));
  ASSERT_EQ(view.count, 2u);
  EXPECT_FLOAT_EQ(view.points[view.stride + 0], 14.0f) << "the second point, moved by the origin";
  EXPECT_FLOAT_EQ(view.points[view.stride + 2], 6.0f);
  EXPECT_FALSE(actor::FindMoveRoute(6, &view));
  // Control holds a route past the chunk's removal until it gives it back.
  ControlWorldHooks* control = GetControlWorldHooks();
  ASSERT_NE(control, nullptr);
  const void* held = control->AcquireMoveRoute(5);
  ASSERT_NE(held, nullptr);
  EXPECT_EQ(control->AcquireMoveRoute(6), nullptr);
  // Control reads the held route's points as the registry keeps them.
  const ControlWorldHooks::MoveRouteView held_view = control->ViewMoveRoute(held);
  ASSERT_EQ(held_view.point_count, 2u);
  EXPECT_EQ(held_view.end_stop, 0u);
  float second[3];
  std::memcpy(second, held_view.points + ControlWorldHooks::MoveRouteView::kPointSize, sizeof second);
  EXPECT_FLOAT_EQ(second[0], 14.0f);
  EXPECT_FLOAT_EQ(second[2], 6.0f);
  EXPECT_EQ(control->ViewMoveRoute(nullptr).point_count, 0u);
  routes->Remove(image.data(), image.size());
  EXPECT_TRUE(actor::FindMoveRoute(5, &view)) << "held by control";
  control->ReleaseMoveRoute(held);
  EXPECT_FALSE(actor::FindMoveRoute(5, &view));

  EXPECT_EQ(control->PeekGameEvent().id, 0u) << "no event manager";
  system::CreateGameEventHolder();
  EXPECT_NE(GetActionGameReceivers()->GetReceiver(PlacementKind::kEvents), nullptr);
  control->PushGameEvent(44, 9, 2);
  const PeekedGameEvent peeked = control->PeekGameEvent();
  EXPECT_EQ(peeked.id, 44u);
  EXPECT_EQ(peeked.value, 9);
  EXPECT_EQ(peeked.kind, 2u);
  control->RemoveGameEvent(44);
  EXPECT_EQ(control->PeekGameEvent().id, 0u);
  system::DestroyGameEventHolder();

  world->Close();
  EXPECT_EQ(world->move_routes(), nullptr) << "the end sequence deleted the routes";
  zk::Layer* layers[ActionWorld::kLayerCount];
  for (uint32_t i = 0; i < ActionWorld::kLayerCount; ++i) layers[i] = world->layer_at(i);
  delete world;
  EXPECT_EQ(actor::GetActionWorldLink(), nullptr);
  EXPECT_EQ(GetActionGameReceivers(), nullptr);
  EXPECT_EQ(GetControlWorldHooks(), nullptr);
  for (uint32_t i = 1; i < ActionWorld::kLayerCount; ++i) {
    delete layers[i]->proxy();
    delete layers[i];
  }
  delete layers[0];
}

TEST_F(ActionWorldTest, CharacterNotificationsKeepTheListTheActorListLockHandsOut) {
  ActionWorld world;
  world.AddCharacterId(5);
  world.AddCharacterId(6);
  WorldNotificationForActor unknown{nullptr, 77};
  world.PostNotification(kWorldNotifyActorInstantiate, &unknown);
  EXPECT_EQ(world.character_count(), 2u) << "an actor that cannot be found is no character";
  // A discarded actor no longer found takes out the first listed id whose actor is gone.
  world.PostNotification(kWorldNotifyActorDiscard, &unknown);
  actor::ActorIdList ids = world.LockWorldActorList();
  ASSERT_EQ(ids.count, 1u);
  EXPECT_EQ(ids.ids[0], 6u);
  EXPECT_EQ(ids.holder, &world);
  world.UnlockWorldActorList();
  world.SetMenuRequest(true);
  world.SetSuspended(true);
  world.SetMenuRequest(false);
  EXPECT_EQ(world.menu_request_bits(), 2u);
}

TEST_F(ActionWorldTest, PauseEndsResumeTheBattleTalksAndAnswerWhetherTheManagerResumesToo) {
  ActionWorld world;
  system::LayerStepKey key = kStepCreateCharacterManagers;
  world.GetNextStep(key, 3);
  ASSERT_NE(world.battle_talks(), nullptr);
  const std::vector<uint8_t> record(kBattleTalkConditionSize, 0);
  world.battle_talks()->Register(1, record.data(), 1);
  const BattleTalkCharacter character{1, 2, 3, 1.0f, 1.0f, {0, 0, 0}, nullptr, 0};
  BattleTalkCondition condition;
  const bool answers[11] = {true, true, false, true, true, false, false, false, true, true, true};
  for (uint32_t kind = 0; kind <= 10; ++kind) {
    ActionWorld::OnScenePauseBegun(&world, kind);
    world.battle_talks()->Update(&character, 1, 1.0f, nullptr, nullptr);
    world.battle_talks()->GetCondition(1, 0, &condition);
    const float before = condition.timer;
    EXPECT_EQ(ActionWorld::OnScenePauseReleased(&world, kind), answers[kind]) << kind;
    EXPECT_EQ(ActionWorld::OnScenePauseReleased(nullptr, kind), answers[kind]) << "no world, kind " << kind;
    world.battle_talks()->Update(&character, 1, 1.0f, nullptr, nullptr);
    world.battle_talks()->GetCondition(1, 0, &condition);
    // Kinds 1-9 stop the talks and resume them; other kinds never stopped them.
    EXPECT_GT(condition.timer, before) << kind;
    world.battle_talks()->Resume();
  }
}

TEST_F(ActionWorldTest, TakeGameEventStartsWhatEachKindAsksForAndKeepsOrTakesOutTheEvent) {
  testing::FakeStoryServices story;
  testing::FakeScriptServices scripts;
  ActionWorld world(0x20);  // a scenario: the missions exist
  system::LayerStepKey key = kStepCreateCharacterManagers;
  world.GetNextStep(key, 3);
  ASSERT_TRUE(story.mission_manager);
  system::CreateGameEventHolder();
  system::GameEventManager* events = system::GetGameEventManager();
  story.mission_talk = 33;
  const float at[3] = {3, 4, 5};
  struct Row {
    uint32_t kind, value;
    bool taken, stays;
    const char* script;  // the script call, or null
    const char* story;   // the story call, or null
  };
  const Row rows[] = {
      {0, 7, true, true, "AddScript(7,1)", nullptr},
      {0, 0xFFFFFFFFu, true, true, nullptr, "OnButtonInput(100)"},
      {1, 9, true, false, "StartTalkScript(9,1)", nullptr},
      {1, 0xFFFFFFFFu, true, false, "StartTalkScript(33,0)", nullptr},
      {2, 9, true, false, nullptr, "OnAreaEntered(100)"},
      {3, 9, true, false, nullptr, "OnAreaExited(100)"},
      {4, 5, true, false, "StartAutoTalkScript(5,6)", nullptr},
      {5, 12, true, false, "StartCutSceneScript(12,3,0,2,4294967295,6,0,skip)", nullptr},
      {6, 5, true, false, "StartAutoTalkScript(5,6)", nullptr},
      {7, 8, true, true, "AddScript(8,1)", nullptr},
      {8, 0xFFFFFFFFu, true, true, nullptr, "OnButtonInput(100)"},
      {9, 1, false, true, nullptr, nullptr},
  };
  for (const Row& row : rows) {
    const uint32_t id = 100;
    ASSERT_TRUE(events->PushEvent(row.kind < 9 ? row.kind : 0, id, row.value, 6, at, at));
    scripts.log.clear();
    story.log.clear();
    void* before = events->current_script();
    EXPECT_EQ(world.TakeGameEvent(row.kind, id), row.taken) << row.kind;
    EXPECT_EQ(events->IsQueued(id), row.stays) << row.kind;
    EXPECT_EQ(scripts.log, row.script ? std::vector<std::string>{row.script} : std::vector<std::string>{})
        << row.kind;
    EXPECT_EQ(story.log, row.story ? std::vector<std::string>{row.story} : std::vector<std::string>{}) << row.kind;
    if (row.script != nullptr) {
      EXPECT_EQ(testing::FakeScriptServices::Number(events->current_script()), scripts.started)
          << "the new script is the manager's current one, kind " << row.kind;
    } else {
      EXPECT_EQ(events->current_script(), before) << "unchanged, kind " << row.kind;
    }
    if (row.kind == 1) {
      EXPECT_TRUE(story.talk_running) << "a talk runs";
    }
    events->RemoveEvents(id);
  }
  system::DestroyGameEventHolder();
}

TEST_F(ActionWorldTest, PauseEndsGiveControlBackByKind) {
  testing::FakeStoryServices story;
  ActionWorld world(0x20);
  system::LayerStepKey key = kStepAttachStage;
  world.GetNextStep(key, 3);
  world.GetNextStep(key, 3);
  CharacterControlManager* control = world.control();
  ASSERT_NE(control, nullptr);
  ASSERT_TRUE(story.managers);
  constexpr uint32_t kAll = CharacterControlManager::kSuspendBlocking | CharacterControlManager::kSuspendState |
                            CharacterControlManager::kSuspendPhoto;
  struct Row {
    uint32_t kind, cleared;
    bool resume;
  } rows[] = {{1, 0, true},
              {2, 0, false},
              {3, CharacterControlManager::kSuspendBlocking, true},
              {4, CharacterControlManager::kSuspendBlocking, true},
              {5, 0, false},
              {6, CharacterControlManager::kSuspendBlocking, true},
              {7, 0, true},
              {8, CharacterControlManager::kSuspendState, false},
              {9, CharacterControlManager::kSuspendPhoto, false}};
  for (const Row& row : rows) {
    control->SetSuspendBits(kAll, true);
    control->player_control().SetPlayerControlFlags(true, 1);
    story.talk_running = true;
    const int resumes = story.resumes;
    ActionWorld::OnScenePauseReleased(&world, row.kind);
    EXPECT_EQ(control->suspension_mask() & kAll, kAll & ~row.cleared) << row.kind;
    EXPECT_EQ(control->player_control().control_flags() & 1u, 0u) << row.kind;
    EXPECT_EQ(story.resumes - resumes, row.resume ? 1 : 0) << row.kind;
    EXPECT_FALSE(story.talk_running) << row.kind;
  }
}

// A pause holds the enemy and crowd managers, the missions, the player's special actions
// and (kind 4) the attack objects by kind; its end lets the managers go on and brings the
// attack objects back.
TEST_F(ActionWorldTest, PausesHoldTheManagersMissionsAndSpecialActionsByKind) {
  testing::FakeStoryServices story;
  ActionWorld world(0x20);
  system::LayerStepKey key = kStepAttachStage;
  world.GetNextStep(key, 3);
  world.GetNextStep(key, 3);
  EnemyManager* enemies = world.enemies();
  MobManager* mobs = world.mobs();
  ASSERT_NE(enemies, nullptr);
  ASSERT_NE(mobs, nullptr);
  ASSERT_TRUE(story.managers);
  ASSERT_NE(actor::GetAttackObjectContainer(), nullptr);
  struct Row {
    uint32_t kind, hold_a, hold_b, crowd;
    bool stops_ticking, cancels, releases_attacks;
  } rows[] = {{1, 4, 1, 0, false, false, false}, {2, 0, 1, 0, false, true, false}, {3, 4, 1, 2, true, true, false},
              {4, 4, 1, 2, true, true, true},    {5, 0, 1, 0, false, true, false}, {6, 0, 1, 0, true, true, false},
              {7, 0, 0, 0, true, true, false},   {8, 4, 1, 0, false, false, false}, {9, 4, 1, 0, false, false, false}};
  for (const Row& row : rows) {
    world.SetTimeScaleRequest(2, 1.0f, 1.0f, 0.2f);
    story.talk_running = false;
    const int clears = story.resume_clears;
    ActionWorld::ApplyScenePause(&world, row.kind);
    EXPECT_EQ(enemies->hold_mask_a, row.hold_a) << row.kind;
    EXPECT_EQ(enemies->hold_mask_b, row.hold_b) << row.kind;
    EXPECT_EQ(mobs->hold_mask, row.crowd) << row.kind;
    EXPECT_TRUE(story.talk_running) << "the missions' pause byte, kind " << row.kind;
    EXPECT_EQ(story.resume_clears - clears, row.stops_ticking ? 1 : 0) << row.kind;
    EXPECT_EQ(world.time_scale_request(2).active == 0, row.cancels) << row.kind;
    EXPECT_EQ(actor::GetAttackObjectContainer() == nullptr, row.releases_attacks) << row.kind;
    ActionWorld::OnScenePauseReleased(&world, row.kind);
    EXPECT_EQ(enemies->hold_mask_a, 0u) << row.kind;
    EXPECT_EQ(enemies->hold_mask_b, 0u) << row.kind;
    EXPECT_EQ(mobs->hold_mask, 0u) << row.kind;
    EXPECT_NE(actor::GetAttackObjectContainer(), nullptr) << "loaded again, kind " << row.kind;
  }
  // A hold another owner keeps (a cut scene's) outlasts the pause's end.
  enemies->hold_mask_a = 1;
  mobs->hold_mask = 1;
  ActionWorld::ApplyScenePause(&world, 3);
  ActionWorld::OnScenePauseReleased(&world, 3);
  EXPECT_EQ(enemies->hold_mask_a, 1u);
  EXPECT_EQ(mobs->hold_mask, 1u);
}

// The environment's scale and the time hold's draw flag reach the managers (which hand
// them to their members) and the process-wide scale the attack objects read.
TEST_F(ActionWorldTest, TheEnvironmentScaleAndTheTimeHoldReachTheEnemyAndCrowdManagers) {
  ActionWorld world;
  system::LayerStepKey key = kStepAttachStage;
  world.GetNextStep(key, 3);
  ASSERT_NE(world.enemies(), nullptr);
  for (float scale : {0.2f, 1.0f}) {
    if (scale != 1.0f) {
      world.SetTimeScaleRequest(1, 1.0f, 1.0f, scale);
    } else {
      world.ClearTimeScaleRequest(1);
    }
    world.ApplyTimeScales();
    EXPECT_FLOAT_EQ(world.enemies()->requested_time_scale, scale);
    EXPECT_FLOAT_EQ(world.mobs()->requested_time_scale, scale);
    EXPECT_FLOAT_EQ(actor::GetEnvironmentTimeScale(), scale);
  }
  struct Row {
    uint32_t value;
    uint8_t draw;
  } rows[] = {{1, 1}, {2, 0}, {3, 0}};
  for (const Row& row : rows) {
    world.SetScreenEffectRequest(0, row.value);
    world.UpdateScreenEffectMode();
    ASSERT_EQ(world.screen_effect_mode(), row.value);
    EXPECT_EQ(world.enemies()->requested_mesh_draw, row.draw) << row.value;
    EXPECT_EQ(world.mobs()->requested_mesh_draw, row.draw) << row.value;
    world.SetScreenEffectRequest(0, 0);
    world.UpdateScreenEffectMode();
    EXPECT_EQ(world.enemies()->requested_mesh_draw, 0) << "the effect's end, " << row.value;
    EXPECT_EQ(world.mobs()->requested_mesh_draw, 0) << row.value;
  }
  world.SetTimeScaleRequest(1, 1.0f, 1.0f, 0.5f);
  world.ApplyTimeScales();
  world.StepEnd(-1.0f);
  EXPECT_FLOAT_EQ(actor::GetEnvironmentTimeScale(), 1.0f) << "the world's end resets it";
}

TEST_F(ActionWorldTest, TickersAreOrderedAfterTheirPrerequisitesAndGoWithTheEnd) {
  testing::FakeStoryServices story;
  testing::FakeScriptServices scripts;
  game::StageManager stage(nullptr, nullptr, nullptr);
  ActionWorldServices services;
  services.stage = &stage;
  auto* world = new ActionWorld(services, 0x20);
  world->CreateUnder(nullptr);
  for (uint32_t phase : {3u, 4u}) {
    LayerStepKey key = kIdleStepKey;
    do world->GetNextStep(key, phase);
    while (key != kIdleStepKey);
  }
  auto depends = [](const zk::TickProxy* ticker, const zk::TickProxy* on) {
    for (const zk::TickProxy* p : ticker->prerequisites())
      if (p == on) return true;
    return false;
  };
  zk::TickManager* ticks = zk::TickManager::Get();
  zk::TickProxy* on_stage = ticks->FindTicker(zk::MakeName("World(Stage)"));
  ASSERT_NE(on_stage, nullptr);
  EXPECT_EQ(on_stage, world->stage_ticker());
  EXPECT_TRUE(depends(on_stage, stage.ticker())) << "after StageSystem";
  EXPECT_TRUE(depends(world->system_ticker(), on_stage));
  EXPECT_TRUE(depends(world->system_ticker(), stage.ticker())) << "the set-up steps never overlap the stage's update";
  EXPECT_TRUE(depends(world->behavior_ticker(), on_stage));
  zk::TickProxy* control = ticks->FindTicker(zk::MakeName(CharacterControlManager::BehaviorTicker::kName));
  ASSERT_NE(control, nullptr);
  EXPECT_TRUE(depends(control, world->synchronize_ticker()));
  EXPECT_TRUE(depends(control, world->system_ticker())) << "the set-up and respawn steps hand it the player";
  EXPECT_TRUE(depends(world->behavior_ticker(), control));
  zk::TickProxy* cut_scenes = ticks->FindTicker(zk::MakeName("CutScene(System)"));
  ASSERT_NE(cut_scenes, nullptr) << "a scenario has a cut-scene player";
  EXPECT_TRUE(depends(cut_scenes, on_stage));
  EXPECT_TRUE(depends(cut_scenes, world->system_ticker()));
  ASSERT_NE(world->enemy_ticker(), nullptr);
  ASSERT_NE(world->mob_ticker(), nullptr);
  EXPECT_TRUE(depends(cut_scenes, world->enemy_ticker())) << "after EnemyManage(System)";
  EXPECT_TRUE(depends(cut_scenes, world->mob_ticker())) << "after MobManage(System)";
  zk::TickProxy* game_data = ticks->FindTicker(zk::MakeName("GameDataDispatcher"));
  ASSERT_NE(game_data, nullptr);
  EXPECT_EQ(game_data->phase(), 5u);
  EXPECT_EQ(scripts.log.front(), "CreateEventScriptSystem");
  EXPECT_NE(std::find(scripts.log.begin(), scripts.log.end(), "OpenFieldScreens"), scripts.log.end())
      << "a scenario shows no free-battle screen";
  world->Start();
  EXPECT_NE(ticks->FindTicker(zk::MakeName("CustomSoundtrack")), nullptr);
  EXPECT_EQ(control, world->control()->ticker());
  EXPECT_EQ(world->control()->suspension_mask() & CharacterControlManager::kSuspendNotStarted, 0u);

  world->RequestShutdown();
  world->Update();
  for (int tick = 0; tick < 10 && !world->finished(); ++tick) Tick(*world);
  ASSERT_TRUE(world->finished());
  for (const char* name : {"World(Stage)", "CutScene(System)", "GameDataDispatcher", "CustomSoundtrack",
                           CharacterControlManager::BehaviorTicker::kName})
    EXPECT_EQ(ticks->FindTicker(zk::MakeName(name)), nullptr) << name;
  EXPECT_EQ(story.destructions, 1);
  EXPECT_EQ(scripts.systems_destroyed, 1);
  Destroy(world);
}

TEST_F(ActionWorldTest, TheFellowComesWithItsControllerAndGoesWithTheEnd) {
  ActionWorld world;
  world.SpawnFellowCharacter(7, 0);
  EXPECT_NE(world.fellow(), nullptr) << "built without control too";
  world.DestroyFellowCharacter();
  EXPECT_EQ(world.fellow(), nullptr);
  system::LayerStepKey key = kStepAttachStage;
  world.GetNextStep(key, 3);
  ASSERT_NE(world.control(), nullptr);
  world.SpawnFellowCharacter(7, 0);
  ASSERT_NE(world.fellow(), nullptr);
  world.SpawnFellowCharacter(8, 0);
  EXPECT_EQ(world.fellow()->data_id(), 7u) << "one fellow at a time";
  for (int call = 0; call < 8 && !world.StepEnd(-1.0f); ++call) {
  }
  EXPECT_EQ(world.fellow(), nullptr);
}

TEST_F(ActionWorldTest, WithoutCameraOrPlayerTheLocatorsStepStreamsTheStageAroundTheOrigin) {
  game::StageManager stage(nullptr, nullptr, nullptr);
  ActionWorldServices services;
  services.stage = &stage;
  ActionWorld world(services, 0);
  LayerStepKey key = kIdleStepKey;
  world.GetNextStep(key, system::kWorldPhaseBegin);
  ASSERT_EQ(key, kStepRegisterLocators);
  EXPECT_TRUE(stage.use_parked_focus());
  for (int a = 0; a < 3; ++a) EXPECT_FLOAT_EQ(stage.parked_focus()[a], 0.0f) << a;
  while (!world.StepEnd(-1.0f)) {
  }
}

TEST_F(ActionWorldTest, WithoutAStageManagerTheStageStepsPassAndNothingIsReady) {
  ActionWorld world;
  world.SetStage(4);
  EXPECT_EQ(world.current_stage_id(), 0u) << "no stage manager: nothing changes";
  EXPECT_FALSE(world.IsStageReady());
}

TEST_F(ActionWorldTest, TheWorldAsksForTablesFiveToTwentyEightAndThirtyOne) {
  struct Probe : ActionWorld {
    using ActionWorld::GetParamTableList;
  } world;
  const uint32_t* list = nullptr;
  uint32_t count = 0;
  world.GetParamTableList(&list, &count);
  ASSERT_EQ(count, 25u);
  for (uint32_t i = 0; i < 24; ++i) EXPECT_EQ(list[i], 5 + i);
  EXPECT_EQ(list[24], 31u);
}

}  // namespace
}  // namespace app::game::action

namespace app::game::action {
namespace {

TEST_F(ActionWorldTest, TheWorldMakesTheEventActorsOfTheEventManagerInItsStageLayer) {
  auto* world = new ActionWorld;
  EXPECT_EQ(system::GetEventActorSpawner(), nullptr);
  world->CreateUnder(nullptr);
  system::EventActorSpawner* spawner = system::GetEventActorSpawner();
  ASSERT_NE(spawner, nullptr);
  const system::EventSphere sphere{{4, 5, 6}, 2};
  system::EventActorSpawn spawn{};
  spawn.event_id = 31;
  spawn.kind = 2;
  spawn.event_value = 31;
  spawn.spheres = &sphere;
  spawn.sphere_count = 1;
  auto* actor = static_cast<actor::EventActor*>(spawner->SpawnEventActor(spawn));
  ASSERT_NE(actor, nullptr);
  EXPECT_EQ(actor->layer(), world->layer_at(2)) << "GameStage";
  EXPECT_EQ(actor->event_id, 31u);
  EXPECT_EQ(actor->kind, 2u);
  EXPECT_FLOAT_EQ(actor->position()[0], 4.0f) << "at its first sphere";
  EXPECT_FLOAT_EQ(actor->position()[2], 6.0f);
  EXPECT_EQ(actor->ReadDisableWord() & 1u, 0u) << "shown";
  spawner->SetEventActorVisible(actor, false);
  EXPECT_NE(actor->ReadDisableWord() & 1u, 0u);
  spawner->SetEventActorVisible(actor, true);
  EXPECT_EQ(actor->ReadDisableWord() & 1u, 0u);
  spawner->DiscardEventActor(actor);  // no engine release queue here: the test deletes it
  delete actor;
  Destroy(world);
  EXPECT_EQ(system::GetEventActorSpawner(), nullptr);
}

TEST_F(ActionWorldTest, TheMainScenarioAloneHasTheKarmaAndEveryScenarioItsMissions) {
  struct Row {
    uint32_t scenario;
    bool missions, karma;
  } rows[] = {{0, false, false}, {0x08, true, true}, {0x20, true, false}};
  for (const Row& row : rows) {
    testing::FakeStoryServices story;
    ActionWorld world(row.scenario);
    world.set_main_scenario_id(0x08);
    world.set_scenario_ids(0x10, 0x20, 0x30);
    LayerStepKey key = kStepCreateCharacterManagers;
    world.GetNextStep(key, 3);
    EXPECT_EQ(story.mission_manager, row.missions) << row.scenario;
    EXPECT_EQ(story.karma_manager, row.karma) << row.scenario;
  }
}

}  // namespace
}  // namespace app::game::action
