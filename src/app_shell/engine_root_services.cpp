// The services the root layer "Application" builds and the system stop removes: the
// effect service, the stage manager, the entity systems with the actor collision manager
// and the "LoadingJob" ticker, and the three user-interface managers.
#include "actors/actor_services.h"
#include "actors/status/actor_collision_manager.h"
#include "app_shell/engine.h"
#include "characters/character_links.h"
#include "control/camera/game_camera_manager.h"
#include "effects_sound/service/effect_service.h"
#include "effects_sound/startup/sound_startup.h"
#include "graphics_device/texture_image.h"
#include "engine/assets/asset_new_manager.h"
#include "engine/core/engine_heaps.h"
#include "engine/objects/engine_layer.h"
#include "engine/objects/layer.h"
#include "engine/tick/tick_manager.h"
#include "entity/core/entity_system.h"
#include "game_data/database.h"
#include "runtime/memory/allocator.h"
#include "script/ui/ui_manager.h"
#include "stage/streaming/stage_manager.h"
#include "world/game_world/game_scene_manager.h"
#include "world/path_finding/path_finder.h"

namespace app {

namespace {

constexpr uint32_t kEffectCapacity = 4096;
constexpr uint32_t kEffectFileSlots = 512;
constexpr uint32_t kSoundConfiguration = 4;  // first set: "project.zksndcnf"
constexpr uint32_t kSystemSoundBank = 1;     // second set: "c03b3496.zksnd"
constexpr uint32_t kSpinnerTexture = 5;      // second set: "25d5e576.qtex"
constexpr uint32_t kSystemSoundOwner = 0;
constexpr uint32_t kSystemSoundSet = 0xE5EC7051u;
constexpr uint32_t kStageAllocator = 4;
constexpr uint32_t kUICapacities[3] = {200, 400, 100};
constexpr const char* kLoadingScreenName = "LoadingScreen";
constexpr const char* kSystemMessageName = "SystemMessage";

void DetachTicker(zk::TickProxy*& ticker) {
  if (ticker == nullptr) return;
  const bool queued = ticker->layer() != nullptr && zk::EngineLayer::Get() != nullptr;
  ticker->Detach();
  // Without the engine layer nothing releases a detached object: its owner does.
  if (!queued) delete ticker;
  ticker = nullptr;
}

}  // namespace

void Engine::OnGameFrameTime(void* engine, float time_step) {
  if (engine != nullptr) static_cast<Engine*>(engine)->frame_time_ = time_step;
  actor::SetGameFrameTime(time_step);
}

void Engine::CreateEffectService() {
  if (effect_service_ != nullptr) return;
  zk::NewAssetManager* assets = zk::NewAssetManager::Instance();
  const void* configuration = nullptr;
  uint64_t size = 0;
  if (assets != nullptr && first_[kSoundConfiguration] != 0) {
    configuration = assets->GetData(&zk::AssetOfUnknown::kTypeTag, first_[kSoundConfiguration], true, &size);
    sound_configuration_referenced_ = configuration != nullptr;
  }
  effect_service_ = qor::memory::New<system::EffectService>(zk::AllocatorAt(0), kEffectCapacity, kEffectFileSlots,
                                                           configuration, zk::AllocatorAt(0));
  actor::SetActorEffectService(effect_service_);
  // The scene pauses pause, hide, show and resume this service's effects.
  system::SetScenePauseEffectService(effect_service_);
  if (effect_service_ == nullptr) return;
  // Its draw preparation takes the view cameras from the game's camera manager; its 2-D
  // plays go into the 2-D views' effect graphs.
  effect_service_->set_camera_manager(camera_manager_);
  effect_service_->set_screen_effects(screen_effects_);
  // The sound library and the game sound controller from the configuration (silent without).
  if (configuration != nullptr)
    sound_controller_ = system::InitSound(effect_service_, configuration, size, base_frame_rate(), zk::AllocatorAt(0));
  if (const void* bank = StartupAssetData(1, kSystemSoundBank, &size)) {
    effect_service_->RegisterEffectData(kSystemSoundOwner, kSystemSoundSet, &second_[kSystemSoundBank], bank);
  }
  // The movie slots' players (the title movie plays in slot 0).
  CreateMoviePlayers();
}

void Engine::DestroyEffectService() {
  actor::SetActorEffectService(nullptr);
  system::SetScenePauseEffectService(nullptr);
  if (effect_service_ != nullptr) {
    // The movie players made with the service go with it.
    DestroyMoviePlayers();
    effect_service_->UnregisterEffectData(kSystemSoundOwner, kSystemSoundSet);
    system::ShutdownSound(effect_service_, sound_controller_);
    sound_controller_ = nullptr;
    qor::memory::Delete(zk::AllocatorAt(0), effect_service_);
  }
  effect_service_ = nullptr;
  zk::NewAssetManager* assets = zk::NewAssetManager::Instance();
  if (sound_configuration_referenced_ && assets != nullptr)
    assets->ReleaseReference(&zk::AssetOfUnknown::kTypeTag, first_[kSoundConfiguration]);
  sound_configuration_referenced_ = false;
}

void Engine::CreateStageManager(zk::Layer* layer) {
  if (stage_manager_ != nullptr) return;
  // The stage makes its path finder through the world's link when its field is built.
  static system::WorldPathFindingLink path_finding;
  game::SetPathFindingLink(&path_finding);
  stage_manager_ = qor::memory::New<game::StageManager>(zk::AllocatorAt(kStageAllocator), layer, database_,
                                                       graphics_item_list());
}

void Engine::DestroyStageManager() {
  if (stage_manager_ != nullptr) qor::memory::Delete(zk::AllocatorAt(kStageAllocator), stage_manager_);
  stage_manager_ = nullptr;
  game::SetPathFindingLink(nullptr);
}

void Engine::CreateEntitySystems(zk::Layer* layer) {
  actor::ActorCollisionManager::Create(zk::AllocatorAt(actor::ActorCollisionManager::kAllocatorNumber));
  // Gravity from the first value of the common parameter record, 9.8 without one.
  float gravity = 9.8f;
  const float* gravity_source = nullptr;
  if (database_ != nullptr) {
    const system::GameSystemParams params = database_->GetGameSystemParams();
    if (params.general) {
      gravity = params.general.gravity();
      gravity_source = &gravity;
    }
  }
  core::SetUpEntityFramework(nullptr, gravity_source);
  if (loading_job_ticker_ == nullptr) {
    loading_job_ticker_ = new LoadingJobTicker(&loading_jobs_);
    if (zk::TickManager* ticks = zk::TickManager::Get()) ticks->AddTicker(loading_job_ticker_);
    if (layer != nullptr) layer->AddObject(loading_job_ticker_);
  }
  SetLoadingJobList(&loading_jobs_);
}

void Engine::DestroyEntitySystems() {
  if (GetLoadingJobList() == &loading_jobs_) SetLoadingJobList(nullptr);
  DetachTicker(loading_job_ticker_);
  core::TearDownEntityFramework();
  // The deferred releases the entity systems queued are flushed by the engine layer's
  // hold ending at the system stop.
  actor::ActorCollisionManager::Destroy();
}

void Engine::CreateUIManagers() {
  for (uint32_t kind = 0; kind < 3; ++kind) {
    if (ui_managers_[kind] == nullptr)
      ui_managers_[kind] = qor::memory::New<system::UIManager>(zk::AllocatorAt(0), GetScriptManager(), kind,
                                                              kUICapacities[kind]);
  }
}

void Engine::SetUpLoadingScreens() {
  system::UIManager* screens = ui_managers_[2];
  if (screens == nullptr) return;
  // The spinner's size is its texture's (second start-up set, entry 5).
  uint64_t size = 0;
  qor::gfx::QtexHeader header{};
  if (const void* image = StartupAssetData(1, kSpinnerTexture, &size);
      image != nullptr && qor::gfx::ReadQtexHeader(image, size, &header) == 0) {
    spinner_texture_size_[0] = header.width;
    spinner_texture_size_[1] = header.height;
    screen_item_set_.CreateSpinner(graphics_item_list(), image, size, zk::AllocatorAt(6));
  }
  spinner_.Reset();
  loading_screen_.state = 1;
  system_message_.state = 1;
  screens->PreloadScript(kLoadingScreenName);
  screens->PreloadScript(kSystemMessageName);
}

void Engine::TearDownLoadingScreens() {
  if (system::UIManager* screens = ui_managers_[2]) {
    screens->CloseAllScreens();
    screens->ReleasePreloads();
  }
  loading_screen_.state = 0;
  system_message_.state = 0;
  spinner_.Reset();
  RemovePrompt();
  notices_[0].Delete();
  notices_[1].Delete();
  notice_request_ = 0;
  screen_item_set_.TearDown();
}

// One step of a screen request on the system-screen manager: idle, opening (every
// screen loaded), shown; a closed, withdrawn or renewed request closes the screen, and
// the next idle step opens it again when a request is pending.
void Engine::StepScreenRequest(ScreenRequest& request, const char* name) {
  system::UIManager* screens = ui_managers_[2];
  if (screens == nullptr) return;
  switch (request.state) {
    case 1:
      // The set-up queued the preloads just before: the first step goes idle.
      request.state = 2;
      break;
    case 2:
      if (request.requests == 0) break;
      screens->OpenScreen(name, 0, 0, nullptr, false, true);
      request.shown = request.requests;
      request.state = 3;
      break;
    case 3:
      if (!screens->AreScreensReady()) break;
      screens->ResetFunctionNodes();
      screens->BroadcastEvent(nullptr);
      request.state = 4;
      break;
    case 4: {
      const system::UIPlayer* top = screens->GetTopScreen();
      const bool same = request.shown == request.requests;
      if (same && top != nullptr && top->mode() == 0) break;
      // The script closed its own screen: the request is served.
      if (same) request.requests = 0;
      screens->CloseScreensOfMode(0);
      request.state = 2;
      break;
    }
    default:
      break;
  }
}

void Engine::DestroyUIManagers() {
  for (system::UIManager*& manager : ui_managers_) {
    if (manager != nullptr) qor::memory::Delete(zk::AllocatorAt(0), manager);
    manager = nullptr;
  }
}

}  // namespace app
