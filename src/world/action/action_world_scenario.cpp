// The scenario start of a new or loaded game and the running world's per-tick game-state
// updates: the restoration of sound and cursor after events, the scenario music, the
// once-per-world grants, the player camera and the player actions the missions watch.
#include "characters/character_status.h"
#include "characters/fellow_character.h"
#include "characters/playable_character.h"
#include "control/manager/character_control_manager.h"
#include "effects_sound/game_sound/game_sound_controller.h"
#include "effects_sound/service/effect_service.h"
#include "game_data/database.h"
#include "runtime/name_hash.h"
#include "stage/streaming/stage_manager.h"
#include "world/action/action_world.h"
#include "world/action/action_world_menus.h"
#include "world/action/block_code.h"
#include "world/action/mission_actions.h"
#include "world/action/story_services.h"
#include "world/game_world/engine_link.h"

namespace app::game::action {
namespace {

using system::EngineLink;
using system::GetEngineLink;

// The tables the start waits for; 30 is released once the scenario started.
constexpr uint32_t kStartTables[4] = {2, 6, 30, 29};
constexpr uint32_t kScenarioStartTable[1] = {30};
// Game flags (of the game's flag table) and ids of the start.
constexpr uint32_t kFreeBattleFlags[3] = {qor::util::NameHashConst("flag_free_battle_a"),
                                          qor::util::NameHashConst("flag_free_battle_b"),
                                          qor::util::NameHashConst("flag_free_battle_c")};
constexpr uint32_t kFirstStartFlag = qor::util::NameHashConst("flag_first_start");
constexpr uint32_t kSecondStartFlag = qor::util::NameHashConst("flag_second_start");
constexpr uint32_t kStoryFlag = qor::util::NameHashConst("flag_story_return");
constexpr uint32_t kStoryFollowUpFlag = qor::util::NameHashConst("flag_story_return_done");
constexpr uint32_t kStoryStage = 0x0000000Cu;
constexpr uint32_t kStoryScript = 0x5C0A0001u;
constexpr float kStoryPosition[3] = {-67.2f, 88.3f, -63.8f};
constexpr float kStoryYaw = 2.7925267f;
constexpr uint32_t kNewGameExitCode = 0x80000001u;
constexpr uint32_t kMissionFailedExitCode = 0x90000000u;
// The scenario music (slot 4) and the indexed flags that switch it.
constexpr uint32_t kScenarioMusicSlot = 4;
constexpr uint32_t kEventMusicSlot = 0;
constexpr uint32_t kScenarioMusicCue = 0x6D5C0004u;
constexpr uint32_t kScenarioMusicOnFlag = 4;
constexpr uint32_t kScenarioMusicOffFlag = 5;
constexpr float kRestoreFade = 0.25f;
constexpr uint32_t kEventChannel = 11;
constexpr uint32_t kCutSceneChannel = 9;
constexpr uint32_t kEventCursorReason = 4;
// The fallen companion's return: after a second, with its effect (a data id), re-enabled
// from the fall's disable reason.
constexpr float kFellowReturnSeconds = 1.0f;
constexpr uint32_t kFellowReturnEffect = 0x4F1E0001u;
constexpr uint16_t kFellowFallDisable = 0x20;
// The map marker's arrival radius and its talk (a data id).
constexpr float kMarkerRadius = 10.0f;
constexpr uint32_t kMarkerTalk = 0x7A1C0001u;
// The control manager's player-control flag an event holds the player with.
constexpr uint8_t kEventHoldFlag = 1;

}  // namespace

bool ActionWorld::StartScenario() {
  EngineLink* link = GetEngineLink();
  system::Database* database = services_.database;
  if (database != nullptr && database->IsBusy()) return false;
  if (link != nullptr && link->AreParamTablesLoading(kStartTables, 4)) return false;
  Log("StartScenario");

  const uint32_t playable_id = scenario_id_ != 0 ? scenario_id_ : main_scenario_id_;
  if (database != nullptr) {
    const system::ParamView record = database->GetPlayableParam(playable_id);
    if (record) database->set_current_playable(record.U32(8));
    start_playable_script_ = record ? record.U32(12) : 0;

    if (scenario_id_ != 0) {
      // The scenario's start place and mode; its add-ons are the engine's add-on check,
      // which the next phase-0 step waits for.
      database->ApplyScenarioStart();
    } else {
      for (uint32_t flag : kFreeBattleFlags) database->SetGameFlag(flag);
      if (!database->IsGameFlagSet(kFirstStartFlag)) {
        database->SetGameFlag(kFirstStartFlag);
        database->SetGameFlag(kSecondStartFlag);
        exit_code_ = kNewGameExitCode;
        SaveGame(false, false, true);
      }
    }

    if (!database->IsGameFlagSet(kFirstStartFlag)) {
      // A scenario that starts for the first time runs its playable's opening script.
      start_script_id_ = start_playable_script_;
      database->SetGameFlag(kSecondStartFlag);
      if (scenario_id_ != 0) {
        database->SetPendingStateFromScenario();
      } else {
        database->ResetPendingState();
      }
    } else if (database->IsGameFlagSet(kStoryFlag) && !database->IsGameFlagSet(kStoryFollowUpFlag)) {
      database->SetPlayerLocation(kStoryPosition, kStoryYaw, kStoryStage);
      database->SetGameFlag(kStoryFollowUpFlag);
      start_script_id_ = kStoryScript;
      database->ResetPendingState();
    } else if (scenario_id_ != 0) {
      database->SetPendingStateFromScenario();
    } else {
      database->ResetPendingState();
    }
    qor::async::ScopedCriticalSection hold(database->lock());
    last_difficulty_ = database->save_data().difficulty;
  }
  if (link != nullptr) link->ReleaseParamTables(kScenarioStartTable, 1);
  // The button icon textures are the script engine's; its own start refreshes them.
  return true;
}

void ActionWorld::UpdateGameState() {
  EngineLink* link = GetEngineLink();
  system::Database* database = services_.database;
  system::GameSoundController* sound = services_.sound;
  // A retire or retry chosen in the menus goes to the Database's save/load machine, which
  // takes it up once the world has shut down.
  if (const uint32_t slot = link != nullptr ? link->TakeUserDataSlotRequest() : EngineLink::kNoUserDataSlotRequest;
      slot != EngineLink::kNoUserDataSlotRequest) {
    if (database != nullptr) {
      qor::async::ScopedCriticalSection hold(database->lock());
      database->save_data().requested_slot = slot;
    }
    RequestShutdown();
  }
  if (running()) {
    // Only a player no event holds gets the sound and cursor back, and any player in the
    // tick after a tutorial window was asked for.
    const bool free = control_ != nullptr && (control_->player_control().control_flags() & kEventHoldFlag) == 0;
    const bool tutorial = tutorial_pending_ != 0;
    tutorial_pending_ = 0;
    if (free || tutorial) {
      if (event_channel_muted_ != 0) {
        SetSoundVolume(kEventChannel, 1.0f, kRestoreFade);
        field_screens_pause_wish_ = 0;
        event_channel_muted_ = 0;
        event_channel_raised_ = 0;
      }
      if (sound != nullptr && (sound->requested_mask() & (1u << kEventMusicSlot)) != 0)
        sound->StopMusicSlot(kEventMusicSlot, kRestoreFade);
      if (link != nullptr) link->HideCursor(kEventCursorReason);
      SetSoundVolume(kCutSceneChannel, 1.0f, kRestoreFade);
      if (database != nullptr && main_scenario_id_ != 0 && scenario_id_ == main_scenario_id_) {
        const bool music = !database->IsIndexedGameFlagSet(kScenarioMusicOffFlag) &&
                           database->IsIndexedGameFlagSet(kScenarioMusicOnFlag);
        if (music != (scenario_music_on_ != 0) && sound != nullptr) {
          if (music) {
            sound->ActivateMusicSlot(kScenarioMusicSlot);
            sound->PlayMusicSlot(kScenarioMusicSlot, kScenarioMusicCue, kRestoreFade, 0, 0);
          } else {
            sound->StopMusicSlot(kScenarioMusicSlot, kRestoreFade);
          }
        }
        scenario_music_on_ = music ? 1 : 0;
      }
      if (initial_items_granted_ == 0 && database != nullptr) {
        database->GrantInitialItems();
        initial_items_granted_ = 1;
      }
      if (link != nullptr && link->IsBackToTitleRequested()) RequestShutdown();
    }
  }
  // Running or not: the battle talks' registry steps with the talks (in UpdateRunning).
}

void ActionWorld::UpdatePlayerCamera() {
  if (respawn_state_ != kRespawnIdle || player_ == nullptr || player_ready_ == 0 || camera_ == nullptr) return;
  player_->UpdateGameCamera();
}

void ActionWorld::WatchMissionActions() {
  StoryServices* story = story_managers_ != 0 ? GetStoryServices() : nullptr;
  if (story == nullptr || !story->HasMissionManager() || control_ == nullptr || player_ == nullptr) return;
  MissionActionInputs in;
  in.last_form = last_form_;
  in.current_form = player_->form_index() < actor::Character::kFormCount ? player_->form_index() + 1u : 0u;
  const uint32_t mask = story->MissionWatchMask();
  if (mask != 0) {
    uint32_t kinds[kMissionActionKindCount];
    const uint32_t n = CollectPlayedMissionActions(mask, in, kinds);
    for (uint32_t i = 0; i < n; ++i) story->OnMissionActionPlayed(kinds[i]);
  }
  last_form_ = in.current_form;
}

void ActionWorld::UpdateGameplay(float frame_time) {
  StoryServices* story = story_managers_ != 0 ? GetStoryServices() : nullptr;
  if (story != nullptr && story->HasMissionManager()) {
    story->UpdateMissions(frame_time, MissionsMayProgress(block_code_));
    TakeMissionFailure(story);
    if (const uint32_t menu = story->PeekTutorialMenuRequest(); menu != 0) RequestTutorialMenu(menu);
    if (story->PeekTutorialWindowRequest() != 0) {
      if (requested_menu_id_ == 0) RequestMenu(kTutorialWindowId);
      tutorial_pending_ = 1;
    }
    WatchMissionActions();
    ReturnFallenFellow(frame_time);
    ReportFellowDown(story);
  }
  // The karma manager steps with the talks (StoryServices::UpdateTalks).
  CheckMarkerArrival();
}

void ActionWorld::TakeMissionFailure(StoryServices* story) {
  const uint32_t failure = story->PeekMissionFailure();
  if (failure == 0) return;
  if (failure == 2) {
    exit_code_ = kMissionFailedExitCode;
    RequestShutdown();
  } else if (failure_dialog_requested_ != 0 || !RequestMenu(kMissionFailureDialogId)) {
    // Already asked for, or a menu is open: the failure waits and is tried again.
    return;
  } else {
    failure_dialog_requested_ = 1;
  }
  story->ClearMissionFailure();
}

void ActionWorld::ReportFellowDown(StoryServices* story) {
  if (fellow_ == nullptr || fellow_flag_ != 0 || fellow_->ReadStateWord() != 0) return;
  const actor::CharacterStatus* status = fellow_->character_status();
  if (status == nullptr || !status->IsDead()) return;
  story->FailFellowMissions();
  fellow_flag_ = 1;
}

void ActionWorld::CheckMarkerArrival() {
  system::Database* database = services_.database;
  if (services_.stage == nullptr || player_ == nullptr || player_ready_ == 0 || database == nullptr) return;
  float x = 0.0f, z = 0.0f;
  uint32_t stage = 0;
  {
    qor::async::ScopedCriticalSection hold(database->lock());
    const system::UserDataForMission& mission = database->save_data().slot_data().mission;
    x = mission.marker_x;
    z = mission.marker_y;
    stage = mission.marker_area;
  }
  if (stage == 0 || services_.stage->active_stage_id() != stage) return;
  if (x != marker_.x || z != marker_.z) marker_.armed = 0;
  const float* p = player_->position();
  const float dx = p[0] - x, dz = p[2] - z;
  if (dx * dx + dz * dz >= kMarkerRadius * kMarkerRadius) {
    marker_.armed = 1;
  } else if (marker_.armed != 0) {
    StoryServices* story = story_managers_ != 0 ? GetStoryServices() : nullptr;
    if (story != nullptr && !story->IsTalkActive(kMarkerTalk)) story->RequestTalk(kMarkerTalk, 0, true, 0);
    qor::async::ScopedCriticalSection hold(database->lock());
    database->save_data().slot_data().mission.marker_area = 0;
  }
  marker_.x = x;
  marker_.z = z;
  marker_.stage = stage;
}

void ActionWorld::ReturnFallenFellow(float frame_time) {
  if (fellow_ == nullptr) return;
  if ((fellow_->ReadStateWord() & actor::PlayableCharacter::kStateFell) == 0) return;
  // The timer keeps its value when the fall ends early; the next fall goes on from it.
  fellow_timer_ += frame_time;
  if (fellow_timer_ < kFellowReturnSeconds) return;
  if (services_.effects != nullptr) {
    system::EffectHandle handle;
    services_.effects->PlayEffect(handle, 0, kFellowReturnEffect, fellow_->return_position, qor::math::Quaternion{});
  }
  fellow_->WarpTo(fellow_->return_position, fellow_->return_yaw, fellow_->return_state, true);
  fellow_->RemoveDisableFlags(kFellowFallDisable);
  if (control_ != nullptr) control_->SuspendFellowController();
  fellow_timer_ = 0.0f;
}

void ActionWorld::UpdateBehavior(const zk::TickArgument& argument) {
  if (phase() != system::kWorldPhaseRunning) return;
  UpdateFieldMusic(argument.time_step);
  if (dialog_state_ == 0) UpdateGameplay(argument.time_step);
}

}  // namespace app::game::action
