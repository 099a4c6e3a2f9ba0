#include "graphics_device/graphics_device.h"
#include "graphics_device/render_state.h"
#include "renderer/frame/full_screen_pass.h"
#include "renderer/frame/renderer_state.h"
#include "renderer/frame/scene_targets.h"
#include "renderer/reflection/screen_space_reflection.h"
#include "renderer/resources/constant_buffers.h"
#include "runtime/util/thread_random.h"

namespace mirra {
namespace {

namespace gfx = qor::gfx;
using gfx::CommandContext;

qor::gfxt::RendererConstantBuffer<SSRParam>& SSRParamBuffer() {
  static qor::gfxt::RendererConstantBuffer<SSRParam> buffer("SSRParam");
  return buffer;
}

uint32_t Scaled(uint32_t size, float scale) { return static_cast<uint32_t>(scale * static_cast<float>(size)); }

void ScaledSize(const gfx::ColorBuffer& target, float scale, uint32_t out[2]) {
  out[0] = Scaled(target.width, scale);
  out[1] = Scaled(target.height, scale);
}

// A draw's target over its used area; its inputs are bound after it, so a target read
// by the next draw is no longer an output when it is bound as an input.
void Target(CommandContext& c, gfx::ColorBuffer& target, const uint32_t viewport[2]) {
  BindTarget(c, target);
  SetViewportAndScissor(c, viewport[0] == 0 ? 1 : viewport[0], viewport[1] == 0 ? 1 : viewport[1]);
}

void Pass(CommandContext& c, const gfx::GraphicsShader* program) {
  DrawFullScreenTriangle(c, program, OpaqueFullScreenStates());
}

}  // namespace

SSRParam& SSRParamBlock() { return SSRParamBuffer().data(); }

void ReleaseSSR() {
  ReleaseSSRTargets();
  SSRParamBuffer().Release();
}

void ViewportRecord(float out[4], uint32_t width, uint32_t height, float scale) {
  const float w = static_cast<float>(width == 0 ? 1 : width), h = static_cast<float>(height == 0 ? 1 : height);
  const auto sw = static_cast<float>(Scaled(width, scale)), sh = static_cast<float>(Scaled(height, scale));
  out[0] = sw / w;
  out[1] = sh / h;
  out[2] = (sw - 0.5f) / w;
  out[3] = (sh - 0.5f) / h;
}

void FillSSRParam() {
  ScreenSpaceReflection& s = GetScreenSpaceReflection();
  const qor::gfxt::SceneView& view = Renderer().view;
  const float scale = view.scale, previous = view.previous_scale;
  const gfx::ColorBuffer& history = s.history[s.history_index & 1];
  ScaledSize(s.trace, scale, s.trace_viewport);
  ScaledSize(s.resolve, scale, s.resolve_viewport);
  ScaledSize(history, scale, s.history_viewport);
  SSRParam& p = SSRParamBlock();
  for (int i = 0; i < 2; ++i) {
    p.history_size[i] = static_cast<float>(s.history_viewport[i]);
    p.inverse_history_size[i] = s.history_viewport[i] != 0 ? 1.0f / p.history_size[i] : 0.0f;
    p.trace_size[i] = static_cast<float>(s.trace_viewport[i]);
    p.inverse_trace_size[i] = s.trace_viewport[i] != 0 ? 1.0f / p.trace_size[i] : 0.0f;
  }
  p.frame = gfx::Gfx().present_count.load(std::memory_order_relaxed);
  p.random = qor::util::ThreadRandom::Get().NextFloat() * 3.1415f;
  p.blur_levels = s.quality == 1 || s.blur_views.empty() ? 0.0f : static_cast<float>(s.blur_views.size() - 1);
  const auto full_w = static_cast<uint32_t>(view.full_size[0] < 1 ? 1 : view.full_size[0]);
  const auto full_h = static_cast<uint32_t>(view.full_size[1] < 1 ? 1 : view.full_size[1]);
  ViewportRecord(p.main_view, full_w, full_h, scale);
  ViewportRecord(p.main_view_previous, full_w, full_h, previous);
  ViewportRecord(p.trace, s.trace.width, s.trace.height, scale);
  ViewportRecord(p.resolve, s.resolve.width, s.resolve.height, scale);
  ViewportRecord(p.history, history.width, history.height, scale);
  ViewportRecord(p.history_previous, history.width, history.height, previous);
}

void DrawScreenSpaceReflection(CommandContext** context, const gfx::GPUResource& linear_depth,
                               const gfx::GPUResource& half_depth, const gfx::GPUResource& gbuffer_c,
                               const gfx::GPUResource& velocity, const gfx::GPUResource& previous_velocity,
                               gfx::ColorBuffer& composite_output) {
  ScreenSpaceReflection& s = GetScreenSpaceReflection();
  if (s.quality <= 0 || s.enabled == 0 || context == nullptr || *context == nullptr) return;
  if (s.trace.resource == nullptr) return;
  CommandContext& c = **context;
  SceneTargets& targets = GetSceneTargets();
  const gfx::ConstantBuffer& view_constants = Renderer().view.constants.buffer();
  // 1-2: the history targets trade places; a fresh set starts from a cleared history.
  s.history_index ^= 1;
  gfx::ColorBuffer& current = s.history[s.history_index];
  gfx::ColorBuffer& previous = s.history[s.history_index ^ 1];
  if (s.clear_history != 0) {
    const float zero[4] = {0, 0, 0, 0};
    c.ClearRenderTarget(previous, zero);
    s.clear_history = 0;
  }
  FillSSRParam();
  SSRParamBuffer().Upload(context);
  const gfx::ConstantBuffer& params = SSRParamBuffer().buffer();
  c.SetPSSamplers(0, &gfx::SamplerPointClamp);
  c.SetPSSamplers(1, gfx::SamplerBilinearClamp());
  // Trace at quarter size from the half depth.
  c.SetPSConstantBuffers(1, params);
  Target(c, s.trace, s.trace_viewport);
  c.SetPSShaderResources(0, half_depth);
  Pass(c, s.ray_trace);
  c.UnbindPSResources(0, 1);
  // Resolve of the traced hits.
  c.SetPSConstantBuffers(0, view_constants);
  Target(c, s.resolve, s.resolve_viewport);
  c.SetPSShaderResources(0, s.trace);
  c.SetPSShaderResources(1, targets.gbuffer[0]);
  c.SetPSShaderResources(2, targets.scene_colour_copy);
  c.SetPSShaderResources(3, gbuffer_c);
  c.SetPSShaderResources(4, linear_depth);
  Pass(c, s.quality <= 4 ? s.resolve_programs[s.quality] : nullptr);
  const gfx::GPUResource* source = nullptr;
  if (s.quality == 1) {
    source = &s.resolve;
  } else if (s.quality <= 4 && !s.blur_views.empty()) {
    // The scene colour's blurred mip chain, then the composite of the resolve over it.
    UnbindResourceRange(c, gfx::ShaderStage::kPixel, 0, 5);
    const uint32_t first[2] = {s.blur_views[0].width, s.blur_views[0].height};
    Target(c, s.blur_views[0], first);
    c.SetPSShaderResources(0, targets.scene_colour_copy);
    Pass(c, s.downsample);
    for (uint32_t m = 1; m < s.blur_views.size(); ++m) {
      const uint32_t size[2] = {s.blur_views[m].width, s.blur_views[m].height};
      Target(c, s.blur_temporaries[m], size);
      c.SetPSShaderResources(0, s.blur_views[m - 1]);
      Pass(c, s.blur_first);
      c.UnbindPSResources(0, 1);
      Target(c, s.blur_views[m], size);
      c.SetPSShaderResources(0, s.blur_temporaries[m]);
      Pass(c, s.blur_second);
      c.UnbindPSResources(0, 1);
    }
    Target(c, composite_output, s.history_viewport);
    c.SetPSShaderResources(0, s.resolve);
    c.SetPSShaderResources(1, s.blur);
    c.SetPSShaderResources(2, gbuffer_c);
    c.SetPSShaderResources(3, targets.gbuffer[0]);
    c.SetPSShaderResources(4, linear_depth);
    Pass(c, s.composite);
    source = &composite_output;
  }
  UnbindResourceRange(c, gfx::ShaderStage::kPixel, 0, 5);
  if (source == nullptr) {
    UnbindTargets(c);
    return;
  }
  // Temporal blend with the previous frame's result into the current history.
  Target(c, current, s.history_viewport);
  c.SetPSShaderResources(0, *source);
  c.SetPSShaderResources(1, previous);
  c.SetPSShaderResources(2, velocity);
  c.SetPSShaderResources(3, previous_velocity);
  Pass(c, s.temporal);
  UnbindResourceRange(c, gfx::ShaderStage::kPixel, 0, 5);
  UnbindTargets(c);
}

}  // namespace mirra
