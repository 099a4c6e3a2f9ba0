#pragma once
// The full-screen triangle post-processing draws with: one triangle of (x, y, z, u, v)
// vertices that covers the target, drawn with the "ScreenQuadTexture" shader set, and the
// 1 x 1 white and black textures passes bind where they have no input.
#include <cstdint>

#include "graphics_device/command_context.h"
#include "graphics_device/pixel_buffer.h"
#include "scene/meshes/shader_input_vertex.h"

namespace qor::gfxt {

inline constexpr uint32_t kScreenQuadTextureSet = 0xD2AEAFE9;  // NameHash("ScreenQuadTexture")
inline constexpr uint32_t kScreenQuadVertexFormat = 9;          // position and one texture coordinate

struct ScreenQuadResources {
  gfx::ShaderInputVertex geometry;
  gfx::Texture white;  // every byte 0xFF
  gfx::Texture black;  // every byte 0
};

ScreenQuadResources& ScreenQuad();

// Renderer create step: the triangle's buffers, its input layout for the vertex stage of
// "ScreenQuadTexture" (none while that set is missing) and the two textures.
void CreateScreenQuadResources();
// Renderer release step.
void ReleaseScreenQuadResources();

// Draws the source over the whole target: the target as the only render target, viewport
// and scissor of its size, the "ScreenQuadTexture" programs, the renderer's default
// states and sampler, the source as pixel resource 0, which is cleared after the draw.
// Draws nothing while the set or the triangle is missing.
void DrawScreenQuad(gfx::CommandContext** context, const gfx::GPUResource& source, gfx::ColorBuffer& target);

}  // namespace qor::gfxt
