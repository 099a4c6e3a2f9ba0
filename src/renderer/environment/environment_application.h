#pragma once
// What the passes read of the environment: the active block (the copy of the blended
// block the passes were last fed from), the renderer's sun record, the sky-lighting
// values of the light set, and the 512-byte "DeferredLightingConstants" block. The apply step pushes
// each changed group to the pass families that registered for its bit; the global-light
// group is applied here.
#include <cstddef>
#include <cstdint>

#include "graphics_device/pixel_buffer.h"
#include "renderer/environment/post_process_parameters.h"
#include "renderer/frame/renderer_state.h"
#include "renderer/resources/constant_buffers.h"

namespace mirra {

// Sky lighting of the light set: the four irradiance vectors, the intensity and the sky
// texture; `prepared` is cleared when a light set supplies new values.
struct SkyLighting {
  float vectors[4][3] = {};
  float intensity = 0.0f;
  uint8_t present = 0;
  uint8_t prepared = 0;
  qor::gfx::Texture texture;
};

struct alignas(16) DeferredLightingConstants {
  float min_value;  // 2^-14
  float one;
  float cluster_near;
  float cluster_far;
  uint32_t cluster_counts[3];
  uint32_t local_light_count;
  float sun_direction[3];
  uint32_t flags;  // bit 0 ambient occlusion on, bit 1 irradiance volumes present
  float sun_radiance[3];
  float cel_line;
  float cascade_matrix[16];
  float cascade_texel[2];
  uint32_t cascade_count;
  float shadow_distance;
  float cascades[4][8];
  float projected_matrix[16];
  float projected_texel[2];
  float local_shadow_texel;
  float sky_lighting_intensity;
  float sky_vectors[3][4];  // x, y and z rows of the four vectors
  float fog[24];
  float reflection_scale[4];
};
static_assert(sizeof(DeferredLightingConstants) == 512);
static_assert(offsetof(DeferredLightingConstants, cluster_counts) == 16);
static_assert(offsetof(DeferredLightingConstants, local_light_count) == 28);
static_assert(offsetof(DeferredLightingConstants, sun_direction) == 32);
static_assert(offsetof(DeferredLightingConstants, flags) == 44);
static_assert(offsetof(DeferredLightingConstants, sun_radiance) == 48);
static_assert(offsetof(DeferredLightingConstants, cel_line) == 60);
static_assert(offsetof(DeferredLightingConstants, cascade_matrix) == 64);
static_assert(offsetof(DeferredLightingConstants, cascade_texel) == 128);
static_assert(offsetof(DeferredLightingConstants, cascade_count) == 136);
static_assert(offsetof(DeferredLightingConstants, shadow_distance) == 140);
static_assert(offsetof(DeferredLightingConstants, cascades) == 144);
static_assert(offsetof(DeferredLightingConstants, projected_matrix) == 272);
static_assert(offsetof(DeferredLightingConstants, projected_texel) == 336);
static_assert(offsetof(DeferredLightingConstants, local_shadow_texel) == 344);
static_assert(offsetof(DeferredLightingConstants, sky_lighting_intensity) == 348);
static_assert(offsetof(DeferredLightingConstants, sky_vectors) == 352);
static_assert(offsetof(DeferredLightingConstants, fog) == 400);
static_assert(offsetof(DeferredLightingConstants, reflection_scale) == 496);

// A pass family's copy of a changed group from the active block.
using EnvironmentGroupApplier = void (*)(const EnvironmentParameters& active);
// Registers the applier of one change-mask bit (1-15), replacing an earlier one; null
// unregisters. Bit 10 (global light) is applied by this module itself.
void RegisterEnvironmentGroup(uint32_t bit, EnvironmentGroupApplier applier);

// Values of later families that the lighting constants carry; a family fills its part.
using LightingConstantsWriter = void (*)(DeferredLightingConstants& constants);
void RegisterLightingConstantsWriter(uint32_t slot, LightingConstantsWriter writer);
inline constexpr uint32_t kLightingConstantsWriterSlots = 8;

const EnvironmentParameters& ActiveEnvironment();
SunRecord& Sun();
SkyLighting& SkyLightingState();
qor::gfxt::RendererConstantBuffer<DeferredLightingConstants>& DeferredLightingBuffer();

// The stage base block that blending starts from; requests a blend reset.
void SetBaseEnvironment(const EnvironmentParameters& block);
// The block engine start-up hands to SetBaseEnvironment: the active block with the
// cel-line switch on and the exposure value 1.0.
EnvironmentParameters StartupBaseEnvironment();
// Copies the blended block into the active block and applies each group of the mask.
void ApplyEnvironmentChanges(uint32_t mask);
// The frame's environment step: blends the volumes for the camera's eye and applies the
// changed groups (nothing is applied when the mask is 0); answers the mask.
uint32_t ApplyFrameEnvironment(const float* eye, float frame_seconds);
// Stores the global light as the sun record with a normalised direction (a zero vector
// stays zero).
void ApplyGlobalLight(const float* direction, const float* colour, float intensity);
// Writes this frame's "DeferredLightingConstants" block.
void FillFrameLightingConstants();
// Resets the active and the blended block, restarts the blend from the stage base and
// drops the sky state and the constant buffer (renderer creation and release).
void ResetEnvironmentApplication();

}  // namespace mirra
