#include "renderer/frame/full_screen_pass.h"

#include <algorithm>

#include "graphics_device/input_layout_cache.h"
#include "graphics_device/render_state.h"
#include "renderer/resources/screen_quad.h"
#include "scene/display/shader_set.h"

namespace mirra {

const qor::gfx::GraphicsShader* FindGraphicsProgram(uint32_t id) {
  const qor::gfxt::ShaderSet* set = qor::gfxt::FindShaderSet(id);
  if (set == nullptr || set->rigid.empty() || set->rigid[0].vertex == nullptr) return nullptr;
  return &set->rigid[0];
}

FullScreenStates OpaqueFullScreenStates() {
  return {qor::gfx::BlendOpaque(), qor::gfx::DepthOff(), qor::gfx::RasterCullBack()};
}

bool DrawFullScreenTriangle(qor::gfx::CommandContext& c, const qor::gfx::GraphicsShader* program,
                            const FullScreenStates& states) {
  qor::gfxt::ScreenQuadResources& q = qor::gfxt::ScreenQuad();
  const qor::gfx::InputLayoutRecord* layout = q.geometry.input_layouts[0];
  if (program == nullptr || layout == nullptr || q.geometry.vertex_buffers.empty()) return false;
  c.SetGraphicsShader(*program);
  c.SetPrimitiveTopology(q.geometry.primitive_kind);
  c.SetInputLayout(layout);
  qor::gfx::BindInputLayoutStreams(c, *layout, q.geometry.vertex_buffers.data());
  c.SetIndexBuffer(q.geometry.index_buffer);
  c.SetBlendState(states.blend);
  c.SetDepthStencilState(states.depth, states.stencil_ref);
  c.SetRasterizerState(states.rasterizer);
  c.DrawIndexed(0, q.geometry.index_buffer.index_count);
  return true;
}

uint32_t ScaledExtent(uint32_t size, float scale) {
  const float v = static_cast<float>(size) * scale;
  return v < 1.0f ? 1u : static_cast<uint32_t>(v);
}

void ScaledUvWindow(float (&out)[4], uint32_t width, uint32_t height, float scale) {
  const uint32_t w = std::max(width, 1u), h = std::max(height, 1u);
  const float fw = static_cast<float>(w), fh = static_cast<float>(h);
  const float sw = static_cast<float>(ScaledExtent(w, scale)), sh = static_cast<float>(ScaledExtent(h, scale));
  out[0] = sw / fw;
  out[1] = sh / fh;
  out[2] = (sw - 0.5f) / fw;
  out[3] = (sh - 0.5f) / fh;
}

void SetViewportAndScissor(qor::gfx::CommandContext& c, uint32_t width, uint32_t height) {
  const qor::gfx::RectU32 rect{0, 0, width, height};
  c.SetViewport(rect, 0.0f, 1.0f);
  c.SetScissorRect(rect);
}

void BindTarget(qor::gfx::CommandContext& c, qor::gfx::ColorBuffer& target) {
  qor::gfx::ColorBuffer* targets[1] = {&target};
  c.SetRenderTargets(targets, 1, nullptr);
}

void UnbindTargets(qor::gfx::CommandContext& c) { c.SetRenderTargets(nullptr, 0, nullptr); }

void UnbindResourceRange(qor::gfx::CommandContext& c, qor::gfx::ShaderStage stage, uint32_t first, uint32_t count) {
  const uint32_t end = first + count;
  for (uint32_t i = first; i < end; i += qor::gfx::CommandContext::kMaxUnbind) {
    const uint32_t n = std::min(end - i, qor::gfx::CommandContext::kMaxUnbind);
    switch (stage) {
      case qor::gfx::ShaderStage::kVertex: c.UnbindVSResources(i, n); break;
      case qor::gfx::ShaderStage::kPixel: c.UnbindPSResources(i, n); break;
      case qor::gfx::ShaderStage::kCompute: c.UnbindCSResources(i, n); break;
    }
  }
}

}  // namespace mirra
