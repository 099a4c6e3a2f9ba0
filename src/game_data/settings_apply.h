#pragma once
// Hands the user's settings to the display, the engine and the renderer.
#include <cstdint>

#include "renderer/graphics_settings_block.h"

class GameSettings;
struct GameSettingsValues;

namespace zk {
class EngineProxy;
}

// 60 when the frame-rate setting is 1, else 30.
float GetFrameRateSetting(const GameSettings* settings);
// Window mode 0 -> 0, 1 -> 2, 2 -> 1, anything else -> 3 (no change).
uint32_t GetDisplayModeSetting(const GameSettings* settings);
// 1.0 + 0.25 x the resolution scaling (0-4; other values count as 0).
float GetRenderScaleSetting(const GameSettings* settings);
// The renderer's block for the quality values.
mirra::GraphicsSettingsBlock MakeGraphicsSettingsBlock(const GameSettingsValues& values);
// The dynamic-resolution target for an engine frame rate: the rate truncated; 0 (no
// target) for a rate below 1, too large for a count, or NaN.
uint32_t DynamicResolutionTarget(float engine_frame_rate);

// Requests the back buffer of the stored size at the render scale and makes the
// pending values the applied ones.
void ApplyUserSettings(GameSettings* settings);
// Posts dynamic resolution (at the engine's frame rate) and the quality block to the
// renderer, sets the engine's vertical sync and render scale and the textures' mip
// skip (2 - texture quality).
void ApplyRenderSettings(GameSettings* settings, zk::EngineProxy* engine);
