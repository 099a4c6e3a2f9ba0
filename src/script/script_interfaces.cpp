#include "script/script_interfaces.h"

#include "script/event/event_control_api.h"
#include "script/ui/ui_script_api.h"

#include <iterator>

namespace app::system {

namespace {

using RegisterGroup = int (*)(AngelScript::asIScriptEngine* engine);

// In registration order: game data (none yet), user interface (the node type, then its
// world notifications), event scripts.
constexpr RegisterGroup kGroups[] = {nullptr, RegisterUiScriptApi, RegisterWorldNotificationFunctions,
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
