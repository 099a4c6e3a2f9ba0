#pragma once
// Renderer state that the settings commands write at the frame hand-over and the
// frame reads: dynamic resolution and the graphics-quality block.
#include <cstdint>

#include "renderer/graphics_settings_block.h"

namespace mirra {

struct RenderSettingsState {
  uint8_t dynamic_resolution_enabled = 1;
  uint32_t target_frame_rate = 30;
  GraphicsSettingsBlock graphics = kDefaultGraphicsSettings;
};

// The renderer's state; main thread at the hand-over, rendering thread in the frame.
RenderSettingsState& RenderSettings();
// Puts the renderer's defaults back.
void ResetRenderSettings();

// Re-applies the anti-aliasing mode and the sampler filter, re-creates what a changed
// quality field needs and stores the block (main thread, at the hand-over).
void SetGraphicsSettings(const GraphicsSettingsBlock& block);

// Render commands: each posts one record that the next frame hand-over executes.
void SetDynamicResolution(uint8_t enabled, uint32_t target_fps);
void ApplyGraphicsSettings(const GraphicsSettingsBlock& block);

}  // namespace mirra
