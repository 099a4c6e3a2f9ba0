#include "script/event/script_links.h"

namespace app::system {

ScriptEngineLink* GetScriptEngineLink() { return dynamic_cast<ScriptEngineLink*>(GetEngineLink()); }

}  // namespace app::system
