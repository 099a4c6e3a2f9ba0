#include "renderer/parallel/local_shadow_draws.h"

#include <algorithm>
#include <atomic>

#include "renderer/frame/renderer_state.h"
#include "renderer/parallel/parallel_scene_draws.h"
#include "renderer/passes/caster_depth_pass.h"
#include "renderer/shadow/local_light_shadows.h"
#include "runtime/memory/allocator.h"
#include "runtime/memory/thread_scratch_allocator.h"
#include "scene/nodes/scene_graph.h"

namespace mirra {
namespace {

using qor::gfx::CommandContext;

struct ParticipantLoop {
  CommandContext* contexts[kMaxLocalShadowParticipants];
  uint32_t light_count;
  std::atomic<uint32_t> next_light{0};
  std::atomic<uint32_t> lights_drawn{0};
  float render_time;
  float engine_scale;  // the engine's view render scale, which every view block carries
};

void LocalShadowParticipantBody(void* loop_context, uint32_t p) {
  auto& loop = *static_cast<ParticipantLoop*>(loop_context);
  CommandContext* context = loop.contexts[p];
  qor::gfxt::SceneView& view = Renderer().local_shadow_views[p];
  qor::gfxt::CameraView camera;
  // The caster list's memory comes from the global allocator and goes with the participant.
  qor::gfxt::DrawPacketArray casters;
  const float size = static_cast<float>(GetLocalShadows().size);
  for (uint32_t i = loop.next_light.fetch_add(1); i < loop.light_count; i = loop.next_light.fetch_add(1)) {
    if (!PrepareLocalLightShadow(i, &context, camera, casters)) continue;
    qor::gfxt::SetupViewParameters(view, &context, camera, loop.render_time, size, size, 1.0f, loop.engine_scale);
    DrawCasterDepth(*context, view, {casters.data(), casters.count()});
    loop.lights_drawn.fetch_add(1);
  }
}

}  // namespace

LocalShadowRun DrawLocalLightShadows(CommandContext** context) {
  LocalShadowState& s = GetLocalShadows();
  RendererState& r = Renderer();
  const uint32_t lights = s.selected_count;
  if (lights == 0 || context == nullptr || *context == nullptr || r.scene_graph == nullptr) return {};

  {
    qor::memory::ScratchScope scope;
    auto* spheres = scope.AllocateArray<float[4]>(lights);
    if (spheres == nullptr) return {};
    for (uint32_t i = 0; i < lights; ++i) {
      const qor::gfxt::LocalLight& l = *s.selected[i]->light;
      std::copy(l.sphere_centre, l.sphere_centre + 3, spheres[i]);
      spheres[i][3] = l.sphere_radius;
    }
    r.scene_graph->CollectShadowCasters({spheres, lights});
  }

  const uint32_t participants = std::min(lights, kMaxLocalShadowParticipants);
  ParticipantLoop loop;
  loop.light_count = lights;
  loop.render_time = r.render_time;
  loop.engine_scale = r.engine_scale;
  if (!TakePartContexts(*context, loop.contexts, participants)) {
    for (CommandContext*& c : loop.contexts) c = *context;
  }
  if (r.local_shadow_views.size() < participants) {
    for (qor::gfxt::SceneView& v : r.local_shadow_views) v.constants.Release();
    r.local_shadow_views.Reset(participants, qor::memory::GlobalAllocator());
  }
  const bool pooled = loop.contexts[participants - 1] != *context || participants == 1;
  if (pooled && participants > 1) {
    RunParallelItems(participants, &loop, &LocalShadowParticipantBody);
    AppendPartContexts(loop.contexts, participants);
  } else {
    // Without pooled contexts every participant's share records on the main context.
    LocalShadowParticipantBody(&loop, 0);
  }
  UploadLocalLightShadowMatrices(context);
  return {participants, loop.lights_drawn.load()};
}

}  // namespace mirra
