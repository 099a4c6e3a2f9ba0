#pragma once
// What the frame's full-screen passes share: program look-up by id and one draw of the
// renderer's full-screen triangle with a given program and states.
#include <cstdint>

#include "graphics_device/command_context.h"

namespace mirra {

// The graphics program of a shader set's id (its first rigid stage pair); null when the
// set or its vertex stage is missing.
const qor::gfx::GraphicsShader* FindGraphicsProgram(uint32_t id);

struct FullScreenStates {
  const qor::gfx::BlendStateSlot* blend;
  const qor::gfx::DepthStencilStateSlot* depth;
  const qor::gfx::RasterizerStateSlot* rasterizer;
  uint32_t stencil_ref = 0;
};
// Opaque blend, depth test and write off, back faces culled.
FullScreenStates OpaqueFullScreenStates();

// Binds the program, the triangle's topology, layout, vertex and index buffers and the
// states, then draws the triangle's whole index range. Draws nothing, answering false,
// while the program or the triangle is missing.
bool DrawFullScreenTriangle(qor::gfx::CommandContext& c, const qor::gfx::GraphicsShader* program,
                            const FullScreenStates& states);

// floor(size x scale), at least 1 (the constants divide by it): the scaled part of a
// target every pass of the chain draws into. A NaN or negative scale gives 1 and a
// product past the 32-bit range 0xFFFFFFFF.
uint32_t ScaledExtent(uint32_t size, float scale);
// The UV scale and clamp of the scaled part of a w x h target:
// (sW / w, sH / h, (sW - 0.5) / w, (sH - 0.5) / h) with sW, sH from ScaledExtent.
void ScaledUvWindow(float (&out)[4], uint32_t width, uint32_t height, float scale);

// A viewport and scissor from (0, 0) over width x height, depth range 0-1.
void SetViewportAndScissor(qor::gfx::CommandContext& c, uint32_t width, uint32_t height);
// One colour target, no depth.
void BindTarget(qor::gfx::CommandContext& c, qor::gfx::ColorBuffer& target);
void UnbindTargets(qor::gfx::CommandContext& c);
// Unbinds resource slots first..first+count-1 of a stage in steps the context accepts.
void UnbindResourceRange(qor::gfx::CommandContext& c, qor::gfx::ShaderStage stage, uint32_t first, uint32_t count);

}  // namespace mirra
