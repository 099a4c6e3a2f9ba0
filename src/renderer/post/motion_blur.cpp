#include "renderer/post/motion_blur.h"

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

constexpr uint32_t kPrograms[kMotionBlurTargets + 1] = {kMotionBlurFirstReduction, kMotionBlurAxisReduction,
                                                        kMotionBlurThirdReduction, kMotionBlurAxisReduction,
                                                        kMotionBlurNeighbourhood,  kMotionBlurFinal};

}  // namespace

MotionBlurState& GetMotionBlur() {
  static MotionBlurState state;
  return state;
}

void MotionBlurTargetSizes(uint32_t width, uint32_t height, uint32_t (&sizes)[kMotionBlurTargets][2]) {
  const uint32_t w4 = std::max(width / 4, 1u), h4 = std::max(height / 4, 1u);
  const uint32_t w16 = std::max(width / 16, 1u), h16 = std::max(height / 16, 1u);
  const uint32_t table[kMotionBlurTargets][2] = {{w4, std::max(height, 1u)}, {w4, h4}, {w16, h4}, {w16, h16}, {w16, h16}};
  std::copy(&table[0][0], &table[0][0] + 2 * kMotionBlurTargets, &sizes[0][0]);
}

float MotionBlurShutterFactor(float frame_seconds) {
  if (!(frame_seconds > 0.0f)) return 1.0f;
  return std::clamp((1.0f / 30.0f) / frame_seconds, 0.5f, 3.0f);
}

void CreateMotionBlurTargets(uint32_t width, uint32_t height) {
  MotionBlurState& m = GetMotionBlur();
  if (m.quality > 0) {
    uint32_t sizes[kMotionBlurTargets][2];
    MotionBlurTargetSizes(width, height, sizes);
    const uint32_t f = qor::gfx::DxgiToEngineFormat(host::gpu::Format::kR16G16B16A16Float);
    for (uint32_t i = 0; i < kMotionBlurTargets; ++i) m.tiles[i].Create(f, sizes[i][0], sizes[i][1], 1, 1, 1, 1);
  }
  m.constants_dirty = 1;
}

void CreateMotionBlur(uint32_t quality, qor::memory::AllocatorBase* allocator, uint32_t width, uint32_t height) {
  MotionBlurState& m = GetMotionBlur();
  m.quality = quality;
  m.allocator = allocator;
  m.enabled = 1;
  m.blur_scale = 0.15f;
  for (ColorBuffer& t : m.tiles) t.Release();
  CreateMotionBlurTargets(width, height);
  if (!m.shaders_found) {
    for (uint32_t i = 0; i <= kMotionBlurTargets; ++i) m.programs[i] = FindGraphicsProgram(kPrograms[i]);
    m.shaders_found = true;
  }
  RegisterEnvironmentGroup(5, &ApplyMotionBlurGroup);
}

void ResizeMotionBlur(uint32_t width, uint32_t height) {
  for (ColorBuffer& t : GetMotionBlur().tiles) t.Release();
  CreateMotionBlurTargets(width, height);
}

void ReleaseMotionBlur() {
  MotionBlurState& m = GetMotionBlur();
  for (ColorBuffer& t : m.tiles) t.Release();
  m.params.Release();
  m.tiled.Release();
  m.shaders_found = false;
  m.constants_dirty = 1;
}

void SetMotionBlurQuality(uint32_t quality, uint32_t width, uint32_t height) {
  MotionBlurState& m = GetMotionBlur();
  if (quality == m.quality) return;
  m.quality = quality;
  ResizeMotionBlur(width, height);
}

void ApplyMotionBlurGroup(const EnvironmentParameters& active) {
  MotionBlurState& m = GetMotionBlur();
  m.enabled = active.motion_blur.enabled != 0 ? 1 : 0;
  m.blur_scale = active.motion_blur.strength;
  m.constants_dirty = 1;
}

void UpdateMotionBlurParam(CommandContext** context, float frame_seconds) {
  MotionBlurState& m = GetMotionBlur();
  const qor::gfxt::SceneView& view = Renderer().view;
  MotionBlurParam& p = m.params.data();
  p = MotionBlurParam{};
  p.render_size[0] = static_cast<float>(std::max(view.scaled_size[0], 1));
  p.render_size[1] = static_cast<float>(std::max(view.scaled_size[1], 1));
  p.inverse_render_size[0] = 1.0f / p.render_size[0];
  p.inverse_render_size[1] = 1.0f / p.render_size[1];
  p.blur = m.blur_scale * MotionBlurShutterFactor(frame_seconds);
  const ColorBuffer& t4 = m.tiles[4];
  ScaledUvWindow(p.tile_uv, t4.width, t4.height, view.scale);
  m.params.Upload(context);
  m.constants_dirty = 0;
}

void UpdateTiledVelocityParam(CommandContext** context, const uint32_t (&destination)[2], const uint32_t (&source)[2]) {
  TiledVelocityParam& p = GetMotionBlur().tiled.data();
  p.destination_size[0] = static_cast<float>(destination[0]);
  p.destination_size[1] = static_cast<float>(destination[1]);
  p.source_size[0] = static_cast<float>(source[0]);
  p.source_size[1] = static_cast<float>(source[1]);
  GetMotionBlur().tiled.Upload(context);
}

ColorBuffer* RenderMotionBlur(CommandContext** context, float frame_seconds, ColorBuffer& colour,
                              const ColorBuffer& velocity, const ColorBuffer& linear_depth, ColorBuffer& output) {
  MotionBlurState& m = GetMotionBlur();
  if (m.quality == 0 || !m.enabled || context == nullptr || *context == nullptr || m.tiles[4].resource == nullptr)
    return &colour;
  CommandContext& c = **context;
  const qor::gfxt::SceneView& view = Renderer().view;
  UpdateMotionBlurParam(context, frame_seconds);
  c.SetPSSamplers(0, qor::gfx::LookupRenderState(0, 1, 1, 1));
  const FullScreenStates states = OpaqueFullScreenStates();

  // Reductions 1-4 and the neighbourhood maximum, each reading the target before it (the
  // first reads the velocity, the neighbourhood pass its own tile size).
  uint32_t source[2] = {static_cast<uint32_t>(std::max(view.scaled_size[0], 1)),
                        static_cast<uint32_t>(std::max(view.scaled_size[1], 1))};
  const ColorBuffer* input = &velocity;
  for (uint32_t i = 0; i < kMotionBlurTargets; ++i) {
    ColorBuffer& target = m.tiles[i];
    const uint32_t scaled[2] = {ScaledExtent(target.width, view.scale), ScaledExtent(target.height, view.scale)};
    c.UnbindPSResources(0, 1);
    BindTarget(c, target);
    SetViewportAndScissor(c, scaled[0], scaled[1]);
    UpdateTiledVelocityParam(context, scaled, i == kMotionBlurTargets - 1 ? scaled : source);
    c.SetPSShaderResources(0, *input);
    c.SetPSConstantBuffers(0, m.tiled.buffer());
    DrawFullScreenTriangle(c, m.programs[i], states);
    source[0] = scaled[0];
    source[1] = scaled[1];
    input = &target;
  }

  // The final blur along the velocity.
  c.UnbindPSResources(0, 1);
  BindTarget(c, output);
  SetViewportAndScissor(c, static_cast<uint32_t>(std::max(view.scaled_size[0], 1)),
                        static_cast<uint32_t>(std::max(view.scaled_size[1], 1)));
  c.SetPSShaderResources(0, colour);
  c.SetPSShaderResources(1, linear_depth);
  c.SetPSShaderResources(2, velocity);
  c.SetPSShaderResources(3, m.tiles[4]);
  c.SetPSConstantBuffers(0, m.params.buffer());
  DrawFullScreenTriangle(c, m.programs[kMotionBlurTargets], states);
  c.UnbindPSResources(0, 4);
  return &output;
}

}  // namespace mirra
