#pragma once
// Screen-space reflections: the process-wide targets whose sizes follow the reflection
// quality (0 off, 1-4) and the screen size, the nine programs, and the per-frame chain of
// full-screen draws: a quarter-size trace, a resolve, from quality 2 up a blurred mip
// chain of the scene colour and a composite, and last a temporal blend with the previous
// frame's result in a ping-pong history pair.
#include <cstddef>
#include <cstdint>

#include "graphics_device/command_context.h"
#include "graphics_device/pixel_buffer.h"
#include "runtime/memory/allocated_array.h"
#include "runtime/memory/allocator.h"

namespace mirra {

// Resolve programs per quality (entry 0 none; 3 and 4 share one).
inline constexpr uint32_t kSSRResolvePrograms[5] = {0, 0xC29E474E, 0x561F66DE, 0x2C53FAC8, 0x2C53FAC8};
inline constexpr uint32_t kSSRTemporalProgram = 0xD07DE22A;
inline constexpr uint32_t kSSRCompositeProgram = 0x6C1AB896;
inline constexpr uint32_t kSSRBlurFirstProgram = 0x94B05A01;
inline constexpr uint32_t kSSRBlurSecondProgram = 0xE3B76A97;
inline constexpr uint32_t kSSRDownsampleProgram = 0xF6C5D367;
inline constexpr uint32_t kSSRRayTraceProgram = 0xDE26860A;

struct alignas(16) SSRParam {
  float history_size[2];
  float inverse_history_size[2];
  float trace_size[2];
  float inverse_trace_size[2];
  uint32_t frame;
  float random;
  uint32_t unused0[2];
  float blur_levels;  // 0 at quality 1, else the blur chain's mip count - 1
  uint32_t unused1[3];
  float main_view[4];
  float main_view_previous[4];
  float trace[4];
  float resolve[4];
  float history[4];
  float history_previous[4];
};
static_assert(sizeof(SSRParam) == 160);
static_assert(offsetof(SSRParam, frame) == 32);
static_assert(offsetof(SSRParam, blur_levels) == 48);
static_assert(offsetof(SSRParam, main_view) == 64);
static_assert(offsetof(SSRParam, history_previous) == 144);

struct ScreenSpaceReflection {
  int32_t quality = 0;
  qor::memory::AllocatorBase* allocator = nullptr;
  qor::gfx::ColorBuffer resolve;
  qor::gfx::ColorBuffer history[2];
  qor::gfx::ColorBuffer trace;
  qor::gfx::ColorBuffer blur;
  qor::util::AllocatedArray<qor::gfx::ColorBuffer> blur_views;
  qor::util::AllocatedArray<qor::gfx::ColorBuffer> blur_temporaries;
  uint8_t history_index = 0;
  uint8_t enabled = 0;
  uint8_t clear_history = 0;
  uint32_t trace_viewport[2] = {0, 0};
  uint32_t resolve_viewport[2] = {0, 0};
  uint32_t history_viewport[2] = {0, 0};
  const qor::gfx::GraphicsShader* resolve_programs[5] = {};
  const qor::gfx::GraphicsShader* temporal = nullptr;
  const qor::gfx::GraphicsShader* composite = nullptr;
  const qor::gfx::GraphicsShader* blur_first = nullptr;
  const qor::gfx::GraphicsShader* blur_second = nullptr;
  const qor::gfx::GraphicsShader* downsample = nullptr;
  const qor::gfx::GraphicsShader* ray_trace = nullptr;
};

ScreenSpaceReflection& GetScreenSpaceReflection();
SSRParam& SSRParamBlock();

// Stores the quality and the allocator, switches the pass on, creates the targets and
// looks the programs up.
void InitSSR(int32_t quality, qor::memory::AllocatorBase* allocator, uint32_t width, uint32_t height);
// Every target of the stored quality; nothing at quality 0.
void CreateSSRTargets(uint32_t width, uint32_t height);
void ReleaseSSRTargets();
// Renderer release: the targets and the "SSRParam" buffer.
void ReleaseSSR();
// A quality change: store it, then release and create at the given size.
void SetSSRQuality(int32_t quality, uint32_t width, uint32_t height);

// The texture-coordinate scale of the used area of a W x H target at scale s and the
// coordinate of its last texel centre.
void ViewportRecord(float out[4], uint32_t width, uint32_t height, float scale);
void FillSSRParam();
void DrawScreenSpaceReflection(qor::gfx::CommandContext** context, const qor::gfx::GPUResource& linear_depth,
                               const qor::gfx::GPUResource& half_depth, const qor::gfx::GPUResource& gbuffer_c,
                               const qor::gfx::GPUResource& velocity, const qor::gfx::GPUResource& previous_velocity,
                               qor::gfx::ColorBuffer& composite_output);

}  // namespace mirra
