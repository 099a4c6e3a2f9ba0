#pragma once
// The renderer's graphics-quality switches, as the settings code hands them over.
#include <cstddef>
#include <cstdint>

namespace mirra {

struct GraphicsSettingsBlock {
  uint32_t antiAliasingMode;         // 0 none, 1 post-process, 2 temporal
  uint32_t shadowQuality;            // 1-4
  uint32_t ambientOcclusionQuality;  // 0 off, 1 on
  uint32_t reflectionQuality;        // 0 off, 1-4
  uint32_t volumetricFogQuality;     // 1-3
  uint32_t motionBlurQuality;        // 0 off, 1 on
  uint32_t anisotropyLevel;          // 0-4
  bool operator==(const GraphicsSettingsBlock&) const = default;
};
static_assert(sizeof(GraphicsSettingsBlock) == 28);
static_assert(offsetof(GraphicsSettingsBlock, anisotropyLevel) == 24);

// The values the renderer starts with.
inline constexpr GraphicsSettingsBlock kDefaultGraphicsSettings{2, 3, 1, 1, 3, 1, 2};

}  // namespace mirra
