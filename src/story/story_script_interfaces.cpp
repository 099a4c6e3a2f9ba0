#include "story/story_script_interfaces.h"

#include "script/system/system_script_api.h"
#include "story/karma/karma_script_api.h"
#include "story/cut/cut_scene_script_api.h"
#include "story/script/talk_script_api.h"

namespace app::game::action {

namespace {
int RegisterStoryScriptFunctions(AngelScript::asIScriptEngine* engine) {
  if (RegisterTalkScriptFunctions(engine) < 0) return -1;
  if (RegisterKarmaScriptFunctions(engine) < 0) return -1;
  return RegisterCutSceneScriptFunctions(engine);
}
}  // namespace

void InstallStoryScriptInterfaces() { app::system::SetStoryScriptApiRegistrar(&RegisterStoryScriptFunctions); }

}  // namespace app::game::action
