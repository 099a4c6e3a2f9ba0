#pragma once
// The missions' script functions: the 48 "CMission*" functions of the game script API
// and the mission, challenge and tutorial functions of the menus' system script API.
// They reach the mission manager set here, which exists only while an action world with
// a scenario runs; without it every function gives its neutral answer.
#include <angelscript.h>

namespace app::game::action {

class MissionManager;

void SetScriptMissionManager(MissionManager* manager);
MissionManager* GetScriptMissionManager();

// The game script's mission functions, in their registration order.
int RegisterMissionScriptFunctions(AngelScript::asIScriptEngine* engine);
// The menus' mission and tutorial functions (they use the "vptr" text type, so they are
// registered after the user-interface types).
int RegisterMissionMenuScriptFunctions(AngelScript::asIScriptEngine* engine);

}  // namespace app::game::action
