#include "renderer/engine_renderer_hooks.h"

#include "engine/engine_proxy.h"
#include "engine/render_command_queue.h"
#include "graphics_device/device_binding.h"
#include "graphics_device/graphics_device.h"
#include "renderer/render_settings.h"
#include "renderer/resources/sampler_state_table.h"
#include "renderer/resources/screen_quad.h"
#include "renderer/resources/state_slots.h"
#include "scene/scene_graph.h"

namespace mirra {

EngineRendererHooks& EngineRendererHooks::Instance() {
  static EngineRendererHooks hooks;
  return hooks;
}

void EngineRendererHooks::RegisterWithEngine() { zk::EngineProxy::RegisterRendererHooks(&Instance()); }

void EngineRendererHooks::CreateRenderer(uint32_t width, uint32_t height) {
  width_ = width;
  height_ = height;
  if (qor::gfx::CurrentDevice() == nullptr) return;
  qor::gfxt::CreateScreenQuadResources();
  qor::gfxt::RebuildSamplerStateTable(RenderSettings().graphics.anisotropyLevel);
  created_ = true;
}

void EngineRendererHooks::ReleaseRenderer() {
  for (qor::gfxt::SceneView& v : engine_views_) v.constants.Release();
  engine_views_.Release();
  qor::gfxt::ReleaseScreenQuadResources();
  qor::gfxt::ReleaseRendererStateSlots();
  qor::gfxt::ReleaseSamplerStateTable();
  created_ = false;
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
  hook_ = hook;
  invoker_ = invoker;
}

void EngineRendererHooks::SyncFrame() {
  commands_replayed_ = RenderCommandQueue::Instance().ExecuteAll();
  if (main_scene_graph_ != nullptr) main_scene_graph_->Update();
}

void EngineRendererHooks::RenderFrame() {
  if (main_scene_graph_ == nullptr || main_camera_ == nullptr) return;
  const qor::gfxt::TraversalView main{0, 0, static_cast<qor::gfxt::CameraView*>(main_camera_), width_, height_};
  main_scene_graph_->Traverse({&main, 1});
}

void EngineRendererHooks::InvokeDrawHook(void* context) const {
  if (hook_ != nullptr && invoker_ != nullptr) invoker_(hook_, context);
}

}  // namespace mirra
