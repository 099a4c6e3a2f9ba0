#include "renderer/fog/fog_constants.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "renderer/environment/light_set.h"
#include "renderer/fog/volumetric_fog.h"
#include "renderer/frame/renderer_state.h"

namespace mirra {
namespace {

struct FogHooks {
  FogSource sources[kFogSourceSlots] = {};
  EnvironmentGroupApplier appliers[kFogSourceSlots] = {};
};

FogHooks& Hooks() {
  static FogHooks hooks;
  return hooks;
}

void ReceiveFogTextureBlock(LightSetBlock, const void* data, uint32_t size) { ReceiveFogTexture(data, size); }

}  // namespace

void RegisterFogSource(uint32_t slot, FogSource source) {
  if (slot < kFogSourceSlots) Hooks().sources[slot] = source;
}

FogSources GatherFogSources() {
  FogSources s;
  for (FogSource source : Hooks().sources)
    if (source != nullptr) source(s);
  return s;
}

void RegisterFogGroupApplier(uint32_t slot, EnvironmentGroupApplier applier) {
  if (slot < kFogSourceSlots) Hooks().appliers[slot] = applier;
}

AtmosphericFogSettings& GetAtmosphericFogSettings() {
  static AtmosphericFogSettings settings;
  return settings;
}

void ApplyFogGroup(const EnvironmentParameters& active) {
  ApplyVolumetricFogSection(active.fog.d);
  std::memcpy(GetAtmosphericFogSettings().values, active.fog.e.values, sizeof active.fog.e.values);
  for (EnvironmentGroupApplier a : Hooks().appliers)
    if (a != nullptr) a(active);
}

uint32_t FogFeatureBits(bool volumetric_active, const FogSources& s) {
  uint32_t bits = 0;
  if (volumetric_active) bits |= kFogBitVolumetric;
  if (s.second_fog_flag != 0) bits |= kFogBitSecondFlag;
  if (s.atmospheric_fog_enabled != 0) {
    if (s.clouds_enabled != 0 && s.first_cloud_texture != 0) bits |= kFogBitClouds;
    if (s.lookup_volume_enabled != 0) bits |= kFogBitLookup;
  }
  return bits;
}

void WriteFogConstants(const FogSources& s, float (&block)[24]) {
  const VolumetricFogState& f = GetVolumetricFog();
  const float* a = GetAtmosphericFogSettings().values;
  const RendererState& r = Renderer();
  const auto u32 = [&block](int index, uint32_t v) { std::memcpy(&block[index], &v, sizeof v); };
  block[0] = s.wind_direction[0];
  block[1] = s.wind_direction[1];
  u32(3, FogFeatureBits(VolumetricFogActive(), s));
  block[4] = a[0];
  block[5] = a[1];
  block[6] = a[6] * std::exp(-a[1] * (r.render_camera.eye[1] - a[5]));
  block[7] = 1.0f - a[7];
  block[8] = a[2];
  block[9] = a[3];
  block[10] = a[4];
  block[11] = VolumetricFogRange();
  float uv[4];
  FogVolumeUv(r.view.scale, f.volume_size, uv);
  std::copy(uv, uv + 4, &block[12]);
  block[16] = std::max(std::floor(r.view.scale * static_cast<float>(f.volume_size[0])), 1.0f);
  block[17] = std::max(std::floor(r.view.scale * static_cast<float>(f.volume_size[1])), 1.0f);
  block[18] = static_cast<float>(f.volume_size[2]);
  block[19] = s.setting_g;
  block[20] = s.lookup_size[0];
  block[21] = s.lookup_size[1];
  block[22] = s.lookup_size[2];
  block[23] = s.use_far_distance != 0 ? r.render_camera.far_z : s.end_distance;
}

void WriteFrameFogConstants(DeferredLightingConstants& constants) {
  WriteFogConstants(GatherFogSources(), constants.fog);
}

void RegisterFogHooks() {
  RegisterLightingConstantsWriter(kFogConstantsSlot, &WriteFrameFogConstants);
  RegisterEnvironmentGroup(7, &ApplyFogGroup);
  RegisterLightSetBlockSink(LightSetBlock::kVolumetricFogTexture, &ReceiveFogTextureBlock);
}

}  // namespace mirra
