#include "renderer/engine_renderer_hooks.h"

#include "engine/engine_proxy.h"
#include "engine/render_command_queue.h"
#include "scene/scene_graph.h"

namespace mirra {

EngineRendererHooks& EngineRendererHooks::Instance() {
  static EngineRendererHooks hooks;
  return hooks;
}

void EngineRendererHooks::RegisterWithEngine() { zk::EngineProxy::RegisterRendererHooks(&Instance()); }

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
