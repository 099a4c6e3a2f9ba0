#pragma once
// The mesh passes the frame records directly on the immediate context, each over one of
// the frame's batch lists: decals onto the G-buffer (back faces, stencil-marked pixels),
// blended G-buffer materials, the still image's separate depth, forward-lit translucency
// and the quarter-resolution depth subset. Callers bind the targets (except the decal
// pass, which binds its layers' targets itself).
#include <cstdint>

#include "graphics_device/command_context.h"
#include "graphics_device/pixel_buffer.h"

namespace mirra {

// Feature ids a material lists for the textures it reads at pixel slot 9 + position.
inline constexpr uint32_t kFeatureDepth = 0x32BC2BA2;
inline constexpr uint32_t kFeatureGBuffer = 0xEE205BA5;
// Only the first four positions have slots (9-12) below the passes' own.
inline constexpr uint32_t kFeatureSlots = 4;
inline constexpr uint32_t kFeatureSlotBase = 9;
// Blend indices the decal and translucent tables hold.
inline constexpr uint32_t kMaxBlendIndex = 4;

// The three G-buffer colour targets (A, B, C) and the depth texture the decals test.
void DrawDecalLayers(qor::gfx::CommandContext& context, qor::gfx::ColorBuffer* const gbuffer[3],
                     const qor::gfx::GPUResource& depth);
void DrawBlendedGBufferList(qor::gfx::CommandContext& context, const qor::gfx::ConstantBuffer& lighting,
                            const qor::gfx::GPUResource& depth);
void DrawSeparateDepthList(qor::gfx::CommandContext& context);

struct TranslucentInputs {
  const qor::gfx::GPUResource* shadow_map = nullptr;
  const qor::gfx::ConstantBuffer* lighting = nullptr;
  const qor::gfx::GPUResource* gbuffer = nullptr;
  const qor::gfx::GPUResource* depth = nullptr;
  const qor::gfx::GPUResource* fog_volume = nullptr;   // the integrated fog, none while it is off
  const qor::gfx::GPUResource* atmosphere = nullptr;   // the atmosphere look-up volume
};
void DrawTranslucentList(qor::gfx::CommandContext& context, const TranslucentInputs& inputs);
void DrawQuarterDepthSubset(qor::gfx::CommandContext& context, const qor::gfx::ConstantBuffer& lighting);

}  // namespace mirra
