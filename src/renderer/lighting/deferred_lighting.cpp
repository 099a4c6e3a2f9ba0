#include "renderer/lighting/deferred_lighting.h"

#include "graphics_device/render_state.h"
#include "renderer/clouds/clouds.h"
#include "renderer/atmosphere/atmosphere.h"
#include "renderer/environment/environment_application.h"
#include "renderer/frame/depth_derivatives.h"
#include "renderer/frame/full_screen_pass.h"
#include "renderer/frame/renderer_state.h"
#include "renderer/frame/scene_targets.h"
#include "renderer/lighting/clustered_shading.h"
#include "renderer/passes/frame_mesh_passes.h"
#include "renderer/post/ambient_occlusion.h"
#include "renderer/post/outline.h"
#include "renderer/reflection/irradiance_volume.h"
#include "renderer/reflection/reflection_frame.h"
#include "renderer/resources/constant_buffers.h"
#include "renderer/resources/screen_quad.h"
#include "renderer/shadow/shadow_cascades.h"
#include "scene/display/shader_set.h"

namespace mirra {
namespace {

namespace gfx = qor::gfx;
using gfx::CommandContext;

// Engine codes of the state builders: depth mode 0 is no depth test; comparisons.
constexpr uint32_t kDepthOff = 0, kEqual = 4, kNever = 6, kKeep = 0;

qor::gfxt::RendererConstantBuffer<ComputeConstantsParam>& ComputeConstantsBuffer() {
  static qor::gfxt::RendererConstantBuffer<ComputeConstantsParam> buffer("ComputeConstantsParam");
  return buffer;
}

qor::gfxt::RendererConstantBuffer<EliminateSkyProjectionConstants>& SkyConstantsBuffer() {
  static qor::gfxt::RendererConstantBuffer<EliminateSkyProjectionConstants> buffer("EliminateSkyProjectionConstants");
  return buffer;
}

// The main view's scaled size, at least 1 x 1.
void ScaledSize(const qor::gfxt::SceneView& view, uint32_t out[2]) {
  const qor::gfxt::ViewParameters& p = const_cast<qor::gfxt::SceneView&>(view).constants.data();
  for (int i = 0; i < 2; ++i) {
    const float v = p.scaled_size[i] + 0.5f;
    out[i] = v < 1.0f ? 1u : static_cast<uint32_t>(v);
  }
}

const gfx::GPUResource& OrDefault(const gfx::GPUResource* r, const gfx::GPUResource& fallback) {
  return r != nullptr && r->resource != nullptr ? *r : fallback;
}

void FindLightingPrograms(DeferredLighting& d) {
  if (d.lighting_found) return;
  for (uint32_t i = 0; i < 8; ++i) d.lighting[i] = FindGraphicsProgram(kLightingPrograms[i]);
  d.lighting_found = true;
}

}  // namespace

DeferredLighting& GetDeferredLighting() {
  static DeferredLighting state;
  return state;
}

void CreateDeferredLighting() {
  DeferredLighting& d = GetDeferredLighting();
  d.computed.Create(512, 1, gfx::kBufferDefault, 1, 0, nullptr);
  if (!d.programs_found) {
    d.computed_program = qor::gfxt::FindComputeShader(kComputedLightingProgram);
    d.sky_program = qor::gfxt::FindComputeShader(kEliminateSkyProjectionProgram);
    d.shadow_mask = FindGraphicsProgram(kShadowMaskProgram);
    d.shadow_mask_textured = FindGraphicsProgram(kShadowMaskTexturedProgram);
    d.programs_found = true;
  }
  if (!d.stencil.get()) {
    gfx::CreateDepthStencilState(&d.stencil, kDepthOff, 1, kEqual, kKeep, kKeep, kKeep, kNever, kKeep, kKeep, kKeep,
                                 0xE0, 0xFF);
  }
  d.shadow_mask_texture_flag = 1;
  d.computed_flags_written = false;
}

void ReleaseDeferredLighting() {
  DeferredLighting& d = GetDeferredLighting();
  d.computed.Release();
  gfx::ReleaseAndClear(&d.stencil);
  ComputeConstantsBuffer().Release();
  SkyConstantsBuffer().Release();
  // The programs live in the shader tables, which may be rebuilt before the next
  // renderer: they are looked up again.
  d.programs_found = d.lighting_found = false;
  d.computed_flags_written = false;
}

void ExecuteSetShadowMaskTextureFlag(uint8_t on) { GetDeferredLighting().shadow_mask_texture_flag = on; }

void RenderComputedLightingConstants(CommandContext** context, const gfx::GPUResource* transmittance,
                                     const gfx::GPUResource* exposure, const gfx::GPUResource* previous_exposure,
                                     bool sky, bool tone_mapping) {
  DeferredLighting& d = GetDeferredLighting();
  const uint32_t flags = (sky ? 1u : 0u) | (tone_mapping ? 2u : 0u);
  if (flags == 0 || context == nullptr || *context == nullptr || d.computed_program == nullptr) return;
  if (!ComputeConstantsBuffer().created() || !d.computed_flags_written || d.computed_flags != flags) {
    ComputeConstantsBuffer().data().flags = flags;
    ComputeConstantsBuffer().Upload(context);
    d.computed_flags = flags;
    d.computed_flags_written = true;
  }
  CommandContext& c = **context;
  const qor::gfxt::ScreenQuadResources& q = qor::gfxt::ScreenQuad();
  c.SetComputeShader(*d.computed_program);
  c.SetCSUnorderedAccessViews(0, d.computed, 0xFFFFFFFFu);
  c.SetCSShaderResources(0, OrDefault(transmittance, q.black));
  c.SetCSShaderResources(1, OrDefault(exposure, q.white));
  c.SetCSShaderResources(2, OrDefault(previous_exposure, q.white));
  c.SetCSSamplers(0, gfx::SamplerBilinearClamp());
  c.SetCSConstantBuffers(0, DeferredLightingBuffer().buffer());
  c.SetCSConstantBuffers(1, Renderer().unjittered_view.constants.buffer());
  c.SetCSConstantBuffers(2, ComputeConstantsBuffer().buffer());
  c.Dispatch(1, 1, 1);
  c.UnbindCSUnorderedAccess(0, 1);
  c.CopyResource(DeferredLightingBuffer().buffer(), d.computed);
}

void RenderShadowMask(CommandContext& c, const gfx::GPUResource* cascade_maps, const gfx::GPUResource* projected,
                      const gfx::GPUResource* light_set_shadow) {
  DeferredLighting& d = GetDeferredLighting();
  const bool textured = projected != nullptr && light_set_shadow != nullptr && d.shadow_mask_texture_flag != 0;
  RendererState& r = Renderer();
  SceneTargets& t = GetSceneTargets();
  uint32_t size[2];
  ScaledSize(r.view, size);
  BindTarget(c, t.shadow_mask);
  SetViewportAndScissor(c, size[0], size[1]);
  c.SetPSConstantBuffers(0, DeferredLightingBuffer().buffer());
  c.SetPSConstantBuffers(1, r.view.constants.buffer());
  c.SetPSShaderResources(0, t.gbuffer[0]);
  c.SetPSShaderResources(1, t.scene_depth);
  c.SetPSShaderResources(2, OrDefault(cascade_maps, qor::gfxt::ScreenQuad().white));
  if (textured) {
    c.SetPSShaderResources(3, *projected);
    c.SetPSShaderResources(5, *light_set_shadow);
    c.SetPSSamplers(3, gfx::SamplerBilinearWrap());
  }
  c.SetPSSamplers(2, gfx::SamplerShadowBilinear());
  DrawFullScreenTriangle(c, textured ? d.shadow_mask_textured : d.shadow_mask, OpaqueFullScreenStates());
  UnbindResourceRange(c, gfx::ShaderStage::kPixel, 0, 32);
}

void RenderDeferredLighting(CommandContext& c, const LightingInputs& in) {
  DeferredLighting& d = GetDeferredLighting();
  FindLightingPrograms(d);
  if (in.view == nullptr || in.output == nullptr || in.depth == nullptr) return;
  const qor::gfxt::ScreenQuadResources& q = qor::gfxt::ScreenQuad();
  uint32_t size[2];
  ScaledSize(*in.view, size);
  gfx::ColorBuffer* targets[1] = {in.output};
  c.SetRenderTargets(targets, 1, in.depth);
  SetViewportAndScissor(c, size[0], size[1]);
  if (in.constants != nullptr) c.SetPSConstantBuffers(0, *in.constants);
  c.SetPSConstantBuffers(1, const_cast<qor::gfxt::SceneView*>(in.view)->constants.buffer());
  c.SetPSConstantBuffers(2, ClusteredShadingBuffer().buffer());
  const gfx::GPUResource* textures[10] = {in.gbuffer[0],     in.gbuffer[1],     in.gbuffer[2],      in.linear_depth,
                                          in.shadow_mask,    in.light_records,  in.cluster_blocks,  in.cluster_lights,
                                          nullptr,           nullptr};
  for (uint32_t slot = 0; slot < 8; ++slot)
    if (textures[slot] != nullptr && textures[slot]->resource != nullptr) c.SetPSShaderResources(slot, *textures[slot]);
  c.SetPSShaderResources(8, OrDefault(in.ambient_occlusion, q.white));
  c.SetPSShaderResources(9, OrDefault(in.irradiance, q.black));
  if (in.local_shadow_maps != nullptr) c.SetPSShaderResources(17, *in.local_shadow_maps);
  if (in.local_shadow_matrices != nullptr) c.SetPSShaderResources(18, *in.local_shadow_matrices);
  c.SetPSSamplers(0, &gfx::SamplerPointClamp);
  c.SetPSSamplers(1, gfx::SamplerBilinearClamp());
  c.SetPSSamplers(2, gfx::SamplerShadowBilinear());
  // Variant 0 reads the image-based-lighting block, bound while the sky cube exists.
  const uint32_t variant = BindImageBasedLighting(c, in.reflection) ? 0 : 1;
  for (uint32_t k = 0; k < 4; ++k) {
    const FullScreenStates states{gfx::BlendAdditive(), &d.stencil, gfx::RasterCullBack(), (kLightingModes[k] * 32) & 0xFF};
    DrawFullScreenTriangle(c, d.lighting[2 * k + variant], states);
  }
  UnbindResourceRange(c, gfx::ShaderStage::kPixel, 0, 32);
}

void RenderTexturedSky(CommandContext** context, const gfx::GPUResource* sky_texture) {
  DeferredLighting& d = GetDeferredLighting();
  if (context == nullptr || *context == nullptr || d.sky_program == nullptr) return;
  RendererState& r = Renderer();
  SceneTargets& t = GetSceneTargets();
  uint32_t size[2];
  ScaledSize(r.view, size);
  const bool has_texture = sky_texture != nullptr && sky_texture->resource != nullptr;
  EliminateSkyProjectionConstants& k = SkyConstantsBuffer().data();
  for (int i = 0; i < 3; ++i) k.sky[i] = r.textured_sky[i];
  k.has_texture = has_texture ? 1u : 0u;
  k.inverse_size[0] = 1.0f / static_cast<float>(size[0]);
  k.inverse_size[1] = 1.0f / static_cast<float>(size[1]);
  SkyConstantsBuffer().Upload(context);
  CommandContext& c = **context;
  c.SetComputeShader(*d.sky_program);
  c.SetCSUnorderedAccessViews(0, t.hdr[0], 0xFFFFFFFFu);
  c.SetCSConstantBuffers(0, DeferredLightingBuffer().buffer());
  c.SetCSConstantBuffers(1, r.view.constants.buffer());
  c.SetCSConstantBuffers(2, SkyConstantsBuffer().buffer());
  c.SetCSShaderResources(0, t.gbuffer[0]);
  c.SetCSShaderResources(1, t.scene_depth);
  c.SetCSShaderResources(2, has_texture ? *sky_texture : t.gbuffer[0]);
  c.SetCSSamplers(1, gfx::SamplerBilinearClamp());
  c.Dispatch((size[0] + 15) / 16, (size[1] + 15) / 16, 1);
  c.UnbindCSUnorderedAccess(0, 1);
  c.UnbindCSResources(0, 3);
}

void RenderSceneLighting(CommandContext** context) {
  if (context == nullptr || *context == nullptr) return;
  CommandContext& c = **context;
  RendererState& r = Renderer();
  SceneTargets& t = GetSceneTargets();
  DepthTargets& depth = GetDepthTargets();
  const ShadowCascades& s = GetShadowCascades();
  const ClusteredShading& clusters = GetClusteredShading();
  // Screen-space reflections, the look-up texture and the capture clustering.
  UnbindTargets(c);
  RenderReflectionStep(context);
  // The light-set shadow texture has no source yet, so the plain mask is drawn.
  RenderShadowMask(c, s.shadow_map.resource != nullptr ? &s.shadow_map : nullptr, s.projected, nullptr);
  // Irradiance volumes into HDR colour 1.
  RenderIrradianceStep(context);
  // 40.3: the four lighting passes into HDR colour 0.
  LightingInputs in;
  in.view = &r.view;
  in.constants = &DeferredLightingBuffer().buffer();
  in.output = &t.hdr[0];
  for (int i = 0; i < 3; ++i) in.gbuffer[i] = &t.gbuffer[i];
  in.depth = &t.scene_depth;
  in.linear_depth = &depth.linear_depth;
  in.shadow_mask = &t.shadow_mask;
  in.ambient_occlusion = AmbientOcclusionResult();
  in.light_records = &clusters.lights;
  in.cluster_blocks = &clusters.block_mask;
  in.cluster_lights = &clusters.light_mask;
  in.irradiance = HasIrradianceVolumes() ? &t.hdr[1] : nullptr;
  in.reflection = ReflectionResult();
  RenderDeferredLighting(c, in);
  // 40.5 and 40.6: the procedural sky while no sky texture is set and the sky is on,
  // else the textured sky.
  UnbindTargets(c);
  const SkyLighting& sky = SkyLightingState();
  if (sky.texture.resource == nullptr && GetAtmosphere().sky_enabled != 0) {
    RenderProceduralSky(context);
  } else {
    RenderTexturedSky(context, sky.texture.resource != nullptr ? &sky.texture : nullptr);
  }
  // 40.7: the cel-line outline over HDR colour 0.
  RenderCelLineOver(context, t.hdr[0]);
  // 40.8: fog and clouds from HDR colour 0 into HDR colour 1, which then holds the image.
  if (ApplyFogAndClouds(context, t.hdr[1], t.hdr[0], depth.linear_depth)) r.current_colour = &t.hdr[1];
  // 40.9 and 40.10: the scene colour copy and the translucent materials.
  RecordTranslucency(context);
}

}  // namespace mirra
