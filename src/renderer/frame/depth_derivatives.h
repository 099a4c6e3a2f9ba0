#pragma once
// The derived forms of the scene depth: full-size linear depth, half-size linear depth
// and normals, the per-pixel camera velocity (a pair that alternates every frame), the
// half-size depth and the square, power-of-two depth pyramid for occlusion tests, with
// the constants "DepthComputeParam" their programs read.
#include <cstddef>
#include <cstdint>

#include "graphics_device/command_context.h"
#include "renderer/resources/constant_buffers.h"

namespace mirra {

inline constexpr uint32_t kLinearDepthProgram = 0x11C4A0B0;
inline constexpr uint32_t kHalfDepthNormalsProgram = 0xA39FFDB3;
inline constexpr uint32_t kVelocityProgram = 0xE0D13C0C;
inline constexpr uint32_t kHalfDepthProgram = 0x5209A775;
inline constexpr uint32_t kPyramidMip0Program = 0xB6DCB799;
inline constexpr uint32_t kPyramidMipProgram = 0xC3E609FF;
inline constexpr uint32_t kPyramidBaseCompute = 0x118F875C;
inline constexpr uint32_t kMaxPyramidMips = 16;

struct DepthComputeParam {
  float projection22;  // of the unjittered camera
  float projection23;
  float depth_far;     // 0 with reversed depth, else 1
  float unused0;
  float render_size[2];          // scaled size
  float inverse_render_size[2];
  float reprojection[4][4];      // previous view-projection x inverse view-projection
  float full_uv[4];              // sW / W, sH / H, (sW - 0.5) / W, (sH - 0.5) / H
  float half_uv[4];              // the same for the half-size targets
  uint32_t size[2];              // W, H
  uint32_t base_size[2];         // the pyramid base's size
};
static_assert(sizeof(DepthComputeParam) == 144);
static_assert(offsetof(DepthComputeParam, render_size) == 16 && offsetof(DepthComputeParam, reprojection) == 32);
static_assert(offsetof(DepthComputeParam, full_uv) == 96 && offsetof(DepthComputeParam, half_uv) == 112);
static_assert(offsetof(DepthComputeParam, size) == 128 && offsetof(DepthComputeParam, base_size) == 136);

// The sizes derived from W x H; every one is at least 1.
struct DepthTargetSizes {
  uint32_t width, height;            // W, H (at least 1)
  uint32_t half_width, half_height;  // W / 2, H / 2
  uint32_t base_width, base_height;  // W / 16, H / 16
  uint32_t pyramid_size;             // the smallest power of two at or above max(W, H) / 16
  uint32_t pyramid_mips;             // log2 of it + 1
};
DepthTargetSizes ComputeDepthTargetSizes(uint32_t width, uint32_t height);

struct DepthTargets {
  DepthTargetSizes sizes{};
  qor::gfx::ColorBuffer linear_depth;
  qor::gfx::ColorBuffer half_linear_depth;
  qor::gfx::ColorBuffer half_normals;
  qor::gfx::ColorBuffer half_depth;
  qor::gfx::ColorBuffer velocity[2];
  qor::gfx::ColorBuffer pyramid_base;
  qor::gfx::ColorBuffer pyramid;
  qor::gfx::ColorBuffer pyramid_mip_views[kMaxPyramidMips];
  uint32_t velocity_index = 0;
  uint8_t velocity_clear_pending = 0;
  qor::gfxt::RendererConstantBuffer<DepthComputeParam> constants{"DepthComputeParam"};
  // Looked up once, the first time the targets are created.
  bool shaders_found = false;
  const qor::gfx::GraphicsShader* linear_program = nullptr;
  const qor::gfx::GraphicsShader* half_normals_program = nullptr;
  const qor::gfx::GraphicsShader* velocity_program = nullptr;
  const qor::gfx::GraphicsShader* half_depth_program = nullptr;
  const qor::gfx::GraphicsShader* mip0_program = nullptr;
  const qor::gfx::GraphicsShader* mip_program = nullptr;
  qor::gfx::ComputeShader* base_compute = nullptr;
};

DepthTargets& GetDepthTargets();

// Creates every target for W x H; velocity index 0, velocity-history clear requested.
void CreateDepthTargets(uint32_t width, uint32_t height);
void ReleaseDepthTargets();
void FindDepthShaders();

// Fills and uploads the constants from the unjittered view parameters.
void UpdateDepthComputeParam(qor::gfx::CommandContext** context);
void RenderDepthDerivatives(qor::gfx::CommandContext** context);
void DownsampleDepthHalf(qor::gfx::CommandContext** context);
void BuildDepthPyramid(qor::gfx::CommandContext** context);

}  // namespace mirra
