#include "renderer/passes/frame_mesh_passes.h"

#include "renderer/environment/environment_application.h"
#include "renderer/environment/still_image_passes.h"
#include "renderer/fog/fog_constants.h"
#include "renderer/fog/volumetric_fog.h"
#include "renderer/frame/depth_derivatives.h"
#include "renderer/frame/full_screen_pass.h"
#include "renderer/frame/renderer_state.h"
#include "renderer/frame/scene_targets.h"
#include "renderer/mesh/mesh_pass_state.h"
#include "renderer/passes/mesh_passes.h"
#include "renderer/resources/screen_quad.h"
#include "renderer/shadow/shadow_cascades.h"

namespace mirra {
namespace {

using qor::gfx::ColorBuffer;
using qor::gfx::CommandContext;

void SetMainViewport(CommandContext& c) {
  const qor::gfxt::SceneView& v = Renderer().view;
  SetViewportAndScissor(c, static_cast<uint32_t>(v.scaled_size[0]), static_cast<uint32_t>(v.scaled_size[1]));
}

bool MainReversed() {
  const RendererState& r = Renderer();
  return r.frame_camera != nullptr && r.frame_camera->reversed_depth != 0;
}

}  // namespace

void RecordStillDepth(CommandContext& c) {
  SceneTargets& t = GetSceneTargets();
  EnsureStillDepth(t);
  if (t.still_depth.resource == nullptr) return;
  c.ClearDepthStencil(t.still_depth, MainReversed() ? 0.0f : 1.0f, 1, 0);
  if (GetMeshPassState().lists[kSeparateDepthList].total_count == 0) return;
  c.SetRenderTargets(nullptr, 0, &t.still_depth);
  SetMainViewport(c);
  DrawSeparateDepthList(c);
}

void RecordBlendedGBuffer(CommandContext& c) {
  if (GetMeshPassState().lists[kBlendedGBufferList].total_count == 0) return;
  SceneTargets& t = GetSceneTargets();
  DepthTargets& d = GetDepthTargets();
  ColorBuffer* targets[4] = {&t.gbuffer[0], &t.gbuffer[1], &t.gbuffer[2], &d.velocity[d.velocity_index]};
  c.SetRenderTargets(targets, 4, &t.scene_depth);
  SetMainViewport(c);
  DrawBlendedGBufferList(c, DeferredLightingBuffer().buffer(), d.half_depth);
  UnbindResourceRange(c, qor::gfx::ShaderStage::kPixel, 0, 32);
}

void RecordDecalLayers(CommandContext& c) {
  if (GetMeshPassState().layers_present == 0) return;
  SceneTargets& t = GetSceneTargets();
  ColorBuffer* gbuffer[3] = {&t.gbuffer[0], &t.gbuffer[1], &t.gbuffer[2]};
  DrawDecalLayers(c, gbuffer, GetDepthTargets().linear_depth);
}

void RecordTranslucency(CommandContext** context, bool reflections_ran) {
  if (context == nullptr || *context == nullptr) return;
  RendererState& r = Renderer();
  SceneTargets& t = GetSceneTargets();
  if (r.current_colour == nullptr) return;
  if (GetMeshPassState().translucent_feature_seen != 0 || reflections_ran) {
    qor::gfxt::DrawScreenQuad(context, *r.current_colour, t.scene_colour_copy);
  }
  CommandContext& c = **context;
  ColorBuffer* targets[1] = {r.current_colour};
  c.SetRenderTargets(targets, 1, &t.scene_depth);
  SetMainViewport(c);
  TranslucentInputs in;
  const ShadowCascades& s = GetShadowCascades();
  in.shadow_map = s.shadow_map.resource != nullptr ? &s.shadow_map : nullptr;
  in.lighting = &DeferredLightingBuffer().buffer();
  in.gbuffer = &t.gbuffer[1];
  in.depth = &GetDepthTargets().linear_depth;
  in.fog_volume = VolumetricFogResult();
  in.atmosphere = GatherFogSources().lookup_volume;
  DrawTranslucentList(c, in);
}

}  // namespace mirra
