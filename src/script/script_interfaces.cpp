#include "script/script_interfaces.h"

#include "script/event/event_control_api.h"
#include "script/ui/ui_script_api.h"
#include "world/action/game_data_manager.h"

#include <iterator>

namespace app::system {

namespace {

using RegisterGroup = int (*)(AngelScript::asIScriptEngine* engine);

// The game data manager's getters, which the field screens read.
int RegisterGameDataFunctions(AngelScript::asIScriptEngine* engine) {
  uint32_t count = 0;
  const GameDataScriptFunction* functions = GameDataScriptFunctions(&count);
  for (uint32_t i = 0; i < count; ++i) {
    const int r = engine->RegisterGlobalFunction(functions[i].declaration, AngelScript::asFunctionPtr(functions[i].function),
                                                 AngelScript::asCALL_CDECL);
    if (r < 0) return r;
  }
  return 0;
}

// In registration order: game data, user interface (the node type, then its world
// notifications), event scripts.
constexpr RegisterGroup kGroups[] = {RegisterGameDataFunctions, RegisterUiScriptApi, RegisterWorldNotificationFunctions,
                                     RegisterActionScriptApi};

}  // namespace

int RegisterScriptInterfaces(AngelScript::asIScriptEngine* engine) {
  if (engine == nullptr) return -1;
  for (RegisterGroup group : kGroups) {
    if (group == nullptr) continue;
    if (const int result = group(engine); result < 0) return result;
  }
  return 0;
}

}  // namespace app::system
