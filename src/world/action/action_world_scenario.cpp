// The scenario start of a new or loaded game and the running world's per-tick game-state
// updates: the restoration of sound and cursor after events, the scenario music, the
// once-per-world grants, the player camera and the player actions the missions watch.
#include <algorithm>

#include "behaviours/hero/extra_mode_control.h"
#include "behaviours/hero/hero_behaviors.h"
#include "characters/character_links.h"
#include "characters/character_status.h"
#include "characters/fellow_character.h"
#include "characters/playable_character.h"
#include "control/camera/camera_target_table.h"
#include "control/camera/game_camera.h"
#include "control/camera/game_camera_manager.h"
#include "control/manager/character_control_manager.h"
#include "effects_sound/game_sound/game_sound_controller.h"
#include "effects_sound/service/effect_service.h"
#include "entity/core/entity_operations.h"
#include "entity/core/entity_state_machine.h"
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
// The stage a marker on the twin stage is also reached from (data ids).
constexpr uint32_t kTwinStage = 0x0000000Du;
constexpr uint32_t kTwinStageOf = 0x0000000Cu;
// The return effect draws in the fellow's time, in sort layer 192.
constexpr uint32_t kFellowReturnSortLayer = 192;
// The indexed game flag of the player's change, whose change refreshes its control limits.
constexpr uint32_t kPlayerChangeFlag = 7;
// The start fades the restoration clears.
constexpr float kStartFadeClear = 0.125f;
// The hero's states and the status's mode entries the missions watch (data ids): action
// states A-E, the form modes F1 and F2 and the mode entries G1-G4.
constexpr uint32_t kWatchedStates[5] = {actor::behaviors::hero::kHovering, actor::behaviors::hero::kHookingArm,
                                        actor::behaviors::hero::kHookingTarzan, actor::behaviors::hero::kReticleAttack,
                                        actor::behaviors::hero::kSensationWarp};
constexpr uint32_t kFormModes[2] = {qor::util::NameHashConst("FORM_MODE_1"), qor::util::NameHashConst("FORM_MODE_2")};
constexpr uint32_t kSpecialModes[4] = {
    qor::util::NameHashConst("SPECIAL_MODE_1"), qor::util::NameHashConst("SPECIAL_MODE_2"),
    qor::util::NameHashConst("SPECIAL_MODE_3"), qor::util::NameHashConst("SPECIAL_MODE_4")};

template <size_t N>
bool Listed(const uint32_t (&ids)[N], uint32_t id) {
  for (uint32_t listed : ids)
    if (listed == id) return true;
  return false;
}

// What the watch reads: the control manager's three gauges (the player control's camera,
// move and dash-move times) and its action flag (an engaged character seen outside the
// fog), the player's state, its status's mode entries (the active effect table) and its
// extra modes.
void ReadMissionActionInputs(CharacterControlManager& control, actor::PlayableCharacter& player,
                             MissionActionInputs& in) {
  const PlayerControl& pc = control.player_control();
  in.gauges[0] = pc.camera_input_time();
  in.gauges[1] = pc.move_time();
  in.gauges[2] = pc.dash_move_time();
  in.action_flag = control.detected_outside_fog();
  const uint32_t state = player.state_machine != nullptr ? player.state_machine->current_behavior : 0;
  for (uint32_t i = 0; i < 5; ++i) in.action_states[i] = state != 0 && state == kWatchedStates[i];
  if (const actor::PlayableCharacterStatus* status = player.playable_status()) {
    for (uint32_t i = 0; i < status->status_effect_count(); ++i) {
      const uint32_t key = status->status_effect(i).key;
      if (Listed(kFormModes, key)) {
        in.form_mode = true;
      } else {
        in.other_mode = true;
      }
      if (Listed(kSpecialModes, key)) in.special_mode = true;
    }
  }
  if (const auto* mode = actor::GetTobrenExtraModeControl(&player))
    in.extra_mode = mode->reticleModeOn != 0 || mode->slowTimeModeOn != 0;
}

struct FellowEffectOptions {
  uint32_t owner_id;
  float time_scale;
};

void ConfigureFellowEffect(void* context, system::EffectPlayOptions* options) {
  const auto* o = static_cast<const FellowEffectOptions*>(context);
  options->owner_id = o->owner_id;
  options->speed = o->time_scale;
  options->render_option = kFellowReturnSortLayer;
}

void RequestBattleTalk(void*, uint32_t talk_id) {
  if (StoryServices* story = GetStoryServices()) story->RequestTalk(talk_id, 0, true, 0);
}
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
      // The scenario's start place, mode and items; a scenario whose add-ons are not all
      // installed ends through the add-on message.
      database->ApplyScenarioStart();
      database->ApplyScenarioItems();
      if (database->IsScenarioAddonMissing()) dialog_state_ = 1;
    } else {
      for (uint32_t flag : kFreeBattleFlags) database->SetGameFlag(flag);
      if (!database->IsGameFlagSet(kFirstStartFlag)) {
        database->SetGameFlag(kFirstStartFlag);
        database->SetGameFlag(kSecondStartFlag);
        SetExitCode(system::kExitToTitle);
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
  if (link != nullptr) {
    link->ReleaseParamTables(kScenarioStartTable, 1);
    // The button prompts follow the key configuration the start may have loaded.
    link->RefreshButtonIconTextures();
  }
  return true;
}

void ActionWorld::SetExitCode(uint32_t code) {
  system::Database* database = services_.database;
  if (database == nullptr) return;
  qor::async::ScopedCriticalSection hold(database->lock());
  database->save_data().exit_code = code;
}

// The slot word goes to the Database's save/load machine, which takes it up once the world
// has shut down.
void ActionWorld::TakeUserDataSlotRequest(uint32_t slot) {
  if (system::Database* database = services_.database) {
    qor::async::ScopedCriticalSection hold(database->lock());
    database->save_data().requested_slot = slot;
  }
  RequestShutdown();
}

void ActionWorld::UpdateGameState() {
  EngineLink* link = GetEngineLink();
  system::Database* database = services_.database;
  system::GameSoundController* sound = services_.sound;
  // A retire or retry chosen in the menus ends the world.
  if (const uint32_t slot = link != nullptr ? link->TakeUserDataSlotRequest() : EngineLink::kNoUserDataSlotRequest;
      slot != EngineLink::kNoUserDataSlotRequest) {
    TakeUserDataSlotRequest(slot);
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
      // The stop bit: the controller gives the slot up once its fade has ended, so that the
      // field's music and ambient sound are heard again.
      if (sound != nullptr && (sound->requested_mask() & (1u << kEventMusicSlot)) != 0) {
        sound->StopMusicSlot(kEventMusicSlot, kRestoreFade);
        sound->RequestMusicSlotRelease(kEventMusicSlot);
      }
      if (link != nullptr) link->HideCursor(kEventCursorReason);
      FinishStartFades();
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
            sound->RequestMusicSlotRelease(kScenarioMusicSlot);
          }
        }
        scenario_music_on_ = music ? 1 : 0;
      }
      if (player_ != nullptr && database != nullptr) {
        const uint8_t changed = database->IsIndexedGameFlagSet(kPlayerChangeFlag) ? 1 : 0;
        if (changed != player_change_flag_) player_->RefreshControlLimits();
        player_change_flag_ = changed;
      }
      if (initial_items_granted_ == 0 && database != nullptr) {
        database->GrantInitialItems();
        initial_items_granted_ = 1;
      }
      if (link != nullptr && link->IsBackToTitleRequested()) RequestShutdown();
    }
  }
  // The player's status the database mirrors.
  player_status_.Refresh(player_);
  // Running or not: the battle talks' registry (the talks step after it, in
  // UpdateRunning), and the tracked characters' camera fades.
  RefreshTrackedCharacters();
}

void ActionWorld::FinishStartFades() {
  EngineLink* link = GetEngineLink();
  if (link == nullptr) return;
  // A fade already clearing is left to finish: clearing it again every tick would restart
  // it for as long as the player is free, and it would never end.
  if (link->IsFadeCovering(1, 0, 0)) link->EndFade(1, 0, 0, kStartFadeClear);
  if (link->IsFadeCovering(1, 1, 1)) link->EndFade(1, 1, 1, kStartFadeClear);
}

namespace {

// Calls f(id, entity or null) for each tracked id in order. The ids are looked up a batch
// at a time under one hold of the entity table's lock: one hold an id made the lock the
// frame's largest fixed cost.
template <typename F>
void ForEachTrackedEntity(const zk::TLinerList<uint32_t>& ids, F f) {
  constexpr uint32_t kBatch = 256;
  core::Entity* found[kBatch];
  for (uint32_t first = 0; first < ids.count(); first += kBatch) {
    const uint32_t n = std::min(kBatch, ids.count() - first);
    core::FindActorsById(ids.data() + first, n, found);
    for (uint32_t i = 0; i < n; ++i) f(ids[first + i], found[i]);
  }
}

}  // namespace

bool ActionWorld::FadeEye(float eye[3]) const {
  const core::CameraViewRecord* view = services_.cameras != nullptr ? services_.cameras->GetViewCamera(0) : nullptr;
  const qor::math::Matrix34* world = view != nullptr ? &view->camera.world
                                     : camera_ != nullptr && camera_->view != nullptr ? &camera_->view->world
                                                                                      : nullptr;
  if (world == nullptr) return false;
  for (int a = 0; a < 3; ++a) eye[a] = world->m[a][3];
  return true;
}

void ActionWorld::RefreshTrackedCharacters() {
  const bool talks = battle_talks_ != nullptr;
  float eye[3];
  const bool fades = FadeEye(eye);
  if (!talks && !fades) return;
  if (talks) battle_talk_views_.Clear();
  // One walk serves both steps: each id is looked up once, under one hold of the world's
  // lock, and each character's type is tested once.
  character_lock_.Enter();
  ForEachTrackedEntity(character_ids_, [&](uint32_t actor_id, core::Entity* entity) {
    if (entity == nullptr || !entity->IsA(&actor::Character::kTypeTag)) return;
    auto* c = static_cast<actor::Character*>(entity);
    const actor::CharacterStatus* status = c->character_status();
    if (talks && status != nullptr && status->hit_points.max != 0) {
      BattleTalkCharacter view{};
      view.entity_id = c->registry_id;
      view.actor_id = actor_id;
      view.character_id = c->data_id();
      view.hit_points = static_cast<float>(status->hit_points.current);
      view.max_hit_points = static_cast<float>(status->hit_points.max);
      for (int a = 0; a < 3; ++a) view.position[a] = c->position()[a];
      // The statuses keep no list of (actor id, contact kind) pairs: the views carry none.
      battle_talk_views_.PushBack(view);
    }
    if (fades) c->UpdateCameraFade(eye);
  });
  character_lock_.Leave();
  if (talks)
    battle_talks_->Update(battle_talk_views_.data(), battle_talk_views_.count(), actor::GetGameFrameTime(),
                          &RequestBattleTalk, this);
}

void ActionWorld::UpdatePlayerCamera() {
  if (respawn_state_ != kRespawnIdle || player_ == nullptr || player_ready_ == 0 || camera_ == nullptr) return;
  // The camera follows bound while the player's bind-camera component says so (bit 0).
  if (const auto* bind = player_->FindComponent<actor::ActorComponentForBindCamera>()) {
    if ((bind->camera_mode & 1u) != 0) {
      camera_->camera_flags |= system::GameCamera::kFollowBound;
    } else {
      camera_->camera_flags &= static_cast<uint8_t>(~system::GameCamera::kFollowBound);
    }
  }
  player_->UpdateGameCamera();
}

void ActionWorld::WatchMissionActions() {
  StoryServices* story = story_managers_ != 0 ? GetStoryServices() : nullptr;
  if (story == nullptr || !story->HasMissionManager() || control_ == nullptr || player_ == nullptr) return;
  MissionActionInputs in;
  ReadMissionActionInputs(*control_, *player_, in);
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
    SetExitCode(system::kExitMissionReturn);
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
  // The twin stage counts as its other stage: a marker for either names that one.
  const uint32_t active = services_.stage->active_stage_id();
  const uint32_t here = active == kTwinStage ? kTwinStageOf : active;
  if (stage == 0 || here != stage) return;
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
    FellowEffectOptions options{core::AcquireActorId(fellow_), fellow_->time_scale};
    services_.effects->PlayEffect(handle, 0, kFellowReturnEffect, fellow_->return_position, qor::math::Quaternion{},
                                  {&options, &ConfigureFellowEffect});
  }
  fellow_->WarpTo(fellow_->return_position, fellow_->return_yaw, fellow_->return_state, true);
  fellow_->RemoveDisableFlags(kFellowFallDisable);
  if (control_ != nullptr) control_->SuspendFellowController();
  fellow_timer_ = 0.0f;
}

void ActionWorld::UpdateBehavior(const zk::TickArgument& argument) {
  if (phase() != system::kWorldPhaseRunning) return;
  UpdateFieldMusic(argument.time_step);
  if (dialog_state_ != 0) return;
  UpdateGameplay(argument.time_step);
  // The player camera's look-at rows age after the gameplay step.
  if (camera_targets_ != nullptr) system::UpdateCameraTargets(camera_targets_, argument.time_step);
}

}  // namespace app::game::action
