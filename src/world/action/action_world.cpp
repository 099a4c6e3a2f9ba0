#include "world/action/action_world.h"

#include <algorithm>

#include "actors/actor.h"
#include "engine/objects/engine_layer.h"
#include "entity/core/entity_operations.h"
#include "world/game_world/world_notifications.h"
#include "world/enemies/move_route.h"
#include "world/game_world/game_event_holder.h"
#include "world/game_world/game_event_manager.h"
#include "world/game_world/game_scene_manager.h"
#include "engine/objects/layer.h"
#include "world/game_world/engine_link.h"

namespace app::game::action {
namespace {

using system::EngineLink;
using system::GameWorld;
using system::GetEngineLink;
using system::LayerStepKey;
using system::StepPoll;

// A child layer of the world: a plain proxy, owned by its layer.
class ChildLayer : public zk::LayerProxy {
 public:
  using zk::LayerProxy::LayerProxy;
};

// The tables the world holds for the whole game: 5-28 and 31.
constexpr uint32_t kGameTables[25] = {5,  6,  7,  8,  9,  10, 11, 12, 13, 14, 15, 16, 17,
                                      18, 19, 20, 21, 22, 23, 24, 25, 26, 27, 28, 31};
// The tables phase 0 loads, in this order; 30 is released once the scenario started.
constexpr uint32_t kPrepareTables[4] = {2, 6, 30, 29};
constexpr uint32_t kScenarioStartTable[1] = {30};
// Released by the end sequence, in this order.
constexpr uint32_t kEndTables[3] = {29, 6, 2};

ActionWorld* Self(GameWorld* world) { return static_cast<ActionWorld*>(world); }

}  // namespace

ActionWorld::ActionWorld(uint32_t scenario_id, qor::memory::AllocatorBase* allocator)
    : GameWorld(allocator), scenario_id_(scenario_id) {
  character_ids_.Reserve(8);
  if (EngineLink* link = GetEngineLink()) {
    // The world starts behind an opaque screen, with the cursor's game reason cleared.
    link->HideCursor(1u);
    if (scenario_id_ != 0) link->HideOverlay(1);
  }
}

ActionWorld::~ActionWorld() {
  if (seams_installed_ != 0) {
    if (actor::GetActionWorldLink() == &link_) actor::SetActionWorldLink(nullptr);
    if (GetActionGameReceivers() == &receivers_) SetActionGameReceivers(nullptr);
    if (GetControlWorldHooks() == &control_hooks_) SetControlWorldHooks(nullptr);
  }
  delete battle_talks_;
  delete move_routes_;
  character_ids_.Release();
}

void ActionWorld::OnCreate() {
  GameWorld::OnCreate();
  actor::SetActionWorldLink(&link_);
  SetActionGameReceivers(&receivers_);
  SetControlWorldHooks(&control_hooks_);
  seams_installed_ = 1;
}

void ActionWorld::SetTimeScaleRequest(uint32_t slot, float world_scale, float player_scale, float environment_scale) {
  if (slot >= 4) return;
  TimeScaleRequest& request = time_scale_requests_[slot];
  request.world = std::max(world_scale, 0.001f);
  request.player = std::max(player_scale, 0.001f);
  request.environment = std::max(environment_scale, 0.001f);
  request.active = 1;
  scales_dirty_ = 1;
}

void ActionWorld::ClearTimeScaleRequest(uint32_t slot) {
  if (slot >= 4) return;
  time_scale_requests_[slot] = TimeScaleRequest{};
  scales_dirty_ = 1;
}

void ActionWorld::SetActorLock(actor::Actor* actor) {
  if (actor != nullptr) locked_actor_id_ = actor->registry_id;
}

void ActionWorld::ClearActorLock(actor::Actor* actor) {
  if (actor != nullptr && locked_actor_id_ == actor->registry_id) locked_actor_id_ = 0;
}

void ActionWorld::SetMenuRequest(bool on) {
  menu_request_bits_ = static_cast<uint8_t>(on ? (menu_request_bits_ | 1u) : (menu_request_bits_ & ~1u));
}

void ActionWorld::SetSuspended(bool on) {
  menu_request_bits_ = static_cast<uint8_t>(on ? (menu_request_bits_ | 2u) : (menu_request_bits_ & ~2u));
}

void ActionWorld::CreateCharacterManagers() {
  if (done_[kDoneCharacterManagers] != 0) return;
  done_[kDoneCharacterManagers] = 1;
  Log("CreateCharacterManagers");
  // The enemy, crowd and character control managers are not wired yet; the move routes
  // are the world's own.
  move_routes_ = new system::MoveRouteRegistry(allocator());
}

void ActionWorld::CreateGameManagers() {
  if (done_[kDoneGameManagers] != 0) return;
  done_[kDoneGameManagers] = 1;
  Log("CreateGameManagers");
  // The talk, mission, karma and cut-scene managers belong to the story services, which
  // are not wired yet.
  battle_talks_ = new BattleTalkConditionRegistry(allocator());
}

void ActionWorld::DestroyCharacterManagers() {
  delete move_routes_;
  move_routes_ = nullptr;
  done_[kDoneCharacterManagers] = 0;
}

uint16_t ActionWorld::AddonArchiveFor(uint32_t scenario_id, const uint32_t (&scenario_ids)[3]) {
  if (scenario_id == 0) return kNoAddonArchive;
  for (uint16_t i = 0; i < 3; ++i) {
    if (scenario_ids[i] == scenario_id) return i;
  }
  return kNoAddonArchive;
}

void ActionWorld::CreateLayers() {
  layers_[0] = layer();
  for (uint32_t i = 1; i < kLayerCount; ++i) {
    auto* proxy = new ChildLayer(std::string_view(kLayerNames[i]));
    auto* child = new zk::Layer(proxy);
    if (layers_[kLayerParents[i]] != nullptr) child->AddChild(layers_[kLayerParents[i]]);
    zk::ActivateLayer(child);
    proxy->OnCreate();
    layers_[i] = child;
  }
}

void ActionWorld::GetParamTableList(const uint32_t** list, uint32_t* count) {
  *list = kGameTables;
  *count = 25;
}

void ActionWorld::AttachSceneManager(system::GameSceneManager* scenes) {
  if (scenes_ != nullptr) scenes_->SetPauseCallbacks(nullptr, nullptr, nullptr);
  scenes_ = scenes;
  if (scenes_ != nullptr) scenes_->SetPauseCallbacks(&OnScenePauseBegun, &OnScenePauseReleased, this);
}

bool ActionWorld::OnScenePauseBegun(void* world, uint32_t) {
  auto* self = static_cast<ActionWorld*>(world);
  if (self != nullptr && self->battle_talks_ != nullptr) self->battle_talks_->Suspend();
  return true;
}

bool ActionWorld::OnScenePauseReleased(void* world, uint32_t kind) {
  if (kind < 1 || kind > 9) return true;
  // Kinds 2, 5, 6 and 7 leave the resume work to the world alone.
  const bool manager_resumes = !(kind == 2 || kind == 5 || kind == 6 || kind == 7);
  auto* self = static_cast<ActionWorld*>(world);
  if (self == nullptr) return manager_resumes;
  // Every kind ends with the battle talks resumed (the common tail of 1, 3 and 4, and
  // the own work of the others).
  if (self->battle_talks_ != nullptr) self->battle_talks_->Resume();
  return manager_resumes;
}

void ActionWorld::OnReleased() {
  AttachSceneManager(nullptr);
  // The end sequence released the game tables already unless it never reached its end.
  ReleaseGameTables();
}

void ActionWorld::AddCharacterId(uint32_t id) {
  character_lock_.Enter();
  character_ids_.PushBack(id);
  character_lock_.Leave();
}

void ActionWorld::RemoveCharacterId(uint32_t id) {
  character_lock_.Enter();
  for (uint32_t i = 0; i < character_ids_.count(); ++i) {
    if (character_ids_[i] == id) {
      character_ids_.RemoveSwap(i);
      break;
    }
  }
  character_lock_.Leave();
}

actor::ActorIdList ActionWorld::LockWorldActorList() {
  character_lock_.Enter();
  return actor::ActorIdList{character_ids_.data(), character_ids_.count(), this};
}

namespace {
constexpr uint32_t kCharacterTypeHash = qor::util::NameHashConst("app::actor::Character");

actor::Actor* FindActor(uint32_t id) {
  core::Entity* entity = core::FindActorById(id);
  return entity != nullptr && entity->IsA(&actor::Actor::kTypeTag) ? static_cast<actor::Actor*>(entity) : nullptr;
}
}  // namespace

void ActionWorld::HandleNotification(const Notification& notification) {
  if (notification.kind == kWorldNotifyActorInstantiate) {
    const auto& payload = notification.As<WorldNotificationForActor>();
    actor::Actor* actor = FindActor(payload.actor_id);
    if (actor != nullptr && actor->HasTypeName(actor::Actor::kTypeHash) && actor->HasTypeName(kCharacterTypeHash)) {
      AddCharacterId(payload.actor_id);
    }
  } else if (notification.kind == kWorldNotifyActorDiscard) {
    const auto& payload = notification.As<WorldNotificationForActor>();
    actor::Actor* actor = FindActor(payload.actor_id);
    // The first listed id whose actor is the same object; an actor no longer found
    // matches the first listed id whose actor is gone too.
    character_lock_.Enter();
    for (uint32_t i = 0; i < character_ids_.count(); ++i) {
      if (FindActor(character_ids_[i]) == actor) {
        character_ids_.RemoveSwap(i);
        break;
      }
    }
    character_lock_.Leave();
  }
}

bool ActionWorld::TakeGameEvent(uint32_t kind, uint32_t event_id) {
  if (kind > 8) return false;
  system::GameEventManager* events = system::GetGameEventManager();
  const bool stays_queued = kind == 0 || kind == 7 || kind == 8;
  if (!stays_queued && events != nullptr) events->RemoveEvents(event_id);
  return true;
}

void ActionWorld::OnStart() {
  if (EngineLink* link = GetEngineLink()) link->EndFade(3, 0, 1, 0.25f);
}

void ActionWorld::Synchronize(const zk::TickArgument&) {
  BlockInputs in;
  in.running = running();
  in.respawn_state = respawn_state_;
  in.fast_travel_state = fast_travel_state_;
  in.pause_request_bits = menu_request_bits_;
  in.scenario_selected = scenario_id_ != 0;
  in.has_control_manager = false;
  block_code_ = DecideBlockCode(in).code;
}

uint32_t ActionWorld::character_count() {
  character_lock_.Enter();
  const uint32_t n = character_ids_.count();
  character_lock_.Leave();
  return n;
}

StepPoll ActionWorld::GetNextStep(LayerStepKey& key, uint32_t phase) { return StepPhase(key, phase); }

StepPoll ActionWorld::StepPhase(LayerStepKey& key, uint32_t phase) {
  switch (phase) {
    case system::kWorldPhasePrepare:
      switch (key) {
        case system::kIdleStepKey:
          PrepareDatabase();
          key = kStepPrepareDatabase;
          return &PollGameStart;
        case kStepPrepareDatabase:
          OpenLoadingScreen();
          key = kStepOpenLoadingScreen;
          return &PollStageSwitch;
        case kStepOpenLoadingScreen:
          RequestAddonArchiveScan();
          key = kStepAddonScan;
          return &PollAddonArchive;
        default:
          break;
      }
      break;
    case system::kWorldPhaseLoad:
      switch (key) {
        case system::kIdleStepKey:
          key = kStepLoadSharedAssets;
          return BuildOnce(kDoneSharedAssets, "LoadSharedAssets");
        case kStepLoadSharedAssets:
          key = kStepAttachStage;
          return BuildOnce(kDoneStage, "AttachStage");
        case kStepAttachStage:
          CreateCharacterManagers();
          key = kStepCreateCharacterManagers;
          return nullptr;
        case kStepCreateCharacterManagers:
          CreateGameManagers();
          key = kStepCreateGameManagers;
          return nullptr;
        case kStepCreateGameManagers:
          Log("RestoreCostumeSelection");
          key = kStepRestoreCostumeSelection;
          return nullptr;
        case kStepRestoreCostumeSelection:
          SpawnPlayer();
          key = kStepSpawnPlayer;
          return nullptr;
        case kStepSpawnPlayer:
          key = kStepAttachGameDataManager;
          return BuildOnce(kDoneGameData, "AttachGameDataManager");
        default:
          break;
      }
      break;
    case system::kWorldPhaseBegin:
      switch (key) {
        case system::kIdleStepKey:
          Log("RegisterLocators");
          key = kStepRegisterLocators;
          return nullptr;
        case kStepRegisterLocators:
          StartLoadingComplete();
          key = kStepCreateManagementTickers;
          return BuildOnce(kDoneManagementTickers, "CreateManagementTickers");
        case kStepCreateManagementTickers:
          key = kStepWaitLoadingScreen;
          return &PollLoadingScreenClosed;
        case kStepWaitLoadingScreen:
          BeginPlay();
          key = kStepBeginPlay;
          return nullptr;
        default:
          break;
      }
      break;
    default:
      break;
  }
  // The last step of a chain, or a phase without one.
  key = system::kIdleStepKey;
  return nullptr;
}

StepPoll ActionWorld::BuildOnce(DoneFlag flag, const char* name) {
  if (done_[flag] != 0) return nullptr;
  done_[flag] = 1;
  Log(name);
  return nullptr;
}

void ActionWorld::PrepareDatabase() {
  Log("PrepareDatabase");
  if (EngineLink* link = GetEngineLink()) {
    link->LoadParamTables(kPrepareTables, 4);
    tables_held_ = 1;
  }
}

bool ActionWorld::PollGameStart(GameWorld* world, float) {
  EngineLink* link = GetEngineLink();
  if (link != nullptr && link->AreParamTablesLoading(kPrepareTables, 4)) return false;
  // The scenario has started: its start table is no longer needed.
  if (link != nullptr) link->ReleaseParamTables(kScenarioStartTable, 1);
  Self(world)->Log("StartScenario");
  return true;
}

void ActionWorld::OpenLoadingScreen() {
  Log("OpenLoadingScreen");
  if (EngineLink* link = GetEngineLink()) {
    link->BeginLoadingScreen();
    link->SetLoadingProgress(80.0f, 90.0f);
  }
}

bool ActionWorld::PollStageSwitch(GameWorld* world, float) {
  if (Self(world)->scenario_id_ == 0) return true;
  EngineLink* link = GetEngineLink();
  return link == nullptr || link->addon_check_passed();
}

void ActionWorld::RequestAddonArchiveScan() {
  Log("RequestAddonScan");
  if (EngineLink* link = GetEngineLink()) link->RequestAddonScan(false);
  addon_archive_ = kNoAddonArchive;
  addon_requested_ = 0;
}

bool ActionWorld::PollAddonArchive(GameWorld* world, float) {
  ActionWorld* self = Self(world);
  // The archive is registered with the asset manager once picked; no archive kit is
  // installed yet, so a requested archive counts as ready at once.
  if (self->addon_requested_ != 0) return true;
  EngineLink* link = GetEngineLink();
  if (link != nullptr && link->IsAddonScanBusy()) return false;
  self->addon_archive_ = AddonArchiveFor(self->scenario_id_, self->scenario_ids_);
  if (self->addon_archive_ == kNoAddonArchive) return true;
  self->addon_requested_ = 1;
  return true;
}

void ActionWorld::SpawnPlayer() {
  // Handed out again, the player is only placed anew.
  if (player_spawned_ == 0) {
    player_spawned_ = 1;
    Log("SpawnPlayer");
  } else {
    Log("PlacePlayer");
  }
  ++player_placements_;
}

void ActionWorld::StartLoadingComplete() {
  if (EngineLink* link = GetEngineLink()) link->SetLoadingProgress(100.0f, 1.0f);
}

bool ActionWorld::PollLoadingScreenClosed(GameWorld*, float) {
  EngineLink* link = GetEngineLink();
  return link == nullptr || !link->EndLoadingScreen();
}

void ActionWorld::BeginPlay() {
  Log("BeginPlay");
  began_ = 1;
}

bool ActionWorld::StepEnd(float time_step) {
  // A negative time asks for no wait.
  const bool wait = time_step >= 0.0f;
  switch (end_stage_) {
    case 0:
      ResetDisplayState();
      ResetTimeScales();
      ambient_effect_ = EffectHandle{};
      end_stage_ = 1;
      [[fallthrough]];
    case 1:
      // The screen fade and the cut-scene player are not wired yet: nothing to wait for.
      end_stage_ = 2;
      [[fallthrough]];
    case 2:
      if (wait) {
        EngineLink* link = GetEngineLink();
        if (link != nullptr && link->IsParamTableRequestPending()) return false;
      }
      if (addon_archive_ != kNoAddonArchive) addon_requested_ = 0;
      end_stage_ = 3;
      [[fallthrough]];
    case 3:
      // No stage manager is linked yet: its field has nothing pending.
      end_stage_ = 4;
      [[fallthrough]];
    case 4:
      Log("DestroyManagementTickers");
      done_[kDoneManagementTickers] = 0;
      end_stage_ = 5;
      return false;
    case 5:
      Log("DestroyGameManagers");
      done_[kDoneGameData] = 0;
      done_[kDoneStage] = 0;
      delete battle_talks_;
      battle_talks_ = nullptr;
      done_[kDoneGameManagers] = 0;
      DestroyCharacterManagers();
      done_[kDoneSharedAssets] = 0;
      player_spawned_ = 0;
      end_stage_ = 6;
      return false;
    case 6:
      // No effect service is linked yet: nothing is left to release.
      end_stage_ = 7;
      [[fallthrough]];
    default:
      ReleaseAddonArchive();
      ReleaseGameTables();
      return true;
  }
}

void ActionWorld::ResetDisplayState() {
  world_effect_ = EffectHandle{};
}

void ActionWorld::ResetTimeScales() {
  for (float& scale : current_scales_) scale = 1.0f;
  for (TimeScaleRequest& request : time_scale_requests_) request = TimeScaleRequest{};
  scales_dirty_ = 0;
  time_scale_sound_ = EffectHandle{};
}

void ActionWorld::ReleaseAddonArchive() {
  addon_archive_ = kNoAddonArchive;
  addon_requested_ = 0;
}

void ActionWorld::ReleaseGameTables() {
  if (tables_held_ == 0) return;
  if (EngineLink* link = GetEngineLink()) link->ReleaseParamTables(kEndTables, 3);
  tables_held_ = 0;
}

}  // namespace app::game::action
