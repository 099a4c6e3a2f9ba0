// The action world's side of the game data manager: attach, detach and the per-frame
// dispatch of "GameDataDispatcher".
#include "world/action/action_world.h"
#include "world/action/game_data_manager.h"
#include "world/action/game_data_source_adapter.h"
#include "world/action/script_services.h"
#include "world/game_world/engine_link.h"

namespace app::game::action {
void ActionWorld::AttachGameDataObserver() {
  system::GameDataManager* manager = system::GameDataManager::Instance();
  if (manager == nullptr || game_data_source_ != nullptr) return;
  AddObserver(manager);
  manager->Reset();
  game_data_source_ = new ActionWorldGameDataSource(this);
  manager->set_source(game_data_source_);
  // The script engine of the running game learns the getters; one that holds them
  // already refuses the repeated declarations.
  system::RegisterGameDataScriptApi(GetScriptServices());
}

void ActionWorld::DetachGameDataObserver() {
  if (game_data_source_ == nullptr) return;
  if (system::GameDataManager* manager = system::GameDataManager::Instance()) {
    RemoveObserver(manager);
    if (manager->source() == game_data_source_) manager->set_source(nullptr);
  }
  delete game_data_source_;
  game_data_source_ = nullptr;
  // The world ends: the application's world-transition byte is cleared.
  if (system::EngineLink* link = system::GetEngineLink()) link->ClearWorldTransition();
}

void ActionWorld::DispatchGameData(float time_step) { StepMenus(time_step); }

}  // namespace app::game::action
