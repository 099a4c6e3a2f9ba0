#pragma once
// The renderer's side of the display services: it receives the main scene graph the
// display step makes and answers each engine view's constant buffer, both through the
// process's EngineRendererHooks.
#include "scene/display/scene_display_services.h"

namespace mirra {

class EngineDisplayLink : public zk::DisplayRendererLink {
 public:
  void SetMainSceneGraph(qor::gfxt::SceneGraph* graph) override;
  const qor::gfx::ConstantBuffer* ViewConstantBuffer(uint32_t view) override;
};

}  // namespace mirra
