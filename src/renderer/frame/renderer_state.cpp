#include "renderer/frame/renderer_state.h"

#include <cmath>

namespace mirra {

SunRecord StartupSunRecord() {
  const float length = std::sqrt(0.8f * 0.8f + 0.2f * 0.2f);
  return SunRecord{{0.0f, -0.8f / length, 0.2f / length}, {1.0f, 1.0f, 1.0f}, 100000.0f};
}

RendererState& Renderer() {
  static RendererState state;
  return state;
}

}  // namespace mirra
