#include "story/story_script_interfaces.h"

#include "script/event/event_control_api.h"
#include "script/system/system_script_api.h"
#include "story/karma/karma_script_api.h"
#include "story/mission/mission_script_api.h"
#include "story/script/game_script_api.h"

namespace app::game::action {

namespace {
// The story's families of the system script API (after the user-interface types): karma,
// play log and add-ons, then the missions' and tutorials' menu functions.
int RegisterStoryScriptFunctions(AngelScript::asIScriptEngine* engine) {
  if (RegisterKarmaScriptFunctions(engine) < 0) return -1;
  return RegisterMissionMenuScriptFunctions(engine);
}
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
