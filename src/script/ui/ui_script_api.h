#pragma once
// The user-interface script interface: the types "ui_text", "ui_node", "ui_motion",
// "ui_effect" and "ui_popup_option", the screen functions, then the system script API.
#include <angelscript.h>

#include <vector>

namespace app::system {

struct UiGlobalFunction {
  const char* declaration;
  AngelScript::asSFuncPtr function;
};

// The 30 global functions of screen scripts, in registration order (the two
// "preload_texture" forms last).
const std::vector<UiGlobalFunction>& UiGlobalFunctions();

int RegisterUiPopupOptionType(AngelScript::asIScriptEngine* engine);

// The system script API (system/system_script_api.h), registered last by
// RegisterUiScriptApi.
int RegisterGameScriptApi(AngelScript::asIScriptEngine* engine);

// Registers the five types and the global functions, then the system script API.
// Negative when a registration fails.
int RegisterUiScriptApi(AngelScript::asIScriptEngine* engine);

}  // namespace app::system
