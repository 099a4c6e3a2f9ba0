#pragma once
// The system script API: the stateless global functions through which menu and event
// scripts read and change settings, options, save data and the world. Each family is a
// table of declarations and native bodies; RegisterGameScriptApi registers them all.
#include <angelscript.h>

#include <cmath>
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
// Inline (defined below): HUD markers project every frame.
bool ProjectToMenu(const float m[4][4], float sx, float sy, const float point[3], int32_t* code, float* x,
                   float* y);
// The loading screen's shown progress for progress p and weight w in millionths.
float LoadingProgressValue(uint32_t p, uint32_t w);

inline bool ProjectToMenu(const float m[4][4], float sx, float sy, const float point[3], int32_t* code, float* x,
                   float* y) {
  float clip[4];
  for (int r = 0; r < 4; ++r) clip[r] = m[r][0] * point[0] + m[r][1] * point[1] + m[r][2] * point[2] + m[r][3];
  // A point on the camera plane has no screen position: it counts as behind.
  if (!(std::fabs(clip[3]) >= 1e-6f)) {
    *code = 9, *x = 0.0f, *y = 0.0f;
    return false;
  }
  const float nx = clip[0] / clip[3], ny = clip[1] / clip[3], nz = clip[2] / clip[3];
  *x = nx * sx * 960.0f;
  *y = ny * sy * -540.0f;
  if (nz < 0.0f) {
    *x = -*x;
    *code = 9;
    return false;
  }
  if (nx < -1.0f && ny < -1.0f) *code = 6;
  else if (nx < -1.0f) *code = 4;
  else if (nx > 1.0f && ny > 1.0f) *code = 3;
  else if (nx > 1.0f && ny < -1.0f) *code = 8;
  else if (nx > 1.0f) *code = 5;
  else if (ny > 1.0f) *code = 2;
  else if (ny < -1.0f) *code = 7;
  else *code = 0;
  return true;
}

}  // namespace app::system
