#include "renderer/frame/scene_targets.h"

#include <algorithm>

#include "graphics_device/pixel_format.h"
#include "renderer/frame/renderer_state.h"

namespace mirra {
namespace {

using Format = host::gpu::Format;

uint32_t Engine(Format f) { return qor::gfx::DxgiToEngineFormat(f); }

void MakeColour(qor::gfx::ColorBuffer& target, Format format, uint32_t w, uint32_t h, uint32_t flags = 0) {
  target.Create(Engine(format), w, h, flags, 1, 1, 1);
}

}  // namespace

SceneTargets& GetSceneTargets() {
  static SceneTargets targets;
  return targets;
}

void CreateSceneTargets(uint32_t width, uint32_t height) {
  RendererState& r = Renderer();
  // A zero-sized target cannot be created; a minimised or tiny window still gets 1 x 1.
  const uint32_t w = std::max(width, 1u), h = std::max(height, 1u);
  r.display_width = r.internal_width = w;
  r.display_height = r.internal_height = h;
  SceneTargets& t = GetSceneTargets();
  MakeColour(t.gbuffer[0], Format::kR10G10B10A2Unorm, w, h);
  MakeColour(t.gbuffer[1], Format::kR8G8B8A8UnormSrgb, w, h);
  MakeColour(t.gbuffer[2], Format::kR8G8B8A8Unorm, w, h);
  t.scene_depth.Create(Engine(Format::kD32FloatS8X24Uint), w, h, 1, 1);
  qor::gfx::DepthStencilBuffer::CreateStencilView(t.scene_stencil, t.scene_depth);
  MakeColour(t.scene_colour_copy, Format::kR11G11B10Float, w, h);
  MakeColour(t.shadow_mask, Format::kR8Unorm, w, h);
  MakeColour(t.hdr[0], Format::kR16G16B16A16Float, w, h, 1);
  MakeColour(t.hdr[1], Format::kR16G16B16A16Float, w, h, 1);
  r.output_target = &t.gbuffer[2];
}

void ReleaseSceneTargets() {
  SceneTargets& t = GetSceneTargets();
  for (qor::gfx::ColorBuffer& g : t.gbuffer) g.Release();
  t.scene_stencil.Release();
  t.scene_depth.Release();
  t.still_stencil.Release();
  t.still_depth.Release();
  t.hdr[0].Release();
  t.hdr[1].Release();
  Renderer().output_target = nullptr;
  t.shadow_mask.Release();
  t.scene_colour_copy.Release();
}

}  // namespace mirra
