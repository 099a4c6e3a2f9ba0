// The action world's enemy and crowd managers: built with the character managers, ticked
// by "EnemyManage(System)" and "MobManage(System)" after the stage and the character
// control, told where the player stands by the post-stage step, and waited for before
// play begins.
#include "actors/collision_world/collision_mesh_worlds.h"
#include "control/camera/game_camera_manager.h"
#include "control/manager/character_control_manager.h"
#include "engine/tick/tick_manager.h"
#include "stage/streaming/stage_manager.h"
#include "world/action/action_world.h"
#include "world/action/story_services.h"
#include "world/enemies/enemy_manager.h"
#include "world/enemies/mob_manager.h"
#include "world/game_world/world_notifications.h"

namespace app::game::action {
namespace {

constexpr uint32_t kEnemyLayer = 7;  // "GameNonPlayableAction"

actor::Character* WorldPlayer(void* world) { return static_cast<ActionWorld*>(world)->player(); }

// The groups' orders come back to the manager through the world's notification handler.
void PostEnemyOrder(void* world, uint32_t kind, uint32_t group_id) {
  const WorldNotificationForEnemyManagement payload{group_id};
  static_cast<ActionWorld*>(world)->PostNotification(kind, &payload);
}

bool FastTravelIdle(void* world) { return static_cast<ActionWorld*>(world)->fast_travel_state() == 14; }

void ReportAnnihilation(void*, uint32_t group_id) {
  StoryServices* story = GetStoryServices();
  if (story != nullptr && story->HasMissionManager()) story->OnEnemyGroupAnnihilated(group_id);
}

BattleTalkConditionRegistry* WorldBattleTalks(void* world) { return static_cast<ActionWorld*>(world)->battle_talks(); }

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
  services.scenes = scenes_;
  services.battle_talks = &WorldBattleTalks;
  services.terrain = actor::GetTerrainCollisionWorld();
  services.effects = services_.effects;
  services.location_points = services_.stage != nullptr ? &services_.stage->location_points() : nullptr;
  services.post_notification = &PostEnemyOrder;
  services.on_group_annihilated = &ReportAnnihilation;
  services.may_start_event = &FastTravelIdle;
  services.player = &WorldPlayer;
  services.context = this;
  enemies_ = new EnemyManager(services);
  mob_factory_ = new LayerMobCharacterFactory(layer);
  MobManagerServices mob_services;
  mob_services.database = services_.database;
  mob_services.control = control_;
  mob_services.cameras = services_.cameras;
  mob_services.factory = mob_factory_;
  mob_services.terrain = actor::GetTerrainCollisionWorld();
  mobs_ = new MobManager(mob_services);
}

void ActionWorld::DestroyEnemyManager() {
  DetachTicker(enemy_ticker_);
  delete enemies_;
  enemies_ = nullptr;
  delete enemy_factory_;
  enemy_factory_ = nullptr;
  DetachTicker(mob_ticker_);
  delete mobs_;
  mobs_ = nullptr;
  delete mob_factory_;
  mob_factory_ = nullptr;
}

void ActionWorld::AttachEnemyTicker() {
  auto after_stage_and_control = [this](zk::TickProxy* ticker) {
    if (zk::TickManager* ticks = zk::TickManager::Get()) {
      if (zk::TickProxy* stage = ticks->FindTicker(zk::MakeName("World(Stage)"))) ticker->AddDependency(stage);
    }
    if (control_ != nullptr && control_->ticker() != nullptr) ticker->AddDependency(control_->ticker());
    // Also after "World(System)": the player's respawn there replaces the player the
    // managers read.
    if (system_ticker() != nullptr) ticker->AddDependency(system_ticker());
    return AddTicker(ticker);
  };
  if (enemies_ != nullptr && enemy_ticker_ == nullptr)
    enemy_ticker_ = after_stage_and_control(new ticker::EnemyManagementTicker(enemies_, &WorldPlayer, this));
  if (mobs_ != nullptr && mob_ticker_ == nullptr)
    mob_ticker_ = after_stage_and_control(new ticker::MobManagementTicker(mobs_));
}

// Play begins once no enemy group and no crowd is still spawning.
bool ActionWorld::PollEnemiesSettled(GameWorld* world, float) {
  const ActionWorld* self = static_cast<const ActionWorld*>(world);
  const bool enemies = self->enemies_ == nullptr || self->enemy_ticker_ == nullptr || self->enemies_->IsSettled();
  const bool mobs = self->mobs_ == nullptr || self->mob_ticker_ == nullptr || self->mobs_->IsSettled();
  return enemies && mobs;
}

}  // namespace app::game::action
