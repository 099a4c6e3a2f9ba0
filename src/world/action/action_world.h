#pragma once
// The one running game: the game world the root layer creates for a new or a loaded
// game. It builds its ten child layers, hands the set-up machine its chains of steps for
// phases 0, 3 and 4 (each with its step key and its poll), runs its tickers while the game
// runs and takes itself apart again over at least three ticks once the end is requested.
//
// The root layer starts it with ActionWorld::Launch and the engine's services (database,
// stage manager, camera manager, sound controller, scene manager); each may be missing, in
// which case the steps skip what needs it. The story's managers (talks, missions, karma,
// cut scenes) live behind StoryServices and the event scripts and screens behind
// ScriptServices; the enemy and crowd managers live in world/enemies. The process-wide
// game data manager, when created, is attached as an observer and refreshed by
// "GameDataDispatcher".
// The step log (`step_log`) names the steps run, for tests and diagnostics.
#include <atomic>
#include <cstdint>
#include <memory>

#include "engine/objects/layer_proxy.h"
#include "game_data/param_view.h"
#include "runtime/async/critical_section.h"
#include "runtime/name_hash.h"
#include "runtime/util/liner_list.h"
#include "world/action/action_world_links.h"
#include "world/action/battle_talk_condition_registry.h"
#include "world/action/block_code.h"
#include "control/camera/game_camera_link.h"
#include "world/action/control_world_hooks_adapter.h"
#include "world/action/event_actor_spawner_adapter.h"
#include "world/action/player_record_sources.h"
#include "world/action/soundtrack_playlist.h"
#include "world/game_world/game_world.h"

namespace app::actor {
class Actor;
class Character;
class CharacterBarrel;
class FellowCharacter;
class PlayableCharacter;
}  // namespace app::actor
namespace app::system {
class Database;
class EffectService;
class GameCamera;
class GameCameraManager;
class GameSceneManager;
class GameSoundController;
class MoveRouteRegistry;
struct CameraTargetTable;
}  // namespace app::system
namespace app::game {
class StageManager;
}
namespace core {
class SoundObstructionPool;
}

namespace app::game::action {

// Step keys of the set-up chains. Each key names the step that has just run.
enum : uint32_t {
  kStepPrepareDatabase = 0x85D27815u,
  kStepOpenLoadingScreen = 0x1F01C6EAu,
  kStepAddonScan = 0xFDCB7C99u,
  kStepLoadSharedAssets = 0x65A88455u,
  kStepAttachStage = 0xC44DCC8Eu,
  kStepCreateCharacterManagers = 0xDB33B641u,
  kStepCreateGameManagers = 0x05F1CF66u,
  kStepRestoreCostumeSelection = 0xAE3F5A25u,
  kStepSpawnPlayer = 0xBF4142D5u,
  kStepAttachGameDataManager = 0xFA9A5B54u,
  kStepRegisterLocators = 0x49D38544u,
  kStepCreateManagementTickers = 0x47AA749Du,
  kStepWaitLoadingScreen = 0x5F2CE25Fu,
  kStepBeginPlay = 0x4D1992E2u,
};

inline constexpr uint16_t kNoAddonArchive = 0xFFFFu;
inline constexpr uint32_t kNoEffectIndex = 0xFFFFFFFFu;

struct EffectHandle {
  uint32_t serial = 0;
  uint32_t index = kNoEffectIndex;
};

// One of the four time-scale slots: the world's, the player's and the environment's
// scales while active.
struct TimeScaleRequest {
  float world = 1.0f;
  float player = 1.0f;
  float environment = 1.0f;
  uint8_t active = 0;
};

// The engine's services the world borrows; every pointer may be null.
struct ActionWorldServices {
  system::Database* database = nullptr;
  game::StageManager* stage = nullptr;
  system::GameCameraManager* cameras = nullptr;
  system::GameSoundController* sound = nullptr;
  system::GameSceneManager* scenes = nullptr;
  system::EffectService* effects = nullptr;
};

class CharacterAbilityManager;
class CharacterControlManager;
class StoryServices;
class ActionWorld;
class EnemyManager;
class EnemyCharacterFactory;
class MobManager;
class MobCharacterFactory;
class ActionWorldGameDataSource;

namespace ticker {
// "World(Stage)": the world follows the stage manager's stage, the managers and the sound
// listener the player.
class PostStageManagementTicker : public zk::TickProxy {
 public:
  static constexpr const char* kName = "World(Stage)";
  explicit PostStageManagementTicker(ActionWorld* world) : zk::TickProxy(kName, 2), world_(world) {}
  void Tick(const zk::TickArgument& argument) override;

 private:
  ActionWorld* world_;
};
// "CutScene(System)": the cut-scene player's update.
class CutSceneTicker : public zk::TickProxy {
 public:
  static constexpr const char* kName = "CutScene(System)";
  explicit CutSceneTicker(ActionWorld* world) : zk::TickProxy(kName, 2), world_(world) {}
  void Tick(const zk::TickArgument& argument) override;

 private:
  ActionWorld* world_;
};
// "GameDataDispatcher": the menus' step, in tick phase 5.
class GameDataManagementTicker : public zk::TickProxy {
 public:
  static constexpr const char* kName = "GameDataDispatcher";
  explicit GameDataManagementTicker(ActionWorld* world) : zk::TickProxy(kName, 5), world_(world) {}
  void Tick(const zk::TickArgument& argument) override;

 private:
  ActionWorld* world_;
};
// "CustomSoundtrack": the custom soundtrack's step.
class CustomSoundtrackTicker : public zk::TickProxy {
 public:
  static constexpr const char* kName = "CustomSoundtrack";
  explicit CustomSoundtrackTicker(ActionWorld* world) : zk::TickProxy(kName, 2), world_(world) {}
  void Tick(const zk::TickArgument& argument) override;

 private:
  ActionWorld* world_;
};
}  // namespace ticker

class ActionWorld : public system::GameWorld {
 public:
  static constexpr uint32_t kLayerCount = 11;
  static constexpr const char* kLayerNames[kLayerCount] = {
      "ActionRoot", "Game", "GameStage", "GamePlayable", "GamePlayableAction", "GamePlayableControl",
      "GameNonPlayable", "GameNonPlayableAction", "GameNonPlayableControl", "Menu", "System"};
  // Parent index of each child layer.
  static constexpr uint32_t kLayerParents[kLayerCount] = {0, 0, 1, 1, 3, 3, 1, 6, 6, 0, 0};

  // Done flags of the steps that build something lasting.
  enum DoneFlag : uint32_t {
    kDoneSharedAssets = 0,
    kDoneCharacterManagers = 1,
    kDoneGameManagers = 2,
    kDoneStage = 3,
    kDoneGameData = 4,
    kDoneManagementTickers = 5,
    kDoneFlagCount = 6,
  };

  // `scenario_id` is the Database's scenario (0 = none, free battle).
  explicit ActionWorld(uint32_t scenario_id = 0, qor::memory::AllocatorBase* allocator = nullptr);
  ActionWorld(const ActionWorldServices& services, uint32_t scenario_id,
              qor::memory::AllocatorBase* allocator = nullptr);
  ~ActionWorld() override;

  // The root layer's entry: constructs the world with the engine's services, builds its
  // layer under `parent` (the creation sequence of GameWorld::CreateUnder) and gives the
  // scene manager its pause callbacks. The layer pass then drives it; once the end
  // sequence finished the world returns to the root layer, whose destruction of the
  // world's layer deletes the world.
  static ActionWorld* Launch(const ActionWorldServices& services, uint32_t scenario_id, zk::Layer* parent);

  const ActionWorldServices& services() const { return services_; }

  // The game data manager's refresh, then the menus' step ("GameDataDispatcher").
  void DispatchGameData(float time_step);

  // Layer 0 is the world's own; 1-10 the child layers, null before CreateLayers.
  zk::Layer* layer_at(uint32_t index) const { return index < kLayerCount ? layers_[index] : nullptr; }

  // The add-on archive a scenario uses: the first three scenario ids give 0-2, others none.
  static uint16_t AddonArchiveFor(uint32_t scenario_id, const uint32_t (&scenario_ids)[3]);
  void set_scenario_ids(uint32_t first, uint32_t second, uint32_t third) {
    scenario_ids_[0] = first;
    scenario_ids_[1] = second;
    scenario_ids_[2] = third;
  }

  // The main scenario's id (scenario 0 of the Database's scenario table; 0 = unknown): the
  // karma manager's scenario and the playable record of a game without a scenario.
  void set_main_scenario_id(uint32_t id) { main_scenario_id_ = id; }
  uint32_t scenario_id() const { return scenario_id_; }
  uint16_t addon_archive() const { return addon_archive_; }
  bool done(DoneFlag flag) const { return done_[flag] != 0; }
  uint32_t end_stage() const { return end_stage_; }
  uint32_t respawn_state() const { return respawn_state_; }
  uint32_t fast_travel_state() const { return fast_travel_state_; }
  float revive_timer() const { return revive_timer_; }
  bool began() const { return began_ != 0; }
  // Names of the steps run, in order, for tests and diagnostics.
  const zk::TLinerList<const char*>& step_log() const { return step_log_; }

  // The time-scale slots 0-3 (other slots are ignored); scales are clamped to 0.001.
  void SetTimeScaleRequest(uint32_t slot, float world_scale, float player_scale, float environment_scale);
  void ClearTimeScaleRequest(uint32_t slot);
  const TimeScaleRequest& time_scale_request(uint32_t slot) const { return time_scale_requests_[slot & 3]; }
  bool time_scales_dirty() const { return scales_dirty_ != 0; }
  // Combines the active slots (least world and environment, greatest player scale; 1.0
  // without any) and pushes the changed scales; holds the time-scale sound while the
  // player or environment scale is not 1. Called once per tick by the running update.
  void ApplyTimeScales();
  float world_scale() const { return current_scales_[0]; }
  float environment_scale() const { return current_scales_[1]; }
  float player_scale() const { return current_scales_[2]; }
  bool time_scale_sound_held() const { return time_scale_sound_.index != kNoEffectIndex; }
  float WorldTimeScale() const override { return current_scales_[0]; }

  // The player's last safe location (with `with_location`) into the Database, then a
  // save to the chosen slot or an automatic save.
  void SaveGame(bool pick_autosave_slot, bool to_chosen_slot, bool with_location);
  // The end of the story, the event scripts' game clear: the mission climax file's
  // entries go to the Database, the player's retire record and the saved mission become
  // the epilogue's, the game is saved (automatic slot, without the present position) and
  // the world ends. The saved mission is written after the save's story step, which
  // would otherwise put the current mission's code in its place.
  void ClearGame();
  uint32_t save_requests() const { return save_requests_; }
  // Channel 11, the talks' and cut scenes' channel: muted (and the field screens asked
  // to pause) once, faded in once.
  void MuteEventChannel();
  void FadeInEventChannel();
  // Only a channel this world raised is faded out again.
  void FadeOutEventChannel();
  bool event_channel_muted() const { return event_channel_muted_ != 0; }
  bool event_channel_raised() const { return event_channel_raised_ != 0; }
  bool field_screens_pause_wish() const { return field_screens_pause_wish_ != 0; }
  // Request word 0 or 1: bits 0-23 the value (1 time hold, 2 special screen effect;
  // bits 16-23 its rank), bit 24 force.
  void SetScreenEffectRequest(uint32_t word, uint32_t request);
  // Once per tick: the later non-zero word takes effect when none is; a different
  // request of no lower rank, a forced one or none ends the effect in effect.
  void UpdateScreenEffectMode();
  uint32_t screen_effect_mode() const { return screen_effect_mode_; }

  // The world's one exclusive scene pause (kind 7), for fast travel and respawn: false
  // while another request of the world is outstanding or the manager refuses it. Without
  // a scene manager the scene is granted at once.
  bool RequestExclusiveScene(uint32_t id);
  uint32_t exclusive_request_id() const { return exclusive_request_id_; }
  uint32_t exclusive_granted_id() const { return exclusive_granted_id_; }
  // Releases the granted scene; the release clears both ids.
  void ReleaseExclusiveScene();
  // Rebuilds the player after a costume change (0) or as another playable character,
  // keeping its position, yaw and hit points; ignored while a respawn is under way.
  static constexpr uint32_t kRespawnIdle = 7;
  // The managers' stop-word bit of a world whose shutdown has begun.
  static constexpr uint32_t kManagerStopShutdown = 0x40000000u;
  void RequestRespawn(uint32_t playable_id);
  // Advances the respawn; called once per tick by the running update.
  void RespawnPlayer();

  // Fast travel: only while idle (state 14); `script` marks a script's travel (mode 1),
  // else a menu's (mode 0). A position y of the float maximum finds the ground.
  void RequestFastTravel(uint32_t stage_id, const float position[3], float direction, bool script);
  // The revive after a fall (mode 2) to the player's last safe place.
  void BeginFallRevive();
  // Advances the sequence; called once per tick by the running update.
  void StepFastTravel(float frame_time);
  uint32_t revive_count() const { return revive_counter_; }
  // The loading screen's clock in milliseconds (tests); null takes the steady clock.
  using Clock = int64_t (*)(void* context);
  void set_clock(Clock clock, void* context) {
    clock_ = clock;
    clock_context_ = context;
  }

  // A music track record: the requested track (a cue id), the one current and its state
  // (0 idle, 1 starting, 2 playing, 3 stopping).
  struct TrackRecord {
    uint32_t requested = 0;
    uint32_t current = 0;
    uint32_t state = 0;
    uint8_t unknown = 0;  // the music list lacked the current track
  };
  // One step of a track record in its music slot; a track the music list does not know
  // goes to 3 and back to 0, and is not tried again while it stays requested.
  void StepTrackSlot(TrackRecord& record, uint32_t slot, uint32_t sheet, bool hold);
  // The menu scripts' track request (slot 2).
  void RequestMenuTrack(uint32_t cue) { menu_track_.requested = cue; }
  const TrackRecord& custom_track() const { return custom_track_; }
  const TrackRecord& menu_track() const { return menu_track_; }
  void set_playlist_hold(bool on) { playlist_hold_ = on ? 1 : 0; }
  const SoundtrackPlaylist& playlist() const { return playlist_; }
  // The menu scripts' soundtrack edit: Begin marks the world as editing, drops the play
  // order, has the music list built again and requests slot 2; Can tells whether the
  // custom track is idle (state 0 or 2) and the list is built; End releases slot 2,
  // stores the playlist and drops the play order when the stored list differs from it.
  void BeginSoundtrackEdit();
  bool CanEditSoundtrack();
  void EndSoundtrackEdit();
  bool soundtrack_editing() const { return soundtrack_editing_ != 0; }

  // The hero's abilities: the manager is made with the player when the Database has the
  // ability table, and is the player's status event handler. Refresh applies the learned
  // abilities to the player's status; Learn learns one and refreshes (true on success).
  CharacterAbilityManager* ability_manager() const { return ability_manager_; }
  void RefreshPlayerAbilities();
  bool LearnPlayerAbility(uint32_t ability_id);
  // The locked actor id: set to the actor's; cleared only by the same actor.
  void SetActorLock(actor::Actor* actor);
  void ClearActorLock(actor::Actor* actor);
  uint32_t locked_actor_id() const { return locked_actor_id_; }
  // The locked actor's timed switch puzzle while it runs unsolved: the time left (never
  // below 0) and the switches turned on so far (our reading of its count); false and
  // zeros otherwise.
  bool GetSwitchControlProgress(float* remaining, uint32_t* value) const;
  void ResetWorldStateSlot() {
    state_slot_ = 0;
    state_slots_changed_ = 1;
  }
  uint32_t state_slot() const { return state_slot_; }
  uint32_t extra_mode_indicator() const { return extra_mode_indicator_; }
  void set_extra_mode_indicator(uint32_t value) { extra_mode_indicator_ = value; }
  // Null until the player is built.
  actor::Character* player() const;
  actor::PlayableCharacter* playable() const { return player_; }
  actor::CharacterBarrel* barrel() const { return barrel_; }
  // The obstruction pool of the placed sounds, made with the shared assets (null without
  // a sound controller).
  core::SoundObstructionPool* sound_pool() const { return sound_pool_; }
  system::GameCamera* game_camera() const { return camera_; }
  system::CameraTargetTable* camera_targets() const { return camera_targets_; }
  actor::FellowCharacter* fellow() const { return fellow_; }
  CharacterControlManager* control() const { return control_; }
  bool player_ready() const { return player_ready_ != 0; }
  uint32_t current_stage_id() const { return current_stage_id_; }
  // The sky stage the game scripts sent the player to (0 = none). Our own home for the
  // word: nothing reads it yet.
  uint32_t sky_stage_id() const { return sky_stage_id_; }
  void set_sky_stage_id(uint32_t id) { sky_stage_id_ = id; }
  // The tickers the world holds (null while not created).
  zk::TickProxy* stage_ticker() const { return stage_ticker_; }
  zk::TickProxy* cut_scene_ticker() const { return cut_scene_ticker_; }
  zk::TickProxy* game_data_ticker() const { return game_data_ticker_; }
  zk::TickProxy* soundtrack_ticker() const { return soundtrack_ticker_; }
  zk::TickProxy* enemy_ticker() const { return enemy_ticker_; }
  zk::TickProxy* mob_ticker() const { return mob_ticker_; }

  // Makes a stage current: stage rendering off for the placeholder stages, on for the
  // others; the field keeps the new and the current stage's zones; the player learns it.
  // The current id again changes nothing.
  void SetStage(uint32_t stage_id);
  // The field is loaded (no load pending, the field there and ready for items) and the
  // enemy and crowd managers report ready (a missing one, or one without its ticker,
  // counts as ready); a missing stage manager is never ready.
  bool IsStageReady() const;
  bool IsStageFieldLoaded() const;
  // The terrain's height under (x, z): a ray from 10000 down over 20000 units against the
  // terrain collision world, 50 above a water surface. False when it meets nothing.
  bool CastGround(float x, float z, float* height) const;
  // The story commands' companion: built in "GameNonPlayableAction" with its controller.
  void SpawnFellowCharacter(uint32_t character_id, uint32_t controller_argument);
  void DestroyFellowCharacter();
  // The stage ids drawn without stage rendering (the second is the loading phase's
  // placeholder stage); these come with the game's data.
  void set_unrendered_stages(uint32_t first, uint32_t second, uint32_t third) {
    unrendered_stages_[0] = first;
    unrendered_stages_[1] = second;
    unrendered_stages_[2] = third;
  }

  // The script the start of play runs (the scenario start sets it; 0 = none).
  void set_start_script_id(uint32_t id) { start_script_id_ = id; }
  uint32_t start_script_id() const { return start_script_id_; }
  // The add-on message state: 0 none; 1 the scenario start found its add-ons missing, and
  // the synchronize step then shows the message (2), waits for its answer (3), fades to
  // black (4) and ends the world (5, final). While it is not 0 nothing else synchronizes.
  void set_dialog_state(uint32_t state) { dialog_state_ = state; }
  uint32_t dialog_state() const { return dialog_state_; }

  // Menus over the field, each a scene pause of kind 8 (the photo editor one of kind 9).
  // A request is refused while another menu request of the world is outstanding.
  bool RequestMenu(uint32_t menu_id);
  // The mission manager's tutorial menu requests; false for a value it does not know.
  bool RequestTutorialMenu(uint32_t request);
  // The field screens' pause and button display.
  void PauseFieldScreens(bool paused);
  void RefreshFieldScreens();
  // One step of the waiting message shown while a list loads: true while under way.
  bool StepWaitMessage(bool (*busy)(ActionWorld* world));
  uint32_t requested_menu_id() const { return requested_menu_id_; }
  uint32_t current_menu_id() const { return current_menu_id_; }
  uint32_t menu_state() const { return menu_state_; }
  uint32_t wait_message_state() const { return wait_message_state_; }
  bool photo_pause_held() const { return photo_pause_held_ != 0; }
  bool field_screens_paused() const { return field_screens_paused_ != 0; }
  bool failure_dialog_requested() const { return failure_dialog_requested_ != 0; }
  // What follows the world for the root layer, in the Database's exit code word (nothing
  // without a Database): 0x80000001 the title (after a new game's first save, after the
  // player died with no retry offered, or the menus' return to the title), 0x90000000 the
  // title after a failed mission.
  void SetExitCode(uint32_t code);
  // A user-data slot request of the menus (a retire or retry): the Database's requested
  // slot word takes it and the world's shutdown is requested.
  void TakeUserDataSlotRequest(uint32_t slot);

  // The scenario start: false until the Database and the start tables are ready, then
  // the playable record, the first-start flags and save, the start script and the
  // pending start block (phase 0's first step).
  bool StartScenario();
  // The running update's game-state step: after an event the event channel, event music,
  // cursor and cut-scene channel come back; the scenario music follows its flags; the
  // initial items are granted once per world.
  void UpdateGameState();
  // The player moves the world's game camera (while no respawn is under way).
  void UpdatePlayerCamera();
  // Reports the player actions the missions watch (see mission_actions.h).
  void WatchMissionActions();
  // The behaviour tick's gameplay step (with a mission manager): the missions' tick (held
  // while the blocking code is 1-4, 7 or 8), their failure and tutorial requests, the
  // watched actions, the fallen companion's return and its defeat; then the map marker.
  void UpdateGameplay(float frame_time);
  // A companion that has been down for a second is warped back to its return point.
  void ReturnFallenFellow(float frame_time);
  // The missions' failure: the title (exit code 0x90000000) or the failure dialog once;
  // it waits in the missions while the dialog cannot be asked for.
  void TakeMissionFailure(StoryServices* story);
  // A dead companion no longer falling fails the missions that need it, once.
  void ReportFellowDown(StoryServices* story);
  bool tutorial_pending() const { return tutorial_pending_ != 0; }
  float fellow_return_timer() const { return fellow_timer_; }
  // The map marker's arrival: once the player, having been at least 10 away from the
  // Database's marker on its stage, comes within 10 of it, the marker's talk is asked for
  // (unless one is active) and the marker is cleared.
  void CheckMarkerArrival();
  // The stage's streaming focus, the battle and field music of slot 3 and the ambient sound.
  void UpdateFieldMusic(float frame_time);
  void UpdateAmbientSound();
  bool scenario_music_on() const { return scenario_music_on_ != 0; }

  // The tickers' work.
  void SyncStageAndListener(float time_step);
  // The sound listener's transform and position (part of SyncStageAndListener).
  void SyncListener();
  void UpdateCutScene(float time_step);
  // The game data refresh (once the world started), then one step of the menu state
  // machine.
  void StepMenus(float time_step);
  void UpdateCustomSoundtrack(const zk::TickArgument& argument);
  // Created by the character managers' step, deleted by the end sequence.
  system::MoveRouteRegistry* move_routes() const { return move_routes_; }
  uint8_t menu_request_bits() const { return menu_request_bits_; }
  uint32_t block_code() const { return block_code_; }
  // The field state bits of the Database's menu-block word the synchronize step sets or
  // clears every tick; the others are left alone.
  enum FieldStateBit : uint32_t {
    kFieldAirborne = 1u << 0,
    kFieldEngaged = 1u << 1,
    kFieldPlayerDead = 1u << 2,
    kFieldMissionBusy = 1u << 3,
    kFieldStateBits = 0xFu,
  };
  // Set the first time an enemy group engages the player (a data id of the game's flags).
  static constexpr uint32_t kFirstEngagementFlag = qor::util::NameHashConst("flag_first_engagement");
  // Exit code of the return to the title after the player died with no retry offered.
  static constexpr uint32_t kDeathExitCode = 0x80000001u;
  // Under the Database's lock: the word that opens the game menu while set (0 without a
  // Database).
  uint32_t ReadMenuWord() const;

  // Starts what a queued game event of `kind` asks for; false only for a kind above 8.
  // Kinds 0, 7 and 8 leave the event queued, the others take the id's events out. Scripts,
  // talks and cut scenes start through ScriptServices, the missions' calls go through
  // StoryServices; without them nothing starts. The current event script is handed to
  // the game event manager.
  bool TakeGameEvent(uint32_t kind, uint32_t event_id);

  // Gives the game scene manager the world's pause callbacks (our own entry point: the
  // creator of the world passes the engine's manager); they are taken out again when the
  // world is released. Null detaches.
  void AttachSceneManager(system::GameSceneManager* scenes);
  // A scene pause of `kind` takes effect: ApplyScenePause.
  static bool OnScenePauseBegun(void* world, uint32_t kind);
  // The world's pause work by kind: the player's input held, its status flag 128 (all but
  // 1 and 6), the player's special actions cancelled (2-7), the control manager's
  // suspension bits (3, 4, 6; 8; 9), the enemy managers' members stopped (1) and its hold
  // words, the crowd's hold word (3, 4), the missions held, the attack objects released
  // (4), the render time frozen (9) and the battle talks stopped. Answers whether the
  // manager's own work runs too (1, 3, 4, 8, 9; without a world likewise).
  static bool ApplyScenePause(ActionWorld* self, uint32_t kind);
  // Pause kind 9 ended: the render time follows the environment scale again.
  void EndRenderTimeFreeze();
  // A scene pause of `kind` ended: the resume work of the kind; the answer tells the
  // manager whether to do its own resume work. It gives the player's control back (the
  // control manager's flag and suspension bits of the kind), lets the enemy and crowd
  // managers go on, loads the attack objects again (4), ends the missions' talk and
  // resumes the battle talks.
  static bool OnScenePauseReleased(void* world, uint32_t kind);
  // Created by the game managers' step, deleted by the end sequence.
  BattleTalkConditionRegistry* battle_talks() const { return battle_talks_; }
  // The enemy groups; built with the character managers.
  EnemyManager* enemies() const { return enemies_; }
  // The townspeople; built with the character managers.
  MobManager* mobs() const { return mobs_; }

  // The world's actor-list lock is the character lock; the list is the character ids.
  actor::ActorIdList LockWorldActorList() override;
  void UnlockWorldActorList() override { character_lock_.Leave(); }

  void SetMenuRequest(bool on) override;
  void SetSuspended(bool on) override;

  // Character ids of the living characters, guarded by the character lock.
  void AddCharacterId(uint32_t id);
  void RemoveCharacterId(uint32_t id);
  uint32_t character_count();

  // The set-up machine's step source and the end sequence; public so tests can walk
  // the chains by hand.
  system::StepPoll GetNextStep(system::LayerStepKey& key, uint32_t phase) override;
  bool StepEnd(float time_step) override;

 protected:
  void GetParamTableList(const uint32_t** list, uint32_t* count) override;
  void OnCreate() override;
  void OnReleased() override;
  // Kind 1 lists a new character's id, kind 2 takes a discarded actor's id out and stops
  // the effects it owns. Kinds 64 and 128 link a reinforcement
  // group and clear a group's bodies. The discarded actor's attack objects wait for those
  // to be built.
  void HandleNotification(const Notification& notification) override;
  // Once per tick ("World(Synchronize)"): the add-on message while it runs, else the
  // player's state into the Database's field state and the blocking code, with what it asks
  // for (an event started, a menu or the failure dialog requested, the fall's revive, the
  // return to the title).
  void Synchronize(const zk::TickArgument& argument) override;
  void OnShutdownRequested() override;
  // The ready world starts: control is released, "CustomSoundtrack" created and the
  // opening fade clears.
  void OnStart() override;
  // Once per tick: the time scales.
  void UpdateRunning(float) override;
  // "World(Behavior)": the field music and the gameplay step (the missions among it) while
  // the world runs.
  void UpdateBehavior(const zk::TickArgument& argument) override;
  void CreateLayers() override;

 private:
  system::StepPoll StepPhase(system::LayerStepKey& key, uint32_t phase);
  // Synchronize's parts (action_world_synchronize.cpp).
  void StepAddonMessage();
  void WriteFieldState(uint32_t bits, bool engaged);
  uint32_t CurrentPlayerMode() const;
  // Prints "hero defeated (<way>)" once per death of the player.
  void ReportDefeat(const char* way);
  void Log(const char* step) { step_log_.PushBack(step); }
  // A text of the engine's system message table; "Not Found" without it or the id.
  static const char16_t* SystemMessageText(uint32_t message_id);

  // Phase 0.
  void PrepareDatabase();
  void OpenLoadingScreen();
  void RequestAddonArchiveScan();
  static bool PollGameStart(system::GameWorld* world, float);
  static bool PollStageSwitch(system::GameWorld* world, float);
  static bool PollAddonArchive(system::GameWorld* world, float);
  // Phase 3.
  void LoadSharedAssets();
  static bool PollSharedAssets(system::GameWorld* world, float);
  void ReleaseSharedAssets();
  // The sound collision manager and the placed sounds' obstruction pool.
  void CreateSoundAreas();
  void DestroySoundAreas();
  // The saved costume asked of the Database's costume list, waited for, worn by the
  // player and let go once it spawned.
  void RestoreCostumeSelection();
  static bool PollCostumeSelection(system::GameWorld* world, float);
  uint32_t SelectedCostume() const;
  // False while the costume list is still loading; then its entries go.
  bool SettleCostumeSelection();
  void ReleaseCostumeSelection();
  // The start of play: the player stays where the ground holds it, else it is held
  // above; the barrel becomes the one its sneaking action carries.
  void SettlePlayerOnGround();
  void BindBarrelToPlayer();
  // The player's proximity shape (once its body is known): event actors' contacts begin
  // when it takes in their bodies.
  void AddPlayerReach();
  void AttachStage();
  static bool PollStageReady(system::GameWorld* world, float);
  static void FollowFocus(void* world, const float* time_step);
  void CreateCharacterManagers();
  static bool PollAttackObjects(system::GameWorld* world, float);
  static bool PollEnemiesSettled(system::GameWorld* world, float);
  void CreateEnemyManager();
  void AttachEnemyTicker();
  void DestroyEnemyManager();
  void CreateManagementTickers();
  void CreateGameManagers();
  // SaveGame's two halves: the location and the story's progress into the Database,
  // then the save request.
  void StoreSaveState(bool with_location);
  void RequestSave(bool pick_autosave_slot, bool to_chosen_slot);
  static bool PollMissionData(system::GameWorld* world, float);
  void DestroyCharacterManagers();
  void DestroyGameManagers();
  void SpawnPlayer();
  static bool PollPlayerSpawned(system::GameWorld* world, float);
  void PlacePlayer();
  // Gives the game camera its set-up: the playable record's camera record and the player.
  void ConfigurePlayerCamera(const system::ParamView& playable);
  void AttachGameDataManager();
  // The process-wide game data manager, when created, as this world's observer.
  void AttachGameDataObserver();
  void DetachGameDataObserver();
  static bool PollFieldScreens(system::GameWorld* world, float);
  void DestroyPlayer();
  void DetachStage();
  void DetachGameDataManager();
  void DestroyManagementTickers();
  void RegisterLocators();
  static bool PollFieldReady(system::GameWorld* world, float);
  // The field reports both ready bits and no chunk is busy.
  bool IsStageSettled() const;
  void UnregisterLocators();
  static bool PollStartScript(system::GameWorld* world, float);
  void SetSoundVolume(uint32_t channel, float volume, float seconds);
  // Phase 4.
  void StartLoadingComplete();
  static bool PollLoadingScreenClosed(system::GameWorld* world, float);
  void BeginPlay();

  // End sequence steps.
  void ResetDisplayState();
  void ResetTimeScales();
  bool IsDatabaseBusy() const;
  bool IsMusicListBusy() const;
  // Stops a held sound or effect at once and forgets it.
  void StopHeldEffect(EffectHandle& handle);
  void ReleaseAddonArchive();
  void WithdrawRecordSources();
  // The scenario's add-on archive in the asset manager's list (kind 1).
  static constexpr uint32_t kAddonArchiveKind = 1;
  void AddAddonArchive();
  bool IsAddonArchiveReady();
  void RemoveAddonArchive();
  bool IsAddonArchiveGone();
  void ReleaseGameTables();

  // A ticker created by the world in its "System" layer (the layer owns it).
  zk::TickProxy* AddTicker(zk::TickProxy* ticker);
  static void DetachTicker(zk::TickProxy*& ticker);

  // The stage manager as one of the world's observers.
  class StageObserver : public Observer {
   public:
    explicit StageObserver(game::StageManager* stage) : stage_(stage) {}
    bool AcceptsNotification(uint32_t kind) override;
    void OnNotification(const Notification& notification) override;

   private:
    game::StageManager* stage_;
  };
  // The character control manager as one of the world's observers.
  class ControlObserver : public Observer {
   public:
    explicit ControlObserver(ActionWorld* world) : world_(world) {}
    bool AcceptsNotification(uint32_t kind) override;
    void OnNotification(const Notification& notification) override;

   private:
    ActionWorld* world_;
  };

  ActionWorldServices services_;
  zk::Layer* layers_[kLayerCount] = {};
  // "common.qefc", "gimmick.qefc" and the three shared sound banks.
  static constexpr uint32_t kSharedAssetCount = 5;
  uint32_t shared_assets_[kSharedAssetCount] = {};
  uint8_t shared_registered_ = 0;
  core::SoundObstructionPool* sound_pool_ = nullptr;
  uint8_t sound_areas_ = 0;
  uint8_t costume_requested_ = 0;
  zk::TickProxy* stage_ticker_ = nullptr;
  zk::TickProxy* cut_scene_ticker_ = nullptr;
  zk::TickProxy* game_data_ticker_ = nullptr;
  zk::TickProxy* attack_ticker_ = nullptr;
  uint8_t attack_objects_ = 0;
  zk::TickProxy* soundtrack_ticker_ = nullptr;
  uint32_t scenario_id_ = 0;
  uint32_t scenario_ids_[3] = {1, 2, 3};
  uint32_t main_scenario_id_ = 0;
  uint32_t unrendered_stages_[3] = {0, 0, 0};
  uint32_t start_script_id_ = 0;
  void* start_script_ = nullptr;
  void* current_event_script_ = nullptr;
  uint32_t dialog_state_ = 0;
  uint32_t saved_stage_id_ = 0;
  // Atomic: the stage step sets it on the stage ticker's task while the world's game-state
  // step reads it for the player's last safe place.
  std::atomic<uint32_t> current_stage_id_{0};
  uint32_t sky_stage_id_ = 0;
  EffectHandle ambient_effect_;
  EffectHandle world_effect_;
  EffectHandle time_scale_sound_;
  float far_values_[2] = {3.4028235e38f, 3.4028235e38f};
  float revive_timer_ = 1.0f;
  uint32_t revive_counter_ = 0;
  TimeScaleRequest time_scale_requests_[4];
  float current_scales_[4] = {1.0f, 1.0f, 1.0f, 1.0f};
  uint8_t scales_dirty_ = 0;
  uint8_t began_ = 0;
  uint8_t field_ui_ready_ = 0;
  uint32_t fast_travel_state_ = 14;
  uint32_t respawn_state_ = 7;
  uint16_t addon_archive_ = kNoAddonArchive;
  uint8_t addon_requested_ = 0;
  uint8_t done_[kDoneFlagCount] = {};
  uint32_t end_stage_ = 0;
  uint8_t stage_kept_ = 0;
  uint8_t player_spawned_ = 0;
  uint32_t player_placements_ = 0;
  uint8_t tables_held_ = 0;
  uint8_t held_tables_ = 0;
  qor::async::CriticalSection character_lock_{4000};
  zk::TLinerList<uint32_t> character_ids_;
  zk::TLinerList<const char*> step_log_;
  uint32_t locked_actor_id_ = 0;
  uint32_t state_slot_ = 0;
  uint8_t state_slots_changed_ = 0;
  uint32_t extra_mode_indicator_ = 0;
  uint8_t menu_request_bits_ = 0;
  uint32_t block_code_ = kBlockNone;
  actor::PlayableCharacter* player_ = nullptr;
  actor::CharacterBarrel* barrel_ = nullptr;
  system::GameCamera* camera_ = nullptr;
  system::CameraTargetTable* camera_targets_ = nullptr;
  actor::FellowCharacter* fellow_ = nullptr;
  float fellow_timer_ = 0.0f;
  uint8_t fellow_flag_ = 0;
  uint8_t player_ready_ = 0;
  CharacterControlManager* control_ = nullptr;
  ControlObserver control_observer_{this};
  StageObserver* stage_observer_ = nullptr;
  uint8_t story_managers_ = 0;
  uint32_t climax_asset_ = 0;  // the scenario's "mission/<id>/climax.bin", held while the managers live
  uint8_t script_system_ = 0;
  uint8_t field_screens_open_ = 0;
  uint8_t locators_registered_ = 0;
  uint8_t stage_attached_ = 0;
  system::MoveRouteRegistry* move_routes_ = nullptr;
  BattleTalkConditionRegistry* battle_talks_ = nullptr;
  EnemyManager* enemies_ = nullptr;
  EnemyCharacterFactory* enemy_factory_ = nullptr;
  zk::TickProxy* enemy_ticker_ = nullptr;
  MobManager* mobs_ = nullptr;
  MobCharacterFactory* mob_factory_ = nullptr;
  zk::TickProxy* mob_ticker_ = nullptr;
  system::GameSceneManager* scenes_ = nullptr;
  ActionWorldLinkAdapter link_{this};
  ActionGameReceiversAdapter receivers_{this};
  ControlWorldHooksAdapter control_hooks_{this};
  EventActorSpawnerAdapter event_actors_{this};
  PlayerStatusMirror player_status_;
  AddonTextsFromMessages addon_texts_;
  uint8_t record_sources_installed_ = 0;
  std::unique_ptr<system::GameCameraLinkForControl> camera_link_;
  uint8_t seams_installed_ = 0;
  uint32_t save_requests_ = 0;
  uint8_t event_channel_muted_ = 0;
  uint8_t event_channel_raised_ = 0;
  uint8_t field_screens_pause_wish_ = 0;
  uint8_t render_time_freeze_ = 0;
  uint32_t screen_effect_requests_[2] = {};
  uint32_t screen_effect_mode_ = 0;
  EffectHandle screen_effect_sound_;
  void SetScreenEffectDrawFlags(bool on);
  // Scene pauses and held sounds (action_world_services.cpp). The player's special
  // actions end (our own least form: their time-scale slot 2 is cleared). The enemy and
  // crowd managers' pause bits of a kind are set or cleared. A held 2-D sound (the time
  // scale's, the screen effect's) runs on time source 1, apart from the scaled groups.
  static constexpr uint32_t kSpecialActionTimeScaleSlot = 2;
  void CancelSpecialActions();
  void SetManagerPauseBits(uint32_t kind, bool on);
  // Raises bits in the enemy manager's and the crowd manager's stop words (the enemies'
  // first hold word, the crowd's hold word); the shutdown's bit is never cleared.
  void SetManagerStopBits(uint32_t bits);
  EffectHandle PlayHeldSound(uint32_t sound_id);
  static bool OnExclusiveSceneGranted(uint32_t id, void* owner, uint32_t* kind);
  bool IsMusicSlotPlaying(uint32_t slot);
  struct FastTravel {
    uint32_t mode = 0;
    uint32_t stage = 0;
    float position[3] = {};
    float direction = 0.0f;
    uint32_t frames = 0;
    int64_t loading_start = 0;
    uint8_t loading = 0;
  };
  FastTravel travel_;
  // Set from state 6 to the end of state 9, while the travel streams around its own point:
  // the behaviour tick, on another thread, then leaves the stage's focus alone.
  std::atomic<uint8_t> travel_holds_focus_{0};
  Clock clock_ = nullptr;
  void* clock_context_ = nullptr;
  int64_t NowMs() const;
  bool IsTargetAway() const;
  // CastGround's height, else the player's own (0 without a player).
  float FindGround(float x, float z) const;
  bool StepSheetTrack(uint32_t sheet, uint32_t* cue);
  TrackRecord custom_track_;
  TrackRecord menu_track_;
  SoundtrackPlaylist playlist_;
  uint8_t playlist_hold_ = 0;
  uint8_t soundtrack_editing_ = 0;
  CharacterAbilityManager* ability_manager_ = nullptr;
  void CreateAbilityManager();
  void DestroyAbilityManager();
  void SaveAndDiscardPlayer();
  void CreateRespawnedPlayer();
  void FinishRespawn();
  uint32_t exclusive_request_id_ = 0;
  uint32_t exclusive_granted_id_ = 0;
  uint32_t respawn_playable_id_ = 0;
  struct RespawnSaved {
    float position[3] = {};
    float yaw = 0.0f;
    int32_t hit_points = 0;
    uint32_t gauge_a = 0;  // whole seconds of the status's two timed gauges
    uint16_t gauge_b = 0;
    uint32_t control_gauge = 0;
    uint32_t costume = 0;  // the costume list's one entry, 0 for none
  };
  RespawnSaved respawn_saved_;
  // The travel's and the respawn's shared pieces: the enemy and crowd managers held (hold
  // bit 0) and told where the player is, even while held; the playable record the last
  // respawn chose (0: the scenario's) and the costume the respawn asked the list for.
  void HoldCharacterManagers(bool on);
  void PlaceManagersPlayer(const float position[3]);
  uint32_t CurrentPlayableId() const;
  void RequestSavedCostume();
  void RestoreRespawnGauges(actor::PlayableCharacter* player) const;
  void RaiseTravelledPlayer();
  uint32_t playable_id_ = 0;
  // The game data manager's view of this world while it is attached.
  ActionWorldGameDataSource* game_data_source_ = nullptr;

  // Menus (action_world_menus.cpp).
  static bool OnMenuPauseGranted(uint32_t id, void* owner, uint32_t* kind);
  static bool OnPhotoPauseGranted(uint32_t id, void* owner, uint32_t* kind);
  static void OnMenuReleased(uint32_t id, uint64_t world);
  static void OnPhotoReleased(uint32_t id, uint64_t world);
  void OpenMenuWork();
  void CloseMenuWork();
  bool ApplyDifficulty();
  uint32_t requested_menu_id_ = 0;
  uint32_t current_menu_id_ = 0;
  uint32_t menu_state_ = 0;
  uint32_t wait_message_state_ = 0;
  int64_t wait_message_start_ = 0;
  uint8_t photo_pause_held_ = 0;
  uint8_t failure_dialog_requested_ = 0;
  // Set once the player's defeat has been printed; cleared while the player is not dead.
  uint8_t defeat_reported_ = 0;
  uint8_t world_started_ = 0;
  uint8_t field_screens_paused_ = 0;
  uint8_t menu_locked_ = 0;
  uint8_t menu_photo_requested_ = 0;
  uint8_t menu_effects_paused_ = 0;
  uint32_t last_difficulty_ = 0;
  uint8_t photo_fade_started_ = 0;
  // Scenario start and game state (action_world_scenario.cpp).
  uint32_t start_playable_script_ = 0;
  uint8_t scenario_music_on_ = 0;
  uint8_t initial_items_granted_ = 0;
  uint32_t last_form_ = 0;
  uint8_t tutorial_pending_ = 0;
  struct MarkerMemory {
    float x = 0.0f, z = 0.0f;
    uint32_t stage = 0;
    uint8_t armed = 0;
  };
  MarkerMemory marker_;
  uint8_t player_change_flag_ = 0;  // indexed game flag 7 when last seen
  zk::TLinerList<BattleTalkCharacter> battle_talk_views_;  // kept for its storage
  // Fades (view 1, layer 0, slot 0) and (view 1, layer 1, slot 1) still changing clear
  // over 0.125 s.
  void FinishStartFades();
  // One walk over the tracked characters under the world's lock: the battle talks'
  // views (evaluated by their registry after the walk; a firing condition asks for its
  // talk) and every character's camera fade against view 0's camera (the world camera
  // without one).
  void RefreshTrackedCharacters();
  // The camera fades' eye; false without a camera.
  bool FadeEye(float eye[3]) const;
  // Field music (action_world_field_music.cpp).
  uint32_t ambient_seen_ = 0;
  uint32_t ambient_started_ = 0;
};

}  // namespace app::game::action
