#pragma once
// The fog block of "DeferredLightingConstants" (bytes 400-495) and the environment's fog
// group. The block combines the volumetric fog with values the atmosphere and the
// clouds own; those families hand them over through source hooks, and take their own
// part of the fog group through fog-group appliers, so the group has one applier.
#include <cstdint>

#include "graphics_device/gpu_resource.h"
#include "renderer/environment/environment_application.h"

namespace mirra {

// The lighting-constants writer slot of the fog block.
inline constexpr uint32_t kFogConstantsSlot = 3;

// The atmosphere's and the clouds' values the fog reads. Defaults are those families'
// start-up values; a family that registers a source overwrites its part each call.
struct FogSources {
  // Atmosphere.
  uint8_t atmospheric_fog_enabled = 1;
  uint8_t lookup_volume_enabled = 1;
  uint8_t second_fog_flag = 1;
  uint8_t use_far_distance = 1;
  float setting_g = 1.0f;
  float end_distance = 8000.0f;
  float lookup_size[3] = {32.0f, 32.0f, 16.0f};
  const qor::gfx::GPUResource* lookup_volume = nullptr;
  // Clouds.
  uint8_t clouds_enabled = 0;
  uint8_t first_cloud_texture = 0;
  uint8_t camera_above_cloud_base = 0;
  float wind_direction[2] = {0.0f, 0.0f};  // x, z
  const qor::gfx::GPUResource* fog_noise = nullptr;
  const qor::gfx::GPUResource* base_cloud_noise = nullptr;
};

inline constexpr uint32_t kFogSourceAtmosphere = 0;
inline constexpr uint32_t kFogSourceClouds = 1;
inline constexpr uint32_t kFogSourceSlots = 2;
using FogSource = void (*)(FogSources& sources);
// Registers a family's source, replacing an earlier one; null unregisters.
void RegisterFogSource(uint32_t slot, FogSource source);
// The defaults with every registered source applied.
FogSources GatherFogSources();

// A family's share of the fog group (sections C and E's switch); slots as the sources.
void RegisterFogGroupApplier(uint32_t slot, EnvironmentGroupApplier applier);
// The fog group: section D into the volumetric fog, section E's values into the eight
// atmospheric fog settings, then the registered appliers.
void ApplyFogGroup(const EnvironmentParameters& active);

// Atmospheric fog settings 1-8 (index 0-7), written from the environment.
struct AtmosphericFogSettings {
  float values[8] = {0.0f, 0.2f, 1.0f, 1.0f, 1.0f, 0.0f, 0.0f, 1.0f};
};
AtmosphericFogSettings& GetAtmosphericFogSettings();

// Fog feature bits of the block.
inline constexpr uint32_t kFogBitLookup = 1;
inline constexpr uint32_t kFogBitVolumetric = 2;
inline constexpr uint32_t kFogBitSecondFlag = 4;
inline constexpr uint32_t kFogBitClouds = 8;
uint32_t FogFeatureBits(bool volumetric_active, const FogSources& sources);

// Writes the block's 96 bytes (408-411 are left as they were) for this frame's camera.
void WriteFogConstants(const FogSources& sources, float (&block)[24]);
// The registered lighting-constants writer.
void WriteFrameFogConstants(DeferredLightingConstants& constants);

// Registers the block's writer, the fog group and the fog texture's light-set block.
void RegisterFogHooks();

}  // namespace mirra
