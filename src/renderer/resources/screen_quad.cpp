#include "renderer/resources/screen_quad.h"

#include <atomic>

#include "graphics_device/input_layout_cache.h"
#include "graphics_device/pixel_format.h"
#include "renderer/resources/state_slots.h"
#include "scene/display/shader_set.h"

namespace qor::gfxt {
namespace {

struct QuadVertex {
  float x, y, z, u, v;
};
static_assert(sizeof(QuadVertex) == 20);
constexpr QuadVertex kTriangle[3] = {{-1, 1, 0, 0, 0}, {-1, -3, 0, 0, 2}, {3, 1, 0, 2, 0}};
constexpr uint16_t kIndices[3] = {0, 1, 2};
static_assert(sizeof kTriangle == 60);

// Found on first use and kept until the triangle is released with the renderer (the
// tables are read-only in between, so concurrent first look-ups agree).
std::atomic<const ShaderSet*> g_quad_set{nullptr};

const ShaderSet* QuadSet() {
  const ShaderSet* set = g_quad_set.load(std::memory_order_acquire);
  if (set == nullptr) {
    set = FindShaderSet(kScreenQuadTextureSet);
    g_quad_set.store(set, std::memory_order_release);
  }
  return set;
}

const gfx::GraphicsShader* QuadShader() {
  const ShaderSet* set = QuadSet();
  if (set == nullptr || set->rigid.empty() || set->rigid[0].vertex == nullptr) return nullptr;
  return &set->rigid[0];
}

}  // namespace

ScreenQuadResources& ScreenQuad() {
  static ScreenQuadResources resources;
  return resources;
}

void CreateScreenQuadResources() {
  ScreenQuadResources& q = ScreenQuad();
  ReleaseScreenQuadResources();
  q.geometry.primitive_kind = gfx::kPrimitiveTriangleList;
  q.geometry.vertex_format = kScreenQuadVertexFormat;
  q.geometry.vertex_buffers.Reset(1, memory::GlobalAllocator());
  q.geometry.vertex_buffers[0].Create(kTriangle, sizeof kTriangle, kScreenQuadVertexFormat, gfx::kBufferImmutable, 0);
  q.geometry.index_buffer.Create(kIndices, sizeof kIndices, 0, gfx::kBufferImmutable, 0);
  const gfx::GraphicsShader* shader = QuadShader();
  q.geometry.input_layouts[0] =
      shader != nullptr ? gfx::GetInputLayout(*shader, q.geometry.vertex_buffers.data(), 1) : nullptr;
  const uint32_t rgba8 = gfx::DxgiToEngineFormat(host::gpu::Format::kR8G8B8A8Unorm);
  const uint8_t white[4] = {0xFF, 0xFF, 0xFF, 0xFF};
  const uint8_t black[4] = {0, 0, 0, 0};
  q.white.Create(white, rgba8, 1, 1, 1, 1, 0);
  q.black.Create(black, rgba8, 1, 1, 1, 1, 0);
}

void ReleaseScreenQuadResources() {
  ScreenQuadResources& q = ScreenQuad();
  q.geometry.vertex_buffers.Release();
  q.geometry.index_buffer.Release();
  q.geometry.input_layouts[0] = q.geometry.input_layouts[1] = nullptr;
  q.white.Release();
  q.black.Release();
  g_quad_set.store(nullptr, std::memory_order_release);
}

void DrawScreenQuad(gfx::CommandContext** context, const gfx::GPUResource& source, gfx::ColorBuffer& target) {
  ScreenQuadResources& q = ScreenQuad();
  const gfx::GraphicsShader* shader = QuadShader();
  const gfx::InputLayoutRecord* layout = q.geometry.input_layouts[0];
  if (shader == nullptr || layout == nullptr || q.geometry.vertex_buffers.empty()) return;
  gfx::CommandContext& c = **context;
  gfx::ColorBuffer* targets[1] = {&target};
  c.SetRenderTargets(targets, 1, nullptr);
  const gfx::RectU32 rect{0, 0, target.width, target.height};
  c.SetViewport(rect, 0.0f, 1.0f);
  c.SetScissorRect(rect);
  c.SetGraphicsShader(*shader);
  c.SetPrimitiveTopology(q.geometry.primitive_kind);
  c.SetInputLayout(layout);
  gfx::BindInputLayoutStreams(c, *layout, q.geometry.vertex_buffers.data());
  c.SetIndexBuffer(q.geometry.index_buffer);
  c.SetBlendState(DefaultBlendState());
  c.SetDepthStencilState(DefaultDepthStencilState(), 0);
  c.SetRasterizerState(DefaultRasterizerState());
  c.SetPSSamplers(0, DefaultSampler());
  c.SetPSShaderResources(0, source);
  c.DrawIndexed(0, q.geometry.index_buffer.index_count);
  c.UnbindPSResources(0, 1);
}

}  // namespace qor::gfxt
