#include "renderer/atmosphere/atmosphere.h"

#include <algorithm>

#include "graphics_device/pixel_format.h"
#include "graphics_device/render_state.h"
#include "renderer/clouds/clouds.h"
#include "renderer/environment/environment_application.h"
#include "renderer/fog/fog_constants.h"
#include "renderer/frame/full_screen_pass.h"
#include "scene/display/shader_set.h"

namespace mirra {
namespace {

using qor::gfx::ColorBuffer;

qor::gfxt::NullHandle<host::gpu::BlendState> g_premultiplied_rgb;
qor::gfxt::NullHandle<host::gpu::BlendState> g_opaque_rgb;

qor::gfx::BlendStateSlot* RgbBlendState(qor::gfx::BlendStateSlot* slot, uint32_t mode) {
  if (slot->get() == nullptr) {
    const qor::gfx::BlendTarget targets[8] = {{mode, 0x7}, {0, 0xF}, {0, 0xF}, {0, 0xF},
                                              {0, 0xF},    {0, 0xF}, {0, 0xF}, {0, 0xF}};
    qor::gfx::CreateBlendState(slot, targets);
  }
  return slot;
}

uint32_t TableFormat() { return qor::gfx::DxgiToEngineFormat(host::gpu::Format::kR16G16B16A16Float); }

void FindAtmospherePrograms(AtmosphereState& a) {
  using qor::gfxt::FindComputeShader;
  a.transmittance_program = FindComputeShader(kTransmittanceProgram);
  a.direct_irradiance_program = FindComputeShader(kDirectIrradianceProgram);
  a.single_scattering_program = FindComputeShader(kSingleScatteringProgram);
  a.copy_scattering_program = FindComputeShader(kCopyScatteringProgram);
  a.density_program = FindComputeShader(kScatteringDensityProgram);
  a.indirect_irradiance_program = FindComputeShader(kIndirectIrradianceProgram);
  a.multiple_scattering_program = FindComputeShader(kMultipleScatteringProgram);
  a.accumulate_program = FindGraphicsProgram(kAccumulateScatteringProgram);
  a.lookup_program = FindComputeShader(kAtmosphereLookupProgram);
  a.sky_program = FindGraphicsProgram(kProceduralSkyProgram);
  a.fog_cloud_composite_program = FindGraphicsProgram(kFogCloudCompositeProgram);
  a.cloud_march_below_program = FindComputeShader(kCloudMarchBelowProgram);
  a.cloud_march_above_program = FindComputeShader(kCloudMarchAboveProgram);
  a.cloud_history_program = FindComputeShader(kCloudHistoryProgram);
}

// The defaults of a new atmosphere; the tables, buffers and programs stay.
void ResetSettings(AtmosphereState& a) {
  const AtmosphereState d;
  a.sky_enabled = d.sky_enabled;
  a.step_count = d.step_count;
  a.step = 0;
  a.setting_a = d.setting_a;
  a.setting_b = d.setting_b;
  std::copy_n(d.colour_c, 3, a.colour_c);
  a.sun_angle = d.sun_angle;
  a.setting_d = d.setting_d;
  a.base_height = d.base_height;
  a.lookup_enabled = d.lookup_enabled;
  a.use_far_distance = d.use_far_distance;
  a.setting_g = d.setting_g;
  a.end_distance = d.end_distance;
  std::copy_n(d.fog_flags, 2, a.fog_flags);
  a.light_set_marker = 0;
}

}  // namespace

AtmosphereState& GetAtmosphere() {
  static AtmosphereState state;
  return state;
}

qor::gfx::BlendStateSlot* GetPremultipliedRgbBlendState() { return RgbBlendState(&g_premultiplied_rgb, 6); }
qor::gfx::BlendStateSlot* GetOpaqueRgbBlendState() { return RgbBlendState(&g_opaque_rgb, 0); }

void CreateAtmosphere() {
  AtmosphereState& a = GetAtmosphere();
  FindAtmospherePrograms(a);
  ReleaseAtmosphere();
  const uint32_t f = TableFormat();
  a.transmittance.Create(f, kTransmittanceSize[0], kTransmittanceSize[1], 1, 1, 1, 1);
  a.scattering.CreateVolume(f, kScatteringSize[0], kScatteringSize[1], kScatteringSize[2], 1, 1);
  a.lookup.CreateVolume(f, kLookupSize[0], kLookupSize[1], kLookupSize[2], 0, 1);
  ResetSettings(a);
  GetPremultipliedRgbBlendState();
  GetOpaqueRgbBlendState();
  a.linear_wrap = qor::gfx::SamplerTrilinearWrap();
  RegisterEnvironmentGroup(6, &ApplyAtmosphereGroup);
  // The fog group has one applier, the fog's; the atmosphere takes its share (section C)
  // through it and hands the fog block its values.
  RegisterFogGroupApplier(kFogSourceAtmosphere, &ApplyAtmosphereFogGroup);
  RegisterFogSource(kFogSourceAtmosphere, &AtmosphereFogSource);
}

void ReleaseAtmosphere() {
  AtmosphereState& a = GetAtmosphere();
  a.transmittance.Release();
  a.scattering.Release();
  a.lookup.Release();
  ReleaseAtmosphereTemporaries();
  a.params.Release();
  qor::gfx::ReleaseAndClear(&g_premultiplied_rgb);
  qor::gfx::ReleaseAndClear(&g_opaque_rgb);
}

void CreateAtmosphereTemporaries() {
  AtmosphereState& a = GetAtmosphere();
  if (a.irradiance.resource != nullptr) return;
  const uint32_t f = TableFormat();
  a.irradiance.Create(f, kIrradianceSize[0], kIrradianceSize[1], 1, 1, 1, 1);
  for (ColorBuffer* v : {&a.delta_a, &a.delta_b, &a.density}) {
    v->CreateVolume(f, kScatteringSize[0], kScatteringSize[1], kScatteringSize[2], 0, 1);
  }
  ColorBuffer::CreateSliceViews(a.scattering_slices, kScatteringSize[2], a.scattering);
}

void ReleaseAtmosphereTemporaries() {
  AtmosphereState& a = GetAtmosphere();
  if (a.irradiance.resource == nullptr) return;
  for (ColorBuffer* v : {&a.irradiance, &a.delta_a, &a.delta_b, &a.density}) v->Release();
  for (ColorBuffer& s : a.scattering_slices) s.Release();
}

void SetAtmosphereSettings(float setting_a, float setting_b, const float colour_c[3]) {
  AtmosphereState& a = GetAtmosphere();
  if (setting_a != a.setting_a) {
    a.setting_a = setting_a;
    a.step = 0;
  }
  if (!std::equal(colour_c, colour_c + 3, a.colour_c)) {
    std::copy_n(colour_c, 3, a.colour_c);
    a.step = 0;
  }
  if (setting_b != a.setting_b) {
    a.setting_b = setting_b;
    a.step = 0;
  }
}

void ApplyAtmosphereGroup(const EnvironmentParameters& active) {
  AtmosphereState& a = GetAtmosphere();
  const AtmosphereGroup& g = active.atmosphere;
  a.sky_enabled = g.enabled;
  const float colour[3] = {g.pair[0], g.pair[1], g.third};
  SetAtmosphereSettings(g.values[0], g.values[1], colour);
  a.light_set_marker = g.light_set_applied;
}

// Section C of the fog group: its switch enables the look-up volume and its value is
// setting G.
void ApplyAtmosphereFogGroup(const EnvironmentParameters& active) {
  AtmosphereState& a = GetAtmosphere();
  a.lookup_enabled = active.fog.c.enabled;
  a.setting_g = active.fog.c.value;
}

void AtmosphereFogSource(FogSources& f) {
  const AtmosphereState& a = GetAtmosphere();
  f.atmospheric_fog_enabled = a.fog_flags[0];
  f.second_fog_flag = a.fog_flags[1];
  f.lookup_volume_enabled = a.lookup_enabled;
  f.use_far_distance = a.use_far_distance;
  f.setting_g = a.setting_g;
  f.end_distance = a.end_distance;
  for (int i = 0; i < 3; ++i) f.lookup_size[i] = static_cast<float>(kLookupSize[i]);
  f.lookup_volume = a.lookup.resource != nullptr ? &a.lookup : nullptr;
}

void LinkAtmosphereToClouds(CloudLinks& links) {
  const AtmosphereState& a = GetAtmosphere();
  links.transmittance = a.transmittance.resource != nullptr ? &a.transmittance : nullptr;
  links.lookup_volume = a.lookup.resource != nullptr ? &a.lookup : nullptr;
  links.atmospheric_fog_param = a.params.buffer().resource != nullptr ? &a.params.buffer() : nullptr;
  links.first_fog_flag = a.fog_flags[0];
  links.second_fog_flag = a.fog_flags[1];
  links.atmospheric_fog_enabled = a.fog_flags[0];
  links.lookup_volume_enabled = a.lookup_enabled;
}

}  // namespace mirra
