#pragma once
// Volumetric fog in a camera-aligned froxel volume: each frame a compute pass injects
// the sun, the clustered local lights and the fog noise into one volume of a ping-pong
// pair (reprojecting the other, last frame's injection), and a second pass integrates
// it front to back into the other volume, which the composite and the translucent pass
// read. When the camera is above the cloud base the injection also reads a
// quarter-resolution depth and mask pair drawn by the frame.
#include <cstddef>
#include <cstdint>

#include "graphics_device/command_context.h"
#include "graphics_device/pixel_buffer.h"
#include "renderer/environment/post_process_parameters.h"
#include "renderer/resources/constant_buffers.h"

namespace mirra {

inline constexpr uint32_t kFogClearCompute = 0x4E9B1CB7;
inline constexpr uint32_t kFogInjectTextureCompute = 0x1B874422;
inline constexpr uint32_t kFogInjectCompute = 0xB0B62F00;
inline constexpr uint32_t kFogInjectQuarterDepthCompute = 0x554E41E1;
inline constexpr uint32_t kFogIntegrateCompute = 0x8E31F4EC;
inline constexpr uint32_t kFogPrograms = 5;

struct VolumetricFogParam {
  uint32_t scaled_size[2];  // floor(s x volume width), floor(s x volume height), each at least 1
  uint32_t slices;
  float range;              // min(sun shadow distance, 200)
  float inverse_size[3];    // 2 / Ws, -2 / Hs, 1 / D
  float density;            // density x 0.03
  float setting_c;
  float setting_d;
  float setting_e;
  float setting_b;
  float jitter[3];          // radical inverses in bases 2, 3 and 4 of (frame counter mod 16)
  uint32_t unused0;
  float setting_a;
  uint32_t unused1[3];
  float stage_vector_a[3];
  float stage_value2;
  float stage_vector_b[3];
  float stage_value1;
  float stage_value0;
  uint32_t tile_width;
  uint32_t quarter_size[2];  // when the quarter pair was drawn this frame, else 0, 0
  float quadruple_f[4];
  float previous_uv[4];      // last frame's UV scale and clamp of the volume
};
static_assert(sizeof(VolumetricFogParam) == 160);
static_assert(offsetof(VolumetricFogParam, range) == 12 && offsetof(VolumetricFogParam, density) == 28);
static_assert(offsetof(VolumetricFogParam, setting_b) == 44 && offsetof(VolumetricFogParam, jitter) == 48);
static_assert(offsetof(VolumetricFogParam, setting_a) == 64 && offsetof(VolumetricFogParam, stage_vector_a) == 80);
static_assert(offsetof(VolumetricFogParam, stage_value2) == 92 && offsetof(VolumetricFogParam, stage_vector_b) == 96);
static_assert(offsetof(VolumetricFogParam, stage_value1) == 108 && offsetof(VolumetricFogParam, stage_value0) == 112);
static_assert(offsetof(VolumetricFogParam, tile_width) == 116 && offsetof(VolumetricFogParam, quarter_size) == 120);
static_assert(offsetof(VolumetricFogParam, quadruple_f) == 128 && offsetof(VolumetricFogParam, previous_uv) == 144);

// The nine stage-fog values in the order of the stage-fog render command.
struct StageFog {
  float vector_a[3] = {0.0f, 0.0f, 0.0f};
  float vector_b[3] = {0.0f, 0.0f, 0.0f};
  float values[3] = {0.0f, 1.0f, 0.0f};
};

struct VolumetricFogSettings {
  uint8_t enabled = 1;
  float density = 1.0f;
  float a = 1.0f, b = 0.4f, c = 1.0f, d = 1.0f, e = 0.9f;
  float f[4] = {300.0f, 0.57f, 0.15f, 0.7f};
};

// The froxel layout of a quality: tile size in pixels and depth slices (0 for quality 0).
struct FogVolumeLayout {
  uint32_t tile = 0;
  uint32_t slices = 0;
};
FogVolumeLayout FogLayoutOf(uint32_t quality);
// ceil(W / tile) x ceil(H / tile) x slices for a W x H target, each at least 1; all 0
// for quality 0.
void FogVolumeSize(uint32_t quality, uint32_t width, uint32_t height, uint32_t (&size)[3]);
// The volume's UV scale and clamp at a render scale: (sW / W, sH / H, (sW - 0.5) / W,
// (sH - 0.5) / H) with sW = floor(scale x W) at least 1.
void FogVolumeUv(float scale, const uint32_t (&size)[3], float (&out)[4]);
// The base-b digits of n mirrored behind the point.
float RadicalInverse(uint32_t n, uint32_t base);

struct VolumetricFogState {
  uint32_t quality = 0;
  VolumetricFogSettings settings;
  StageFog stage;
  qor::gfx::ColorBuffer volumes[2];  // R16G16B16A16_FLOAT, unordered access
  qor::gfx::ColorBuffer zero_volume;  // 1 x 1 x 1, zero: stands in for noise not supplied
  uint32_t volume_size[3] = {0, 0, 0};
  uint32_t fog_index = 0;
  uint8_t volume_clear_pending = 0;
  qor::gfx::ColorBuffer quarter_mask;         // R8_UNORM, W/4 x H/4
  qor::gfx::DepthStencilBuffer quarter_depth;  // D16_UNORM, W/4 x H/4
  uint8_t quarter_depth_drawn = 0;
  qor::gfx::Texture fog_texture;  // from the light set; optional
  float previous_scale = 1.0f;    // the main view's render scale of the last fill
  qor::gfxt::RendererConstantBuffer<VolumetricFogParam> params{"VolumetricFogParam"};
  bool shaders_found = false;
  qor::gfx::ComputeShader* programs[kFogPrograms] = {};  // clear, inject with texture, inject, quarter, integrate
};

VolumetricFogState& GetVolumetricFog();

// Renderer creation: the default settings and stage fog, the quality, the resources for
// W x H; the programs are looked up once; the light-set block and the environment group
// are registered.
void CreateVolumetricFog(uint32_t quality, uint32_t width, uint32_t height);
// The volumes and the quarter pair for the current quality (none at quality 0); the
// next frame clears the history first.
void CreateFogVolumes(uint32_t width, uint32_t height);
void ReleaseFogVolumes();
// Releases everything the fog owns (renderer release).
void ReleaseVolumetricFog();
// The graphics setting: a different quality re-creates the resources for W x H.
void SetVolumetricFogQuality(uint32_t quality, uint32_t width, uint32_t height);
// The stage-fog render command's body.
void SetStageFog(const StageFog& stage);
// The light set's fog-texture block: a valid texture image replaces the texture; bytes
// that are not one leave the fog without a texture.
void ReceiveFogTexture(const void* image, uint32_t size);
// The environment's fog section D: the switch and the density with settings A-E.
void ApplyVolumetricFogSection(const FogDSection& section);

// min(the cascades' sun shadow distance, 200).
float VolumetricFogRange();
// Quality above 0 and the fog enabled.
bool VolumetricFogActive();
// The integrated fog of this frame (the volume the composite and the translucent pass
// read), or null while the fog is inactive or has no volumes.
const qor::gfx::ColorBuffer* VolumetricFogResult();

void UpdateVolumetricFogParam(qor::gfx::CommandContext** context);
// Clears the quarter mask to 0 and the quarter depth to the far value, binds both and
// sets the viewport to their size. False (nothing recorded) without the pair.
bool PrepareQuarterDepth(qor::gfx::CommandContext& context, bool reversed_depth);
// The constants, the flip, the pending clear, the injection and the integration; nothing
// while the fog is inactive.
void RenderVolumetricFog(qor::gfx::CommandContext** context);

}  // namespace mirra
