#pragma once
// The one running game: the game world the root layer creates for a new or a loaded
// game. It builds its ten child layers, hands the set-up machine its chains of steps for
// phases 0, 3 and 4 (each with its step key and its poll) and takes itself apart again
// over at least three ticks once the end is requested.
//
// This first cut holds the construction, the layers, the step chains with their done
// flags and the end sequence's stage machine. The steps reach the application engine
// through EngineLink (loading screen, add-on scan, parameter tables, cursor, overlay);
// the managers the building steps create (stage link, character and game managers,
// player, game data) are not wired yet: those steps set their done flags and create
// nothing, which the step log (`step_log`) makes visible to tests.
#include <cstdint>

#include "engine/objects/layer_proxy.h"
#include "runtime/async/critical_section.h"
#include "runtime/util/liner_list.h"
#include "world/action/action_world_links.h"
#include "world/action/battle_talk_condition_registry.h"
#include "world/action/block_code.h"
#include "world/action/control_world_hooks_adapter.h"
#include "world/game_world/game_world.h"

namespace app::actor {
class Actor;
class Character;
}  // namespace app::actor
namespace app::system {
class GameSceneManager;
class MoveRouteRegistry;
}  // namespace app::system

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
  ~ActionWorld() override;

  // Layer 0 is the world's own; 1-10 the child layers, null before CreateLayers.
  zk::Layer* layer_at(uint32_t index) const { return index < kLayerCount ? layers_[index] : nullptr; }

  // The add-on archive a scenario uses: the first three scenario ids give 0-2, others none.
  static uint16_t AddonArchiveFor(uint32_t scenario_id, const uint32_t (&scenario_ids)[3]);
  void set_scenario_ids(uint32_t first, uint32_t second, uint32_t third) {
    scenario_ids_[0] = first;
    scenario_ids_[1] = second;
    scenario_ids_[2] = third;
  }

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
  // The locked actor id: set to the actor's; cleared only by the same actor.
  void SetActorLock(actor::Actor* actor);
  void ClearActorLock(actor::Actor* actor);
  uint32_t locked_actor_id() const { return locked_actor_id_; }
  void ResetWorldStateSlot() {
    state_slot_ = 0;
    state_slots_changed_ = 1;
  }
  uint32_t state_slot() const { return state_slot_; }
  uint32_t extra_mode_indicator() const { return extra_mode_indicator_; }
  void set_extra_mode_indicator(uint32_t value) { extra_mode_indicator_ = value; }
  // Null until the player is built.
  actor::Character* player() const { return player_; }
  // Created by the character managers' step, deleted by the end sequence.
  system::MoveRouteRegistry* move_routes() const { return move_routes_; }
  uint8_t menu_request_bits() const { return menu_request_bits_; }
  uint32_t block_code() const { return block_code_; }

  // Starts what a queued game event of `kind` asks for; false only for a kind above 8.
  // Kinds 0, 7 and 8 leave the event queued, the others take the id's events out. The
  // scripts, talks and cut scenes they start and the mission manager's area calls wait
  // for the script and story services: until then nothing starts.
  bool TakeGameEvent(uint32_t kind, uint32_t event_id);

  // Gives the game scene manager the world's pause callbacks (our own entry point: the
  // creator of the world passes the engine's manager); they are taken out again when the
  // world is released. Null detaches.
  void AttachSceneManager(system::GameSceneManager* scenes);
  // A scene pause takes effect: the battle talks stop. Always lets the manager work.
  static bool OnScenePauseBegun(void* world, uint32_t kind);
  // A scene pause of `kind` ended: the resume work of the kind; the answer tells the
  // manager whether to do its own resume work. The managers besides the battle-talk
  // registry are not wired yet and are skipped as missing.
  static bool OnScenePauseReleased(void* world, uint32_t kind);
  // Created by the game managers' step, deleted by the end sequence.
  BattleTalkConditionRegistry* battle_talks() const { return battle_talks_; }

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
  // Kind 1 lists a new character's id, kind 2 takes a discarded actor's id out. The
  // enemy manager's kinds (64, 128) and the discarded actor's attack objects and effects
  // wait for those managers to be wired.
  void HandleNotification(const Notification& notification) override;
  // Recomputes the blocking code from the world's own state. The player, the control
  // manager and game-event starts are not wired yet: no player state blocks, no event
  // starts and no menu opens.
  void Synchronize(const zk::TickArgument& argument) override;
  void OnShutdownRequested() override {}
  // The ready world starts: the opening fade clears. Releasing control and the
  // soundtrack ticker wait for those managers to be wired.
  void OnStart() override;
  void UpdateRunning(float) override {}
  void CreateLayers() override;

 private:
  system::StepPoll StepPhase(system::LayerStepKey& key, uint32_t phase);
  void Log(const char* step) { step_log_.PushBack(step); }

  // Phase 0.
  void PrepareDatabase();
  void OpenLoadingScreen();
  void RequestAddonArchiveScan();
  static bool PollGameStart(system::GameWorld* world, float);
  static bool PollStageSwitch(system::GameWorld* world, float);
  static bool PollAddonArchive(system::GameWorld* world, float);
  // Phase 3.
  system::StepPoll BuildOnce(DoneFlag flag, const char* name);
  void CreateCharacterManagers();
  void CreateGameManagers();
  void DestroyCharacterManagers();
  void SpawnPlayer();
  // Phase 4.
  void StartLoadingComplete();
  static bool PollLoadingScreenClosed(system::GameWorld* world, float);
  void BeginPlay();

  // End sequence steps.
  void ResetDisplayState();
  void ResetTimeScales();
  void ReleaseAddonArchive();
  void ReleaseGameTables();

  zk::Layer* layers_[kLayerCount] = {};
  uint32_t scenario_id_ = 0;
  uint32_t scenario_ids_[3] = {1, 2, 3};
  uint32_t saved_stage_id_ = 0;
  uint32_t current_stage_id_ = 0;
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
  qor::async::CriticalSection character_lock_{4000};
  zk::TLinerList<uint32_t> character_ids_;
  zk::TLinerList<const char*> step_log_;
  uint32_t locked_actor_id_ = 0;
  uint32_t state_slot_ = 0;
  uint8_t state_slots_changed_ = 0;
  uint32_t extra_mode_indicator_ = 0;
  uint8_t menu_request_bits_ = 0;
  uint32_t block_code_ = kBlockNone;
  actor::Character* player_ = nullptr;
  system::MoveRouteRegistry* move_routes_ = nullptr;
  BattleTalkConditionRegistry* battle_talks_ = nullptr;
  system::GameSceneManager* scenes_ = nullptr;
  ActionWorldLinkAdapter link_{this};
  ActionGameReceiversAdapter receivers_{this};
  ControlWorldHooksAdapter control_hooks_{this};
  uint8_t seams_installed_ = 0;
};

}  // namespace app::game::action
