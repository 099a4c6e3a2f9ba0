// The action world's building steps of phases 3 and 4 and their take-down: the stage
// link, the player with its barrel and camera, the field screens, the locators, the
// start of play, the companion and the world's tickers.
#include <cmath>
#include <cstdio>

#include "characters/attack/attack_object_container.h"
#include "characters/character_barrel.h"
#include "characters/fellow_character.h"
#include "characters/playable_character.h"
#include "control/camera/camera_target_table.h"
#include "control/camera/game_camera.h"
#include "control/camera/game_camera_manager.h"
#include "control/manager/character_control_manager.h"
#include "effects_sound/game_sound/game_sound_controller.h"
#include "characters/loading_job.h"
#include "effects_sound/service/effect_service.h"
#include "engine/assets/asset_manager.h"
#include "engine/objects/engine_layer.h"
#include "engine/objects/layer.h"
#include "entity/core/entity_operations.h"
#include "game_data/database.h"
#include "stage/streaming/placement_locators.h"
#include "stage/streaming/stage_field.h"
#include "stage/streaming/stage_manager.h"
#include "world/action/action_world.h"
#include "world/action/script_services.h"
#include "world/action/story_services.h"
#include "world/enemies/enemy_manager.h"
#include "world/enemies/mob_manager.h"
#include "world/game_world/engine_link.h"

namespace app::game::action {
namespace {

ActionWorld* Self(system::GameWorld* world) { return static_cast<ActionWorld*>(world); }

// Both ready bits of the stage field.
constexpr uint8_t kFieldReadyBits = zk::Field::kInnerChunksReady | zk::Field::kInnerChunksReadyForItems;
constexpr uint32_t kStartChannel = 10;

// Discards a character the world made. Listed with a layer while the engine's release
// queue exists, the queue deletes it; otherwise nothing else will, so it goes here.
template <class T>
void DiscardOwned(T*& character) {
  if (character == nullptr) return;
  const bool queued = character->layer() != nullptr && zk::EngineLayer::Get() != nullptr;
  character->Discard();
  if (!queued) delete character;
  character = nullptr;
}

// The world's layer at `index`, else the world's own.
zk::Layer* WorldLayer(const ActionWorld* world, uint32_t index) {
  zk::Layer* layer = world->layer_at(index);
  return layer != nullptr ? layer : world->layer_at(0);
}

}  // namespace

void ticker::PostStageManagementTicker::Tick(const zk::TickArgument& argument) {
  world_->SyncStageAndListener(argument.time_step);
}
void ticker::CutSceneTicker::Tick(const zk::TickArgument& argument) { world_->UpdateCutScene(argument.time_step); }
void ticker::GameDataManagementTicker::Tick(const zk::TickArgument& argument) {
  world_->DispatchGameData(argument.time_step);
}
void ticker::CustomSoundtrackTicker::Tick(const zk::TickArgument& argument) { world_->UpdateCustomSoundtrack(argument); }

namespace {
// The shared effect archives (by the NameHash of their names) and the three shared sound
// banks with the effect sets they register under; the banks' ids are our own data keys
// (the first is the sample disc's common bank), the third bank joins the gimmick set.
constexpr uint32_t kCommonArchive = 0xE5EC7051u;   // "common"
constexpr uint32_t kGimmickArchive = 0x87DE1FBEu;  // "gimmick"
constexpr uint32_t kSharedBanks[3] = {0xC03B3496u, 0xC03B3497u, 0xC03B3498u};
constexpr uint32_t kSharedBankSets[3] = {kCommonArchive, qor::util::NameHashConst("field"), kGimmickArchive};
}  // namespace

void ActionWorld::LoadSharedAssets() {
  done_[kDoneSharedAssets] = 1;
  Log("LoadSharedAssets");
  CreateSoundAreas();
  zk::AssetManager* assets = zk::AssetManager::Instance();
  if (assets == nullptr) return;
  assets->RequestAsset(&shared_assets_[0], "effects/common.qefc", nullptr, 2);
  assets->RequestAsset(&shared_assets_[1], "effects/gimmick.qefc", nullptr, 2);
  for (uint32_t i = 0; i < 3; ++i) {
    char path[32];
    std::snprintf(path, sizeof path, "sounds/%08x.zksnd", kSharedBanks[i]);
    assets->RequestAsset(&shared_assets_[2 + i], path, nullptr, 2);
  }
}

bool ActionWorld::PollSharedAssets(GameWorld* world, float) {
  ActionWorld* self = Self(world);
  zk::AssetManager* assets = zk::AssetManager::Instance();
  if (assets == nullptr) return true;
  for (uint32_t handle : self->shared_assets_) {
    if (handle != 0 && assets->IsAssetLoading(handle)) return false;
  }
  // An asset that failed to load registers nothing.
  if (system::EffectService* effects = self->services_.effects) {
    effects->RegisterEffectArchive(0, kCommonArchive, &self->shared_assets_[0], nullptr);
    effects->RegisterEffectArchive(0, kGimmickArchive, &self->shared_assets_[1], nullptr);
    for (uint32_t i = 0; i < 3; ++i)
      effects->RegisterEffectData(0, kSharedBankSets[i], &self->shared_assets_[2 + i], nullptr);
    self->shared_registered_ = 1;
  }
  return true;
}

void ActionWorld::ReleaseSharedAssets() {
  if (system::EffectService* effects = services_.effects) {
    effects->ReleaseAll();
    if (shared_registered_ != 0) {
      for (uint32_t set : kSharedBankSets) effects->UnregisterEffectData(0, set);
      effects->UnregisterEffectArchive(0, kCommonArchive);
      effects->UnregisterEffectArchive(0, kGimmickArchive);
    }
  }
  shared_registered_ = 0;
  DestroySoundAreas();
  zk::AssetManager* assets = zk::AssetManager::Instance();
  for (uint32_t& handle : shared_assets_) {
    if (handle != 0 && assets != nullptr) assets->ReleaseAsset(handle);
    handle = 0;
  }
  done_[kDoneSharedAssets] = 0;
}

void ActionWorld::AttachStage() {
  done_[kDoneStage] = 1;
  Log("AttachStage");
  game::StageManager* stage = services_.stage;
  if (stage == nullptr) return;
  stage->SetFrameCallback(&FollowFocus, this);
  // The location areas' camera area (and so their ambient effect) is the one holding the
  // camera bound to view 0 of the world's cameras.
  stage->location_tracking().set_camera_manager(services_.cameras);
  stage_ticker_ = AddTicker(new ticker::PostStageManagementTicker(this));
  if (stage->ticker() != nullptr) stage_ticker_->AddDependency(stage->ticker());
  if (system_ticker() != nullptr) system_ticker()->AddDependency(stage_ticker_);
  if (behavior_ticker() != nullptr) behavior_ticker()->AddDependency(stage_ticker_);
  stage_attached_ = 1;
}

bool ActionWorld::PollStageReady(GameWorld* world, float) {
  ActionWorld* self = Self(world);
  game::StageManager* stage = self->services_.stage;
  if (stage == nullptr) return true;
  if (!stage->ready()) return false;
  uint32_t saved = 0;
  if (system::Database* database = self->services_.database) {
    qor::async::ScopedCriticalSection hold(database->lock());
    saved = database->save_data().slot_data().general.current_stage;
  }
  self->saved_stage_id_ = saved;
  self->SetStage(saved);
  return true;
}

void ActionWorld::FollowFocus(void* target, const float*) {
  auto* self = static_cast<ActionWorld*>(target);
  // A running world gives the focus from its behaviour tick (UpdateFieldMusic); before,
  // the stage streams around the camera or the player.
  if (self->running()) return;
  float focus[3] = {0.0f, 0.0f, 0.0f};
  if (self->camera_ != nullptr) {
    focus[0] = self->camera_->pose_position.x;
    focus[1] = self->camera_->pose_position.y;
    focus[2] = self->camera_->pose_position.z;
  } else if (self->player_ != nullptr) {
    for (int a = 0; a < 3; ++a) focus[a] = self->player_->position()[a];
  } else {
    return;  // nothing to follow: the focus stays where it is
  }
  self->services_.stage->SetParkedFocus(focus, true);
}

void ActionWorld::SetStage(uint32_t stage_id) {
  game::StageManager* stage = services_.stage;
  if (stage == nullptr || stage->field() == nullptr || stage_id == current_stage_id_) return;
  const bool unrendered = stage_id != 0 && (stage_id == unrendered_stages_[0] || stage_id == unrendered_stages_[1] ||
                                            stage_id == unrendered_stages_[2]);
  if (unrendered) {
    stage->DeactivateStageRendering();
  } else {
    stage->ActivateStageRendering();
  }
  if (stage_id != stage->active_stage_id()) {
    // The field keeps the new stage's zone and the current one's; the stage manager's
    // stage change then makes the new one active and lets the previous one go.
    stage->RetainStages(&stage_id, 1);
    stage->ChangeStage(stage_id);
  } else {
    const uint32_t keep = stage->active_stage_id();
    stage->field()->RetainZones(&keep, 1);
  }
  current_stage_id_ = stage_id;
  if (player_ != nullptr) player_->stage = stage_id;
}

bool ActionWorld::IsStageFieldLoaded() const {
  game::StageManager* stage = services_.stage;
  if (stage == nullptr || stage->field() == nullptr) return false;
  if (stage->field()->IsAnyChunkBusy()) return false;
  return (stage->field()->flags() & zk::Field::kInnerChunksReadyForItems) != 0;
}

bool ActionWorld::IsStageReady() const {
  if (!IsStageFieldLoaded()) return false;
  const bool enemies = enemies_ == nullptr || enemy_ticker_ == nullptr || enemies_->IsSettled();
  const bool mobs = mobs_ == nullptr || mob_ticker_ == nullptr || mobs_->IsSettled();
  return enemies && mobs;
}

bool ActionWorld::IsStageSettled() const {
  game::StageField* field = services_.stage != nullptr ? services_.stage->field() : nullptr;
  if (field == nullptr) return true;
  if (field->IsAnyChunkBusy()) return false;
  // A field without zones streams nothing and never gets ready: a world ended before its
  // stage came in has nothing there to wait for.
  return (field->flags() & kFieldReadyBits) == kFieldReadyBits || !field->HasZones();
}

// "World(Stage)" runs after the stage's update and before "World(System)", the cut scenes,
// the talks and the player control in phase 2, and the cameras update in phase 5: the
// stage, the views' cameras and the player stand still while it reads them.
void ActionWorld::SyncStageAndListener(float time_step) {
  game::StageManager* stage = services_.stage;
  // The world follows the stage manager's stage; while it has none, the saved one.
  if (stage != nullptr && (camera_ != nullptr || player_ != nullptr)) {
    const uint32_t active = stage->active_stage_id();
    SetStage(active != 0 ? active : saved_stage_id_);
  }
  // The managers keep their own holds (bits 0 and 1 of their hold words) on the position.
  if (enemies_ != nullptr && player_ != nullptr) enemies_->SetPlayerPosition(player_->position());
  if (mobs_ != nullptr && player_ != nullptr) mobs_->SetPlayerPosition(player_->position());
  SyncListener();
  if (stage == nullptr) return;
  // The places visited age by the frame's own length, whatever the frame rate.
  stage->UpdateLocationAreas(time_step, player_ != nullptr ? player_->position() : nullptr, false);
}

void ActionWorld::SyncListener() {
  system::GameSoundController* sound = services_.sound;
  if (sound == nullptr) return;
  // A started cut scene or a busy conversation or cut-scene talk is heard from view 0's
  // camera, the field from the world camera at the player.
  StoryServices* story = story_managers_ != 0 ? GetStoryServices() : nullptr;
  if (story != nullptr && services_.cameras != nullptr && (story->IsCutSceneStarted() || story->BusyTalkType() != 0)) {
    if (const core::CameraViewRecord* view = services_.cameras->GetViewCamera(0)) {
      const qor::math::Matrix34& world = view->camera.world;
      sound->SetListenerTransform(world);
      sound->SetListenerVector({world.m[0][3], world.m[1][3], world.m[2][3]});
      return;
    }
  }
  if (camera_ != nullptr && camera_->view != nullptr) sound->SetListenerTransform(camera_->view->world);
  if (player_ != nullptr) {
    const float* p = player_->position();
    sound->SetListenerVector({p[0], p[1], p[2]});
  }
}

// The stage is parked far above the field rather than held; the Database keeps no pending
// request that names the stage to keep, so the zones other than the active stage's go.
void ActionWorld::DetachStage() {
  DetachTicker(stage_ticker_);
  game::StageManager* stage = services_.stage;
  if (stage != nullptr && stage_attached_ != 0) {
    stage->SetFrameCallback(nullptr, nullptr);
    if (stage->location_tracking().camera_manager() == services_.cameras) {
      stage->location_tracking().set_camera_manager(nullptr);
    }
    const float parked[3] = {0.0f, 10000.0f, 0.0f};
    stage->SetParkedFocus(parked, true);
    if (stage_kept_ == 0 && stage->field() != nullptr) {
      const uint32_t keep = stage->active_stage_id();
      stage->field()->RetainZones(&keep, 1);
    }
  }
  stage_attached_ = 0;
  done_[kDoneStage] = 0;
}

void ActionWorld::RegisterLocators() {
  Log("RegisterLocators");
  if (services_.stage == nullptr || locators_registered_ != 0) return;
  locate::RegisterActionGameLocators(services_.stage);
  locators_registered_ = 1;
  // The stage streams around the game camera, else the player, else the origin.
  if (camera_ == nullptr && player_ == nullptr) {
    const float origin[3] = {0.0f, 0.0f, 0.0f};
    services_.stage->SetParkedFocus(origin, true);
  } else {
    FollowFocus(this, nullptr);
  }
}

bool ActionWorld::PollFieldReady(GameWorld* world, float) {
  game::StageManager* stage = Self(world)->services_.stage;
  if (stage == nullptr) return true;
  return stage->field() != nullptr && (stage->field()->flags() & kFieldReadyBits) == kFieldReadyBits;
}

void ActionWorld::UnregisterLocators() {
  if (locators_registered_ == 0) return;
  locate::RemoveActionGameLocators(services_.stage);
  locators_registered_ = 0;
}

void ActionWorld::SpawnPlayer() {
  // Handed out again, the player is only placed anew.
  if (player_ != nullptr) {
    Log("PlacePlayer");
    ++player_placements_;
    PlacePlayer();
    return;
  }
  Log("SpawnPlayer");
  player_spawned_ = 1;
  ++player_placements_;
  system::ParamView record;
  if (services_.database != nullptr)
    record = services_.database->GetPlayableParam(scenario_id_ != 0 ? scenario_id_ : main_scenario_id_);
  zk::Layer* layer = WorldLayer(this, 4);
  player_ = new actor::PlayableCharacter(record, SelectedCostume());
  if (layer != nullptr) layer->AddObject(player_);
  player_->PostInstantiate();
  CreateAbilityManager();
  if (auto* bind = player_->FindComponent<actor::ActorComponentForBindCamera>())
    bind->camera_mode = actor::ActorComponentForBindCamera::kBound;
  PlacePlayer();
  if (barrel_ == nullptr) {
    barrel_ = new actor::CharacterBarrel();
    if (layer != nullptr) layer->AddObject(barrel_);
    barrel_->PostInstantiate();
  }
  if (camera_ == nullptr) {
    camera_ = new system::GameCamera(allocator(), services_.database, services_.cameras);
    ConfigurePlayerCamera(record);
    if (services_.cameras != nullptr) {
      services_.cameras->AddCamera(0, camera_, false);
      services_.cameras->SetViewCamera(0, 0, 0.0f, 0);
    }
    camera_->StartTransition(0.0f);
    camera_targets_ = new system::CameraTargetTable();
    system::InitCameraTargetTable(camera_targets_, camera_);
  }
}

void ActionWorld::ConfigurePlayerCamera(const system::ParamView& playable) {
  if (camera_ == nullptr) return;
  // Our own reading, since the records name no camera word: a playable record's camera
  // is the "camera_param" record of its playable word (word 2), so each playable character
  // has its own camera.
  system::GameCameraSetup setup;
  if (services_.database != nullptr && playable.Covers(8, 4))
    setup.default_param = services_.database->GetCameraParam(playable.U32(8));
  setup.actor = player_;
  camera_->Setup(&setup);
}

void ActionWorld::PlacePlayer() {
  if (player_ == nullptr) return;
  float position[3] = {0.0f, 0.0f, 0.0f};
  float yaw = 0.0f;
  if (system::Database* database = services_.database) {
    qor::async::ScopedCriticalSection hold(database->lock());
    const auto& general = database->save_data().slot_data().general;
    for (int a = 0; a < 3; ++a) position[a] = general.retire_position[a];
    yaw = general.retire_direction;
  }
  player_->WarpTo(position, yaw, 0, false);
  for (int a = 0; a < 3; ++a) player_->last_safe_position[a] = position[a];
  player_->last_safe_yaw = yaw;
  player_->safe_point_weight = 0.5f;
}

bool ActionWorld::PollPlayerSpawned(GameWorld* world, float) {
  ActionWorld* self = Self(world);
  if (self->player_ready_ != 0) return true;
  actor::PlayableCharacter* player = self->player_;
  actor::CharacterBarrel* barrel = self->barrel_;
  if (player == nullptr) return true;
  // A character whose files cannot arrive (or that nothing loads: no loading job list)
  // counts as come; it stays out of play.
  if (app::GetLoadingJobList() != nullptr) {
    if (!player->loaded() && !player->load_failed()) return false;
    if (barrel != nullptr && !barrel->loaded() && !barrel->load_failed()) return false;
  }
  if (!self->SettleCostumeSelection()) return false;
  self->RefreshPlayerAbilities();
  self->AddPlayerReach();
  if (barrel != nullptr) barrel->AddDisableFlags(1);
  if (self->control_ != nullptr) {
    self->control_->SetPlayer(core::AcquireActorId(player), player);
    self->control_->player_control().SetCamera(self->camera_);
  }
  self->player_ready_ = 1;
  return true;
}

void ActionWorld::DestroyPlayer() {
  delete camera_targets_;
  camera_targets_ = nullptr;
  if (camera_ != nullptr) {
    if (services_.cameras != nullptr) services_.cameras->RemoveCamera(0);
    delete camera_;
    camera_ = nullptr;
  }
  if (control_ != nullptr) {
    control_->WithdrawPlayer();
    control_->player_control().SetCamera(nullptr);
  }
  DestroyAbilityManager();
  DiscardOwned(barrel_);
  DiscardOwned(player_);
  player_ready_ = 0;
  player_spawned_ = 0;
}

void ActionWorld::SpawnFellowCharacter(uint32_t character_id, uint32_t controller_argument) {
  if (fellow_ != nullptr) return;
  zk::Layer* layer = WorldLayer(this, 7);
  fellow_ = new actor::FellowCharacter(character_id);
  if (layer != nullptr) layer->AddObject(fellow_);
  fellow_->PostInstantiate();
  if (control_ != nullptr) control_->CreateFellowController(fellow_, controller_argument);
  fellow_timer_ = 0.0f;
  fellow_flag_ = 0;
}

void ActionWorld::DestroyFellowCharacter() {
  DiscardOwned(fellow_);
  if (control_ != nullptr) control_->DestroyFellowController();
}

void ActionWorld::AttachGameDataManager() {
  done_[kDoneGameData] = 1;
  Log("AttachGameDataManager");
  if (ScriptServices* scripts = GetScriptServices()) {
    scripts->OpenFieldScreens(scenario_id_ == 0);
    field_screens_open_ = 1;
  }
  AttachGameDataObserver();
  game_data_ticker_ = AddTicker(new ticker::GameDataManagementTicker(this));
  // The refresh reads view 0's camera, which "CameraSystem" updates in the same phase.
  if (services_.cameras != nullptr && services_.cameras->ticker() != nullptr)
    game_data_ticker_->AddDependency(services_.cameras->ticker());
}

bool ActionWorld::PollFieldScreens(GameWorld* world, float) {
  ActionWorld* self = Self(world);
  ScriptServices* scripts = GetScriptServices();
  if (self->field_screens_open_ != 0 && scripts != nullptr) {
    if (!scripts->AreFieldScreensReady()) return false;
    scripts->StartFieldScreens();
  }
  self->field_ui_ready_ = 1;
  return true;
}

void ActionWorld::DetachGameDataManager() {
  DetachTicker(game_data_ticker_);
  DetachGameDataObserver();
  if (field_screens_open_ != 0) {
    if (ScriptServices* scripts = GetScriptServices()) scripts->CloseFieldScreens();
    field_screens_open_ = 0;
  }
  field_ui_ready_ = 0;
  done_[kDoneGameData] = 0;
}

void ActionWorld::CreateManagementTickers() {
  done_[kDoneManagementTickers] = 1;
  Log("CreateManagementTickers");
  // After "World(Stage)", which the attach finds in the tick manager.
  attack_ticker_ = actor::AttachAttackObjectTicker(layers_[10]);
  AttachEnemyTicker();
}

void ActionWorld::DestroyManagementTickers() {
  Log("DestroyManagementTickers");
  DetachTicker(attack_ticker_);
  DetachTicker(enemy_ticker_);
  DetachTicker(mob_ticker_);
  if (control_ != nullptr) control_->ReleaseTicker();
  done_[kDoneManagementTickers] = 0;
}

void ActionWorld::BeginPlay() {
  Log("BeginPlay");
  if (player_ != nullptr) {
    SettlePlayerOnGround();
    player_->RemoveDisableFlags(1);
    BindBarrelToPlayer();
  }
  if (services_.stage != nullptr) services_.stage->RequestRefresh();
  began_ = 1;
  ScriptServices* scripts = GetScriptServices();
  if (start_script_id_ != 0 && scripts != nullptr) start_script_ = scripts->AddScript(start_script_id_, 1);
  StoryServices* story = story_managers_ != 0 ? GetStoryServices() : nullptr;
  if (story != nullptr && story->HasMissionManager() && services_.database != nullptr) {
    qor::async::ScopedCriticalSection hold(services_.database->lock());
    story->SetCurrentMission(services_.database->save_data().slot_data().general.current_mission);
  }
  if (story != nullptr && story->HasCutScenePlayer() && cut_scene_ticker_ == nullptr) {
    cut_scene_ticker_ = AddTicker(new ticker::CutSceneTicker(this));
    // After the managers' ticks too: their defeat events start cut scenes.
    if (mob_ticker_ != nullptr) cut_scene_ticker_->AddDependency(mob_ticker_);
    if (enemy_ticker_ != nullptr) cut_scene_ticker_->AddDependency(enemy_ticker_);
    if (stage_ticker_ != nullptr) cut_scene_ticker_->AddDependency(stage_ticker_);
    if (system_ticker() != nullptr) cut_scene_ticker_->AddDependency(system_ticker());
  }
  SetSoundVolume(kStartChannel, 1.0f, 0.0f);
}

bool ActionWorld::PollStartScript(GameWorld* world, float) {
  ActionWorld* self = Self(world);
  ScriptServices* scripts = GetScriptServices();
  if (self->start_script_ != nullptr && scripts != nullptr) {
    if (!scripts->IsScriptWaiting(self->start_script_)) return false;
    scripts->RemoveScript(self->start_script_);
  }
  self->start_script_ = nullptr;
  self->start_script_id_ = 0;
  self->SetSoundVolume(kStartChannel, 0.0f, 0.0f);
  return true;
}

void ActionWorld::UpdateCutScene(float time_step) {
  StoryServices* story = story_managers_ != 0 ? GetStoryServices() : nullptr;
  if (story != nullptr && story->HasCutScenePlayer()) story->UpdateCutScenePlayer(time_step);
}

}  // namespace app::game::action
