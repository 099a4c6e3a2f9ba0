#pragma once
// Lighting of the G-buffer: the computed lighting constants (a compute program rewrites
// "DeferredLightingConstants" on the GPU), the sun's shadow mask, four stencil-selected
// full-screen passes adding the lit colour of the four lit material modes into HDR
// colour 0, and the textured sky wherever no geometry was drawn.
#include <cstdint>

#include "graphics_device/command_context.h"
#include "graphics_device/gpu_buffers.h"
#include "graphics_device/handle_slots.h"
#include "graphics_device/pixel_buffer.h"
#include "renderer/resources/scene_view.h"

namespace mirra {

inline constexpr uint32_t kComputedLightingProgram = 0x01E01D4B;
inline constexpr uint32_t kEliminateSkyProjectionProgram = 0x8C91761E;
inline constexpr uint32_t kShadowMaskProgram = 0x29CE5B32;
inline constexpr uint32_t kShadowMaskTexturedProgram = 0xC79C32D6;
// Indexed by 2 x pass + variant (0 with reflections bound, 1 without).
inline constexpr uint32_t kLightingPrograms[8] = {0x4F61CDAC, 0xE23E2371, 0xD7D23D6D, 0xCEADB4E6,
                                                  0xE2FB87BC, 0xE2FB87BC, 0xE0D950ED, 0x2A55647F};
// The G-buffer mode each pass lights; its stencil reference is the value x 32.
inline constexpr uint32_t kLightingModes[4] = {0, 3, 2, 5};

struct alignas(16) ComputeConstantsParam {
  uint32_t flags;  // bit 0 procedural sky on, bit 1 tone mapping on
  uint32_t unused[3];
};

struct alignas(16) EliminateSkyProjectionConstants {
  float sky[3];
  uint32_t has_texture;
  float inverse_size[2];
  uint32_t unused[2];
};
static_assert(sizeof(EliminateSkyProjectionConstants) == 32);

struct DeferredLighting {
  qor::gfx::StructuredBuffer computed;  // one 512-byte element, unordered access
  qor::gfx::ComputeShader* computed_program = nullptr;
  qor::gfx::ComputeShader* sky_program = nullptr;
  const qor::gfx::GraphicsShader* shadow_mask = nullptr;
  const qor::gfx::GraphicsShader* shadow_mask_textured = nullptr;
  const qor::gfx::GraphicsShader* lighting[8] = {};
  bool programs_found = false;
  bool lighting_found = false;
  qor::gfx::DepthStencilStateSlot stencil;
  uint8_t shadow_mask_texture_flag = 1;
  uint32_t computed_flags = 0;
  bool computed_flags_written = false;
};

DeferredLighting& GetDeferredLighting();

struct LightingInputs {
  const qor::gfxt::SceneView* view = nullptr;
  const qor::gfx::ConstantBuffer* constants = nullptr;  // "DeferredLightingConstants"
  qor::gfx::ColorBuffer* output = nullptr;              // HDR colour 0
  const qor::gfx::ColorBuffer* gbuffer[3] = {};
  const qor::gfx::DepthStencilBuffer* depth = nullptr;
  const qor::gfx::GPUResource* linear_depth = nullptr;
  const qor::gfx::GPUResource* shadow_mask = nullptr;
  const qor::gfx::GPUResource* ambient_occlusion = nullptr;  // null: white
  const qor::gfx::GPUResource* irradiance = nullptr;         // null: black
  const qor::gfx::GPUResource* light_records = nullptr;
  const qor::gfx::GPUResource* cluster_blocks = nullptr;
  const qor::gfx::GPUResource* cluster_lights = nullptr;
  const qor::gfx::GPUResource* local_shadow_maps = nullptr;
  const qor::gfx::GPUResource* local_shadow_matrices = nullptr;
  const qor::gfx::GPUResource* reflection = nullptr;  // screen-space result, null: black
};

void CreateDeferredLighting();
void ReleaseDeferredLighting();
void ExecuteSetShadowMaskTextureFlag(uint8_t on);
// Nothing is recorded while neither flag is set or before "DeferredLightingConstants"
// was first uploaded.
void RenderComputedLightingConstants(qor::gfx::CommandContext** context, const qor::gfx::GPUResource* transmittance,
                                     const qor::gfx::GPUResource* exposure, const qor::gfx::GPUResource* previous_exposure,
                                     bool sky, bool tone_mapping);
void RenderShadowMask(qor::gfx::CommandContext& context, const qor::gfx::GPUResource* cascade_maps,
                      const qor::gfx::GPUResource* projected, const qor::gfx::GPUResource* light_set_shadow);
void RenderDeferredLighting(qor::gfx::CommandContext& context, const LightingInputs& in);
void RenderTexturedSky(qor::gfx::CommandContext** context, const qor::gfx::GPUResource* sky_texture);

// The frame's inputs of the lighting passes, all filled here: the scene targets, the
// shadow mask, the clustered lights, ambient occlusion, irradiance, the reflection result
// and, while they exist, the local lights' shadow depth array and matrix buffer.
LightingInputs SceneLightingInputs();
// The four lighting passes of the frame into HDR colour 0, with SceneLightingInputs().
void RenderSceneLighting(qor::gfx::CommandContext** context);

}  // namespace mirra
