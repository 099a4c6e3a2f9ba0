#pragma once
// The renderer created on the reference device at a chosen size, with an empty scene
// graph and a camera to hand over; RunFrame does one hand-over and one frame and answers
// what the device performed. Tear-down releases the renderer and clears what was handed
// over.
#include <vector>

#include "engine/commands/render_command_queue.h"
#include "renderer/frame/render_frame.h"
#include "renderer/frame/renderer_lifecycle.h"
#include "renderer/frame/renderer_state.h"
#include "renderer/render_settings.h"
#include "renderer/support/renderer_fixture.h"
#include "scene/nodes/scene_graph.h"
#include "scene/scene_graph_fixture.h"

namespace renderer_testing {

class FrameFixture : public RendererFixture {
 protected:
  void ReleaseResources() override {
    mirra::RendererState& r = mirra::Renderer();
    r.scene_graph = nullptr;
    r.main_camera = nullptr;
    r.render_suspended = 0;
    r.draw_hook = nullptr;
    r.draw_invoker = nullptr;
    mirra::ReleaseRenderer();
    mirra::ResetRenderSettings();
    mirra::RenderCommandQueue::Instance().ExecuteAll();
  }

  // Creates the renderer and hands over the graph and the camera.
  void Create(uint32_t width, uint32_t height) {
    mirra::CreateRenderer(width, height, qor::memory::GlobalAllocator());
    HandOver();
    Submit();
  }
  void HandOver() {
    mirra::Renderer().scene_graph = &graph;
    mirra::Renderer().main_camera = &camera;
  }

  std::vector<host::gpu::CapturedCall> RunFrame() {
    mirra::RendererSyncFrame();
    mirra::RenderFrame();
    return Submit();
  }

  qor::gfxt::SceneGraph graph;
  qor::gfxt::CameraView camera = MakeCamera(false);

 public:
  static qor::gfxt::CameraView MakeCamera(bool orthographic) {
    const float eye[3] = {0, 0, 0}, target[3] = {0, 0, -1};
    return qor::gfxt::testing::LookAt(eye, target, orthographic);
  }
};

// The draws and dispatches of a capture, in order.
inline std::vector<host::gpu::CapturedCall> Work(const std::vector<host::gpu::CapturedCall>& calls) {
  std::vector<host::gpu::CapturedCall> out;
  for (const host::gpu::CapturedCall& c : calls) {
    if (c.kind == host::gpu::CallKind::kDrawIndexed || c.kind == host::gpu::CallKind::kDispatch) out.push_back(c);
  }
  return out;
}

template <class T>
uint64_t Serial(const T* object) {
  return object == nullptr ? 0 : object->serial();
}

}  // namespace renderer_testing
