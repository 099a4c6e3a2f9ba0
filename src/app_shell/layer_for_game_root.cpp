#include "app_shell/layer_for_game_root.h"

#include "app_shell/action_world_start.h"
#include "app_shell/child_layer.h"
#include "app_shell/engine.h"
#include "app_shell/layer_for_copyright.h"
#include "app_shell/layer_for_title.h"
#include "characters/character_links.h"
#include "control/camera/game_camera_manager.h"
#include "engine/core/engine_heaps.h"
#include "engine/objects/engine_layer.h"
#include "engine/objects/layer.h"
#include "engine/tick/tick_manager.h"
#include "game_data/database.h"
#include "game_data/ticker_for_database_service.h"
#include "runtime/memory/allocator.h"
#include "stage/streaming/stage_manager.h"
#include "world/game_world/game_scene_manager.h"

namespace app::system {

const zk::TypeTag LayerForGameRoot::kTypeTag{"LayerForGameRoot"};

LayerForGameRoot::LayerForGameRoot() : zk::LayerProxy(std::string_view(kName)) {}

LayerForGameRoot::~LayerForGameRoot() { DetachDatabaseTicker(); }

void LayerForGameRoot::OnCreate() {
  Engine* engine = Engine::Get();
  if (engine == nullptr) return;
  // 1. The first frames are covered until a child fades in.
  const float black[4] = {0.0f, 0.0f, 0.0f, 1.0f};
  engine->StartFade(1, 0, 1, 0.0f, black);
  // 2. The database (its tables are requested at once).
  auto* database = qor::memory::New<Database>(zk::AllocatorAt(0), zk::AllocatorAt(0));
  engine->set_database(database);
  actor::SetCharacterDatabase(database);
  // Its save store takes the process's save worker and the save folder: without them every
  // load and save of the run ends failed at once.
  if (database != nullptr) database->save_data().Open();
  // 3. The camera manager; its ticker goes to the tick manager.
  auto* cameras =
      qor::memory::New<GameCameraManager>(zk::AllocatorAt(0), zk::AllocatorAt(0), zk::TickManager::Get(), database);
  engine->set_camera_manager(cameras);
  // The scene pauses set its pause mask.
  SetScenePauseCameraManager(cameras);
  if (cameras != nullptr) {
    cameras->CreateMotionCamera(kMotionCameraIndex);
    cameras->CreateFixedCamera(kFixedCameraIndex);
  }
  // 4. The effect service.
  engine->CreateEffectService();
  // 5. "Database::Update", in the tick manager before the database's first phase-2 step.
  database_ticker_ = new TickerForDatabaseService(database, &Engine::OnGameFrameTime, engine);
  if (zk::TickManager* ticks = zk::TickManager::Get()) ticks->AddTicker(database_ticker_);
  if (layer() != nullptr) layer()->AddObject(database_ticker_);
}

bool LayerForGameRoot::IsReady() {
  Engine* engine = Engine::Get();
  if (engine == nullptr || engine->database() == nullptr || !engine->database()->loaded()) return false;
  if (engine->stage_manager() == nullptr) {
    engine->CreateStageManager(layer());
    return false;
  }
  if (!engine->stage_manager()->ready()) return false;
  engine->CreateEntitySystems(layer());
  return true;
}

void LayerForGameRoot::Start() {
  if (Engine* engine = Engine::Get()) {
    engine->CreateUIManagers();
    engine->SetUpLoadingScreens();
  }
}

void LayerForGameRoot::OnDestroy() {
  if (Engine* engine = Engine::Get()) {
    engine->DestroyStageManager();
    engine->DestroyEntitySystems();
  }
  DetachDatabaseTicker();
}

void LayerForGameRoot::DetachDatabaseTicker() {
  if (database_ticker_ == nullptr) return;
  zk::TickProxy* ticker = database_ticker_;
  database_ticker_ = nullptr;
  const bool queued = ticker->layer() != nullptr && zk::EngineLayer::Get() != nullptr;
  ticker->Detach();
  if (!queued) delete ticker;
}

void LayerForGameRoot::Update() {
  zk::Layer* own = layer();
  Engine* engine = Engine::Get();
  if (own == nullptr || !own->started() || engine == nullptr || engine->database() == nullptr) return;
  if (has_child_ != 0) {
    if (HasChildLayer()) return;
    has_child_ = 0;
  }
  Database* database = engine->database();
  // A changed user at the title withdraws any start request.
  if (engine->boot_state() == 4 && engine->user_changed()) {
    database->lock().Enter();
    database->save_data().requested_slot = kNoStartRequest;
    database->lock().Leave();
  }
  database->lock().Enter();
  // A world that ended with an exit code returns to the title, even when the requested
  // slot word still names the save it was loaded from or saved to.
  if (database->save_data().exit_code != kExitNone) {
    database->save_data().exit_code = kExitNone;
    database->save_data().requested_slot = kNoStartRequest;
  }
  const uint32_t request = database->save_data().requested_slot;
  database->lock().Leave();
  if (request != kNoStartRequest) {
    // A new or loaded game was asked for: the running game is the child.
    app::StartActionWorld(*engine, own);
  } else {
    // No game asked for: the copyright screens on the first boot, else the title.
    database->ResetUserData();
    if (engine->boot_state() < 3)
      app::AttachChildLayer(own, new game::LayerForCopyright());
    else
      app::AttachChildLayer(own, new game::LayerForTitle());
  }
  has_child_ = 1;
}

}  // namespace app::system
