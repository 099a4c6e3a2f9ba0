#pragma once
// The atmosphere: precomputed scattering tables (transmittance, scattering volume and a
// small per-frame look-up volume), the "AtmosphericFogParam" constants and the procedural
// sky drawn into the background pixels of HDR colour 0. The tables are recomputed over
// four consecutive frames whenever settings A, B or colour C change (and once after
// creation). The state also holds the fog settings the lighting constants' fog block
// reads, the flags the frame tests and the cloud and fog-composite programs the cloud
// passes use.
#include <cstddef>
#include <cstdint>

#include "graphics_device/command_context.h"
#include "graphics_device/pixel_buffer.h"
#include "renderer/environment/post_process_parameters.h"
#include "renderer/frame/renderer_state.h"
#include "renderer/resources/constant_buffers.h"
#include "renderer/resources/state_slots.h"

namespace mirra {

inline constexpr uint32_t kTransmittanceProgram = 0xB06852DD;
inline constexpr uint32_t kDirectIrradianceProgram = 0x245CF337;
inline constexpr uint32_t kSingleScatteringProgram = 0xA7C8BEDD;
inline constexpr uint32_t kCopyScatteringProgram = 0xDF842F4C;
inline constexpr uint32_t kScatteringDensityProgram = 0x7EA0A693;
inline constexpr uint32_t kIndirectIrradianceProgram = 0xDCC666E0;
inline constexpr uint32_t kMultipleScatteringProgram = 0xBDA00ACF;
inline constexpr uint32_t kAccumulateScatteringProgram = 0xF013B47B;  // graphics
inline constexpr uint32_t kAtmosphereLookupProgram = 0x976EA454;
inline constexpr uint32_t kProceduralSkyProgram = 0x0C62D975;      // graphics
inline constexpr uint32_t kFogCloudCompositeProgram = 0x086E32DD;  // graphics
inline constexpr uint32_t kCloudMarchBelowProgram = 0x2FFE0DD3;
inline constexpr uint32_t kCloudMarchAboveProgram = 0x1C194FB3;
inline constexpr uint32_t kCloudHistoryProgram = 0x9543D75D;

inline constexpr uint32_t kTransmittanceSize[2] = {256, 64};
inline constexpr uint32_t kScatteringSize[3] = {256, 128, 32};
inline constexpr uint32_t kLookupSize[3] = {32, 32, 16};
inline constexpr uint32_t kIrradianceSize[2] = {64, 16};

struct alignas(16) AtmosphericFogParam {
  uint32_t slice_index;
  uint32_t first_order;
  float setting_a16;  // 16 x setting A
  float setting_b2;   // 2 x setting B
  float colour_c[3];
  float unused0;
  float camera_position[3];
  float far_depth;  // 0.0 with a reversed-depth camera, else 1.0
  float sun_direction[3];
  float setting_d;
  float sun_radiance[3];
  float far_distance;
  float inverse_projection[4][4];
  float inverse_view[4][4];
  float base_height;
  uint32_t unused1[2];
  float setting_g;
  uint32_t lookup_size[3];
  float fog_end_distance;
};
static_assert(sizeof(AtmosphericFogParam) == 240);
static_assert(offsetof(AtmosphericFogParam, colour_c) == 16);
static_assert(offsetof(AtmosphericFogParam, camera_position) == 32);
static_assert(offsetof(AtmosphericFogParam, far_depth) == 44);
static_assert(offsetof(AtmosphericFogParam, sun_direction) == 48);
static_assert(offsetof(AtmosphericFogParam, setting_d) == 60);
static_assert(offsetof(AtmosphericFogParam, sun_radiance) == 64);
static_assert(offsetof(AtmosphericFogParam, far_distance) == 76);
static_assert(offsetof(AtmosphericFogParam, inverse_projection) == 80);
static_assert(offsetof(AtmosphericFogParam, inverse_view) == 144);
static_assert(offsetof(AtmosphericFogParam, base_height) == 208);
static_assert(offsetof(AtmosphericFogParam, setting_g) == 220);
static_assert(offsetof(AtmosphericFogParam, lookup_size) == 224);
static_assert(offsetof(AtmosphericFogParam, fog_end_distance) == 236);

struct AtmosphereState {
  uint8_t sky_enabled = 1;
  uint32_t step_count = 4;
  uint32_t step = 0;  // next precompute step; 0 restarts the precomputation
  float setting_a = 0.5f;
  float setting_b = 0.5f;
  float colour_c[3] = {1.0f, 1.0f, 1.0f};
  float sun_angle = 20.0f;  // degrees
  float setting_d = 20.0f;
  float base_height = 0.0f;
  uint8_t lookup_enabled = 1;
  uint8_t use_far_distance = 1;
  float setting_g = 1.0f;
  float end_distance = 8000.0f;
  uint8_t fog_flags[2] = {1, 1};
  uint32_t light_set_marker = 0;  // the atmosphere group's light-set byte, as applied

  qor::gfx::ColorBuffer transmittance;
  qor::gfx::ColorBuffer scattering;
  qor::gfx::ColorBuffer lookup;
  // Temporaries of a running precomputation.
  qor::gfx::ColorBuffer irradiance;
  qor::gfx::ColorBuffer delta_a;
  qor::gfx::ColorBuffer delta_b;
  qor::gfx::ColorBuffer density;
  qor::gfx::ColorBuffer scattering_slices[32];  // one target per depth slice of `scattering`

  qor::gfxt::RendererConstantBuffer<AtmosphericFogParam> params{"AtmosphericFogParam"};
  const qor::gfx::SamplerHandle* linear_wrap = nullptr;

  const qor::gfx::ComputeShader* transmittance_program = nullptr;
  const qor::gfx::ComputeShader* direct_irradiance_program = nullptr;
  const qor::gfx::ComputeShader* single_scattering_program = nullptr;
  const qor::gfx::ComputeShader* copy_scattering_program = nullptr;
  const qor::gfx::ComputeShader* density_program = nullptr;
  const qor::gfx::ComputeShader* indirect_irradiance_program = nullptr;
  const qor::gfx::ComputeShader* multiple_scattering_program = nullptr;
  const qor::gfx::GraphicsShader* accumulate_program = nullptr;
  const qor::gfx::ComputeShader* lookup_program = nullptr;
  const qor::gfx::GraphicsShader* sky_program = nullptr;
  const qor::gfx::GraphicsShader* fog_cloud_composite_program = nullptr;
  const qor::gfx::ComputeShader* cloud_march_below_program = nullptr;
  const qor::gfx::ComputeShader* cloud_march_above_program = nullptr;
  const qor::gfx::ComputeShader* cloud_history_program = nullptr;
};

// The one atmosphere state, constructed with its empty buffers on first use.
AtmosphereState& GetAtmosphere();

// Looks up the programs, creates the three tables, sets the defaults (step 0, so the next
// frames precompute), the two atmospheric blend states and the linear-wrap sampler, and
// registers the atmosphere (bit 6) and fog (bit 7) environment groups.
void CreateAtmosphere();
// Releases the tables, the temporaries, the slice targets and the constants.
void ReleaseAtmosphere();
// The precomputation's temporaries: create does nothing when they exist, release nothing
// when they do not.
void CreateAtmosphereTemporaries();
void ReleaseAtmosphereTemporaries();

// One precompute step; the frame calls it while step < step count.
void StepAtmosphere(qor::gfx::CommandContext** context);
// One scattering order (precompute steps 1 and later).
void AccumulateScatteringOrder(qor::gfx::CommandContext** context);
// The per-frame fill and upload of "AtmosphericFogParam" with the frame's global light.
void UpdateAtmosphericFogParam(qor::gfx::CommandContext** context, const SunRecord& light);
// The fill alone, as UpdateAtmosphericFogParam writes it before the upload.
void FillAtmosphericFogParam(AtmosphericFogParam& p, const SunRecord& light);
// light colour x intensity / (2 pi (1 - cos(sun angle))).
void SunDiscRadiance(const SunRecord& light, float sun_angle_degrees, float out[3]);
void RenderProceduralSky(qor::gfx::CommandContext** context);
void RenderAtmosphereLookup(qor::gfx::CommandContext** context);
// Stores each of A, B and C that differs and then restarts the precomputation; equal
// values change nothing.
void SetAtmosphereSettings(float setting_a, float setting_b, const float colour_c[3]);

// The environment's atmosphere group (bit 6) and the fog group's section C (bit 7).
void ApplyAtmosphereGroup(const EnvironmentParameters& active);
void ApplyAtmosphereFogGroup(const EnvironmentParameters& active);
// The atmosphere's values in the fog block: fog flags, look-up switch, volume and size,
// setting G and the fog end distance.
struct FogSources;
void AtmosphereFogSource(FogSources& sources);
// The tables, constants and switches the clouds' march and composite read.
struct CloudLinks;
void LinkAtmosphereToClouds(CloudLinks& links);

// Target 0 blends premultiplied alpha (one, one minus source alpha) or replaces, writing
// red, green and blue only; targets 1-7 replace with every channel written. Created on
// first request; released with the atmosphere.
qor::gfx::BlendStateSlot* GetPremultipliedRgbBlendState();
qor::gfx::BlendStateSlot* GetOpaqueRgbBlendState();

}  // namespace mirra
