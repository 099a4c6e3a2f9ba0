#pragma once
// Volumetric clouds: marched at one eighth of the main target per axis and folded into a
// half-resolution history over a 16-frame 4 x 4 pixel order with a base-3 jitter; the
// composite draws the fog and the clouds over the scene colour.
#include <cstddef>
#include <cstdint>

#include "graphics_device/command_context.h"
#include "graphics_device/pixel_buffer.h"
#include "renderer/environment/post_process_parameters.h"
#include "renderer/frame/renderer_state.h"
#include "renderer/resources/constant_buffers.h"

namespace mirra {

inline constexpr uint32_t kCloudMarchBelowCompute = 0x2FFE0DD3;
inline constexpr uint32_t kCloudMarchAboveCompute = 0x1C194FB3;
inline constexpr uint32_t kCloudHistoryCompute = 0x9543D75D;
inline constexpr uint32_t kFogAndCloudCompositeProgram = 0x086E32DD;
inline constexpr uint32_t kCloudFrameCount = 16;

struct CloudParam {
  float sun_direction[3];
  float value12;  // 0.1
  float sun_colour[3];  // colour x intensity
  float value28;  // 0.73
  float value32;  // 0.15
  float value36;  // 1.4
  float depth_direction;  // 0.0 with reversed depth, else 1.0
  float march_jitter;
  float value48[4];  // 1.0, 0.15, 1.0, 1.0
  float planet_radius;
  float layer_bottom;
  float layer_top;
  float max_march_distance;
  uint32_t pixel_offset[2];  // within the 4 x 4 block
  float wind_offset[2];      // x and z
  float half_size[4];        // sW2, sH2, 1 / sW2, 1 / sH2
  float value112;  // 0.15
  float value116;  // 1.0
  float unused[2];
  float march_uv[4];             // sW8 / W8, sH8 / H8, (sW8 - 0.5) / W8, (sH8 - 0.5) / H8
  float history_uv[4];           // the same of the history at this frame's scale
  float previous_history_uv[4];  // and at the previous frame's scale
};
static_assert(sizeof(CloudParam) == 176);
static_assert(offsetof(CloudParam, depth_direction) == 40 && offsetof(CloudParam, march_jitter) == 44);
static_assert(offsetof(CloudParam, planet_radius) == 64 && offsetof(CloudParam, layer_bottom) == 68);
static_assert(offsetof(CloudParam, pixel_offset) == 80 && offsetof(CloudParam, wind_offset) == 88);
static_assert(offsetof(CloudParam, half_size) == 96 && offsetof(CloudParam, value112) == 112);
static_assert(offsetof(CloudParam, march_uv) == 128 && offsetof(CloudParam, history_uv) == 144);
static_assert(offsetof(CloudParam, previous_history_uv) == 160);

// What the clouds read of the families around them: the atmosphere's tables, constants
// and fog flags, the volumetric fog's state and result, and the environment base height
// the game's render command sets. Each family fills its own fields; until one does, the
// defaults here stand (no tables, fog flags clear, base height 0).
struct CloudLinks {
  const qor::gfx::GPUResource* transmittance = nullptr;
  const qor::gfx::GPUResource* lookup_volume = nullptr;
  const qor::gfx::ConstantBuffer* atmospheric_fog_param = nullptr;
  uint8_t first_fog_flag = 0;
  uint8_t second_fog_flag = 0;
  uint8_t atmospheric_fog_enabled = 0;
  uint8_t lookup_volume_enabled = 0;
  uint8_t volumetric_fog_active = 0;  // quality above 0 and enabled
  const qor::gfx::GPUResource* volumetric_fog_result = nullptr;  // this frame's
  float environment_base_height = 0.0f;
  // The atmosphere's handles to the march, history and composite programs.
  const qor::gfx::ComputeShader* march_below = nullptr;
  const qor::gfx::ComputeShader* march_above = nullptr;
  const qor::gfx::ComputeShader* history_program = nullptr;
  const qor::gfx::GraphicsShader* composite = nullptr;
};

struct CloudState {
  CloudParam defaults{};  // the start-up block
  qor::gfxt::RendererConstantBuffer<CloudParam> params{"CloudParam"};
  qor::gfx::ColorBuffer history[2];  // W/2 x H/2
  qor::gfx::ColorBuffer march;       // W/8 x H/8
  qor::gfx::Texture textures[2];     // from the light set; the first is required
  qor::gfx::ColorBuffer no_fog;      // 1 x 1 x 1 zero volume the composite reads without fog
  uint8_t enabled = 0;
  uint8_t camera_above = 0;
  uint8_t history_index = 0;
  uint8_t first_frame = 1;  // the previous history is cleared before the next march
  uint32_t frame_index = 0;
  float wind_speed = 15.0f;
  float wind_direction[2] = {1.0f, 0.0f};
  CloudLinks links;
};

CloudState& GetClouds();

// Sizes of the march target and the histories for a W x H main target; each side at
// least 1.
struct CloudTargetSize {
  uint32_t march[2];
  uint32_t history[2];
};
CloudTargetSize CloudTargetSizes(uint32_t width, uint32_t height);
// The digits of `index` in base 3 reversed behind the point.
float RadicalInverseBase3(uint32_t index);
// Entry `index` (mod 16) of the 4 x 4 pixel order.
void CloudPatternEntry(uint32_t index, uint32_t (&xy)[2]);
// (s x size floored, at least 1) / size and its half-texel clamp, for a target side.
void CloudUVScaleAndClamp(float scale, const qor::gfx::ColorBuffer& target, float (&out)[4]);

// The targets for W x H: history index 0, frame index 0, the history to be cleared.
void CreateCloudTargets(uint32_t width, uint32_t height);
// Targets, the parameter defaults, wind, clouds off and the camera below the base;
// finds the programs and registers the light-set sinks, the fog-group share and the fog
// source.
void CreateClouds(uint32_t width, uint32_t height);
void ResizeClouds(uint32_t width, uint32_t height);
void ReleaseClouds();
// The fog group: clouds follow the enabled byte of fog section E.
void ApplyCloudFogGroup(const EnvironmentParameters& active);
// The clouds' values in the fog block: switch, first texture, camera above the base, wind
// and the two noise volumes the fog samples.
struct FogSources;
void CloudFogSource(FogSources& sources);
// A light-set cloud texture block: a valid texture image replaces the texture, anything
// else leaves it absent.
void SetCloudTexture(uint32_t index, const void* image, uint64_t size);

// Every frame after the view set-up, with the renderer's accumulated time in seconds.
void UpdateCloudParams(qor::gfx::CommandContext** context, const SunRecord& sun, float time);
void UploadCloudParams(qor::gfx::CommandContext** context);
// The march and history passes when clouds are on, the first texture and the atmosphere's
// tables exist; `depth` is the half linear depth.
void RenderClouds(qor::gfx::CommandContext** context, const qor::gfx::ColorBuffer& depth);
// True when any fog or the clouds apply. The composite then draws `colour` with the fog and
// the clouds into `target` (`depth` is the linear depth) and answers whether it drew; it
// needs the atmosphere's tables and its composite program.
bool FogOrCloudsApply();
bool ApplyFogAndClouds(qor::gfx::CommandContext** context, qor::gfx::ColorBuffer& target,
                       const qor::gfx::ColorBuffer& colour, const qor::gfx::ColorBuffer& depth);

}  // namespace mirra
