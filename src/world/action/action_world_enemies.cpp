// The action world's enemy manager: built with the character managers, ticked by
// "EnemyManage(System)" after the stage and the character control, told where the player
// stands by the post-stage step, and waited for before play begins.
#include "control/camera/game_camera_manager.h"
#include "control/manager/character_control_manager.h"
#include "engine/tick/tick_manager.h"
#include "world/action/action_world.h"
#include "world/enemies/enemy_manager.h"

namespace app::game::action {
namespace {

constexpr uint32_t kEnemyLayer = 7;  // "GameNonPlayableAction"

actor::Character* WorldPlayer(void* world) { return static_cast<ActionWorld*>(world)->player(); }

}  // namespace

void ActionWorld::CreateEnemyManager() {
  if (enemies_ != nullptr) return;
  zk::Layer* layer = layer_at(kEnemyLayer) != nullptr ? layer_at(kEnemyLayer) : layer_at(0);
  enemy_factory_ = new LayerEnemyCharacterFactory(layer);
  EnemyManagerServices services;
  services.database = services_.database;
  services.control = control_;
  services.routes = move_routes_;
  services.cameras = services_.cameras;
  services.factory = enemy_factory_;
  enemies_ = new EnemyManager(services);
}

void ActionWorld::DestroyEnemyManager() {
  DetachTicker(enemy_ticker_);
  delete enemies_;
  enemies_ = nullptr;
  delete enemy_factory_;
  enemy_factory_ = nullptr;
}

void ActionWorld::AttachEnemyTicker() {
  if (enemies_ == nullptr || enemy_ticker_ != nullptr) return;
  auto* enemy_ticker = new ticker::EnemyManagementTicker(enemies_, &WorldPlayer, this);
  if (zk::TickManager* ticks = zk::TickManager::Get()) {
    if (zk::TickProxy* stage = ticks->FindTicker(zk::MakeName("World(Stage)"))) enemy_ticker->AddDependency(stage);
  }
  if (control_ != nullptr && control_->ticker() != nullptr) enemy_ticker->AddDependency(control_->ticker());
  enemy_ticker_ = AddTicker(enemy_ticker);
}

// Play begins once no group is still spawning its members.
bool ActionWorld::PollEnemiesSettled(GameWorld* world, float) {
  const ActionWorld* self = static_cast<const ActionWorld*>(world);
  return self->enemies_ == nullptr || self->enemy_ticker_ == nullptr || self->enemies_->IsSettled();
}

}  // namespace app::game::action
