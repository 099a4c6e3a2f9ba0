#pragma once
// The karma screen's, the play-record screen's and the add-on information screen's
// functions of the system script API. The karma functions read the running world's karma
// manager (defaults without one); indexes outside the tables give the defaults too.
#include <angelscript.h>

namespace app::game::action {

class PirateKarmaManager;

// The karma manager the functions read; null while no world has one.
void SetScriptKarmaManager(PirateKarmaManager* manager);
PirateKarmaManager* GetScriptKarmaManager();

int RegisterKarmaScriptFunctions(AngelScript::asIScriptEngine* engine);

}  // namespace app::game::action
