#include "renderer/environment/still_image_passes.h"

#include "graphics_device/pixel_format.h"
#include "graphics_device/render_state.h"
#include "renderer/environment/environment_application.h"
#include "renderer/environment/render_clock.h"
#include "renderer/frame/full_screen_pass.h"
#include "renderer/frame/renderer_state.h"
#include "renderer/frame/scene_targets.h"
#include "renderer/post/outline.h"
#include "renderer/post/ambient_occlusion.h"

namespace mirra {

namespace {

using qor::gfx::ColorBuffer;
using qor::gfx::CommandContext;

uint32_t Groups(uint32_t n) { return (n + 15) / 16; }

void EnsureQuarterTarget(const RendererState& r) {
  uint32_t w = 0, h = 0;
  StillTargetSize(r.display_width, r.display_height, &w, &h);
  ColorBuffer& q = StillQuarterTarget();
  if (q.resource != nullptr && q.width == w && q.height == h) return;
  q.Release();
  q.Create(qor::gfx::DxgiToEngineFormat(host::gpu::Format::kR16Float), w, h, 1, 1, 1, 1);
}

}  // namespace

// The still depth is drawn by the frame's separate-depth list on the capture frame; the
// composite makes it too when that has not happened yet.
void EnsureStillDepth(SceneTargets& t) {
  if (t.still_depth.resource != nullptr && t.still_depth.width == t.scene_depth.width &&
      t.still_depth.height == t.scene_depth.height)
    return;
  t.still_stencil.Release();
  t.still_depth.Release();
  t.still_depth.Create(t.scene_depth.format, t.scene_depth.width, t.scene_depth.height, 1, 1);
  qor::gfx::DepthStencilBuffer::CreateStencilView(t.still_stencil, t.still_depth);
}

ColorBuffer& StillQuarterTarget() {
  static ColorBuffer target;
  return target;
}

void ReleaseStillImageTargets() { StillQuarterTarget().Release(); }

ColorBuffer* RenderStillImagePasses(CommandContext** context, ColorBuffer* current) {
  RendererState& r = Renderer();
  if (!TimeHold().active || context == nullptr || r.still_downsample == nullptr || r.still_composite == nullptr ||
      current == nullptr)
    return current;
  CommandContext& c = **context;
  SceneTargets& t = GetSceneTargets();
  EnsureQuarterTarget(r);
  EnsureStillDepth(t);
  ColorBuffer& quarter = StillQuarterTarget();

  // 1. Downsample into the quarter-size target.
  c.SetComputeShader(*r.still_downsample);
  c.SetCSConstantBuffers(0, r.view.constants.buffer());
  c.SetCSUnorderedAccessViews(0, quarter, 0xFFFFFFFFu);
  c.SetCSSamplers(0, qor::gfx::SamplerBilinearClamp());
  c.Dispatch(Groups(quarter.width), Groups(quarter.height), 1);
  c.UnbindCSUnorderedAccess(0, 1);
  // The outline over the held image, drawn into G-buffer B (no render target stays bound).
  RenderCelLineOver(context, t.gbuffer[1]);

  // 2. The constants of this frame of the hold.
  StillImageConstants().Upload(context);

  // 3. Composite into the other HDR target.
  ColorBuffer* other = current == &t.hdr[0] ? &t.hdr[1] : &t.hdr[0];
  UnbindTargets(c);
  c.SetComputeShader(*r.still_composite);
  c.SetCSConstantBuffers(0, r.view.constants.buffer());
  c.SetCSConstantBuffers(1, StillImageConstants().buffer());
  c.SetCSConstantBuffers(2, DeferredLightingBuffer().buffer());
  c.SetCSUnorderedAccessViews(0, *other, 0xFFFFFFFFu);
  c.SetCSShaderResources(0, t.scene_depth);
  c.SetCSShaderResources(1, t.still_depth);
  c.SetCSShaderResources(2, t.still_stencil);
  c.SetCSShaderResources(3, t.gbuffer[0]);
  // The occlusion result; G-buffer B while the pass is off.
  const ColorBuffer* occlusion = AmbientOcclusionResult();
  c.SetCSShaderResources(4, occlusion != nullptr ? *occlusion : t.gbuffer[1]);
  c.SetCSShaderResources(5, t.gbuffer[1]);
  c.SetCSShaderResources(6, quarter);
  c.SetCSShaderResources(7, *current);
  c.SetCSSamplers(0, qor::gfx::SamplerBilinearClamp());
  c.SetCSSamplers(1, qor::gfx::SamplerBilinearWrap());
  const auto scaled = [&r](uint32_t n) { return static_cast<uint32_t>(static_cast<float>(n) * r.render_scale); };
  c.Dispatch(Groups(scaled(r.internal_width)), Groups(scaled(r.internal_height)), 1);
  c.UnbindCSResources(0, 8);  // an unbind covers at most 8 slots
  c.UnbindCSResources(8, 1);
  c.UnbindCSUnorderedAccess(0, 1);
  return other;
}

}  // namespace mirra
