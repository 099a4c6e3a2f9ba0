#pragma once
// The user-interface script interface: the "ui_node" type and its methods.
#include <angelscript.h>

namespace app::system {

// Registers "ui_node" (factory, reference behaviours, methods). Negative when a
// registration fails.
int RegisterUiScriptApi(AngelScript::asIScriptEngine* engine);

}  // namespace app::system
