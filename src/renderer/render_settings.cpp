#include "renderer/render_settings.h"

#include <cstddef>

#include "engine/commands/render_command_queue.h"

namespace mirra {

namespace {

struct DynamicResolutionPayload {
  uint8_t enabled;
  uint32_t target_fps;
};
static_assert(sizeof(DynamicResolutionPayload) == 8 && offsetof(DynamicResolutionPayload, target_fps) == 4);

}  // namespace

RenderSettingsState& RenderSettings() {
  static RenderSettingsState state;
  return state;
}

void ResetRenderSettings() { RenderSettings() = RenderSettingsState{}; }


void SetDynamicResolution(uint8_t enabled, uint32_t target_fps) {
  PostRenderCommand(DynamicResolutionPayload{enabled, target_fps}, [](DynamicResolutionPayload& p) {
    RenderSettings().dynamic_resolution_enabled = p.enabled;
    RenderSettings().target_frame_rate = p.target_fps;
  });
}

void ApplyGraphicsSettings(const GraphicsSettingsBlock& block) {
  PostRenderCommand(GraphicsSettingsBlock{block}, [](GraphicsSettingsBlock& p) { SetGraphicsSettings(p); });
}

}  // namespace mirra
