#include "world/game_world/game_event_holder.h"

#include <atomic>

#include "world/game_world/game_event_manager.h"

namespace app::system {
namespace {
GameEventHolder g_holder;
std::atomic<GameEventHolder*> g_current{nullptr};
ScriptSystemDeleter g_script_deleter = nullptr;
}  // namespace

void CreateGameEventHolder() {
  if (g_current.load(std::memory_order_acquire) != nullptr) return;
  g_holder.manager = new GameEventManager();
  g_holder.active_script_system = nullptr;
  g_current.store(&g_holder, std::memory_order_release);
}

void DestroyGameEventHolder() {
  if (g_current.exchange(nullptr, std::memory_order_acq_rel) == nullptr) return;
  DeleteActiveScriptSystem();
  delete g_holder.manager;
  g_holder.manager = nullptr;
}

GameEventHolder* GetGameEventHolder() { return g_current.load(std::memory_order_acquire); }

GameEventManager* GetGameEventManager() {
  GameEventHolder* holder = GetGameEventHolder();
  return holder != nullptr ? holder->manager : nullptr;
}

bool SetActiveScriptSystem(script::ScriptSystem* system, ScriptSystemDeleter deleter) {
  if (g_holder.active_script_system != nullptr) return false;
  g_holder.active_script_system = system;
  g_script_deleter = deleter;
  return true;
}

void DeleteActiveScriptSystem() {
  script::ScriptSystem* system = g_holder.active_script_system;
  g_holder.active_script_system = nullptr;
  if (system != nullptr && g_script_deleter != nullptr) g_script_deleter(system);
  g_script_deleter = nullptr;
}

script::ScriptSystem* GetActiveScriptSystem() { return g_holder.active_script_system; }
bool HasActiveScriptSystem() { return g_holder.active_script_system != nullptr; }

}  // namespace app::system
