#pragma once
// The renderer's side of the display services: it answers each engine view's constant
// buffer through the process's EngineRendererHooks.
#include "scene/display/scene_display_services.h"

namespace mirra {

class EngineDisplayLink : public zk::DisplayRendererLink {
 public:
  const qor::gfx::ConstantBuffer* ViewConstantBuffer(uint32_t view) override;
};

}  // namespace mirra
