#pragma once
// The cut-scene script, movie and staff-roll functions of the game script API ("CScene...",
// "CMovie...", "CStartStaffroll"): thin bodies over the current event script and the
// cut-scene player linked to the script system.
#include <angelscript.h>

namespace app::game::action {

class CutScenePlayer;

// Registers the table; -1 when a declaration is refused.
int RegisterCutSceneScriptFunctions(AngelScript::asIScriptEngine* engine);
// The player linked to the active script system, null when none.
CutScenePlayer* LinkedCutScenePlayer();

}  // namespace app::game::action
