#include "renderer/ocean/ocean.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "graphics_device/graphics_device.h"
#include "graphics_device/handle_slots.h"
#include "graphics_device/input_layout_cache.h"
#include "graphics_device/pixel_format.h"
#include "graphics_device/texture_image.h"
#include "renderer/commands/game_render_commands.h"
#include "renderer/culling/mesh_culling.h"
#include "renderer/environment/light_set.h"
#include "renderer/frame/full_screen_pass.h"
#include "renderer/frame/renderer_state.h"
#include "renderer/mesh/mesh_pass_states.h"
#include "scene/display/shader_set.h"

namespace mirra {
namespace {

namespace gfx = qor::gfx;

constexpr float kSeaReach = 30000.0f;
constexpr uint32_t kTriangleListKind = 0;  // the context's topology code
constexpr uint32_t kOpaque = 0, kAlpha = 1, kRgb = 0x7, kRgba = 0xF;

// The values "OceanParam" keeps from creation on, by byte offset.
struct FixedValue {
  uint32_t offset;
  float value;
};
constexpr FixedValue kFixedValues[] = {
    {48, 10.0f},    {52, 434.01f},  {56, 120.0f},   {68, 0.015f},   {72, 0.03f},    {76, 1.0f},    {80, 0.3f},
    {84, 0.03f},    {88, 0.15f},    {96, 0.93f},    {100, 1.6f},    {116, 3000.0f}, {120, -3000.0f},
    {132, -3000.0f}, {136, -3000.0f}, {140, 3000.0f}, {160, 1.2941f}, {164, 2.8235f}, {168, 3.5294f},
    {172, 0.23f},   {176, 0.24f},   {180, 0.25f},   {184, 0.262f},  {188, 0.24f},   {192, 0.448f},
    {208, 1.60543f}, {212, 0.05678f}, {216, 18.0f},  {224, 0.5f},    {228, 0.001f},  {232, 9.898f},
    {240, 1.0f},    {244, 1.0f},    {248, 1.0f},    {256, 0.4f},    {260, 1.5f},    {264, 3.1735f},
    {272, 3.0f},    {276, 1.0f},    {292, 0.28f},   {296, 0.37f},
};
// Offset 144: the square roots of four spectrum weights.
constexpr float kSpectrumWeights[4] = {0.20525073f, 0.15788518f, 0.07894259f, 0.097738445f};

void PutU32(OceanParam& p, uint32_t offset, uint32_t value) { p.words[offset / 4] = value; }
void PutF32(OceanParam& p, uint32_t offset, float value) { std::memcpy(&p.words[offset / 4], &value, 4); }
float GetF32(const OceanParam& p, uint32_t offset) {
  float v;
  std::memcpy(&v, &p.words[offset / 4], 4);
  return v;
}

void FillFixedOceanParam(OceanParam& p) {
  p = {};
  PutU32(p, 0, 129);
  PutU32(p, 4, 128);
  PutU32(p, 8, kOceanGridVertices);
  PutU32(p, 16, 32);
  PutU32(p, 20, 96);
  for (const FixedValue& v : kFixedValues) PutF32(p, v.offset, v.value);
  for (uint32_t i = 0; i < 4; ++i) PutF32(p, 144 + 4 * i, std::sqrt(kSpectrumWeights[i]));
}

gfx::BlendStateSlot* GBufferBlend(OceanState& o) {
  if (!o.gbuffer_blend.get()) {
    gfx::BlendTarget t[8];
    for (gfx::BlendTarget& b : t) b = {kOpaque, kRgba};
    t[1] = {kAlpha, kRgb};
    gfx::CreateBlendState(&o.gbuffer_blend, t);
  }
  return &o.gbuffer_blend;
}

void ReceiveOceanTexture(LightSetBlock block, const void* data, uint32_t size) {
  const uint32_t i = static_cast<uint32_t>(block) - static_cast<uint32_t>(LightSetBlock::kOceanTexture0);
  if (i >= 5) return;
  const void* images[5] = {};
  uint64_t sizes[5] = {};
  images[i] = data;
  sizes[i] = size;
  SetOceanTextures(images, sizes);
}

// Grows the vertex, flag and index buffers to the grid; the typed buffers start zeroed.
void SizeBuffers(OceanState& o) {
  const OceanGrid& g = o.grid;
  if (g.vertex_count > o.vertex_capacity) {
    o.vertices[0].Release();
    o.vertex_flags.Release();
    o.vertex_indices.Release();
    const std::vector<uint8_t> zeros(uint64_t{g.vertex_count} * 4, 0);
    o.vertices[0].Create(nullptr, g.vertex_count * 28, kOceanVertexFormat, 0, 2);
    o.vertex_flags.Create(gfx::DxgiToEngineFormat(host::gpu::Format::kR8Uint), g.vertex_count * 3, 0, 1,
                          zeros.data());
    o.vertex_indices.Create(gfx::DxgiToEngineFormat(host::gpu::Format::kR32Uint), g.vertex_count, 0, 1,
                            zeros.data());
    o.vertex_capacity = g.vertex_count;
  }
  const uint32_t kind = OceanIndexKind(g.vertex_count);
  if (g.index_capacity != o.index_capacity || kind != o.indices.index_kind || !o.indices.resource) {
    o.indices.Release();
    o.indices.Create(nullptr, g.index_capacity * (kind == 0 ? 2 : 4), kind, 0, 2);
    o.index_capacity = g.index_capacity;
  }
}

// Offset 304: the half depth's UV scale and clamp at this frame's render scale.
void FillDepthScale(OceanParam& p, const gfx::PixelBuffer& half_depth) {
  const float w = static_cast<float>(std::max(half_depth.width, 1u));
  const float h = static_cast<float>(std::max(half_depth.height, 1u));
  const float s = Renderer().render_scale;
  PutF32(p, 304, s * w / w);
  PutF32(p, 308, s * h / h);
  PutF32(p, 312, (s * w - 0.5f) / w);
  PutF32(p, 316, (s * h - 0.5f) / h);
}

void FillCullingParam(OceanState& o, const gfx::PixelBuffer* pyramid) {
  OceanCullingParam& k = o.culling_param.data();
  k = {};
  const RendererState& r = Renderer();
  if (r.frame_camera != nullptr) {
    for (uint32_t i = 0; i < 6; ++i) {
      const qor::math::Plane& pl = r.frame_camera->planes[i];
      k.planes[i][0] = pl.nx;
      k.planes[i][1] = pl.ny;
      k.planes[i][2] = pl.nz;
      k.planes[i][3] = pl.d;
    }
  }
  const OceanParam& p = o.param.data();
  k.sea_height = GetF32(p, 32);
  k.wave_height_bound = GetF32(p, 176) + GetF32(p, 180) + GetF32(p, 184) + GetF32(p, 188);
  k.margin = GetF32(p, 88) * 5.0f;
  if (pyramid != nullptr) {
    OcclusionCullingParam occlusion;
    FillOcclusionCullingParam(occlusion, 0, r.view, *pyramid, false);
    std::memcpy(k.pyramid_uv_scale, occlusion.uv_scale, sizeof k.pyramid_uv_scale);
    std::memcpy(k.pyramid_view_size, occlusion.view_size, sizeof k.pyramid_view_size);
    k.pyramid_top_mip = occlusion.top_mip;
    std::memcpy(k.view_projection, occlusion.view_projection, sizeof k.view_projection);
  }
}

}  // namespace

OceanGrid OceanGridFor(float camera_height) {
  OceanGrid g{};
  g.cell_size = 0.125f;
  if (camera_height > kOceanSurfaceOffset) {
    const float steps = std::floor((camera_height - kOceanSurfaceOffset) / 30.0f);
    // Six doublings already reach the 8.0 cap; an infinite height stays there too.
    g.cell_size = steps >= 6.0f ? 8.0f : std::min(0.125f * std::exp2(steps), 8.0f);
  }
  const float reach = kSeaReach / (g.cell_size * 128.0f);
  g.levels = reach < 1.0f ? 1 : static_cast<uint32_t>(std::floor(std::log2(reach) + 1.0f)) + 1;
  g.vertex_count = kOceanGridVertices * g.levels;
  g.index_capacity = 74496 * g.levels + 24576;
  return g;
}

OceanState& GetOcean() {
  static OceanState state;
  return state;
}

void CreateOcean(qor::memory::AllocatorBase*) {
  OceanState& o = GetOcean();
  o.argument_reset = qor::gfxt::FindComputeShader(kOceanArgumentResetProgram);
  o.culling = qor::gfxt::FindComputeShader(kOceanCullingProgram);
  o.culling_occlusion = qor::gfxt::FindComputeShader(kOceanCullingOcclusionProgram);
  o.vertex_pass = qor::gfxt::FindComputeShader(kOceanVertexProgram);
  o.surface = FindGraphicsProgram(kOceanSurfaceProgram);
  o.linear_wrap = gfx::SamplerTrilinearWrap();
  const uint32_t zeros[8] = {};
  o.arguments.Create(8, zeros);
  GBufferBlend(o);
  FillFixedOceanParam(o.param.data());
  for (uint32_t i = 0; i < 5; ++i) {
    RegisterLightSetBlockSink(
        static_cast<LightSetBlock>(static_cast<uint32_t>(LightSetBlock::kOceanTexture0) + i), &ReceiveOceanTexture);
  }
  o.created = true;
}

void ReleaseOcean() {
  OceanState& o = GetOcean();
  o.vertices[0].Release();
  o.indices.Release();
  o.arguments.Release();
  for (gfx::Texture& t : o.textures) t.Release();
  o.vertex_flags.Release();
  o.vertex_indices.Release();
  gfx::ReleaseAndClear(&o.gbuffer_blend);
  o.param.Release();
  o.culling_param.Release();
  o.vertex_capacity = 0;
  o.index_capacity = 0;
  o.grid = {};
  o.created = false;
}

void SetOceanTextures(const void* const images[5], const uint64_t sizes[5]) {
  OceanState& o = GetOcean();
  for (uint32_t i = 0; i < 5; ++i) {
    if (images[i] == nullptr) continue;
    o.textures[i].Release();
    gfx::QtexHeader header;
    if (gfx::ReadQtexHeader(images[i], sizes[i], &header) != 0) continue;
    try {
      gfx::CreateTextureFromImage(o.textures[i], images[i], sizes[i], 0);
    } catch (int32_t) {
      o.textures[i].Release();
    }
  }
}

bool OceanActive() {
  const OceanState& o = GetOcean();
  if (GameRender().ocean_flag == 0 || !o.created) return false;
  for (const gfx::Texture& t : o.textures) {
    if (!t.resource) return false;
  }
  return true;
}

void UpdateOcean(gfx::CommandContext** context, const gfx::PixelBuffer& half_depth, const gfx::PixelBuffer* pyramid) {
  if (context == nullptr || *context == nullptr || !OceanActive()) return;
  OceanState& o = GetOcean();
  gfx::CommandContext& c = **context;
  const RendererState& r = Renderer();
  // 1. The grid for the camera's height above the origin.
  o.grid = OceanGridFor(r.frame_camera != nullptr ? r.frame_camera->eye[1] : 0.0f);
  OceanParam& p = o.param.data();
  PutU32(p, 24, o.grid.index_capacity);
  PutU32(p, 28, gfx::Gfx().present_count.load(std::memory_order_relaxed));
  PutF32(p, 32, GameRender().ocean_base_height + kOceanSurfaceOffset);
  PutF32(p, 36, o.grid.cell_size);
  FillDepthScale(p, half_depth);
  o.param.Upload(context);
  // 2. Buffers for the grid.
  SizeBuffers(o);
  if (o.argument_reset == nullptr || o.culling == nullptr || o.vertex_pass == nullptr) return;
  // 3. Argument reset.
  c.SetComputeShader(*o.argument_reset);
  c.SetCSUnorderedAccessViews(0, o.arguments, 0xFFFFFFFFu);
  c.Dispatch(1, 1, 1);
  c.UnbindCSUnorderedAccess(0, 1);
  // 4-5. Culling, against the pyramid too when it is given.
  const bool occlusion = pyramid != nullptr && o.culling_occlusion != nullptr;
  FillCullingParam(o, occlusion ? pyramid : nullptr);
  o.culling_param.Upload(context);
  c.SetCSSamplers(0, o.linear_wrap);
  c.SetCSUnorderedAccessViews(0, o.arguments, 0xFFFFFFFFu);
  c.SetCSUnorderedAccessViews(1, o.indices, 0xFFFFFFFFu);
  c.SetCSUnorderedAccessViews(2, o.vertex_flags, 0xFFFFFFFFu);
  c.SetCSUnorderedAccessViews(3, o.vertex_indices, 0xFFFFFFFFu);
  c.SetCSConstantBuffers(0, r.view.constants.buffer());
  c.SetCSConstantBuffers(1, o.param.buffer());
  c.SetCSConstantBuffers(2, o.culling_param.buffer());
  c.SetCSShaderResources(0, o.textures[3]);
  if (occlusion) {
    c.SetCSSamplers(1, &gfx::SamplerPointClamp);
    c.SetCSShaderResources(1, *pyramid);
  }
  c.SetComputeShader(occlusion ? *o.culling_occlusion : *o.culling);
  c.Dispatch(8, 8, o.grid.levels);
  c.UnbindCSResources(0, occlusion ? 2 : 1);
  c.UnbindCSUnorderedAccess(0, 4);
  // 6. Vertex pass, sized by the culling through the argument buffer.
  c.SetCSSamplers(0, o.linear_wrap);
  c.SetCSConstantBuffers(0, r.view.constants.buffer());
  c.SetCSConstantBuffers(1, o.param.buffer());
  c.SetComputeShader(*o.vertex_pass);
  c.SetCSUnorderedAccessViews(0, o.vertices[0], 0xFFFFFFFFu);
  c.SetCSShaderResources(0, o.textures[0]);
  c.SetCSShaderResources(1, o.textures[4]);
  c.SetCSShaderResources(2, o.vertex_flags);
  c.SetCSShaderResources(3, o.arguments);
  c.DispatchIndirect(o.arguments, kOceanDispatchArgsOffset);
  c.UnbindCSUnorderedAccess(0, 1);
  c.UnbindCSResources(0, 4);
}

void DrawOcean(gfx::CommandContext** context, const gfx::PixelBuffer& half_depth) {
  if (context == nullptr || *context == nullptr || !OceanActive()) return;
  OceanState& o = GetOcean();
  if (o.surface == nullptr || !o.indices.resource || !o.vertices[0].resource) return;
  gfx::CommandContext& c = **context;
  const RendererState& r = Renderer();
  const bool reversed = r.frame_camera != nullptr && r.frame_camera->reversed_depth != 0;
  // 1. Constants and states.
  c.SetVSConstantBuffers(0, r.view.constants.buffer());
  c.SetVSConstantBuffers(1, o.param.buffer());
  c.SetPSConstantBuffers(0, r.view.constants.buffer());
  c.SetPSConstantBuffers(1, o.param.buffer());
  c.SetBlendState(GBufferBlend(o));
  c.SetRasterizerState(gfx::RasterCullBack());
  c.SetDepthStencilState(GBufferDepthState(false, reversed), kOceanStencilRef);
  // 2. Program, geometry and topology.
  c.SetGraphicsShader(*o.surface);
  const gfx::InputLayoutRecord* layout = gfx::GetInputLayout(*o.surface, o.vertices, 1);
  if (layout != nullptr) {
    c.SetInputLayout(layout);
    gfx::BindInputLayoutStreams(c, *layout, o.vertices);
  }
  c.SetIndexBuffer(o.indices);
  c.SetPrimitiveTopology(kTriangleListKind);
  // 3. Samplers and textures.
  c.SetVSSamplers(0, o.linear_wrap);
  c.SetVSSamplers(1, &gfx::SamplerPointClamp);
  c.SetPSSamplers(0, o.linear_wrap);
  c.SetPSSamplers(1, &gfx::SamplerPointClamp);
  c.SetVSShaderResources(0, half_depth);
  c.SetPSShaderResources(0, half_depth);
  c.SetPSShaderResources(1, o.textures[1]);
  c.SetPSShaderResources(2, o.textures[2]);
  // 4. The culled triangles.
  c.DrawIndexedInstancedIndirect(o.arguments, 0);
  c.UnbindVSResources(0, 1);
  c.UnbindPSResources(0, 3);
}

}  // namespace mirra
