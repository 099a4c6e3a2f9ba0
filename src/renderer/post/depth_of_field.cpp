#include "renderer/post/depth_of_field.h"

#include <algorithm>
#include <cmath>

#include "graphics_device/pixel_format.h"
#include "graphics_device/render_state.h"
#include "renderer/environment/environment_application.h"
#include "renderer/frame/full_screen_pass.h"
#include "renderer/frame/renderer_state.h"

namespace mirra {
namespace {

using qor::gfx::ColorBuffer;
using qor::gfx::CommandContext;

void Draw(CommandContext& c, uint32_t width, uint32_t height, const qor::gfx::GraphicsShader* program) {
  SetViewportAndScissor(c, width, height);
  DrawFullScreenTriangle(c, program, OpaqueFullScreenStates());
}

}  // namespace

DepthOfFieldState& GetDepthOfField() {
  static DepthOfFieldState state;
  return state;
}

uint32_t DOFScaledSize(float scale, uint32_t size) { return ScaledExtent(size, scale); }

DOFParam BuildDOFParam(const DOFSettings& s, uint32_t colour_width, uint32_t colour_height, uint32_t main_width,
                       uint32_t main_height, float scale) {
  DOFParam p{};
  p.band[0] = s.focus - s.near_transition;
  p.band[1] = s.focus;
  p.band[2] = 1.0f / s.near_transition;
  p.band[3] = s.focus + s.depth;
  p.band[4] = s.focus + s.depth + s.far_transition;
  p.band[5] = 1.0f / s.far_transition;
  const float wc = static_cast<float>(DOFScaledSize(scale, colour_width));
  const float hc = static_cast<float>(DOFScaledSize(scale, colour_height));
  p.size_ratio[0] = wc / 1920.0f;
  p.size_ratio[1] = hc / 1080.0f;
  p.scaled_size[0] = wc;
  p.scaled_size[1] = hc;
  p.inverse_scaled_size[0] = 1.0f / wc;
  p.inverse_scaled_size[1] = 1.0f / hc;
  ScaledUvWindow(p.full_uv, main_width, main_height, scale);
  ScaledUvWindow(p.half_uv, std::max(main_width / 2, 1u), std::max(main_height / 2, 1u), scale);
  return p;
}

void CreateDOFTargets(uint32_t width, uint32_t height) {
  DepthOfFieldState& d = GetDepthOfField();
  d.full_size[0] = std::max(width, 1u);
  d.full_size[1] = std::max(height, 1u);
  const uint32_t f = qor::gfx::DxgiToEngineFormat(host::gpu::Format::kR16G16B16A16Float);
  for (ColorBuffer& b : d.half) b.Create(f, std::max(d.full_size[0] / 2, 1u), std::max(d.full_size[1] / 2, 1u), 0, 1, 1, 1);
  d.constants_dirty = 1;
}

void ReleaseDOFTargets() {
  for (ColorBuffer& b : GetDepthOfField().half) b.Release();
}

void CreateDepthOfField(uint32_t width, uint32_t height) {
  DepthOfFieldState& d = GetDepthOfField();
  d.settings = DOFSettings();
  d.enabled = 1;
  ReleaseDOFTargets();
  CreateDOFTargets(width, height);
  if (!d.shaders_found) {
    d.prepare = FindGraphicsProgram(kDOFPrepareProgram);
    d.first_blur = FindGraphicsProgram(kDOFFirstBlurProgram);
    d.second_blur = FindGraphicsProgram(kDOFSecondBlurProgram);
    d.composite = FindGraphicsProgram(kDOFCompositeProgram);
    d.shaders_found = true;
  }
  RegisterEnvironmentGroup(8, &ApplyDepthOfFieldGroup);
}

void ReleaseDepthOfField() {
  DepthOfFieldState& d = GetDepthOfField();
  ReleaseDOFTargets();
  d.params.Release();
  d.shaders_found = false;
  d.constants_dirty = 1;
}

void ApplyDepthOfFieldGroup(const EnvironmentParameters& active) {
  DepthOfFieldState& d = GetDepthOfField();
  const DepthOfFieldSection& s = active.depth_of_field;
  d.enabled = s.enabled;
  d.settings = {s.values[0], s.values[1], s.values[2], s.values[3]};
  d.constants_dirty = 1;
}

void UpdateDOFParam(CommandContext** context, const ColorBuffer& colour) {
  DepthOfFieldState& d = GetDepthOfField();
  const qor::gfxt::SceneView& view = Renderer().view;
  if (!d.constants_dirty && view.scale == view.previous_scale && d.params.created()) return;
  d.params.data() = BuildDOFParam(d.settings, colour.width, colour.height, d.full_size[0], d.full_size[1], view.scale);
  d.params.Upload(context);
  d.constants_dirty = 0;
}

void RenderDepthOfField(CommandContext** context, ColorBuffer& colour, ColorBuffer& scratch,
                        const ColorBuffer& linear_depth) {
  DepthOfFieldState& d = GetDepthOfField();
  if (!d.enabled || context == nullptr || *context == nullptr || d.half[0].resource == nullptr) return;
  CommandContext& c = **context;
  c.SetPSSamplers(0, qor::gfx::LookupRenderState(0, 1, 1, 1));
  c.SetPSSamplers(1, qor::gfx::SamplerBilinearClamp());
  UpdateDOFParam(context, colour);
  const float scale = Renderer().view.scale;
  const uint32_t wc = DOFScaledSize(scale, colour.width), hc = DOFScaledSize(scale, colour.height);
  const uint32_t hw = DOFScaledSize(scale, d.half[0].width), hh = DOFScaledSize(scale, d.half[0].height);
  c.SetPSConstantBuffers(0, d.params.buffer());
  // Prepare: the colour with its blur amount. Each target is bound before its inputs, so
  // no input is still bound as a target.
  BindTarget(c, scratch);
  c.SetPSShaderResources(0, linear_depth);
  c.SetPSShaderResources(1, colour);
  Draw(c, wc, hc, d.prepare);
  // The two half-resolution blurs read the prepared image.
  BindTarget(c, d.half[0]);
  c.SetPSShaderResources(0, scratch);
  Draw(c, hw, hh, d.first_blur);
  BindTarget(c, d.half[1]);
  Draw(c, hw, hh, d.second_blur);
  c.UnbindPSResources(0, 2);
  // Composite back into the colour target.
  BindTarget(c, colour);
  c.SetPSShaderResources(0, scratch);
  c.SetPSShaderResources(1, d.half[0]);
  c.SetPSShaderResources(2, d.half[1]);
  Draw(c, wc, hc, d.composite);
  c.UnbindPSResources(0, 3);
}

}  // namespace mirra
