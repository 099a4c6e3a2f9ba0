#include "renderer/shadow/cascade_frame.h"

#include "renderer/culling/mesh_culling.h"
#include "renderer/frame/renderer_state.h"
#include "renderer/mesh/mesh_pass_state.h"
#include "renderer/parallel/parallel_scene_draws.h"
#include "renderer/shadow/shadow_cascades.h"
#include "runtime/async/event_pool.h"

namespace mirra {
namespace {

struct CascadeFrame {
  qor::gfxt::CameraView views[kMaxShadowCascades];
  qor::async::EventRecord* events[kMaxShadowCascades] = {};
  uint32_t count = 0;
};

CascadeFrame& Frame() {
  static CascadeFrame frame;
  return frame;
}

}  // namespace

uint32_t BeginCascadeFrame(const float sun_direction[3], const qor::gfxt::CameraView& camera) {
  CascadeFrame& f = Frame();
  f.count = PrepareShadowCascadeViews(sun_direction, camera, f.views);
  if (f.count > kMaxCascades) f.count = kMaxCascades;
  return f.count;
}

const qor::gfxt::CameraView* CascadeFrameViews() { return Frame().views; }
uint32_t CascadeFrameCount() { return Frame().count; }

void LaunchCascadeListTasks(qor::gfxt::SceneGraph& graph) {
  CascadeFrame& f = Frame();
  for (uint32_t i = 0; i < f.count; ++i) {
    f.events[i] = qor::async::EventPool::Instance().Acquire(qor::async::EventPool::kManualReset);
    f.events[i]->event.Reset();
    LaunchShadowListTask(i, f.events[i], graph);
  }
}

void WaitForCascadeListTasks() {
  CascadeFrame& f = Frame();
  for (qor::async::EventRecord*& e : f.events) {
    if (e == nullptr) continue;
    WaitForListTask(e);
    qor::async::EventPool::Instance().Return(e);
    e = nullptr;
  }
}

void DrawShadowCascades(qor::gfx::CommandContext** context) {
  WaitForCascadeListTasks();
  CascadeFrame& f = Frame();
  RendererState& r = Renderer();
  const ShadowCascades& s = GetShadowCascades();
  const float w = static_cast<float>(s.map_width), h = static_cast<float>(s.map_height);
  for (uint32_t i = 0; i < f.count; ++i) {
    qor::gfxt::SetupViewParameters(r.shadow_view, context, f.views[i], r.render_time, w, h, 1.0f, r.engine_scale);
    CullClusterInstances(context, r.shadow_view, i + 1, f.count + 1, nullptr, true);
    DrawCascadeShadows(**context, r.shadow_view, i);
  }
}

}  // namespace mirra
