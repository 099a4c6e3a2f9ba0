#pragma once
// The program's script interface: the groups of registrations made on the one engine, in a
// fixed order, so that the game and the byte-code compiler declare the same strings.
#include <angelscript.h>

namespace app::system {

// Registers every group in order (game data, user interface, event scripts) on top of the
// engine-level set the manager registers itself. Negative when a registration fails.
int RegisterScriptInterfaces(AngelScript::asIScriptEngine* engine);

}  // namespace app::system
