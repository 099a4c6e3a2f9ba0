#include "game_data/settings_apply.h"

#include <algorithm>

#include "engine/assets/asset_texture_kind.h"
#include "engine/core/engine_proxy.h"
#include "game_data/game_settings.h"
#include "graphics_device/window_mode.h"
#include "renderer/render_settings.h"

float GetFrameRateSetting(const GameSettings* settings) {
  return settings->pending.frame_rate_type == 1 ? 60.0f : 30.0f;
}

uint32_t GetDisplayModeSetting(const GameSettings* settings) {
  switch (settings->pending.window_mode) {
    case 0: return 0;
    case 1: return 2;
    case 2: return 1;
    default: return 3;
  }
}

float GetRenderScaleSetting(const GameSettings* settings) {
  const uint32_t scaling = settings->pending.resolution_scaling;
  return 1.0f + 0.25f * static_cast<float>(scaling <= 4 ? scaling : 0);
}

mirra::GraphicsSettingsBlock MakeGraphicsSettingsBlock(const GameSettingsValues& v) {
  mirra::GraphicsSettingsBlock b{};
  b.antiAliasingMode = v.anti_aliasing;
  b.shadowQuality = v.shadow + 1;
  b.ambientOcclusionQuality = v.ambient_occlusion ? 1 : 0;
  b.reflectionQuality = v.reflection;
  b.volumetricFogQuality = v.fog + 1;
  b.motionBlurQuality = v.motion_blur ? 1 : 0;
  b.anisotropyLevel = v.anisotropic;
  return b;
}

uint32_t DynamicResolutionTarget(float rate) {
  // Truncating a float outside the range of the count is undefined: those give 0.
  return rate >= 1.0f && rate < 4294967040.0f ? static_cast<uint32_t>(rate) : 0u;
}

void ApplyUserSettings(GameSettings* settings) {
  qor::gfx::RequestBackBufferResize(settings->pending.width, settings->pending.height,
                                    GetRenderScaleSetting(settings));
  settings->MarkApplied();
}

void ApplyRenderSettings(GameSettings* settings, zk::EngineProxy* engine) {
  const GameSettingsValues& v = settings->pending;
  const float rate = engine != nullptr ? engine->base_frame_rate() : GetFrameRateSetting(settings);
  mirra::SetDynamicResolution(v.dynamic_resolution ? 1 : 0, DynamicResolutionTarget(rate));
  mirra::ApplyGraphicsSettings(MakeGraphicsSettingsBlock(v));
  if (engine != nullptr) {
    engine->set_vsync_off(!v.vertical_sync);
    engine->RequestRenderScale(GetRenderScaleSetting(settings));
  }
  zk::AssetOfTexture::SetDefaultMipSkip(2 - std::min<uint32_t>(v.texture, 2));
  settings->MarkApplied();
}
