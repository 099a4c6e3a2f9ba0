#pragma once
// The sea: a camera-centred grid of nested square levels made on the GPU each frame. A
// compute pass culls the grid's patches against the view (and the depth pyramid), writing
// the visible triangles' indices and the draw arguments; a second pass, sized by the first
// through an indirect dispatch, displaces the visible vertices from the ocean textures;
// one indexed indirect draw puts the surface into the G-buffer. The surface lies at the
// environment base height plus 14.8.
#include <cstddef>
#include <cstdint>

#include "graphics_device/command_context.h"
#include "graphics_device/gpu_buffers.h"
#include "graphics_device/pixel_buffer.h"
#include "graphics_device/render_state.h"
#include "renderer/resources/constant_buffers.h"
#include "runtime/memory/allocator.h"

namespace mirra {

inline constexpr uint32_t kOceanArgumentResetProgram = 0x6FB08FAB;
inline constexpr uint32_t kOceanCullingProgram = 0x259291E9;
inline constexpr uint32_t kOceanCullingOcclusionProgram = 0x954A0479;
inline constexpr uint32_t kOceanVertexProgram = 0x4785F289;
inline constexpr uint32_t kOceanSurfaceProgram = 0xADE27F1A;
// Position, normal, first texture coordinate and tangent: 28 bytes.
inline constexpr uint32_t kOceanVertexFormat = 139;
inline constexpr uint32_t kOceanGridVertices = 129 * 129;
inline constexpr float kOceanSurfaceOffset = 14.8f;
// Byte offset of the vertex pass's dispatch arguments in the argument buffer.
inline constexpr uint32_t kOceanDispatchArgsOffset = 20;
inline constexpr uint32_t kOceanStencilRef = 0xA0;

// The grid for a camera height: the finest cell size, the level count, the vertex count
// and the index capacity.
struct OceanGrid {
  float cell_size;
  uint32_t levels;
  uint32_t vertex_count;
  uint32_t index_capacity;
};
OceanGrid OceanGridFor(float camera_height);
// The index buffer's kind for a vertex count: 0 (16-bit) while every index fits, else 1.
inline uint32_t OceanIndexKind(uint32_t vertex_count) { return vertex_count <= 65535 ? 0 : 1; }

// "OceanParam": 92 words; see the offsets written in ocean.cpp.
struct alignas(16) OceanParam {
  uint32_t words[92];
};
static_assert(sizeof(OceanParam) == 368);

struct alignas(16) OceanCullingParam {
  float planes[6][4];
  float sea_height;
  float wave_height_bound;
  float margin;
  float unused0;
  float pyramid_uv_scale[2];
  float pyramid_view_size[2];
  uint32_t pyramid_top_mip;
  uint32_t unused1[3];
  float view_projection[4][4];
};
static_assert(sizeof(OceanCullingParam) == 208);
static_assert(offsetof(OceanCullingParam, sea_height) == 96 && offsetof(OceanCullingParam, margin) == 104);
static_assert(offsetof(OceanCullingParam, pyramid_uv_scale) == 112 &&
              offsetof(OceanCullingParam, pyramid_view_size) == 120);
static_assert(offsetof(OceanCullingParam, pyramid_top_mip) == 128 &&
              offsetof(OceanCullingParam, view_projection) == 144);

struct OceanState {
  const qor::gfx::ComputeShader* argument_reset = nullptr;
  const qor::gfx::ComputeShader* culling = nullptr;
  const qor::gfx::ComputeShader* culling_occlusion = nullptr;
  const qor::gfx::ComputeShader* vertex_pass = nullptr;
  const qor::gfx::GraphicsShader* surface = nullptr;
  // The atmosphere's linear-wrap sampler, which the culling, vertex and surface passes share.
  const qor::gfx::SamplerHandle* linear_wrap = nullptr;
  qor::gfx::VertexBuffer vertices[1];
  uint32_t vertex_capacity = 0;
  qor::gfx::TypedBuffer vertex_flags;    // R8_UINT, 3 per vertex
  qor::gfx::TypedBuffer vertex_indices;  // R32_UINT, 1 per vertex
  qor::gfx::IndexBuffer indices;
  uint32_t index_capacity = 0;
  qor::gfx::IndirectArgsBuffer arguments;  // draw arguments, then the vertex pass's dispatch
  qor::gfx::Texture textures[5];
  qor::gfx::BlendStateSlot gbuffer_blend;
  OceanGrid grid{};
  qor::gfxt::RendererConstantBuffer<OceanParam> param{"OceanParam"};
  qor::gfxt::RendererConstantBuffer<OceanCullingParam> culling_param{"CullingParam"};
  bool created = false;
};

OceanState& GetOcean();

// At renderer creation: the programs, the argument buffer, the G-buffer blend state and
// the fixed "OceanParam" values; registers the light set's five ocean-texture receivers.
void CreateOcean(qor::memory::AllocatorBase* allocator);
void ReleaseOcean();
// Replaces each supplied texture (null entries are kept) from its texture image; an
// image that is not a valid texture leaves that texture absent.
void SetOceanTextures(const void* const images[5], const uint64_t sizes[5]);
// True when the ocean flag is set and all five textures exist.
bool OceanActive();
// Sizes the grid and its buffers for the frame camera, resets the arguments, culls and
// displaces. `pyramid` null: no occlusion test.
void UpdateOcean(qor::gfx::CommandContext** context, const qor::gfx::PixelBuffer& half_depth,
                 const qor::gfx::PixelBuffer* pyramid);
// The surface draw into the G-buffer targets the frame has bound.
void DrawOcean(qor::gfx::CommandContext** context, const qor::gfx::PixelBuffer& half_depth);

}  // namespace mirra
