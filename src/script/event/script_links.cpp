#include "script/event/script_links.h"

namespace app::system {

ScriptEngineLink* GetScriptEngineLink() { return dynamic_cast<ScriptEngineLink*>(GetEngineLink()); }

ScriptStoryServices* GetScriptStoryServices() {
  return dynamic_cast<ScriptStoryServices*>(game::action::GetStoryServices());
}

}  // namespace app::system
