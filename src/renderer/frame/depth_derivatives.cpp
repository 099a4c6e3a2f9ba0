#include "renderer/frame/depth_derivatives.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>

#include "graphics_device/pixel_format.h"
#include "graphics_device/render_state.h"
#include "renderer/frame/full_screen_pass.h"
#include "renderer/frame/renderer_state.h"
#include "renderer/frame/scene_targets.h"
#include "renderer/math_operations.h"
#include "renderer/resources/state_slots.h"
#include "scene/display/shader_set.h"

namespace mirra {
namespace {

using Format = host::gpu::Format;
using qor::gfx::ColorBuffer;

uint32_t Engine(Format f) { return qor::gfx::DxgiToEngineFormat(f); }

// The full-screen states with the point sampler in slot 0 and the constants in pixel
// constant slot 0, as every draw here uses them.
void BindCommon(qor::gfx::CommandContext& c, const DepthTargets& d) {
  c.SetPSSamplers(0, qor::gfx::LookupRenderState(0, 1, 1, 1));
  c.SetPSConstantBuffers(0, d.constants.buffer());
}

FullScreenStates DerivativeStates() {
  return {qor::gfxt::DefaultBlendState(), qor::gfxt::DefaultDepthStencilState(), qor::gfxt::DefaultRasterizerState()};
}

}  // namespace

DepthTargetSizes ComputeDepthTargetSizes(uint32_t width, uint32_t height) {
  DepthTargetSizes s{};
  s.width = std::max(width, 1u);
  s.height = std::max(height, 1u);
  s.half_width = std::max(s.width / 2, 1u);
  s.half_height = std::max(s.height / 2, 1u);
  s.base_width = std::max(s.width / 16, 1u);
  s.base_height = std::max(s.height / 16, 1u);
  s.pyramid_size = std::bit_ceil(std::max(std::max(s.width, s.height) / 16, 1u));
  s.pyramid_mips = static_cast<uint32_t>(std::countr_zero(s.pyramid_size)) + 1;
  return s;
}

DepthTargets& GetDepthTargets() {
  static DepthTargets targets;
  return targets;
}

void FindDepthShaders() {
  DepthTargets& d = GetDepthTargets();
  d.linear_program = FindGraphicsProgram(kLinearDepthProgram);
  d.half_normals_program = FindGraphicsProgram(kHalfDepthNormalsProgram);
  d.velocity_program = FindGraphicsProgram(kVelocityProgram);
  d.half_depth_program = FindGraphicsProgram(kHalfDepthProgram);
  d.mip0_program = FindGraphicsProgram(kPyramidMip0Program);
  d.mip_program = FindGraphicsProgram(kPyramidMipProgram);
  d.base_compute = qor::gfxt::FindComputeShader(kPyramidBaseCompute);
  d.shaders_found = true;
}

void CreateDepthTargets(uint32_t width, uint32_t height) {
  DepthTargets& d = GetDepthTargets();
  const DepthTargetSizes s = ComputeDepthTargetSizes(width, height);
  d.sizes = s;
  const uint32_t r16 = Engine(Format::kR16Float), rg16 = Engine(Format::kR16G16Float);
  d.linear_depth.Create(r16, s.width, s.height, 0, 1, 1, 1);
  d.half_linear_depth.Create(r16, s.half_width, s.half_height, 0, 1, 1, 1);
  d.half_normals.Create(Engine(Format::kR10G10B10A2Unorm), s.half_width, s.half_height, 0, 1, 1, 1);
  d.half_depth.Create(r16, s.half_width, s.half_height, 0, 1, 1, 1);
  d.velocity[0].Create(rg16, s.width, s.height, 0, 1, 1, 1);
  d.velocity[1].Create(rg16, s.width, s.height, 0, 1, 1, 1);
  d.pyramid_base.Create(r16, s.base_width, s.base_height, 1, 1, 1, 1);
  d.pyramid.Create(r16, s.pyramid_size, s.pyramid_size, 0, 1, s.pyramid_mips, 1);
  for (uint32_t m = 0; m < s.pyramid_mips && m < kMaxPyramidMips; ++m)
    qor::gfx::PixelBuffer::CreateMipLevelViews(d.pyramid_mip_views[m], d.pyramid, m);
  d.velocity_index = 0;
  d.velocity_clear_pending = 1;
}

void ReleaseDepthTargets() {
  DepthTargets& d = GetDepthTargets();
  for (ColorBuffer& v : d.pyramid_mip_views) v.Release();
  d.pyramid.Release();
  d.pyramid_base.Release();
  d.velocity[0].Release();
  d.velocity[1].Release();
  d.half_depth.Release();
  d.half_normals.Release();
  d.half_linear_depth.Release();
  d.linear_depth.Release();
}

void UpdateDepthComputeParam(qor::gfx::CommandContext** context) {
  DepthTargets& d = GetDepthTargets();
  qor::gfxt::SceneView& view = Renderer().unjittered_view;
  const qor::gfxt::ViewParameters& vp = view.constants.data();
  DepthComputeParam& p = d.constants.data();
  std::memset(&p, 0, sizeof p);
  p.projection22 = vp.projection[2][2];
  p.projection23 = vp.projection[2][3];
  const bool reversed = view.camera != nullptr && view.camera->reversed_depth != 0;
  p.depth_far = reversed ? 0.0f : 1.0f;
  const DepthTargetSizes& s = d.sizes;
  const uint32_t sw = ScaledExtent(s.width, view.scale), sh = ScaledExtent(s.height, view.scale);
  p.render_size[0] = static_cast<float>(sw);
  p.render_size[1] = static_cast<float>(sh);
  p.inverse_render_size[0] = 1.0f / p.render_size[0];
  p.inverse_render_size[1] = 1.0f / p.render_size[1];
  MultiplyMatrix44(&p.reprojection[0][0], &vp.previous_view_projection[0][0], &vp.inverse_view_projection[0][0]);
  ScaledUvWindow(p.full_uv, s.width, s.height, view.scale);
  ScaledUvWindow(p.half_uv, s.half_width, s.half_height, view.scale);
  p.size[0] = s.width;
  p.size[1] = s.height;
  p.base_size[0] = s.base_width;
  p.base_size[1] = s.base_height;
  d.constants.Upload(context);
}

void RenderDepthDerivatives(qor::gfx::CommandContext** context) {
  qor::gfx::CommandContext& c = **context;
  DepthTargets& d = GetDepthTargets();
  SceneTargets& t = GetSceneTargets();
  const float scale = Renderer().unjittered_view.scale;
  const uint32_t sw = ScaledExtent(d.sizes.width, scale), sh = ScaledExtent(d.sizes.height, scale);
  const FullScreenStates states = DerivativeStates();

  BindTarget(c, d.linear_depth);
  SetViewportAndScissor(c, sw, sh);
  BindCommon(c, d);
  c.SetPSShaderResources(0, t.scene_depth);
  DrawFullScreenTriangle(c, d.linear_program, states);
  UnbindTargets(c);

  ColorBuffer* halves[2] = {&d.half_linear_depth, &d.half_normals};
  c.SetRenderTargets(halves, 2, nullptr);
  SetViewportAndScissor(c, std::max(sw / 2, 1u), std::max(sh / 2, 1u));
  c.SetPSShaderResources(0, d.linear_depth);
  c.SetPSShaderResources(1, t.gbuffer[0]);
  DrawFullScreenTriangle(c, d.half_normals_program, states);
  c.UnbindPSResources(0, 2);

  // The velocity pass reads the scene depth as the bound depth-stencil target, so it
  // must not also be bound as a shader resource.
  ColorBuffer* velocity[1] = {&d.velocity[d.velocity_index]};
  c.SetRenderTargets(velocity, 1, &t.scene_depth);
  SetViewportAndScissor(c, sw, sh);
  c.SetVSConstantBuffers(0, d.constants.buffer());
  DrawFullScreenTriangle(c, d.velocity_program,
                         {qor::gfxt::DefaultBlendState(), qor::gfx::DepthOff(), qor::gfx::RasterCullNone()});
  UnbindTargets(c);
}

void DownsampleDepthHalf(qor::gfx::CommandContext** context) {
  qor::gfx::CommandContext& c = **context;
  DepthTargets& d = GetDepthTargets();
  const float scale = Renderer().unjittered_view.scale;
  BindTarget(c, d.half_depth);
  SetViewportAndScissor(c, std::max(ScaledExtent(d.sizes.width, scale) / 2, 1u),
                        std::max(ScaledExtent(d.sizes.height, scale) / 2, 1u));
  BindCommon(c, d);
  c.SetPSShaderResources(0, GetSceneTargets().scene_depth);
  DrawFullScreenTriangle(c, d.half_depth_program, DerivativeStates());
  UnbindTargets(c);
  c.UnbindPSResources(0, 1);
}

void BuildDepthPyramid(qor::gfx::CommandContext** context) {
  qor::gfx::CommandContext& c = **context;
  DepthTargets& d = GetDepthTargets();
  // A missing program cannot be bound: the base is then not dispatched, as the mip draws
  // draw nothing without theirs.
  if (d.base_compute != nullptr) {
    c.SetComputeShader(*d.base_compute);
    c.SetCSUnorderedAccessViews(0, d.pyramid_base, 0xFFFFFFFFu);
    c.SetCSShaderResources(0, d.half_depth);
    c.SetCSSamplers(0, qor::gfx::LookupRenderState(0, 1, 1, 1));
    c.SetCSConstantBuffers(0, d.constants.buffer());
    c.Dispatch(d.sizes.base_width, d.sizes.base_height, 1);
  }
  c.UnbindCSUnorderedAccess(0, 1);
  c.UnbindCSResources(0, 1);

  BindCommon(c, d);
  const FullScreenStates states = DerivativeStates();
  for (uint32_t m = 0; m < d.sizes.pyramid_mips && m < kMaxPyramidMips; ++m) {
    ColorBuffer& mip = d.pyramid_mip_views[m];
    BindTarget(c, mip);
    SetViewportAndScissor(c, mip.width, mip.height);
    c.SetPSShaderResources(0, m == 0 ? d.pyramid_base : d.pyramid_mip_views[m - 1]);
    DrawFullScreenTriangle(c, m == 0 ? d.mip0_program : d.mip_program, states);
    c.UnbindPSResources(0, 1);
  }
  UnbindTargets(c);
}

}  // namespace mirra
