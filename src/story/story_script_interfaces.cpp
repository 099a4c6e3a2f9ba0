#include "story/story_script_interfaces.h"

#include "script/event/event_control_api.h"
#include "script/system/system_script_api.h"
#include "story/karma/karma_script_api.h"
#include "story/script/game_script_api.h"

namespace app::game::action {

namespace {
// The story's families of the system script API (after the user-interface types).
int RegisterStoryScriptFunctions(AngelScript::asIScriptEngine* engine) { return RegisterKarmaScriptFunctions(engine); }
}  // namespace

// The game script API (the talk table first) follows the event-control functions.
void InstallStoryScriptInterfaces() {
  app::system::SetStoryScriptApiRegistrar(&RegisterStoryScriptFunctions);
  app::system::SetActionGameScriptRegistrar(&RegisterActionGameScriptFunctions);
}

void UninstallStoryScriptInterfaces() {
  app::system::SetStoryScriptApiRegistrar(nullptr);
  app::system::SetActionGameScriptRegistrar(nullptr);
}

}  // namespace app::game::action
