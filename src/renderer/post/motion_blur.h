#pragma once
// Per-pixel motion blur from the velocity target: four separable passes reduce the
// velocity to its maximum over 16 x 16-pixel tiles (factor 4 along one axis at a time), a
// fifth takes each tile's neighbourhood maximum, and the final pass blurs the colour
// along the velocity. The blur length is normalised to a 30 frames-per-second shutter.
#include <cstddef>
#include <cstdint>

#include "graphics_device/command_context.h"
#include "renderer/environment/post_process_parameters.h"
#include "renderer/resources/constant_buffers.h"
#include "runtime/memory/allocator.h"

namespace mirra {

inline constexpr uint32_t kMotionBlurFirstReduction = 0xEEFE3BD1;
inline constexpr uint32_t kMotionBlurAxisReduction = 0xA767D402;  // the second and fourth reductions
inline constexpr uint32_t kMotionBlurThirdReduction = 0x5D68E961;
inline constexpr uint32_t kMotionBlurNeighbourhood = 0xBAC60EA8;
inline constexpr uint32_t kMotionBlurFinal = 0x7E1377BD;
inline constexpr uint32_t kMotionBlurTargets = 5;

struct TiledVelocityParam {
  float destination_size[2];  // scaled sizes in pixels
  float source_size[2];
};
static_assert(sizeof(TiledVelocityParam) == 16);

struct MotionBlurParam {
  float render_size[2];  // the main view's scaled size
  float inverse_render_size[2];
  float blur;            // blur scale x shutter factor
  float unused[3];
  float tile_uv[4];      // sW / W4, sH / H4, (sW - 0.5) / W4, (sH - 0.5) / H4 of T4
};
static_assert(sizeof(MotionBlurParam) == 48);
static_assert(offsetof(MotionBlurParam, blur) == 16 && offsetof(MotionBlurParam, tile_uv) == 32);

struct MotionBlurState {
  uint32_t quality = 0;
  qor::memory::AllocatorBase* allocator = nullptr;
  uint8_t enabled = 1;
  uint8_t constants_dirty = 1;
  float blur_scale = 0.15f;
  // T0 W/4 x H, T1 W/4 x H/4, T2 W/16 x H/4, T3 tile maximum and T4 neighbourhood maximum
  // W/16 x H/16; each at least 1 x 1. None exist at quality 0.
  qor::gfx::ColorBuffer tiles[kMotionBlurTargets];
  qor::gfxt::RendererConstantBuffer<MotionBlurParam> params{"MotionBlurParam"};
  qor::gfxt::RendererConstantBuffer<TiledVelocityParam> tiled{"TiledVelocityParam"};
  bool shaders_found = false;
  const qor::gfx::GraphicsShader* programs[kMotionBlurTargets + 1] = {};  // reductions 1-4, neighbourhood, final
};

MotionBlurState& GetMotionBlur();

// The sizes of T0-T4 for a W x H main target.
void MotionBlurTargetSizes(uint32_t width, uint32_t height, uint32_t (&sizes)[kMotionBlurTargets][2]);
// clamp((1/30) / frame seconds, 0.5, 3.0), or 1.0 without a positive frame time.
float MotionBlurShutterFactor(float frame_seconds);

// Stores quality and allocator, the defaults and the targets for W x H; finds the
// programs once and registers the environment group.
void CreateMotionBlur(uint32_t quality, qor::memory::AllocatorBase* allocator, uint32_t width, uint32_t height);
// T0-T4 for W x H while the quality is above 0.
void CreateMotionBlurTargets(uint32_t width, uint32_t height);
// Releases T0-T4 and makes them again (the quality may have changed).
void ResizeMotionBlur(uint32_t width, uint32_t height);
void ReleaseMotionBlur();
// The graphics setting: a different quality re-creates the targets for W x H.
void SetMotionBlurQuality(uint32_t quality, uint32_t width, uint32_t height);
// The environment's motion-blur group: the switch and the blur scale.
void ApplyMotionBlurGroup(const EnvironmentParameters& active);

void UpdateMotionBlurParam(qor::gfx::CommandContext** context, float frame_seconds);
void UpdateTiledVelocityParam(qor::gfx::CommandContext** context, const uint32_t (&destination)[2],
                              const uint32_t (&source)[2]);
// The reductions, the neighbourhood maximum and the final blur from `colour` into
// `output`; answers the colour target that is current afterwards (`output`, or `colour`
// when the quality is 0 or the blur is switched off).
qor::gfx::ColorBuffer* RenderMotionBlur(qor::gfx::CommandContext** context, float frame_seconds,
                                        qor::gfx::ColorBuffer& colour, const qor::gfx::ColorBuffer& velocity,
                                        const qor::gfx::ColorBuffer& linear_depth, qor::gfx::ColorBuffer& output);

}  // namespace mirra
