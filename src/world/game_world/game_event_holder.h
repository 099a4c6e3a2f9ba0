#pragma once
// The process-wide holder of the game event manager and, during a game, the active
// event script system beside it. Created once by the application's system start and
// deleted by its shut-down.
#include <cstdint>

namespace app::system {

class GameEventManager;

namespace script {
class ScriptSystem;
}

struct GameEventHolder {
  GameEventManager* manager = nullptr;
  script::ScriptSystem* active_script_system = nullptr;
};

// A second call does nothing. The game data manager that the holder's creation also
// makes belongs to the action world's game data and is created there.
void CreateGameEventHolder();
void DestroyGameEventHolder();
GameEventHolder* GetGameEventHolder();
GameEventManager* GetGameEventManager();

// The active script system: stored only when the slot is empty; deleting it runs the
// deleter registered with it and clears the slot.
using ScriptSystemDeleter = void (*)(script::ScriptSystem* system);
bool SetActiveScriptSystem(script::ScriptSystem* system, ScriptSystemDeleter deleter);
void DeleteActiveScriptSystem();
script::ScriptSystem* GetActiveScriptSystem();
bool HasActiveScriptSystem();

}  // namespace app::system
