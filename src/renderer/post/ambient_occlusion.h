#pragma once
// Screen-space ambient occlusion at half resolution with temporal accumulation, two blur
// passes and a depth-aware upsample into the full-size occlusion result the lighting
// reads; an optional large-scale term comes from a top-down occlusion texture that the
// light set supplies for a rectangle of the world.
#include <cstddef>
#include <cstdint>

#include "graphics_device/command_context.h"
#include "graphics_device/pixel_buffer.h"
#include "renderer/resources/constant_buffers.h"
#include "runtime/memory/allocator.h"

namespace mirra {

inline constexpr uint32_t kAOProgram = 0xB549F139;
inline constexpr uint32_t kAOTemporalProgram = 0xE8AF8845;
inline constexpr uint32_t kAOTemporalLSAOProgram = 0x4F01611C;
inline constexpr uint32_t kAOFirstBlurProgram = 0x264BE7E8;
inline constexpr uint32_t kAOSecondBlurProgram = 0xDC44DA8B;
inline constexpr uint32_t kAOUpsampleProgram = 0xCE5DDE63;
// The lighting-constants writer slot of the occlusion switch.
inline constexpr uint32_t kAOConstantsSlot = 5;

struct SSAOParam {
  float scaled_size[2];          // Ws, Hs
  float inverse_scaled_size[2];
  float reference_scale[2];      // render size / (1920, 1080)
  float random_angle;
  float unused;
  float projection_scale[2];     // -2 / (Ws x P00), 2 / (Hs x P11)
  float projection_offset[2];    // 1 / P00 - jitter x / 2, -1 / P11 - jitter y / 2
  float half_uv[4];
  float half_uv_previous[4];
};
static_assert(sizeof(SSAOParam) == 80);
static_assert(offsetof(SSAOParam, reference_scale) == 16 && offsetof(SSAOParam, random_angle) == 24);
static_assert(offsetof(SSAOParam, projection_scale) == 32 && offsetof(SSAOParam, half_uv) == 48);
static_assert(offsetof(SSAOParam, half_uv_previous) == 64);

struct LSAOParameters {
  float rows[12][4];
  float inverse_extent[2];  // 1 / (max x - min x), 1 / (max z - min z)
  float unused[2];
};
static_assert(sizeof(LSAOParameters) == 208);
static_assert(offsetof(LSAOParameters, inverse_extent) == 192);

// The light set's large-scale occlusion block: the rows at 4, the area at 196-216 and
// the texture image from 224.
inline constexpr uint64_t kLSAOImageOffset = 224;

struct AmbientOcclusion {
  uint32_t quality = 0;
  qor::memory::AllocatorBase* allocator = nullptr;
  uint8_t enabled = 1;
  uint8_t temporal = 1;
  uint8_t lsao = 1;
  uint8_t history_index = 0;
  uint8_t history_valid = 0;
  uint8_t lsao_dirty = 0;
  // Cleared whenever the targets are made, and when the environment switches the pass
  // back on: the environment may call the history valid, but a history that was never
  // cleared holds no occlusion yet, and one from before the switch-off holds another view's.
  uint8_t history_initialised = 0;
  uint32_t width = 0, height = 0;          // W x H
  uint32_t half_width = 0, half_height = 0;
  float previous_scale = 1.0f;
  qor::gfx::ColorBuffer result;             // W x H
  qor::gfx::ColorBuffer blur;               // half size
  qor::gfx::ColorBuffer previous_half_depth;
  qor::gfx::ColorBuffer history[2];
  qor::gfx::Texture lsao_texture;
  bool shaders_found = false;
  const qor::gfx::GraphicsShader* programs[6] = {};  // plain, temporal, LSAO, blur 1, blur 2, upsample
  qor::gfxt::RendererConstantBuffer<SSAOParam> constants{"SSAOParam"};
  qor::gfxt::RendererConstantBuffer<LSAOParameters> lsao_constants{"LSAOParameters"};
};

AmbientOcclusion& GetAmbientOcclusion();

void CreateAmbientOcclusion(uint32_t quality, qor::memory::AllocatorBase* allocator);
void CreateAOTargets(uint32_t width, uint32_t height);
void ResizeAmbientOcclusion(uint32_t width, uint32_t height);
// A new quality re-creates the targets at the display size.
void SetAmbientOcclusionQuality(uint32_t quality);
void ReleaseAmbientOcclusion();
// The light set's block (bytes after its size) or null. A block too short for its rows,
// area and image, with an image that is not a texture, or with an empty area is refused:
// no large-scale term until a valid one arrives. Main thread, no frame running.
bool SetLSAOData(const void* block, uint64_t size);
void UpdateSSAOParam(qor::gfx::CommandContext** context, const float (&jitter)[2]);
// Quality 1 or more and the switch on.
bool AmbientOcclusionActive();
// The occlusion result while the pass runs, else null.
const qor::gfx::ColorBuffer* AmbientOcclusionResult();
void RenderAmbientOcclusion(qor::gfx::CommandContext** context, const qor::gfx::ColorBuffer& half_linear_depth,
                            const qor::gfx::ColorBuffer& linear_depth, const qor::gfx::ColorBuffer& half_normals,
                            const qor::gfx::ColorBuffer& velocity, const qor::gfx::ColorBuffer& previous_velocity,
                            const float (&jitter)[2]);

// The environment's ambient-occlusion group (bit 4), the lighting-constant switch and
// the light set's block.
void RegisterAmbientOcclusionHooks();

}  // namespace mirra
