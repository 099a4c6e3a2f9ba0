#include "renderer/frame/temporal_aa.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "graphics_device/pixel_format.h"
#include "graphics_device/render_state.h"
#include "renderer/frame/full_screen_pass.h"
#include "renderer/frame/renderer_state.h"
#include "renderer/resources/screen_quad.h"

namespace mirra {
namespace {

using qor::gfx::ColorBuffer;

// The projection kind of a camera whose matrix was supplied directly.
constexpr uint32_t kSuppliedProjection = 2;

double RadicalInverse(uint32_t base, uint32_t i) {
  double result = 0.0, fraction = 1.0 / base;
  while (i > 0) {
    result += (i % base) * fraction;
    i /= base;
    fraction /= base;
  }
  return result;
}

// trunc(size x scale), at least 1: the jitter and the reciprocals divide by it.
uint32_t Truncated(uint32_t size, float scale) { return ScaledExtent(size, scale); }

void UvWindow(float (&out)[4], uint32_t w, uint32_t h, float scale) { ScaledUvWindow(out, w, h, scale); }

qor::gfx::SamplerHandle* PointClamp() { return qor::gfx::LookupRenderState(0, 1, 1, 1); }
qor::gfx::SamplerHandle* LinearClamp() { return qor::gfx::SamplerBilinearClamp(); }

// The post-filter makes its triangle from the vertex index: no vertex input, only the
// triangle's index buffer, 3 indices.
void DrawPostFilter(qor::gfx::CommandContext& c, const qor::gfx::GraphicsShader& program, const ColorBuffer& source,
                    const FullScreenStates& states) {
  c.SetGraphicsShader(program);
  c.SetPrimitiveTopology(0);
  c.SetInputLayout(nullptr);
  c.SetIndexBuffer(qor::gfxt::ScreenQuad().geometry.index_buffer);
  c.SetBlendState(states.blend);
  c.SetDepthStencilState(states.depth, 0);
  c.SetRasterizerState(states.rasterizer);
  c.SetPSShaderResources(0, source);
  c.DrawIndexed(0, 3);
}

}  // namespace

TemporalAAState& GetTemporalAA() {
  static TemporalAAState state;
  return state;
}

void ComputeTemporalAAFilterWeights() {
  TemporalAAState& a = GetTemporalAA();
  TemporalAAParams& p = a.params.data();
  const double s = 1.0 + 0.5 * a.sharpness;
  const auto weight = [s](int x, int y) { return std::exp(-2.29 * ((s * x) * (s * x) + (s * y) * (s * y))); };
  double w9[9], sum9 = 0.0;
  for (int y = -1; y <= 1; ++y)
    for (int x = -1; x <= 1; ++x) sum9 += w9[(y + 1) * 3 + x + 1] = weight(x, y);
  for (int i = 0; i < 9; ++i) p.weights3x3[i] = static_cast<float>(w9[i] / sum9);
  static constexpr int kPlus[5][2] = {{0, -1}, {-1, 0}, {0, 0}, {1, 0}, {0, 1}};
  double w5[5], sum5 = 0.0;
  for (int i = 0; i < 5; ++i) sum5 += w5[i] = weight(kPlus[i][0], kPlus[i][1]);
  for (int i = 0; i < 5; ++i) p.weights_plus[i] = static_cast<float>(w5[i] / sum5);
  p.history_weight = a.history_weight;
  a.constants_dirty = 1;
}

void CreateAntiAliasTargets(uint32_t width, uint32_t height) {
  TemporalAAState& a = GetTemporalAA();
  const uint32_t w = std::max(width, 1u), h = std::max(height, 1u);
  if (a.mode == 1) {
    a.history[0].Create(qor::gfx::DxgiToEngineFormat(host::gpu::Format::kR8G8B8A8Unorm), w, h, 0, 1, 1, 1);
  } else if (a.mode == 2) {
    const uint32_t f = qor::gfx::DxgiToEngineFormat(host::gpu::Format::kR16G16B16A16Float);
    a.history[0].Create(f, w, h, 0, 1, 1, 1);
    a.history[1].Create(f, w, h, 0, 1, 1, 1);
    a.history_index = 0;
    a.clear_pending = 1;
  }
  a.full_size[0] = a.scaled_size[0] = w;
  a.full_size[1] = a.scaled_size[1] = h;
  a.constants_dirty = 1;
}

void ReleaseAntiAliasTargets() {
  TemporalAAState& a = GetTemporalAA();
  a.history[0].Release();
  a.history[1].Release();
}

void CreateTemporalAA(uint32_t mode, uint32_t width, uint32_t height) {
  TemporalAAState& a = GetTemporalAA();
  ReleaseAntiAliasTargets();
  a.mode = mode;
  a.history_index = 0;
  a.clear_pending = 0;
  a.frame_index = 0;
  a.jitter[0] = a.jitter[1] = a.previous_jitter[0] = a.previous_jitter[1] = 0.0f;
  a.sharpness = 1.0f;
  a.history_weight = 0.85f;
  a.render_scale = a.previous_render_scale = 1.0f;
  CreateAntiAliasTargets(width, height);
  ComputeTemporalAAFilterWeights();
  a.temporal_program = FindGraphicsProgram(kTemporalAAProgram);
  a.post_filter_program = FindGraphicsProgram(kPostFilterAAProgram);
  a.copy_program = FindGraphicsProgram(kCopyProgram);
  a.present_filter_program = FindGraphicsProgram(kPresentFilterProgram);
  a.upscale_program = FindGraphicsProgram(kUpscaleProgram);
}

void ResizeTemporalAA(uint32_t width, uint32_t height) {
  ReleaseAntiAliasTargets();
  CreateAntiAliasTargets(width, height);
}

void SetAntiAliasMode(uint32_t mode) {
  TemporalAAState& a = GetTemporalAA();
  if (mode == a.mode) return;
  a.mode = mode;
  ReleaseAntiAliasTargets();
  const RendererState& r = Renderer();
  CreateAntiAliasTargets(r.display_width, r.display_height);
}

void SetRenderScale(float scale) {
  TemporalAAState& a = GetTemporalAA();
  if (scale != a.render_scale) a.constants_dirty = 1;
  a.render_scale = scale;
  a.scaled_size[0] = Truncated(a.full_size[0], scale);
  a.scaled_size[1] = Truncated(a.full_size[1], scale);
}

void BeginFrameView(const qor::gfxt::CameraView& camera, float requested_scale, qor::gfxt::CameraView& jittered) {
  TemporalAAState& a = GetTemporalAA();
  SetRenderScale(requested_scale);
  a.previous_jitter[0] = a.jitter[0];
  a.previous_jitter[1] = a.jitter[1];
  if (camera.view_projection.m[3][3] != 1.0f) {
    const uint32_t i = a.frame_index & 7;
    a.jitter[0] = static_cast<float>((2.0 * RadicalInverse(2, i) - 1.0) / a.scaled_size[0]);
    a.jitter[1] = static_cast<float>((2.0 * RadicalInverse(3, i) - 1.0) / a.scaled_size[1]);
  } else {
    a.jitter[0] = a.jitter[1] = 0.0f;
  }
  jittered = camera;
  jittered.projection.m[0][2] = -a.jitter[0];
  jittered.projection.m[1][2] = -a.jitter[1];
  // The projection is now given directly (kind 2: like every kind past orthographic, the
  // camera keeps the owner's matrix); the update only rebuilds what depends on it.
  jittered.projection_kind = kSuppliedProjection;
  jittered.projection_dirty = 1;
  jittered.Update();
  ++a.frame_index;
}

void UpdateTemporalAAScaleConstants(const ColorBuffer& source) {
  TemporalAAState& a = GetTemporalAA();
  if (!a.constants_dirty) return;
  TemporalAAParams& p = a.params.data();
  const float sw = static_cast<float>(Truncated(a.full_size[0], a.render_scale));
  const float sh = static_cast<float>(Truncated(a.full_size[1], a.render_scale));
  p.scaled_size[0] = sw;
  p.scaled_size[1] = sh;
  p.inverse_scaled_size[0] = 1.0f / sw;
  p.inverse_scaled_size[1] = 1.0f / sh;
  UvWindow(p.full_uv, a.full_size[0], a.full_size[1], a.render_scale);
  UvWindow(p.full_uv_previous, a.full_size[0], a.full_size[1], a.previous_render_scale);
  const uint32_t w = std::max(source.width, 1u), h = std::max(source.height, 1u);
  p.source_scaled_size[0] = static_cast<float>(Truncated(w, a.render_scale));
  p.source_scaled_size[1] = static_cast<float>(Truncated(h, a.render_scale));
  p.source_inverse_scaled_size[0] = 1.0f / p.source_scaled_size[0];
  p.source_inverse_scaled_size[1] = 1.0f / p.source_scaled_size[1];
  UvWindow(p.source_uv, w, h, a.render_scale);
  UvWindow(p.source_uv_previous, w, h, a.previous_render_scale);
  a.constants_dirty = 0;
  a.params.typed().dirty = 1;
}

void UploadTemporalAAParams(qor::gfx::CommandContext** context) {
  TemporalAAState& a = GetTemporalAA();
  if (!a.params.created() || a.params.dirty()) a.params.Upload(context);
}

ColorBuffer* RenderTemporalAA(qor::gfx::CommandContext** context, const ColorBuffer& current,
                              const ColorBuffer& linear_depth, const ColorBuffer& velocity,
                              const ColorBuffer& previous_velocity) {
  TemporalAAState& a = GetTemporalAA();
  qor::gfx::CommandContext& c = **context;
  a.history_index ^= 1;
  if (a.clear_pending) {
    static constexpr float kCleared[4] = {0.0f, 0.0f, 0.0f, 1.0f};
    c.ClearRenderTarget(a.history[0], kCleared);
    c.ClearRenderTarget(a.history[1], kCleared);
    a.clear_pending = 0;
  }
  UpdateTemporalAAScaleConstants(current);
  UploadTemporalAAParams(context);
  ColorBuffer& target = a.history[a.history_index];
  BindTarget(c, target);
  SetViewportAndScissor(c, a.scaled_size[0], a.scaled_size[1]);
  c.SetPSShaderResources(0, current);
  c.SetPSShaderResources(1, a.history[a.history_index ^ 1]);
  c.SetPSShaderResources(2, velocity);
  c.SetPSShaderResources(3, previous_velocity);
  c.SetPSShaderResources(4, linear_depth);
  c.SetPSSamplers(0, PointClamp());
  c.SetPSSamplers(1, LinearClamp());
  c.SetPSConstantBuffers(0, a.params.buffer());
  if (const qor::gfx::ConstantBuffer* lighting = Renderer().frame_lighting_constants)
    c.SetPSConstantBuffers(1, *lighting);
  DrawFullScreenTriangle(c, a.temporal_program, OpaqueFullScreenStates());
  c.UnbindPSResources(0, 5);
  return &target;
}

void ResolveToBackBuffer(qor::gfx::CommandContext** context, const ColorBuffer& source, ColorBuffer& back_buffer) {
  TemporalAAState& a = GetTemporalAA();
  qor::gfx::CommandContext& c = **context;
  const FullScreenStates states = OpaqueFullScreenStates();
  const bool upscale = a.render_scale < 1.0f;
  if (a.mode == 1) {
    c.SetPSSamplers(0, LinearClamp());
    if (upscale && a.history[0].render_target_view != nullptr) {
      UpdateTemporalAAScaleConstants(source);
      UploadTemporalAAParams(context);
      if (a.post_filter_program != nullptr) {
        BindTarget(c, a.history[0]);
        c.SetViewport({0, 0, a.history[0].width, a.history[0].height}, 0.0f, 1.0f);
        c.SetScissorRect({0, 0, a.scaled_size[0], a.scaled_size[1]});
        DrawPostFilter(c, *a.post_filter_program, source, states);
        c.UnbindPSResources(0, 1);
      }
      BindTarget(c, back_buffer);
      SetViewportAndScissor(c, back_buffer.width, back_buffer.height);
      c.SetPSConstantBuffers(0, a.params.buffer());
      c.SetPSShaderResources(0, a.history[0]);
      DrawFullScreenTriangle(c, a.upscale_program, states);
    } else if (a.post_filter_program != nullptr) {
      DrawPostFilter(c, *a.post_filter_program, source, states);
    }
  } else {
    c.SetPSShaderResources(0, source);
    const bool swap_chain_size = source.width == back_buffer.width && source.height == back_buffer.height;
    if (upscale) {
      UpdateTemporalAAScaleConstants(source);
      UploadTemporalAAParams(context);
      c.SetPSSamplers(0, LinearClamp());
      c.SetPSConstantBuffers(0, a.params.buffer());
      DrawFullScreenTriangle(c, a.upscale_program, states);
    } else if (a.mode == 2 && swap_chain_size) {
      c.SetPSSamplers(0, PointClamp());
      DrawFullScreenTriangle(c, a.present_filter_program, states);
    } else {
      c.SetPSSamplers(0, swap_chain_size ? PointClamp() : LinearClamp());
      DrawFullScreenTriangle(c, a.copy_program, states);
    }
  }
  c.UnbindPSResources(0, 1);
  if (a.render_scale != a.previous_render_scale) a.constants_dirty = 1;
  a.previous_render_scale = a.render_scale;
}

}  // namespace mirra
