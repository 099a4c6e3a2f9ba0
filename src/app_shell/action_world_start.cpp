#include "app_shell/action_world_start.h"

#include "app_shell/engine.h"
#include "engine/core/run_log.h"
#include "game_data/database.h"
#include "world/action/action_world.h"

namespace app {

bool StartActionWorld(Engine& engine, zk::Layer* parent) {
  system::Database* database = engine.database();
  if (database == nullptr) return false;
  database->ApplyScenarioStart();
  database->lock().Enter();
  const uint32_t scenario = database->save_data().scenario_id;
  const uint32_t slot = database->save_data().requested_slot;
  database->lock().Leave();
  // A slot code names the save the game continues from; the special codes start anew.
  if ((slot & 0x80000000u) == 0) zk::LogRunStep("continue from slot %u", slot & 0xFFFFu);
  else zk::LogRunStep("new game");
  // The world borrows the engine's long-lived services.
  game::action::ActionWorldServices services;
  services.database = database;
  services.stage = engine.stage_manager();
  services.cameras = engine.camera_manager();
  services.sound = engine.sound_controller();
  services.scenes = engine.game_scene_manager();
  services.effects = engine.effect_service();
  auto* world = new game::action::ActionWorld(services, scenario);
  engine.set_action_world(world);
  world->AttachSceneManager(engine.game_scene_manager());
  // Wraps, attaches, activates, creates, becomes the current world, builds "Game" to "System".
  world->CreateUnder(parent);
  return true;
}

}  // namespace app
