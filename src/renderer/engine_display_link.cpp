#include "renderer/engine_display_link.h"

#include "renderer/engine_renderer_hooks.h"

namespace mirra {

const qor::gfx::ConstantBuffer* EngineDisplayLink::ViewConstantBuffer(uint32_t view) {
  const qor::gfxt::SceneView* v = EngineRendererHooks::Instance().engine_view(view);
  return v != nullptr && v->constants.created() ? &v->constants.buffer() : nullptr;
}

}  // namespace mirra
