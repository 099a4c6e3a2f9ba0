#include "renderer/engine_renderer_hooks.h"

#include "engine/core/engine_proxy.h"
#include "graphics_device/device_binding.h"
#include "graphics_device/graphics_device.h"
#include "renderer/environment/environment_application.h"
#include "renderer/environment/post_process_volume.h"
#include "renderer/frame/render_frame.h"
#include "renderer/frame/renderer_lifecycle.h"
#include "renderer/frame/renderer_state.h"
#include "scene/display/camera_view.h"

namespace mirra {

EngineRendererHooks& EngineRendererHooks::Instance() {
  static EngineRendererHooks hooks;
  return hooks;
}

void EngineRendererHooks::RegisterWithEngine() { zk::EngineProxy::RegisterRendererHooks(&Instance()); }

void EngineRendererHooks::InitPostProcessVolumes() { mirra::InitPostProcessVolumes(); }
void EngineRendererHooks::ShutdownPostProcessVolumes() { mirra::ShutdownPostProcessVolumes(); }

void EngineRendererHooks::CreateRenderer(uint32_t width, uint32_t height) {
  mirra::CreateRenderer(width, height, qor::memory::GlobalAllocator());
  SetBaseEnvironment(StartupBaseEnvironment());
}

void EngineRendererHooks::ReleaseRenderer() {
  for (qor::gfxt::SceneView& v : engine_views_) v.constants.Release();
  engine_views_.Release();
  mirra::ReleaseRenderer();
}

void EngineRendererHooks::SetResourceArchive(const void* data, uint64_t size) { LoadOutlineTexture(data, size); }

void EngineRendererHooks::SetMainCamera(void* camera) {
  Renderer().main_camera = static_cast<const qor::gfxt::CameraView*>(camera);
}

void EngineRendererHooks::SetRenderScale(float scale) {
  render_scale_.store(scale, std::memory_order_release);
  Renderer().engine_scale = scale;
}

void EngineRendererHooks::SetupViewParameters(uint32_t view, void* camera, float width, float height) {
  // Without a camera or a device there is nothing to fill from or upload to.
  if (camera == nullptr || qor::gfx::CurrentDevice() == nullptr || view >= 64) return;
  if (view >= engine_views_.size()) {
    // Views are set up in index order at start-up; growing drops the (re-creatable)
    // device buffers of the views made so far.
    for (qor::gfxt::SceneView& v : engine_views_) v.constants.Release();
    engine_views_.Reset(view + 1, qor::memory::GlobalAllocator());
  }
  // Engine views are drawn at full size; the block carries the engine's render scale.
  qor::gfxt::SetupViewParameters(engine_views_[view], qor::gfx::MainContextSlot(),
                                 *static_cast<const qor::gfxt::CameraView*>(camera), 0.0f, width, height, 1.0f,
                                 render_scale());
}

void EngineRendererHooks::SetDrawHook(DrawHook hook, DrawInvoker invoker) {
  Renderer().draw_hook = hook;
  Renderer().draw_invoker = invoker;
}

void EngineRendererHooks::SyncFrame() { RendererSyncFrame(); }
void EngineRendererHooks::RenderFrame() { mirra::RenderFrame(); }
void EngineRendererHooks::ComposeFinal() { PresentRenderOutput(); }

void EngineRendererHooks::SetMainSceneGraph(qor::gfxt::SceneGraph* graph) { Renderer().scene_graph = graph; }
qor::gfxt::SceneGraph* EngineRendererHooks::main_scene_graph() const { return Renderer().scene_graph; }
const void* EngineRendererHooks::main_camera() const { return Renderer().main_camera; }
uint32_t EngineRendererHooks::commands_replayed() const { return Renderer().commands_replayed; }
bool EngineRendererHooks::created() const { return Renderer().created; }

void EngineRendererHooks::InvokeDrawHook(void* context) const {
  const RendererState& r = Renderer();
  if (r.draw_hook != nullptr && r.draw_invoker != nullptr) r.draw_invoker(r.draw_hook, context);
}

}  // namespace mirra
