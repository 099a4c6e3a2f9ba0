#include "script/script_interfaces.h"

#include <iterator>

namespace app::system {

namespace {

using RegisterGroup = int (*)(AngelScript::asIScriptEngine* engine);

// In registration order; the folders that own a group add it here.
constexpr RegisterGroup kGroups[] = {nullptr};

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
