#pragma once
// The system script API: the stateless global functions through which menu and event
// scripts read and change settings, options, save data and the world. Each family is a
// table of declarations and native bodies; RegisterGameScriptApi registers them all.
#include <angelscript.h>

#include <cstdint>
#include <vector>

#include "script/ui/ui_script_api.h"

namespace app::system {

const std::vector<UiGlobalFunction>& GeneralScriptFunctions();
const std::vector<UiGlobalFunction>& DisplayScriptFunctions();
const std::vector<UiGlobalFunction>& OptionScriptFunctions();
const std::vector<UiGlobalFunction>& SaveScriptFunctions();
const std::vector<UiGlobalFunction>& ItemScriptFunctions();
const std::vector<UiGlobalFunction>& AbilityScriptFunctions();
const std::vector<UiGlobalFunction>& MapScriptFunctions();
const std::vector<UiGlobalFunction>& MusicScriptFunctions();
// Every family of this folder, in registration order.
std::vector<UiGlobalFunction> SystemScriptFunctions();

// The families that need the story's managers (missions, tutorials, karma, play log,
// add-ons) register through this hook, which the story installs; none installed: none.
using StoryScriptApiRegistrar = int (*)(AngelScript::asIScriptEngine* engine);
void SetStoryScriptApiRegistrar(StoryScriptApiRegistrar registrar);

// The screen projection of the general family: the world point through the view-
// projection matrix (m[row][column] times a column vector) into the 1920 x 1080 menu
// frame centred on the screen, y down. Code 0 on screen, 2-8 by side, 9 behind the
// camera (x mirrored) or when the point lies on the camera plane. False for code 9.
bool ProjectToMenu(const float m[4][4], float sx, float sy, const float point[3], int32_t* code, float* x,
                   float* y);
// The loading screen's shown progress for progress p and weight w in millionths.
float LoadingProgressValue(uint32_t p, uint32_t w);

}  // namespace app::system
