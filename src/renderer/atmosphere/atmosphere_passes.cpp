#include <algorithm>
#include <cmath>

#include "graphics_device/render_state.h"
#include "renderer/atmosphere/atmosphere.h"
#include "renderer/environment/environment_application.h"
#include "renderer/frame/full_screen_pass.h"
#include "renderer/frame/scene_targets.h"

namespace mirra {
namespace {

using qor::gfx::ColorBuffer;
using qor::gfx::CommandContext;

// Thread groups of 8 per axis over the scattering volume: (32, 16, 4).
constexpr uint32_t kVolumeGroups[3] = {kScatteringSize[0] / 8, kScatteringSize[1] / 8, kScatteringSize[2] / 8};

bool Ready(CommandContext** context) { return context != nullptr && *context != nullptr; }

// Binds a compute program; a program missing from the tables leaves the pass unrecorded.
bool Use(CommandContext& c, const qor::gfx::ComputeShader* program) {
  if (program == nullptr) return false;
  c.SetComputeShader(*program);
  return true;
}

void Dispatch(CommandContext& c, const uint32_t (&groups)[3]) { c.Dispatch(groups[0], groups[1], groups[2]); }

void PrecomputeFirstOrder(CommandContext** context) {
  AtmosphereState& a = GetAtmosphere();
  CommandContext& c = **context;
  a.params.data().first_order = 1;
  a.params.Upload(context);
  const qor::gfx::ConstantBuffer& params = a.params.buffer();
  if (Use(c, a.transmittance_program)) {
    c.SetCSUnorderedAccessViews(0, a.transmittance, 0xFFFFFFFFu);
    c.SetCSConstantBuffers(0, params);
    c.Dispatch((kTransmittanceSize[0] + 15) / 16, (kTransmittanceSize[1] + 15) / 16, 1);
    c.UnbindCSUnorderedAccess(0, 1);
  }
  if (Use(c, a.direct_irradiance_program)) {
    c.SetCSUnorderedAccessViews(0, a.irradiance, 0xFFFFFFFFu);
    c.SetCSShaderResources(0, a.transmittance);
    c.SetCSSamplers(0, qor::gfx::SamplerTrilinearClamp());
    c.SetCSConstantBuffers(0, params);
    c.Dispatch((kIrradianceSize[0] + 15) / 16, (kIrradianceSize[1] + 15) / 16, 1);
    c.UnbindCSUnorderedAccess(0, 1);
  }
  if (Use(c, a.single_scattering_program)) {
    c.SetCSUnorderedAccessViews(0, a.delta_a, 0xFFFFFFFFu);
    c.SetCSUnorderedAccessViews(1, a.delta_b, 0xFFFFFFFFu);
    c.SetCSShaderResources(0, a.transmittance);
    c.SetCSConstantBuffers(0, params);
    Dispatch(c, kVolumeGroups);
    c.UnbindCSUnorderedAccess(0, 2);
  }
  if (Use(c, a.copy_scattering_program)) {
    c.SetCSUnorderedAccessViews(0, a.scattering, 0xFFFFFFFFu);
    c.SetCSShaderResources(0, a.delta_a);
    c.SetCSShaderResources(1, a.delta_b);
    c.SetCSConstantBuffers(0, params);
    Dispatch(c, kVolumeGroups);
    c.UnbindCSUnorderedAccess(0, 1);
  }
  c.UnbindCSResources(0, 2);
}

}  // namespace

void SunDiscRadiance(const SunRecord& light, float sun_angle_degrees, float out[3]) {
  const double radians = static_cast<double>(sun_angle_degrees) * 3.14159265358979323846 / 180.0;
  const double solid_angle = 2.0 * 3.14159265358979323846 * (1.0 - std::cos(radians));
  for (int i = 0; i < 3; ++i) {
    out[i] = static_cast<float>(static_cast<double>(light.colour[i]) * light.intensity / solid_angle);
  }
}

void FillAtmosphericFogParam(AtmosphericFogParam& p, const SunRecord& light) {
  const AtmosphereState& a = GetAtmosphere();
  RendererState& r = Renderer();
  const qor::gfxt::ViewParameters& view = r.unjittered_view.constants.data();
  p.first_order = 1;
  p.setting_a16 = 16.0f * a.setting_a;
  p.setting_b2 = 2.0f * a.setting_b;
  std::copy_n(a.colour_c, 3, p.colour_c);
  std::copy_n(view.eye, 3, p.camera_position);
  p.far_depth = r.render_camera.reversed_depth != 0 ? 0.0f : 1.0f;
  std::copy_n(light.direction, 3, p.sun_direction);
  p.setting_d = a.setting_d;
  SunDiscRadiance(light, a.sun_angle, p.sun_radiance);
  p.far_distance = r.render_camera.far_z;
  std::copy_n(&view.inverse_projection[0][0], 16, &p.inverse_projection[0][0]);
  std::copy_n(&view.inverse_view[0][0], 16, &p.inverse_view[0][0]);
  p.base_height = a.base_height;
  p.setting_g = a.setting_g;
  std::copy_n(kLookupSize, 3, p.lookup_size);
  p.fog_end_distance = a.use_far_distance != 0 ? r.render_camera.far_z : a.end_distance;
}

void UpdateAtmosphericFogParam(CommandContext** context, const SunRecord& light) {
  AtmosphereState& a = GetAtmosphere();
  FillAtmosphericFogParam(a.params.data(), light);
  if (Ready(context)) a.params.Upload(context);
}

void StepAtmosphere(CommandContext** context) {
  AtmosphereState& a = GetAtmosphere();
  if (!Ready(context) || a.step >= a.step_count || a.transmittance.resource == nullptr) return;
  if (a.step == 0) {
    CreateAtmosphereTemporaries();
    PrecomputeFirstOrder(context);
    a.step = 1;
    // A one-step precomputation has no further order to add.
    if (a.step >= a.step_count) ReleaseAtmosphereTemporaries();
    return;
  }
  AccumulateScatteringOrder(context);
  if (++a.step >= a.step_count) ReleaseAtmosphereTemporaries();
}

void AccumulateScatteringOrder(CommandContext** context) {
  AtmosphereState& a = GetAtmosphere();
  if (!Ready(context)) return;
  CreateAtmosphereTemporaries();
  CommandContext& c = **context;
  AtmosphericFogParam& p = a.params.data();
  p.first_order = a.step == 1 ? 1 : 0;
  a.params.Upload(context);
  const qor::gfx::ConstantBuffer& params = a.params.buffer();
  if (Use(c, a.density_program)) {
    c.SetCSUnorderedAccessViews(0, a.density, 0xFFFFFFFFu);
    c.SetCSShaderResources(0, a.transmittance);
    c.SetCSShaderResources(1, a.delta_a);
    c.SetCSShaderResources(2, a.delta_b);
    c.SetCSShaderResources(3, a.irradiance);
    c.SetCSSamplers(0, qor::gfx::SamplerTrilinearClamp());
    c.SetCSConstantBuffers(0, params);
    Dispatch(c, kVolumeGroups);
    c.UnbindCSResources(1, 3);
    c.UnbindCSUnorderedAccess(0, 1);
  }
  if (Use(c, a.indirect_irradiance_program)) {
    c.SetCSUnorderedAccessViews(0, a.irradiance, 0xFFFFFFFFu);
    c.SetCSShaderResources(0, a.delta_a);
    c.SetCSShaderResources(1, a.delta_b);
    c.SetCSConstantBuffers(0, params);
    c.Dispatch((kIrradianceSize[0] + 15) / 16, (kIrradianceSize[1] + 15) / 16, 1);
    c.UnbindCSUnorderedAccess(0, 1);
    c.UnbindCSResources(0, 2);
  }
  if (Use(c, a.multiple_scattering_program)) {
    c.SetCSUnorderedAccessViews(0, a.delta_a, 0xFFFFFFFFu);
    c.SetCSShaderResources(0, a.transmittance);
    c.SetCSShaderResources(1, a.density);
    c.SetCSConstantBuffers(0, params);
    Dispatch(c, kVolumeGroups);
    c.UnbindCSUnorderedAccess(0, 1);
    c.UnbindCSResources(0, 2);
  }
  // Delta A added into each depth slice of the scattering volume.
  if (a.accumulate_program != nullptr) {
    SetViewportAndScissor(c, kScatteringSize[0], kScatteringSize[1]);
    c.SetPSShaderResources(0, a.delta_a);
    const FullScreenStates states{qor::gfx::BlendAdditive(), qor::gfx::DepthOff(), qor::gfx::RasterCullNone()};
    for (uint32_t k = 0; k < kScatteringSize[2]; ++k) {
      ColorBuffer* target[1] = {&a.scattering_slices[k]};
      c.SetRenderTargets(target, 1, nullptr);
      p.slice_index = k;
      a.params.Upload(context);
      c.SetPSConstantBuffers(0, params);
      DrawFullScreenTriangle(c, a.accumulate_program, states);
    }
    p.slice_index = 0;
    UnbindTargets(c);
    c.UnbindPSResources(0, 1);
    c.SetBlendState(qor::gfx::BlendOpaque());
  }
}

void RenderAtmosphereLookup(CommandContext** context) {
  AtmosphereState& a = GetAtmosphere();
  if (!Ready(context) || a.lookup_enabled == 0 || a.lookup.resource == nullptr) return;
  CommandContext& c = **context;
  if (!Use(c, a.lookup_program)) return;
  c.SetCSUnorderedAccessViews(0, a.lookup, 0xFFFFFFFFu);
  c.SetCSShaderResources(0, a.transmittance);
  c.SetCSShaderResources(1, a.scattering);
  c.SetCSSamplers(0, qor::gfx::SamplerTrilinearClamp());
  c.SetCSConstantBuffers(0, a.params.buffer());
  c.SetCSConstantBuffers(1, Renderer().unjittered_view.constants.buffer());
  c.SetCSConstantBuffers(2, DeferredLightingBuffer().buffer());
  c.Dispatch((kLookupSize[0] + 7) / 8, (kLookupSize[1] + 7) / 8, (kLookupSize[2] + 7) / 8);
  c.UnbindCSUnorderedAccess(0, 2);
  c.UnbindCSResources(0, 2);
}

void RenderProceduralSky(CommandContext** context) {
  AtmosphereState& a = GetAtmosphere();
  if (!Ready(context) || a.sky_enabled == 0 || a.sky_program == nullptr || a.transmittance.resource == nullptr) return;
  CommandContext& c = **context;
  SceneTargets& t = GetSceneTargets();
  const qor::gfxt::SceneView& view = Renderer().view;
  // The lighting left the depth and colour bound as inputs; they become the targets.
  UnbindResourceRange(c, qor::gfx::ShaderStage::kPixel, 0, 16);
  ColorBuffer* target[1] = {&t.hdr[0]};
  c.SetRenderTargets(target, 1, &t.scene_depth);
  SetViewportAndScissor(c, static_cast<uint32_t>(std::max(view.scaled_size[0], 1)),
                        static_cast<uint32_t>(std::max(view.scaled_size[1], 1)));
  c.SetPSShaderResources(0, a.transmittance);
  c.SetPSShaderResources(1, a.scattering);
  c.SetPSSamplers(0, qor::gfx::SamplerTrilinearClamp());
  c.SetVSConstantBuffers(0, a.params.buffer());
  c.SetPSConstantBuffers(0, a.params.buffer());
  c.SetPSConstantBuffers(2, DeferredLightingBuffer().buffer());
  // Depth EQUAL without writes: only pixels still at the cleared far depth take the sky.
  const FullScreenStates states{GetOpaqueRgbBlendState(), qor::gfx::DepthTestEqual(), qor::gfx::RasterCullNone()};
  DrawFullScreenTriangle(c, a.sky_program, states);
  UnbindTargets(c);
  c.UnbindPSResources(0, 6);
}

}  // namespace mirra
