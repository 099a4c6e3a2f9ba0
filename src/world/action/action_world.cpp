#include "world/action/action_world.h"

#include <algorithm>
#include <cstdio>

#include "actors/actor.h"
#include "actors/actor_services.h"
#include "characters/attack/attack_object_container.h"
#include "world/enemies/enemy_manager.h"
#include "world/enemies/mob_manager.h"
#include "characters/character_barrel.h"
#include "characters/fellow_character.h"
#include "characters/playable_character.h"
#include "control/camera/camera_target_table.h"
#include "control/camera/game_camera.h"
#include "control/camera/game_camera_manager.h"
#include "control/manager/character_control_manager.h"
#include "effects_sound/game_sound/game_sound_controller.h"
#include "effects_sound/service/effect_service.h"
#include "engine/assets/archive_record.h"
#include "engine/assets/asset_manager.h"
#include "engine/assets/asset_new_manager.h"
#include "engine/objects/engine_layer.h"
#include "engine/tick/tick_manager.h"
#include "entity/core/entity_system.h"
#include "game_data/addon_lists.h"
#include "game_data/database.h"
#include "stage/streaming/placement_locators.h"
#include "stage/streaming/stage_manager.h"
#include "world/action/action_world_menus.h"
#include "world/action/script_services.h"
#include "world/action/story_services.h"
#include "entity/core/entity_operations.h"
#include "stage/gimmicks/gimmick.h"
#include "stage/gimmicks/gimmick_components.h"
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
// Released by the end sequence, in this order.
constexpr uint32_t kEndTables[3] = {29, 6, 2};
// Held for the whole game besides the world's own list; dropped when it is released.
constexpr uint32_t kHeldTables[5] = {0, 1, 2, 3, 4};
constexpr float kOpaqueBlack[4] = {0.0f, 0.0f, 0.0f, 1.0f};
constexpr float kHalfBlack[4] = {0.0f, 0.0f, 0.0f, 0.5f};
// Sound channels: 1 the game's, 10 the start script's.
constexpr uint32_t kGameChannel = 1;
constexpr uint32_t kStartChannel = 10;

ActionWorld* Self(GameWorld* world) { return static_cast<ActionWorld*>(world); }

}  // namespace

ActionWorld::ActionWorld(uint32_t scenario_id, qor::memory::AllocatorBase* allocator)
    : ActionWorld(ActionWorldServices{}, scenario_id, allocator) {}

ActionWorld::ActionWorld(const ActionWorldServices& services, uint32_t scenario_id,
                         qor::memory::AllocatorBase* allocator)
    : GameWorld(allocator), services_(services), scenario_id_(scenario_id) {
  character_ids_.Reserve(8);
  if (EngineLink* link = GetEngineLink()) {
    // The world starts behind an opaque screen, with the cursor's game reason cleared.
    link->StartFade(3, 0, 1, 0.0f, kOpaqueBlack);
    link->HideCursor(1u);
    link->SetInGameFlag(true);
    if (scenario_id_ != 0) link->HideOverlay(1);
  }
  if (services_.stage != nullptr) {
    stage_observer_ = new StageObserver(services_.stage);
    AddObserver(stage_observer_);
  }
  SetSoundVolume(kStartChannel, 0.0f, 0.0f);
}

ActionWorld* ActionWorld::Launch(const ActionWorldServices& services, uint32_t scenario_id, zk::Layer* parent) {
  auto* world = new ActionWorld(services, scenario_id);
  world->CreateUnder(parent);
  world->AttachSceneManager(services.scenes);
  return world;
}

bool ActionWorld::StageObserver::AcceptsNotification(uint32_t kind) { return stage_->AcceptsNotification(kind); }
void ActionWorld::StageObserver::OnNotification(const Notification& notification) {
  stage_->OnNotification(notification.kind, notification.payload);
}

bool ActionWorld::ControlObserver::AcceptsNotification(uint32_t kind) {
  return world_->control_ != nullptr && world_->control_->AcceptsNotification(kind);
}
void ActionWorld::ControlObserver::OnNotification(const Notification& notification) {
  if (world_->control_ != nullptr) world_->control_->OnNotification(notification.kind, notification.payload);
}

void ActionWorld::SetSoundVolume(uint32_t channel, float volume, float seconds) {
  if (services_.sound != nullptr) services_.sound->SetVolume(channel, volume, seconds);
}

zk::TickProxy* ActionWorld::AddTicker(zk::TickProxy* ticker) {
  if (zk::TickManager* ticks = zk::TickManager::Get()) ticks->AddTicker(ticker);
  if (layers_[10] != nullptr) layers_[10]->AddObject(ticker);
  return ticker;
}

void ActionWorld::DetachTicker(zk::TickProxy*& ticker) {
  if (ticker == nullptr) return;
  // Listed with the System layer while the engine's release queue exists, the queue
  // deletes the ticker; otherwise nothing else will.
  const bool queued = ticker->layer() != nullptr && zk::EngineLayer::Get() != nullptr;
  ticker->Detach();
  if (!queued) delete ticker;
  ticker = nullptr;
}

actor::Character* ActionWorld::player() const { return player_; }

ActionWorld::~ActionWorld() {
  // A world deleted without its end sequence still lets nothing it made outlive it; the
  // sequence without waits ends within eight calls.
  for (int call = 0; call < 8 && !StepEnd(-1.0f); ++call) {
  }
  DestroyAbilityManager();
  if (seams_installed_ != 0) {
    if (actor::GetActionWorldLink() == &link_) actor::SetActionWorldLink(nullptr);
    if (GetActionGameReceivers() == &receivers_) SetActionGameReceivers(nullptr);
    if (GetControlWorldHooks() == &control_hooks_) SetControlWorldHooks(nullptr);
    if (system::GetEventActorSpawner() == &event_actors_) system::SetEventActorSpawner(nullptr);
    if (services_.sound != nullptr && locate::GetStageSoundManager() == services_.sound)
      locate::SetStageSoundManager(nullptr);
    WithdrawRecordSources();
    if (camera_link_ != nullptr && actor::GetGameCameraLink() == camera_link_.get()) actor::SetGameCameraLink(nullptr);
  }
  if (stage_observer_ != nullptr) {
    RemoveObserver(stage_observer_);
    delete stage_observer_;
  }
  DetachTicker(soundtrack_ticker_);
  delete battle_talks_;
  delete move_routes_;
  character_ids_.Release();
}

void ActionWorld::OnCreate() {
  GameWorld::OnCreate();
  actor::SetActionWorldLink(&link_);
  SetActionGameReceivers(&receivers_);
  SetControlWorldHooks(&control_hooks_);
  system::SetEventActorSpawner(&event_actors_);
  // The stage's sound placements use the game's sound controller while the world runs
  // (the gimmicks' database is the stage manager's, installed with it).
  if (services_.sound != nullptr) locate::SetStageSoundManager(services_.sound);
  // The database mirrors the player's status and names the add-on lists' entries through
  // the world while it runs.
  if (services_.database != nullptr) {
    services_.database->SetPlayerStatusSource(&player_status_);
    services_.database->SetAddonTextSource(&addon_texts_);
    record_sources_installed_ = 1;
  }
  // The characters' camera motions play on the game cameras.
  if (services_.cameras != nullptr) {
    camera_link_ = std::make_unique<system::GameCameraLinkForControl>(services_.cameras);
    actor::SetGameCameraLink(camera_link_.get());
  }
  // The set-up steps change the stage manager (its focus callback, stage, factories):
  // "World(System)" runs after the stage's own update so that the two never overlap.
  if (services_.stage != nullptr && services_.stage->ticker() != nullptr && system_ticker() != nullptr)
    system_ticker()->AddDependency(services_.stage->ticker());
  // The talks and the respawn change the views' cameras from "World(System)"; the camera
  // manager's step ("CameraSystem", phase 5) follows it by the phase order alone. It takes
  // no prerequisite of phase 2: a prerequisite of another phase is ticked again in the
  // dependant's phase, and with it everything it waits for.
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
  // Its values stay; only the active slots take part.
  time_scale_requests_[slot].active = 0;
  scales_dirty_ = 1;
}

void ActionWorld::SetActorLock(actor::Actor* actor) {
  if (actor != nullptr) locked_actor_id_ = actor->registry_id;
}

void ActionWorld::ClearActorLock(actor::Actor* actor) {
  if (actor != nullptr && locked_actor_id_ == actor->registry_id) locked_actor_id_ = 0;
}

bool ActionWorld::GetSwitchControlProgress(float* remaining, uint32_t* value) const {
  *remaining = 0.0f;
  *value = 0;
  const uint32_t id = locked_actor_id_;
  core::Entity* entity = id != 0 ? core::FindActorById(id) : nullptr;
  if (entity == nullptr || !entity->IsA(&actor::Gimmick::kTypeTag)) return false;
  const actor::GimmickComponentForSwitchControl* puzzle = static_cast<actor::Gimmick*>(entity)->switch_control();
  if (puzzle == nullptr || puzzle->timer_running == 0 || puzzle->solved != 0) return false;
  *remaining = std::max(0.0f, puzzle->time_limit - puzzle->timer);
  for (uint32_t i = 0; i < puzzle->entry_count && i < 3; ++i)
    *value += (puzzle->entries[i].flags & actor::GimmickComponentForSwitchControl::kOn) != 0 ? 1u : 0u;
  return true;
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
  move_routes_ = new system::MoveRouteRegistry(allocator());
  // The control manager's ticker goes into the tick manager; the manager owns it.
  control_ = new CharacterControlManager(zk::TickManager::Get(), services_.cameras, services_.database);
  // Routes handed over later (their chunk came in after a controller was made) are bound
  // at the control manager's next tick.
  move_routes_->SetRoutesAddedHook(
      [](void* world) {
        if (CharacterControlManager* control = static_cast<ActionWorld*>(world)->control_) control->CountPendingCreation();
      },
      this);
  control_->player_control().SetPlayerControlFlags(true, 4);
  AddObserver(&control_observer_);
  if (synchronize_ticker() != nullptr) control_->ticker()->AddDependency(synchronize_ticker());
  // After "World(System)" too: its set-up and respawn steps hand the manager the player.
  if (system_ticker() != nullptr) control_->ticker()->AddDependency(system_ticker());
  if (behavior_ticker() != nullptr) behavior_ticker()->AddDependency(control_->ticker());
  CreateEnemyManager();
  actor::LoadAttackObjectStateMachine();
  attack_objects_ = 1;
}

// Waits while the attack objects' machine loads; a missing or bad file leaves every
// attack spawn refused, not the world stalled.
bool ActionWorld::PollAttackObjects(GameWorld*, float) { return !actor::PollAttackObjectStateMachine(); }

void ActionWorld::CreateGameManagers() {
  if (done_[kDoneGameManagers] != 0) return;
  done_[kDoneGameManagers] = 1;
  Log("CreateGameManagers");
  if (ScriptServices* scripts = GetScriptServices()) {
    scripts->CreateEventScriptSystem(this);
    script_system_ = 1;
  }
  battle_talks_ = new BattleTalkConditionRegistry(allocator());
  if (StoryServices* story = GetStoryServices()) {
    // The mission data is named by the scenario's mission id; the scenario record's
    // layout is the scenario start's, so the scenario id stands for it here.
    const bool main_scenario = scenario_id_ != 0 && scenario_id_ == main_scenario_id_;
    story->CreateGameManagers(this, scenario_id_, scenario_id_, main_scenario);
    story_managers_ = 1;
  }
  // With a scenario, its mission climax data, named by the current mission word (the
  // scenario's mission id, which also names the event script folder).
  zk::AssetManager* assets = zk::AssetManager::Instance();
  if (scenario_id_ != 0 && assets != nullptr && climax_asset_ == 0) {
    uint32_t mission = 0;
    if (system::Database* database = services_.database) {
      qor::async::ScopedCriticalSection hold(database->lock());
      mission = database->save_data().slot_data().general.current_mission;
    }
    char path[48];
    std::snprintf(path, sizeof path, "param/mission/%08x/climax.bin", mission);
    assets->RequestAsset(&climax_asset_, path, nullptr, 2);
  }
}

bool ActionWorld::PollMissionData(GameWorld* world, float) {
  ActionWorld* self = Self(world);
  zk::AssetManager* assets = zk::AssetManager::Instance();
  if (self->climax_asset_ != 0 && assets != nullptr && assets->IsAssetLoading(self->climax_asset_)) return false;
  StoryServices* story = GetStoryServices();
  return self->story_managers_ == 0 || story == nullptr || !story->IsMissionDataLoading();
}

void ActionWorld::DestroyGameManagers() {
  DetachTicker(cut_scene_ticker_);
  if (climax_asset_ != 0) {
    if (zk::AssetManager* assets = zk::AssetManager::Instance()) assets->ReleaseAsset(climax_asset_);
    climax_asset_ = 0;
  }
  if (story_managers_ != 0) {
    if (StoryServices* story = GetStoryServices()) story->DestroyGameManagers();
    story_managers_ = 0;
  }
  delete battle_talks_;
  battle_talks_ = nullptr;
  if (script_system_ != 0) {
    // Control's character-event handles name scripts of the system that goes now.
    control_hooks_.ForgetEventScripts();
    if (ScriptServices* scripts = GetScriptServices()) scripts->DestroyEventScriptSystem();
    script_system_ = 0;
  }
  done_[kDoneGameManagers] = 0;
}

void ActionWorld::DestroyCharacterManagers() {
  // The enemy and crowd managers first: their groups hand their controller groups back to
  // the control manager.
  DestroyEnemyManager();
  if (move_routes_ != nullptr) move_routes_->SetRoutesAddedHook(nullptr, nullptr);
  if (control_ != nullptr) {
    RemoveObserver(&control_observer_);
    delete control_;
    control_ = nullptr;
  }
  delete move_routes_;
  move_routes_ = nullptr;
  if (attack_objects_ != 0) {
    actor::UnloadAttackObjectStateMachine();
    attack_objects_ = 0;
  }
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
  if (held_tables_ == 0) {
    if (EngineLink* link = GetEngineLink()) {
      link->RetainParamTables(kHeldTables, 5);
      held_tables_ = 1;
    }
  }
}

void ActionWorld::AttachSceneManager(system::GameSceneManager* scenes) {
  if (scenes_ != nullptr) scenes_->SetPauseCallbacks(nullptr, nullptr, nullptr);
  scenes_ = scenes;
  if (scenes_ != nullptr) scenes_->SetPauseCallbacks(&OnScenePauseBegun, &OnScenePauseReleased, this);
}

bool ActionWorld::OnScenePauseBegun(void* world, uint32_t kind) {
  return ApplyScenePause(static_cast<ActionWorld*>(world), kind);
}

bool ActionWorld::OnScenePauseReleased(void* world, uint32_t kind) {
  if (kind < 1 || kind > 9) return true;
  // Kinds 2, 5, 6 and 7 leave the resume work to the world alone.
  const bool manager_resumes = !(kind == 2 || kind == 5 || kind == 6 || kind == 7);
  auto* self = static_cast<ActionWorld*>(world);
  if (self == nullptr) return manager_resumes;
  if (kind == 9) self->EndRenderTimeFreeze();
  CharacterControlManager* control = self->control_;
  // Every kind gives the player's input back; all but 1 and 6 clear the player's status
  // flag 128 too.
  if (control != nullptr) control->player_control().SetPlayerControlFlags(false, 1);
  if (kind != 1 && kind != 6 && self->player_ != nullptr && self->player_->status != nullptr)
    self->player_->status->SetStatusFlags(false, 128);
  uint32_t suspension = 0;
  switch (kind) {
    case 3:
    case 4:
    case 6:
      suspension = CharacterControlManager::kSuspendBlocking;
      break;
    case 8:
      suspension = CharacterControlManager::kSuspendState;
      break;
    case 9:
      suspension = CharacterControlManager::kSuspendPhoto;
      break;
    default:
      break;
  }
  if (control != nullptr && suspension != 0) control->SetSuspendBits(suspension, false);
  self->SetManagerPauseBits(kind, false);
  // The script pause released the attack objects: they load again, and the attack
  // objects' ticker takes their machine once it has arrived.
  if (kind == 4 && self->attack_objects_ != 0 && actor::GetAttackObjectContainer() == nullptr)
    actor::LoadAttackObjectStateMachine();
  StoryServices* story = GetStoryServices();
  if (story != nullptr && self->story_managers_ != 0) {
    // Kinds 1, 3, 4, 6 and 7 set the missions' resume byte; every kind ends their talk.
    if (kind == 1 || kind == 3 || kind == 4 || kind == 6 || kind == 7) story->SetMissionResume();
    story->SetTalkRunning(false);
  }
  // Every kind ends with the battle talks resumed (the common tail of 1, 3 and 4, and
  // the own work of the others).
  if (self->battle_talks_ != nullptr) self->battle_talks_->Resume();
  return manager_resumes;
}

void ActionWorld::OnReleased() {
  AttachSceneManager(nullptr);
  // The end sequence released the game tables already unless it never reached its end.
  ReleaseGameTables();
  if (held_tables_ != 0) {
    if (EngineLink* link = GetEngineLink()) link->DropParamTables(kHeldTables, 5);
    held_tables_ = 0;
  }
  // The music list the game's soundtrack menu built goes with the game.
  if (system::Database* database = services_.database) {
    qor::async::ScopedCriticalSection hold(database->addon_lock());
    database->music_list().ReleaseAll();
  }
  if (EngineLink* link = GetEngineLink()) {
    link->SetInGameFlag(false);
    // The cursor's reason the world cleared at its construction: the title shows it again.
    link->ShowCursor(1u);
  }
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
    if (actor != nullptr) {
      // The attack objects a character owns go with it at the next attack-object tick.
      if (actor->status != nullptr) actor::DiscardAttackObjectsOf(payload.actor_id, 0, actor::AttackObject::kFlagRelease);
      // Its effects stop at once (they are registered under the actor's id).
      if (services_.effects != nullptr) services_.effects->StopByOwner(payload.actor_id, 0.0f);
    }
  } else if (notification.kind == kWorldNotifyEnemyManagementReinforceOrder && enemies_ != nullptr) {
    enemies_->LinkReinforcementGroup(notification.As<WorldNotificationForEnemyManagement>().group_id);
  } else if (notification.kind == kWorldNotifyEnemyManagementAdditionOrder && enemies_ != nullptr) {
    enemies_->RequestBodyClear(notification.As<WorldNotificationForEnemyManagement>().group_id);
  }
}

bool ActionWorld::TakeGameEvent(uint32_t kind, uint32_t event_id) {
  if (kind > 8) return false;
  system::GameEventManager* events = system::GetGameEventManager();
  if (events == nullptr) return true;
  ScriptServices* scripts = GetScriptServices();
  StoryServices* story = story_managers_ != 0 ? GetStoryServices() : nullptr;
  const bool missions = story != nullptr && story->HasMissionManager();
  const uint32_t value = events->GetEventValue(event_id);
  const uint32_t second = events->GetEventSecond(event_id);
  switch (kind) {
    case 0:
    case 7:
    case 8:
      // The event stays queued.
      if (value == 0xFFFFFFFFu) {
        if (missions) story->OnButtonInput(event_id);
      } else if (scripts != nullptr) {
        if (void* script = scripts->AddScript(value, 1)) current_event_script_ = script;
      }
      break;
    case 1: {
      events->RemoveEvents(event_id);
      void* script = nullptr;
      if (value == 0xFFFFFFFFu && missions) {
        const uint32_t talk = story->FindMissionTalk(event_id);
        if (talk != 0 && scripts != nullptr) script = scripts->StartTalkScript(talk, 0);
      } else if (scripts != nullptr) {
        script = scripts->StartTalkScript(value, 1);
      }
      if (script != nullptr) current_event_script_ = script;
      if (current_event_script_ != nullptr) {
        if (control_ != nullptr) control_->player_control().SetPlayerControlFlags(true, 1);
        if (missions) story->SetTalkRunning(true);
      }
      break;
    }
    case 2:
      events->RemoveEvents(event_id);
      if (missions) story->OnAreaEntered(event_id);
      break;
    case 3:
      events->RemoveEvents(event_id);
      if (missions) story->OnAreaExited(event_id);
      break;
    case 4:
    case 6:
      events->RemoveEvents(event_id);
      if (scripts != nullptr) {
        current_event_script_ = scripts->StartAutoTalkScript(value, second);
        events->SetCurrentScript(current_event_script_);
      }
      return true;
    case 5: {
      float position[3], rotation[3];
      events->GetEventPosition(event_id, position);
      events->GetEventRotation(event_id, rotation);
      events->RemoveEvents(event_id);
      if (scripts != nullptr) {
        // The world has no tag word of its own: its scripts are of group 0.
        const uint32_t values[4] = {0, 2, 0xFFFFFFFFu, second};
        current_event_script_ = scripts->StartCutSceneScript(value, position, rotation, values, 0, true);
        events->SetCurrentScript(current_event_script_);
      }
      return true;
    }
    default:
      break;
  }
  events->SetCurrentScript(current_event_script_);
  return true;
}

void ActionWorld::OnShutdownRequested() {
  if (control_ != nullptr) control_->player_control().SetPlayerControlFlags(true, 4);
  if (player_ != nullptr && player_->status != nullptr) player_->status->SetStatusFlags(true, 0x40000000u);
  // The managers stop activating, spawning and ordering while the world ends.
  SetManagerStopBits(kManagerStopShutdown);
  if (EngineLink* link = GetEngineLink()) link->StartFade(3, 0, 1, 0.5f, kOpaqueBlack);
  SetSoundVolume(kGameChannel, 0.0f, 0.5f);
}

void ActionWorld::OnStart() {
  EngineLink* link = GetEngineLink();
  if (dialog_state_ != 0) {
    // The scenario start asked to return to the title.
    if (link != nullptr) link->StartFade(3, 0, 1, 0.25f, kHalfBlack);
    return;
  }
  if (control_ != nullptr) {
    control_->SetSuspendBits(CharacterControlManager::kSuspendNotStarted, false);
    control_->player_control().SetPlayerControlFlags(false, 4);
  }
  if (soundtrack_ticker_ == nullptr) soundtrack_ticker_ = AddTicker(new ticker::CustomSoundtrackTicker(this));
  world_started_ = 1;
  if (link != nullptr) link->EndFade(3, 0, 1, 0.25f);
  if (services_.sound != nullptr) services_.sound->ResetVolumes();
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
          if (done_[kDoneSharedAssets] != 0) return nullptr;
          LoadSharedAssets();
          return &PollSharedAssets;
        case kStepLoadSharedAssets:
          key = kStepAttachStage;
          if (done_[kDoneStage] != 0) return nullptr;
          AttachStage();
          return &PollStageReady;
        case kStepAttachStage:
          key = kStepCreateCharacterManagers;
          if (done_[kDoneCharacterManagers] != 0) return nullptr;
          CreateCharacterManagers();
          return &PollAttackObjects;
        case kStepCreateCharacterManagers:
          key = kStepCreateGameManagers;
          if (done_[kDoneGameManagers] != 0) return nullptr;
          CreateGameManagers();
          return &PollMissionData;
        case kStepCreateGameManagers:
          RestoreCostumeSelection();
          key = kStepRestoreCostumeSelection;
          return &PollCostumeSelection;
        case kStepRestoreCostumeSelection:
          SpawnPlayer();
          key = kStepSpawnPlayer;
          return &PollPlayerSpawned;
        case kStepSpawnPlayer:
          key = kStepAttachGameDataManager;
          if (done_[kDoneGameData] != 0) return nullptr;
          AttachGameDataManager();
          return &PollFieldScreens;
        default:
          break;
      }
      break;
    case system::kWorldPhaseBegin:
      switch (key) {
        case system::kIdleStepKey:
          RegisterLocators();
          key = kStepRegisterLocators;
          return &PollFieldReady;
        case kStepRegisterLocators:
          StartLoadingComplete();
          key = kStepCreateManagementTickers;
          if (done_[kDoneManagementTickers] != 0) return nullptr;
          CreateManagementTickers();
          return &PollEnemiesSettled;
        case kStepCreateManagementTickers:
          key = kStepWaitLoadingScreen;
          return &PollLoadingScreenClosed;
        case kStepWaitLoadingScreen:
          BeginPlay();
          key = kStepBeginPlay;
          return &PollStartScript;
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

void ActionWorld::PrepareDatabase() {
  Log("PrepareDatabase");
  // A loaded game's save: the Database starts its load when a slot was asked for (a new
  // game asks for none), and the game-start poll waits while it is busy.
  if (services_.database != nullptr) services_.database->RequestLoad();
  if (EngineLink* link = GetEngineLink()) {
    link->LoadParamTables(kPrepareTables, 4);
    tables_held_ = 1;
  }
}

bool ActionWorld::PollGameStart(GameWorld* world, float) { return Self(world)->StartScenario(); }

void ActionWorld::OpenLoadingScreen() {
  Log("OpenLoadingScreen");
  if (EngineLink* link = GetEngineLink()) {
    link->BeginLoadingScreen();
    link->SetLoadingProgress(80.0f, 90.0f);
  }
}

// The loading phase's placeholder stage (the second of the stages drawn without stage
// rendering) is the game's data; the sample data names none (the ids are 0), so once the
// add-on check has run there is no stage to switch the field to.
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
  if (self->addon_requested_ != 0) return self->IsAddonArchiveReady();
  EngineLink* link = GetEngineLink();
  if (link != nullptr && link->IsAddonScanBusy()) return false;
  // The scan has ended: the saves' and scenarios' add-on checks read what it found.
  if (self->services_.database != nullptr) self->services_.database->RecordInstalledAddons();
  self->addon_archive_ = AddonArchiveFor(self->scenario_id_, self->scenario_ids_);
  if (self->addon_archive_ == kNoAddonArchive) return true;
  self->AddAddonArchive();
  self->addon_requested_ = 1;
  return self->IsAddonArchiveReady();
}

void ActionWorld::AddAddonArchive() {
  zk::NewAssetManager* assets = zk::NewAssetManager::Instance();
  if (assets == nullptr || addon_archive_ == kNoAddonArchive) return;
  zk::ReaderWriterLock::WriteScope write(assets->archive_lock());
  assets->AddArchive(kAddonArchiveKind, addon_archive_);
}

// Ready, or never to be: an add-on that is not installed is refused at once and one whose
// table cannot be read settles unready; either way the world loads without it rather than
// waiting for good.
bool ActionWorld::IsAddonArchiveReady() {
  zk::NewAssetManager* assets = zk::NewAssetManager::Instance();
  if (assets == nullptr || addon_archive_ == kNoAddonArchive) return true;
  zk::ReaderWriterLock::ReadScope read(assets->archive_lock());
  const zk::NewAssetManager::Archive* archive = assets->FindArchive(kAddonArchiveKind, addon_archive_);
  return archive == nullptr || archive->ready() || archive->settled();
}

void ActionWorld::RemoveAddonArchive() {
  zk::NewAssetManager* assets = zk::NewAssetManager::Instance();
  if (assets == nullptr || addon_archive_ == kNoAddonArchive) return;
  zk::ReaderWriterLock::WriteScope write(assets->archive_lock());
  assets->RemoveArchive(kAddonArchiveKind, addon_archive_);
}

bool ActionWorld::IsAddonArchiveGone() {
  zk::NewAssetManager* assets = zk::NewAssetManager::Instance();
  if (assets == nullptr || addon_archive_ == kNoAddonArchive) return true;
  zk::ReaderWriterLock::ReadScope read(assets->archive_lock());
  return assets->IsArchiveGone(kAddonArchiveKind, addon_archive_);
}

void ActionWorld::StartLoadingComplete() {
  if (EngineLink* link = GetEngineLink()) link->SetLoadingProgress(100.0f, 1.0f);
}

// Once the loading screen has closed, the scenario's start block it showed is spent: a
// later loading screen (a fast travel) shows none. The Parts name a second pending state
// here without defining it; the Database keeps no other.
bool ActionWorld::PollLoadingScreenClosed(GameWorld* world, float) {
  EngineLink* link = GetEngineLink();
  if (link != nullptr && link->EndLoadingScreen()) return false;
  if (system::Database* database = Self(world)->services_.database) database->ResetPendingState();
  return true;
}

bool ActionWorld::StepEnd(float time_step) {
  // A negative time asks for no wait.
  const bool wait = time_step >= 0.0f;
  EngineLink* link = GetEngineLink();
  StoryServices* story = story_managers_ != 0 ? GetStoryServices() : nullptr;
  switch (end_stage_) {
    case 0:
      ResetDisplayState();
      ResetTimeScales();
      StopHeldEffect(ambient_effect_);
      DetachTicker(soundtrack_ticker_);
      playlist_.Clear();
      end_stage_ = 1;
      [[fallthrough]];
    case 1:
      if (wait && link != nullptr && link->IsFadeChanging(3, 0, 1)) return false;
      if (control_ != nullptr) control_->SetSuspendBits(CharacterControlManager::kSuspendNotStarted, true);
      if (story != nullptr) story->ResetCutScenePlayer();
      end_stage_ = 2;
      [[fallthrough]];
    case 2:
      // A save or load under way, and the music list's building, finish before the world
      // goes. A negative time (the layer's destruction, with no frame to come) skips the
      // list's wait too: nothing would advance it.
      if (wait && (IsDatabaseBusy() || IsMusicListBusy())) return false;
      if (services_.stage != nullptr) services_.stage->ActivateStageRendering();
      RemoveAddonArchive();
      end_stage_ = 3;
      [[fallthrough]];
    case 3:
      // A stage manager without its field has nothing pending to wait for.
      if (wait && services_.stage != nullptr && services_.stage->field() != nullptr && !IsStageSettled()) return false;
      // Without a frame to come (a negative time) nothing would finish the archive's
      // removal, so it is not waited for either.
      if (wait && !IsAddonArchiveGone()) return false;
      end_stage_ = 4;
      [[fallthrough]];
    case 4:
      DestroyFellowCharacter();
      DestroyManagementTickers();
      UnregisterLocators();
      end_stage_ = 5;
      return false;
    case 5:
      Log("DestroyGameManagers");
      DetachGameDataManager();
      DetachStage();
      DestroyPlayer();
      ReleaseCostumeSelection();
      DestroyGameManagers();
      DestroyCharacterManagers();
      ReleaseSharedAssets();
      end_stage_ = 6;
      return false;
    case 6:
      // ReleaseAll ended every record at once, but the sound banks unregistered above are
      // released only by the effect service's later updates, once nothing uses them.
      if (wait && services_.effects != nullptr && !services_.effects->IsSoundIdle()) return false;
      end_stage_ = 7;
      [[fallthrough]];
    default:
      ReleaseAddonArchive();
      ReleaseGameTables();
      WithdrawRecordSources();
      if (scenes_ != nullptr) scenes_->ReleaseAll();
      return true;
  }
}

bool ActionWorld::IsDatabaseBusy() const { return services_.database != nullptr && services_.database->IsBusy(); }

bool ActionWorld::IsMusicListBusy() const {
  system::Database* database = services_.database;
  if (database == nullptr) return false;
  qor::async::ScopedCriticalSection hold(database->addon_lock());
  return database->music_list().state() != system::AddonContents::kReady;
}

// The screen effect a character asked for ends with the world: the renderer's time hold
// and special effect are the engine's, and would otherwise stay on at the title.
void ActionWorld::ResetDisplayState() {
  system::EngineSetTimeHold(false);
  system::EngineSetSpecialScreenEffect(false);
  SetScreenEffectDrawFlags(false);
  StopHeldEffect(world_effect_);
  screen_effect_requests_[0] = screen_effect_requests_[1] = 0;
  screen_effect_mode_ = 0;
  StopHeldEffect(screen_effect_sound_);
}

void ActionWorld::StopHeldEffect(EffectHandle& handle) {
  if (handle.index != kNoEffectIndex && services_.effects != nullptr)
    services_.effects->Stop(system::EffectHandle{handle.serial, handle.index}, 0.0f);
  handle = EffectHandle{};
}

void ActionWorld::ResetTimeScales() {
  if (core::EntitySystem* entities = core::EntitySystem::Get()) entities->SetTimeScale(1.0f);
  if (player_ != nullptr) player_->time_scale = 1.0f;
  if (fellow_ != nullptr) fellow_->time_scale = 1.0f;
  if (enemies_ != nullptr) enemies_->requested_time_scale = 1.0f;
  if (mobs_ != nullptr) mobs_->requested_time_scale = 1.0f;
  actor::SetEnvironmentTimeScale(1.0f);
  actor::SetAttackObjectsTimeScale(0xD04, 1.0f);
  if (services_.effects != nullptr) services_.effects->SetTimeScaleByGroupMask(0x1D06, 1.0f);
  // The renderer's time runs at its own pace again, unless a photo pause still holds it.
  system::EngineSetRenderTimeFactor(render_time_freeze_ != 0 ? 0.0f : 1.0f);
  for (float& scale : current_scales_) scale = 1.0f;
  for (TimeScaleRequest& request : time_scale_requests_) request = TimeScaleRequest{};
  scales_dirty_ = 0;
  StopHeldEffect(time_scale_sound_);
}

// The end withdraws them while the Database still lives: the world itself may be deleted
// after it (the engine's release queue runs last).
void ActionWorld::WithdrawRecordSources() {
  if (record_sources_installed_ == 0 || services_.database == nullptr) return;
  services_.database->SetPlayerStatusSource(nullptr);
  services_.database->SetAddonTextSource(nullptr);
  record_sources_installed_ = 0;
}

void ActionWorld::ReleaseAddonArchive() {
  RemoveAddonArchive();
  addon_archive_ = kNoAddonArchive;
  addon_requested_ = 0;
}

void ActionWorld::ReleaseGameTables() {
  // The process-wide event queue outlives the world: this game's events, its event objects
  // and its current event script (of the script system that is gone) go with the game.
  if (system::GameEventManager* events = system::GetGameEventManager()) events->Clear();
  if (tables_held_ == 0) return;
  if (EngineLink* link = GetEngineLink()) link->ReleaseParamTables(kEndTables, 3);
  tables_held_ = 0;
}

}  // namespace app::game::action
