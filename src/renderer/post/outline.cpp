#include "renderer/post/outline.h"

#include <algorithm>
#include <cstring>

#include "graphics_device/render_state.h"
#include "renderer/environment/environment_application.h"
#include "renderer/frame/depth_derivatives.h"
#include "renderer/frame/full_screen_pass.h"
#include "renderer/frame/renderer_state.h"
#include "renderer/frame/scene_targets.h"
#include "renderer/frame/temporal_aa.h"
#include "renderer/resources/screen_quad.h"
#include "scene/display/shader_set.h"

namespace mirra {
namespace {

using qor::gfx::CommandContext;

constexpr uint32_t kZeroArguments[5] = {0, 0, 0, 0, 0};
constexpr uint16_t kQuadIndices[6] = {0, 1, 2, 1, 3, 2};

void CreateSegmentBuffer(CelLineState& s, uint32_t width, uint32_t height) {
  s.segments.Create(kCelLineSegmentBytes, CelLineCapacity(width, height), 0, 1, 1, nullptr);
  s.constants_dirty = 1;
}

void FindCelLinePrograms(CelLineState& s) {
  s.extract = qor::gfxt::FindComputeShader(kCelLineExtractProgram);
  s.extract_half_width = qor::gfxt::FindComputeShader(kCelLineExtractHalfWidthProgram);
  s.fixup = qor::gfxt::FindComputeShader(kCelLineFixupProgram);
  s.draw = FindGraphicsProgram(kCelLineDrawProgram);
  s.shaders_found = true;
}

}  // namespace

CelLineState& GetCelLine() {
  static CelLineState state;
  return state;
}

uint32_t CelLineCapacity(uint32_t width, uint32_t height) {
  const uint64_t n = static_cast<uint64_t>(width) * height / 16;
  return static_cast<uint32_t>(std::clamp<uint64_t>(n, 1, UINT32_MAX / kCelLineSegmentBytes));
}

CelLineParam BuildCelLineParam(uint32_t render_width, uint32_t render_height, const qor::gfxt::CameraView& camera,
                               bool aa_mode2, bool half_width, uint32_t capacity) {
  CelLineParam p{};
  const float w = static_cast<float>(std::max(render_width, 1u));
  const float h = static_cast<float>(std::max(render_height, 1u));
  p.render_size[0] = w;
  p.render_size[1] = h;
  p.inverse_render_size[0] = 1.0f / w;
  p.inverse_render_size[1] = 1.0f / h;
  std::memcpy(p.view, camera.view.m, sizeof p.view);
  p.view_row3[3] = 1.0f;
  p.size_ratio[0] = w / 1920.0f * (half_width ? 1.2f : 1.0f);
  p.size_ratio[1] = h / 1080.0f * (half_width ? 1.45f : 1.0f);
  // Strokes get wider below 1.25 times 1080p under temporal anti-aliasing, which softens them.
  const float over = 4.0f * (std::max(p.size_ratio[0], p.size_ratio[1]) - 1.0f);
  p.stroke_width = aa_mode2 ? 1.0f + 0.15f * (1.0f - std::clamp(over, 0.0f, 1.0f)) : 1.0f;
  p.capacity = capacity;
  return p;
}

void CreateCelLine(uint32_t width, uint32_t height) {
  CelLineState& s = GetCelLine();
  s.enabled = 1;
  s.segments.Release();
  CreateSegmentBuffer(s, width, height);
  s.arguments.Release();
  s.arguments.Create(5, kZeroArguments);
  if (s.quad_indices.resource == nullptr) s.quad_indices.Create(kQuadIndices, sizeof kQuadIndices, 0, 1, 0);
  if (s.blend.get() == nullptr) {
    const qor::gfx::BlendTarget targets[8] = {{1, 0x7}, {0, 0xF}, {0, 0xF}, {0, 0xF},
                                              {0, 0xF}, {0, 0xF}, {0, 0xF}, {0, 0xF}};
    qor::gfx::CreateBlendState(&s.blend, targets);
  }
  if (!s.shaders_found) FindCelLinePrograms(s);
  RegisterEnvironmentGroup(9, &ApplyCelLineGroup);
}

void ResizeCelLine(uint32_t width, uint32_t height) {
  CelLineState& s = GetCelLine();
  s.segments.Release();
  CreateSegmentBuffer(s, width, height);
}

void ReleaseCelLine() {
  CelLineState& s = GetCelLine();
  s.segments.Release();
  s.arguments.Release();
  s.quad_indices.Release();
  qor::gfx::ReleaseAndClear(&s.blend);
  s.params.Release();
  // The programs live in the shader tables, which may be rebuilt before the next renderer.
  s.shaders_found = false;
  s.constants_dirty = 1;
}

void ApplyCelLineGroup(const EnvironmentParameters& active) { GetCelLine().enabled = active.cel_line.enabled; }

void RenderCelLine(CommandContext** context, const CelLineInputs& in) {
  CelLineState& s = GetCelLine();
  if (!s.enabled || context == nullptr || *context == nullptr || in.scene_colour == nullptr || in.view == nullptr ||
      in.camera == nullptr || in.gbuffer_a == nullptr || in.gbuffer_c == nullptr || in.linear_depth == nullptr)
    return;
  qor::gfx::ComputeShader* extract =
      in.half_width && s.extract_half_width != nullptr ? s.extract_half_width : s.extract;
  if (extract == nullptr || s.fixup == nullptr || s.draw == nullptr || s.segments.resource == nullptr ||
      s.arguments.resource == nullptr)
    return;
  CommandContext& c = **context;
  const uint32_t rw = static_cast<uint32_t>(std::max(in.view->scaled_size[0], 1));
  const uint32_t rh = static_cast<uint32_t>(std::max(in.view->scaled_size[1], 1));

  // 1. Constants, only when something they depend on changed; they hold the camera's view
  // matrix, so a camera that moved or turned rebuilds them too.
  const uint8_t mode2 = in.aa_mode2 ? 1 : 0;
  const bool camera_changed = std::memcmp(s.params.data().view, in.camera->view.m, sizeof s.params.data().view) != 0;
  if (s.constants_dirty || mode2 != s.last_aa_mode2 || in.view->scale != in.view->previous_scale || camera_changed ||
      !s.params.created()) {
    s.params.data() = BuildCelLineParam(rw, rh, *in.camera, in.aa_mode2, in.half_width, s.segments.element_count);
    s.params.Upload(context);
    s.constants_dirty = 0;
    s.last_aa_mode2 = mode2;
  }

  // 2. Extraction, the append counter restarting at 0. The scene colour is an input here,
  // so no render target stays bound.
  UnbindTargets(c);
  c.SetComputeShader(*extract);
  c.SetCSConstantBuffers(0, s.params.buffer());
  c.SetCSConstantBuffers(1, in.view->constants.buffer());
  c.SetCSUnorderedAccessViews(0, s.segments, 0);
  c.SetCSShaderResources(0, *in.gbuffer_a);
  c.SetCSShaderResources(2, *in.gbuffer_c);
  c.SetCSShaderResources(3, *in.linear_depth);
  c.SetCSShaderResources(4, *in.scene_colour);
  c.SetCSSamplers(0, qor::gfx::LookupRenderState(0, 1, 1, 1));
  c.Dispatch((rw + 15) / 16, (rh + 15) / 16, 1);
  // 3. The segment count into the draw arguments' first word.
  c.CopyStructureCount(s.arguments, 0, s.segments);
  // 4. Nothing of the extraction stays bound.
  c.UnbindCSResources(0, 5);
  c.UnbindCSUnorderedAccess(0, 2);
  // 5. Fix-up: the count becomes (6 indices, count instances, 0, 0, 0).
  c.SetComputeShader(*s.fixup);
  c.SetCSUnorderedAccessViews(0, s.arguments, 0xFFFFFFFFu);
  c.Dispatch(1, 1, 1);
  c.UnbindCSUnorderedAccess(0, 2);

  // 6. One indirect draw of every stroke over the scene colour.
  BindTarget(c, *in.scene_colour);
  SetViewportAndScissor(c, rw, rh);
  c.SetGraphicsShader(*s.draw);
  c.SetPrimitiveTopology(0);
  // No vertex input: the quads come from the segment buffer, so no earlier pass's vertex
  // buffer stays bound.
  c.SetVertexBuffer(0, qor::gfx::VertexBuffer{}, 0, 0);
  c.SetInputLayout(nullptr);
  c.SetIndexBuffer(s.quad_indices);
  c.SetVSShaderResources(0, s.segments);
  c.SetPSShaderResources(0, in.stroke != nullptr ? *in.stroke : qor::gfxt::ScreenQuad().white);
  c.SetPSSamplers(1, qor::gfx::SamplerBilinearClamp());
  c.SetVSConstantBuffers(0, s.params.buffer());
  const FullScreenStates common = OpaqueFullScreenStates();
  c.SetBlendState(&s.blend);
  c.SetDepthStencilState(common.depth, 0);
  c.SetRasterizerState(common.rasterizer);
  c.DrawIndexedInstancedIndirect(s.arguments, 0);
  // 7.
  c.UnbindVSResources(0, 1);
}

void RenderCelLineOver(CommandContext** context, qor::gfx::ColorBuffer& scene_colour) {
  RendererState& r = Renderer();
  SceneTargets& t = GetSceneTargets();
  CelLineInputs in;
  in.scene_colour = &scene_colour;
  in.gbuffer_a = &t.gbuffer[0];
  in.gbuffer_c = &t.gbuffer[2];
  in.linear_depth = &GetDepthTargets().linear_depth;
  in.camera = r.frame_camera != nullptr ? r.frame_camera : &r.render_camera;
  in.view = &r.view;
  in.stroke = r.outline_texture.resource != nullptr ? &r.outline_texture : nullptr;
  in.aa_mode2 = GetTemporalAA().mode == 2;
  in.half_width = false;
  RenderCelLine(context, in);
}

}  // namespace mirra
