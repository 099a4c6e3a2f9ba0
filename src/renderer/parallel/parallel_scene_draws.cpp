#include "renderer/parallel/parallel_scene_draws.h"

#include <atomic>
#include <exception>
#include <mutex>

#include "graphics_device/graphics_device.h"
#include "renderer/environment/environment_application.h"
#include "renderer/frame/depth_derivatives.h"
#include "renderer/frame/full_screen_pass.h"
#include "renderer/frame/renderer_state.h"
#include "renderer/frame/scene_targets.h"
#include "renderer/mesh/mesh_list_draws.h"
#include "renderer/mesh/mesh_pass_state.h"
#include "renderer/shadow/shadow_cascades.h"
#include "runtime/async/parallel_for_task.h"

namespace mirra {
namespace {

using qor::gfx::ColorBuffer;
using qor::gfx::CommandContext;

struct PartLoop {
  CommandContext* contexts[kParallelDrawParts];
  const qor::gfxt::SceneView* view;
  const qor::gfx::ConstantBuffer* lighting;
  uint32_t cascade;
};

// The main view's viewport: the internal size at the render scale.
void SetMainViewport(CommandContext& c) {
  const RendererState& r = Renderer();
  const auto scaled = [&](uint32_t n) {
    const uint32_t v = static_cast<uint32_t>(static_cast<float>(n) * r.render_scale);
    return v == 0 ? 1u : v;
  };
  SetViewportAndScissor(c, scaled(r.internal_width), scaled(r.internal_height));
}

void BindSceneDepth(CommandContext& c) {
  c.SetRenderTargets(nullptr, 0, &GetSceneTargets().scene_depth);
  SetMainViewport(c);
}

// G-buffer A, B and C, optionally HDR colour 0, then the current velocity target.
void BindGBuffer(CommandContext& c, bool with_hdr) {
  SceneTargets& t = GetSceneTargets();
  DepthTargets& d = GetDepthTargets();
  ColorBuffer* targets[5] = {&t.gbuffer[0], &t.gbuffer[1], &t.gbuffer[2], nullptr, nullptr};
  uint32_t n = 3;
  if (with_hdr) targets[n++] = &t.hdr[0];
  targets[n++] = &d.velocity[d.velocity_index];
  c.SetRenderTargets(targets, n, &t.scene_depth);
  SetMainViewport(c);
}

const qor::gfx::ConstantBuffer& LightingConstants() { return DeferredLightingBuffer().buffer(); }

void CascadeShadowPartBody(void* loop, uint32_t k) {
  auto* l = static_cast<PartLoop*>(loop);
  SetCascadeTarget(*l->contexts[k], l->cascade);
  DrawShadowPart(*l->contexts[k], *l->view, l->cascade, k);
}

void DepthPrepassPartBody(void* loop, uint32_t k) {
  auto* l = static_cast<PartLoop*>(loop);
  BindSceneDepth(*l->contexts[k]);
  DrawDepthPrepassPart(*l->contexts[k], *l->view, k);
}

void OpaqueGBufferPartBody(void* loop, uint32_t k) {
  auto* l = static_cast<PartLoop*>(loop);
  BindGBuffer(*l->contexts[k], false);
  DrawOpaquePart(*l->contexts[k], *l->view, *l->lighting, k);
}

// Six parts of `body` into the main and pooled contexts, appended in order. Without
// enough pooled contexts every part records on the main context.
void RunParts(CommandContext& main, PartLoop& loop, ParallelItem body) {
  if (!TakePartContexts(&main, loop.contexts, kParallelDrawParts)) {
    for (CommandContext*& c : loop.contexts) c = &main;
    for (uint32_t k = 0; k < kParallelDrawParts; ++k) body(&loop, k);
    return;
  }
  RunParallelItems(kParallelDrawParts, &loop, body);
  AppendPartContexts(loop.contexts, kParallelDrawParts);
}

}  // namespace

void RunParallelItems(uint32_t count, void* context, ParallelItem item) {
  std::exception_ptr first;
  std::mutex lock;
  qor::async::ParallelFor(count, [&](uint32_t i) {
    try {
      item(context, i);
    } catch (...) {
      std::lock_guard<std::mutex> hold(lock);
      if (!first) first = std::current_exception();
    }
  });
  if (first) std::rethrow_exception(first);
}

bool TakePartContexts(CommandContext* main, CommandContext** out, uint32_t count) {
  out[0] = main;
  for (uint32_t k = 1; k < count; ++k) {
    CommandContext** slot = qor::gfx::GetCommandContext(k - 1);
    if (slot == nullptr || *slot == nullptr) return false;
    out[k] = *slot;
  }
  return true;
}

void AppendPartContexts(CommandContext** contexts, uint32_t count) {
  if (count > 1) contexts[0]->ExecuteContexts(contexts + 1, count - 1);
}

void DrawCascadeShadows(CommandContext& main, const qor::gfxt::SceneView& view, uint32_t cascade) {
  ShadowCascades& s = GetShadowCascades();
  if (cascade >= s.cascade_targets.size() || cascade >= kMaxCascades) return;
  main.ClearDepthStencil(s.cascade_targets[cascade], 1.0f, 0, 0);
  SetCascadeTarget(main, cascade);
  if (GetMeshPassState().shadow_arrays[cascade].count <= kParallelDrawThreshold) {
    DrawShadowList(main, view, cascade);
    return;
  }
  PartLoop loop{{}, &view, nullptr, cascade};
  RunParts(main, loop, &CascadeShadowPartBody);
}

void ParallelDepthPrepass(CommandContext& main) {
  const qor::gfxt::SceneView& view = Renderer().view;
  if (GetMeshPassState().depth_prepass_array.count <= kParallelDrawThreshold) {
    BindSceneDepth(main);
    DrawDepthPrepassList(main, view);
    return;
  }
  PartLoop loop{{}, &view, nullptr, 0};
  RunParts(main, loop, &DepthPrepassPartBody);
}

void ParallelOpaqueGBuffer(CommandContext& main) {
  const qor::gfxt::SceneView& view = Renderer().view;
  const MeshPassState& m = GetMeshPassState();
  UnbindResourceRange(main, qor::gfx::ShaderStage::kPixel, 0, 32);
  if (m.opaque_array.count <= kParallelDrawThreshold) {
    if (m.lists[kOpaqueList].total_count != 0) {
      BindGBuffer(main, false);
      DrawOpaqueList(main, view, LightingConstants());
    }
  } else {
    PartLoop loop{{}, &view, &LightingConstants(), 0};
    RunParts(main, loop, &OpaqueGBufferPartBody);
  }
  if (m.lists[kOpaqueMode2List].total_count != 0) {
    BindGBuffer(main, false);
    DrawOpaqueMode2List(main, view, LightingConstants());
  }
}

void DrawLateOpaqueGBuffer(CommandContext& main) {
  const qor::gfxt::SceneView& view = Renderer().view;
  const MeshPassState& m = GetMeshPassState();
  if (m.lists[kLateOpaqueList].total_count != 0) {
    BindGBuffer(main, true);
    DrawLateOpaqueList(main, view, LightingConstants());
  }
  if (m.lists[kLateOpaqueMode2List].total_count != 0) {
    BindGBuffer(main, true);
    DrawLateOpaqueMode2List(main, view, LightingConstants());
  }
}

}  // namespace mirra
