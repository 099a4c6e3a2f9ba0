#include "renderer/post/ambient_occlusion.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "graphics_device/pixel_format.h"
#include "graphics_device/render_state.h"
#include "graphics_device/texture_image.h"
#include "renderer/environment/environment_application.h"
#include "renderer/environment/light_set.h"
#include "renderer/frame/full_screen_pass.h"
#include "renderer/frame/renderer_state.h"
#include "renderer/render_settings.h"
#include "renderer/resources/screen_quad.h"
#include "runtime/util/thread_random.h"

namespace mirra {
namespace {

using qor::gfx::ColorBuffer;
using qor::gfx::CommandContext;

float ReadF32(const uint8_t* p) {
  float v;
  std::memcpy(&v, p, 4);
  return v;
}

uint32_t Scaled(uint32_t size, float scale) { return ScaledExtent(size, scale); }

void FindAOShaders(AmbientOcclusion& a) {
  static constexpr uint32_t kIds[6] = {kAOProgram,          kAOTemporalProgram,   kAOTemporalLSAOProgram,
                                       kAOFirstBlurProgram, kAOSecondBlurProgram, kAOUpsampleProgram};
  for (uint32_t i = 0; i < 6; ++i) a.programs[i] = FindGraphicsProgram(kIds[i]);
  a.shaders_found = true;
}

void ReleaseAOTargets(AmbientOcclusion& a) {
  a.result.Release();
  a.blur.Release();
  a.previous_half_depth.Release();
  a.history[0].Release();
  a.history[1].Release();
}

// Bit 4: the history stays valid unless the switch changes from on to off. The pass does
// not run while switched off, so switching it back on finds the histories of the last frame
// it ran, from another view: they are cleared again before the next pass.
void ApplyAmbientOcclusion(const EnvironmentParameters& active) {
  AmbientOcclusion& a = GetAmbientOcclusion();
  const uint8_t s = active.ambient_occlusion.enabled;
  a.history_valid = (a.enabled == 0 || a.enabled == s) ? 1 : 0;
  if (a.enabled == 0 && s != 0) a.history_initialised = 0;
  a.temporal = active.ambient_occlusion.second;
  a.enabled = s;
}

void WriteOcclusionSwitch(DeferredLightingConstants& c) {
  c.flags = (c.flags & ~1u) | (AmbientOcclusionActive() ? 1u : 0u);
}

void ReceiveLSAOBlock(LightSetBlock, const void* data, uint32_t size) { SetLSAOData(data, size); }

}  // namespace

AmbientOcclusion& GetAmbientOcclusion() {
  static AmbientOcclusion state;
  return state;
}

void CreateAOTargets(uint32_t width, uint32_t height) {
  AmbientOcclusion& a = GetAmbientOcclusion();
  a.width = std::max(width, 1u);
  a.height = std::max(height, 1u);
  a.half_width = std::max(a.width / 2, 1u);
  a.half_height = std::max(a.height / 2, 1u);
  a.history_index = 0;
  a.history_valid = 0;
  a.history_initialised = 0;
  if (a.quality == 0) return;
  const uint32_t rg = qor::gfx::DxgiToEngineFormat(host::gpu::Format::kR8G8Unorm);
  a.result.Create(rg, a.width, a.height, 0, 1, 1, 1);
  a.blur.Create(rg, a.half_width, a.half_height, 0, 1, 1, 1);
  a.previous_half_depth.Create(qor::gfx::DxgiToEngineFormat(host::gpu::Format::kR16Float), a.half_width,
                               a.half_height, 0, 1, 1, 1);
  a.history[0].Create(rg, a.half_width, a.half_height, 0, 1, 1, 1);
  a.history[1].Create(rg, a.half_width, a.half_height, 0, 1, 1, 1);
}

void CreateAmbientOcclusion(uint32_t quality, qor::memory::AllocatorBase* allocator) {
  AmbientOcclusion& a = GetAmbientOcclusion();
  ReleaseAOTargets(a);
  a.quality = quality;
  a.allocator = allocator;
  a.enabled = a.temporal = a.lsao = 1;
  a.previous_scale = 1.0f;
  const RendererState& r = Renderer();
  CreateAOTargets(r.internal_width, r.internal_height);
  if (!a.shaders_found) FindAOShaders(a);
}

void ResizeAmbientOcclusion(uint32_t width, uint32_t height) {
  ReleaseAOTargets(GetAmbientOcclusion());
  CreateAOTargets(width, height);
}

void SetAmbientOcclusionQuality(uint32_t quality) {
  AmbientOcclusion& a = GetAmbientOcclusion();
  if (quality == a.quality) return;
  a.quality = quality;
  const RendererState& r = Renderer();
  ResizeAmbientOcclusion(r.display_width, r.display_height);
}

void ReleaseAmbientOcclusion() {
  AmbientOcclusion& a = GetAmbientOcclusion();
  ReleaseAOTargets(a);
  a.lsao_texture.Release();
  a.constants.Release();
  a.lsao_constants.Release();
  a.shaders_found = false;
}

bool SetLSAOData(const void* block, uint64_t size) {
  AmbientOcclusion& a = GetAmbientOcclusion();
  a.lsao_texture.Release();
  if (block == nullptr || size <= kLSAOImageOffset) return false;
  const auto* bytes = static_cast<const uint8_t*>(block);
  const float min_x = ReadF32(bytes + 196), min_z = ReadF32(bytes + 204);
  const float max_x = ReadF32(bytes + 208), max_z = ReadF32(bytes + 216);
  const float inverse_x = 1.0f / (max_x - min_x), inverse_z = 1.0f / (max_z - min_z);
  // An empty (or non-finite) area has no reciprocal: the block is refused.
  if (!std::isfinite(inverse_x) || !std::isfinite(inverse_z)) return false;
  const uint8_t* image = bytes + kLSAOImageOffset;
  const uint64_t image_size = size - kLSAOImageOffset;
  qor::gfx::QtexHeader header;
  if (qor::gfx::ReadQtexHeader(image, image_size, &header) != 0) return false;
  try {
    qor::gfx::CreateTextureFromImage(a.lsao_texture, image, image_size, 0);
  } catch (int32_t) {
    a.lsao_texture.Release();
    return false;
  }
  LSAOParameters& p = a.lsao_constants.data();
  std::memcpy(p.rows, bytes + 4, sizeof p.rows);
  p.inverse_extent[0] = inverse_x;
  p.inverse_extent[1] = inverse_z;
  p.unused[0] = p.unused[1] = 0.0f;
  a.lsao_dirty = 1;
  return true;
}

bool AmbientOcclusionActive() {
  const AmbientOcclusion& a = GetAmbientOcclusion();
  return a.quality >= 1 && a.enabled != 0;
}

const ColorBuffer* AmbientOcclusionResult() {
  const AmbientOcclusion& a = GetAmbientOcclusion();
  return AmbientOcclusionActive() && a.result.resource != nullptr ? &a.result : nullptr;
}

void UpdateSSAOParam(CommandContext** context, const float (&jitter)[2]) {
  AmbientOcclusion& a = GetAmbientOcclusion();
  const RendererState& r = Renderer();
  const float scale = r.render_scale;
  SSAOParam& p = a.constants.data();
  const uint32_t ws = Scaled(a.half_width, scale), hs = Scaled(a.half_height, scale);
  p.scaled_size[0] = static_cast<float>(ws);
  p.scaled_size[1] = static_cast<float>(hs);
  p.inverse_scaled_size[0] = 1.0f / p.scaled_size[0];
  p.inverse_scaled_size[1] = 1.0f / p.scaled_size[1];
  // The scaled render size against the 1920 x 1080 reference, as every pass of the chain.
  p.reference_scale[0] = static_cast<float>(ScaledExtent(a.width, scale)) / 1920.0f;
  p.reference_scale[1] = static_cast<float>(ScaledExtent(a.height, scale)) / 1080.0f;
  p.random_angle = qor::util::ThreadRandom::Get().NextFloat() * 3.1415f;
  p.unused = 0.0f;
  const float p00 = r.render_camera.projection.m[0][0], p11 = r.render_camera.projection.m[1][1];
  const float i00 = p00 != 0.0f ? 1.0f / p00 : 0.0f, i11 = p11 != 0.0f ? 1.0f / p11 : 0.0f;
  p.projection_scale[0] = -2.0f * i00 / p.scaled_size[0];
  p.projection_scale[1] = 2.0f * i11 / p.scaled_size[1];
  p.projection_offset[0] = i00 - jitter[0] / 2.0f;
  p.projection_offset[1] = -i11 - jitter[1] / 2.0f;
  ScaledUvWindow(p.half_uv, a.half_width, a.half_height, scale);
  ScaledUvWindow(p.half_uv_previous, a.half_width, a.half_height, a.previous_scale);
  a.previous_scale = scale;
  a.constants.Upload(context);
  if (a.lsao && a.lsao_texture.resource != nullptr && (a.lsao_dirty || !a.lsao_constants.created())) {
    a.lsao_constants.Upload(context);
    a.lsao_dirty = 0;
  }
}

void RenderAmbientOcclusion(CommandContext** context, const ColorBuffer& half_linear_depth,
                            const ColorBuffer& linear_depth, const ColorBuffer& half_normals,
                            const ColorBuffer& velocity, const ColorBuffer& previous_velocity,
                            const float (&jitter)[2]) {
  AmbientOcclusion& a = GetAmbientOcclusion();
  if (context == nullptr || *context == nullptr || a.result.resource == nullptr) return;
  CommandContext& c = **context;
  const FullScreenStates states = OpaqueFullScreenStates();
  UnbindTargets(c);
  // 1-2. This frame's history, both cleared to white while none is valid.
  a.history_index ^= 1;
  ColorBuffer& current = a.history[a.history_index];
  ColorBuffer& previous = a.history[a.history_index ^ 1];
  if (!a.history_valid || !a.history_initialised) {
    static constexpr float kWhite[4] = {1.0f, 1.0f, 1.0f, 1.0f};
    c.ClearRenderTarget(a.history[0], kWhite);
    c.ClearRenderTarget(a.history[1], kWhite);
    a.history_valid = a.history_initialised = 1;
  }
  // 3-4.
  UpdateSSAOParam(context, jitter);
  c.SetPSSamplers(0, qor::gfx::LookupRenderState(0, 1, 1, 1));
  c.SetPSSamplers(1, qor::gfx::SamplerBilinearClamp());
  // 5. Occlusion at the scaled half size.
  const uint32_t ws = Scaled(a.half_width, Renderer().render_scale), hs = Scaled(a.half_height, Renderer().render_scale);
  BindTarget(c, current);
  SetViewportAndScissor(c, ws, hs);
  c.SetPSShaderResources(0, half_linear_depth);
  c.SetPSShaderResources(1, half_normals);
  c.SetPSConstantBuffers(0, a.constants.buffer());
  c.SetPSConstantBuffers(1, Renderer().view.constants.buffer());
  const qor::gfx::GraphicsShader* program = a.programs[0];
  if (a.temporal) {
    const bool lsao = a.lsao && a.lsao_texture.resource != nullptr;
    program = a.programs[lsao ? 2 : 1];
    if (lsao) {
      c.SetPSShaderResources(6, a.lsao_texture);
      c.SetPSConstantBuffers(2, a.lsao_constants.buffer());
    }
    c.SetPSShaderResources(2, velocity);
    c.SetPSShaderResources(3, previous);
    c.SetPSShaderResources(4, previous_velocity);
    c.SetPSShaderResources(5, a.previous_half_depth);
  }
  DrawFullScreenTriangle(c, program, states);
  c.UnbindPSResources(1, 6);
  // 6. First blur into the previous history.
  BindTarget(c, previous);
  c.SetPSShaderResources(0, current);
  c.SetPSShaderResources(1, half_linear_depth);
  DrawFullScreenTriangle(c, a.programs[3], states);
  c.UnbindPSResources(0, 2);
  // 7. Second blur into the blur target.
  BindTarget(c, a.blur);
  c.SetPSShaderResources(0, previous);
  c.SetPSShaderResources(1, half_linear_depth);
  DrawFullScreenTriangle(c, a.programs[4], states);
  c.UnbindPSResources(0, 2);
  // 8. Depth-aware upsample to the full render size.
  BindTarget(c, a.result);
  SetViewportAndScissor(c, Scaled(a.width, Renderer().render_scale), Scaled(a.height, Renderer().render_scale));
  c.SetPSShaderResources(0, half_linear_depth);
  c.SetPSShaderResources(1, linear_depth);
  c.SetPSShaderResources(2, a.blur);
  DrawFullScreenTriangle(c, a.programs[5], states);
  c.UnbindPSResources(0, 3);
  // 9. This frame's half depth for the next frame's reprojection.
  qor::gfxt::DrawScreenQuad(context, half_linear_depth, a.previous_half_depth);
}

void RegisterAmbientOcclusionHooks() {
  RegisterEnvironmentGroup(4, &ApplyAmbientOcclusion);
  RegisterLightingConstantsWriter(kAOConstantsSlot, &WriteOcclusionSwitch);
  RegisterLightSetBlockSink(LightSetBlock::kLargeScaleAmbientOcclusion, &ReceiveLSAOBlock);
}

}  // namespace mirra
