#include "renderer/reflection/reflection_frame.h"

#include "renderer/frame/depth_derivatives.h"
#include "renderer/frame/renderer_state.h"
#include "renderer/frame/scene_targets.h"
#include "renderer/reflection/image_based_lighting.h"
#include "renderer/reflection/irradiance_volume.h"
#include "renderer/reflection/screen_space_reflection.h"
#include "renderer/resources/screen_quad.h"

namespace mirra {
namespace {

namespace gfx = qor::gfx;

bool ScreenSpaceRuns() {
  const ScreenSpaceReflection& s = GetScreenSpaceReflection();
  return s.quality > 0 && s.enabled != 0 && s.trace.resource != nullptr;
}

}  // namespace

ReflectionSwitches& GetReflectionSwitches() {
  static ReflectionSwitches switches;
  return switches;
}

void ApplyReflectionGroup(const EnvironmentParameters& active) {
  const ReflectionsGroup& g = active.reflections;
  GetReflectionSwitches().enabled = g.enabled;
  SkyLightingState().intensity = g.sky_lighting_intensity;
  ScreenSpaceReflection& s = GetScreenSpaceReflection();
  s.enabled = g.screen_space;
  if (g.screen_space != 0) s.clear_history = 1;
}

void WriteReflectionConstants(DeferredLightingConstants& c) {
  if (HasIrradianceVolumes()) c.flags |= 2u;
  else c.flags &= ~2u;
  const ScreenSpaceReflection& s = GetScreenSpaceReflection();
  const gfx::ColorBuffer& target = s.history[s.history_index & 1];
  if (target.resource != nullptr) {
    ViewportRecord(c.reflection_scale, target.width, target.height, Renderer().view.scale);
  } else {
    for (float& v : c.reflection_scale) v = 0.0f;
  }
}

void RegisterReflectionHooks() {
  RegisterEnvironmentGroup(kReflectionGroupBit, &ApplyReflectionGroup);
  RegisterLightingConstantsWriter(kReflectionConstantsSlot, &WriteReflectionConstants);
}

bool HasEnvironmentTexture() { return SkyLightingState().texture.resource != nullptr; }

bool RenderReflectionStep(gfx::CommandContext** context) {
  if (GetReflectionSwitches().enabled == 0 || !HasEnvironmentTexture()) return false;
  const bool screen_space = ScreenSpaceRuns();
  if (screen_space) {
    DepthTargets& d = GetDepthTargets();
    SceneTargets& t = GetSceneTargets();
    DrawScreenSpaceReflection(context, d.linear_depth, d.half_depth, t.gbuffer[2], d.velocity[d.velocity_index],
                              d.velocity[d.velocity_index ^ 1], t.hdr[1]);
  }
  RenderIBLLookupTexture(context);
  CullReflectionCaptures(context);
  return screen_space;
}

void RenderIrradianceStep(gfx::CommandContext** context) {
  RenderIrradianceVolumes(context, GetDepthTargets().linear_depth, GetSceneTargets().hdr[1],
                          SkyLightingState().intensity);
}

const gfx::GPUResource* ReflectionResult() {
  if (!ScreenSpaceRuns()) return nullptr;
  const ScreenSpaceReflection& s = GetScreenSpaceReflection();
  return &s.history[s.history_index & 1];
}

bool BindImageBasedLighting(gfx::CommandContext& c, const gfx::GPUResource* reflection) {
  ImageBasedLighting& s = GetImageBasedLighting();
  const gfx::Texture& sky = SkyLightingState().texture;
  if (!s.created || s.manager == nullptr || sky.resource == nullptr || GetReflectionSwitches().enabled == 0)
    return false;
  const qor::gfxt::ScreenQuadResources& q = qor::gfxt::ScreenQuad();
  const auto bind = [&](uint32_t slot, const gfx::GPUResource* r, const gfx::GPUResource& fallback) {
    c.SetPSShaderResources(slot, r != nullptr && r->resource != nullptr ? *r : fallback);
  };
  bind(10, &s.lookup, q.black);
  bind(11, reflection, q.black);
  c.SetPSShaderResources(12, sky);
  c.SetPSShaderResources(13, s.manager->cube_array);
  c.SetPSShaderResources(14, s.manager->parameters_buffer);
  bind(15, &s.cluster_counts, q.black);
  bind(16, &s.cluster_entries, q.black);
  c.SetPSConstantBuffers(3, CaptureClusterBuffer());
  return true;
}

}  // namespace mirra
