#include "renderer/fog/volumetric_fog.h"

#include <algorithm>
#include <cmath>

#include "graphics_device/graphics_device.h"
#include "graphics_device/pixel_format.h"
#include "graphics_device/render_state.h"
#include "graphics_device/texture_image.h"
#include "renderer/environment/environment_application.h"
#include "renderer/fog/fog_constants.h"
#include "renderer/frame/full_screen_pass.h"
#include "renderer/frame/renderer_state.h"
#include "renderer/lighting/clustered_shading.h"
#include "renderer/shadow/shadow_cascades.h"
#include "scene/display/shader_set.h"

namespace mirra {
namespace {

using qor::gfx::ColorBuffer;
using qor::gfx::CommandContext;

constexpr uint32_t kPrograms[kFogPrograms] = {kFogClearCompute, kFogInjectTextureCompute, kFogInjectCompute,
                                              kFogInjectQuarterDepthCompute, kFogIntegrateCompute};
constexpr float kMaxFogRange = 200.0f;

uint32_t Groups(uint32_t n, uint32_t size) { return (n + size - 1) / size; }

// floor(scale x size), at least 1.
uint32_t Scaled(float scale, uint32_t size) {
  const float v = std::floor(scale * static_cast<float>(size));
  return v < 1.0f ? 1u : static_cast<uint32_t>(v);
}

}  // namespace

void FogVolumeUv(float scale, const uint32_t (&size)[3], float (&out)[4]) {
  const float w = static_cast<float>(std::max(size[0], 1u)), h = static_cast<float>(std::max(size[1], 1u));
  const float sw = static_cast<float>(Scaled(scale, size[0])), sh = static_cast<float>(Scaled(scale, size[1]));
  out[0] = sw / w;
  out[1] = sh / h;
  out[2] = (sw - 0.5f) / w;
  out[3] = (sh - 0.5f) / h;
}

VolumetricFogState& GetVolumetricFog() {
  static VolumetricFogState state;
  return state;
}

FogVolumeLayout FogLayoutOf(uint32_t quality) {
  switch (quality) {
    case 0: return {};
    case 1: return {16, 32};
    case 2: return {16, 64};
    default: return {8, 64};
  }
}

void FogVolumeSize(uint32_t quality, uint32_t width, uint32_t height, uint32_t (&size)[3]) {
  const FogVolumeLayout l = FogLayoutOf(quality);
  if (l.tile == 0) {
    size[0] = size[1] = size[2] = 0;
    return;
  }
  size[0] = Groups(std::max(width, 1u), l.tile);
  size[1] = Groups(std::max(height, 1u), l.tile);
  size[2] = l.slices;
}

float RadicalInverse(uint32_t n, uint32_t base) {
  if (base < 2) return 0.0f;
  double result = 0.0, place = 1.0 / base;
  for (; n != 0; n /= base, place /= base) result += static_cast<double>(n % base) * place;
  return static_cast<float>(result);
}

void CreateFogVolumes(uint32_t width, uint32_t height) {
  VolumetricFogState& f = GetVolumetricFog();
  FogVolumeSize(f.quality, width, height, f.volume_size);
  if (f.quality > 0) {
    const uint32_t rgba = qor::gfx::DxgiToEngineFormat(host::gpu::Format::kR16G16B16A16Float);
    for (ColorBuffer& v : f.volumes) v.CreateVolume(rgba, f.volume_size[0], f.volume_size[1], f.volume_size[2], 0, 1);
    f.zero_volume.CreateVolume(rgba, 1, 1, 1, 0, 1);
    const uint32_t w4 = std::max(width / 4, 1u), h4 = std::max(height / 4, 1u);
    f.quarter_mask.Create(qor::gfx::DxgiToEngineFormat(host::gpu::Format::kR8Unorm), w4, h4, 0, 1, 1, 1);
    f.quarter_depth.Create(qor::gfx::DxgiToEngineFormat(host::gpu::Format::kD16Unorm), w4, h4, 1, 1);
  }
  f.volume_clear_pending = 1;
}

void ReleaseFogVolumes() {
  VolumetricFogState& f = GetVolumetricFog();
  for (ColorBuffer& v : f.volumes) v.Release();
  f.zero_volume.Release();
  f.quarter_mask.Release();
  f.quarter_depth.Release();
}

void CreateVolumetricFog(uint32_t quality, uint32_t width, uint32_t height) {
  VolumetricFogState& f = GetVolumetricFog();
  f.settings = VolumetricFogSettings{};
  f.stage = StageFog{};
  GetAtmosphericFogSettings() = AtmosphericFogSettings{};
  f.quality = quality;
  f.quarter_depth_drawn = 0;
  f.fog_index = 0;
  f.previous_scale = 1.0f;
  ReleaseFogVolumes();
  CreateFogVolumes(width, height);
  if (!f.shaders_found) {
    for (uint32_t i = 0; i < kFogPrograms; ++i) f.programs[i] = qor::gfxt::FindComputeShader(kPrograms[i]);
    f.shaders_found = true;
  }
  RegisterFogHooks();
}

void ReleaseVolumetricFog() {
  VolumetricFogState& f = GetVolumetricFog();
  ReleaseFogVolumes();
  f.fog_texture.Release();
  f.params.Release();
  // The programs live in the shader tables, which may be rebuilt before the next renderer.
  f.shaders_found = false;
}

void SetVolumetricFogQuality(uint32_t quality, uint32_t width, uint32_t height) {
  VolumetricFogState& f = GetVolumetricFog();
  if (quality == f.quality) return;
  f.quality = quality;
  ReleaseFogVolumes();
  CreateFogVolumes(width, height);
}

void SetStageFog(const StageFog& stage) { GetVolumetricFog().stage = stage; }

void ReceiveFogTexture(const void* image, uint32_t size) {
  VolumetricFogState& f = GetVolumetricFog();
  f.fog_texture.Release();
  qor::gfx::QtexHeader header;
  if (image == nullptr || qor::gfx::CurrentDevice() == nullptr || qor::gfx::ReadQtexHeader(image, size, &header) != 0)
    return;
  try {
    qor::gfx::CreateTextureFromImage(f.fog_texture, image, size, 0);
  } catch (int32_t) {
    // An image the device refuses leaves the fog without a texture.
    f.fog_texture.Release();
  }
}

void ApplyVolumetricFogSection(const FogDSection& section) {
  VolumetricFogSettings& s = GetVolumetricFog().settings;
  s.enabled = section.enabled != 0 ? 1 : 0;
  s.density = section.values[0];
  s.a = section.values[1];
  s.b = section.values[2];
  s.c = section.values[3];
  s.d = section.values[4];
  s.e = section.values[5];
}

float VolumetricFogRange() { return std::min(GetShadowCascades().frame_shadow_distance, kMaxFogRange); }

bool VolumetricFogActive() {
  const VolumetricFogState& f = GetVolumetricFog();
  return f.quality > 0 && f.settings.enabled != 0;
}

const ColorBuffer* VolumetricFogResult() {
  const VolumetricFogState& f = GetVolumetricFog();
  const ColorBuffer& v = f.volumes[f.fog_index ^ 1];
  return VolumetricFogActive() && v.resource != nullptr ? &v : nullptr;
}

void UpdateVolumetricFogParam(CommandContext** context) {
  VolumetricFogState& f = GetVolumetricFog();
  const float scale = Renderer().view.scale;
  VolumetricFogParam& p = f.params.data();
  p = VolumetricFogParam{};
  p.scaled_size[0] = Scaled(scale, f.volume_size[0]);
  p.scaled_size[1] = Scaled(scale, f.volume_size[1]);
  p.slices = std::max(f.volume_size[2], 1u);
  p.range = VolumetricFogRange();
  p.inverse_size[0] = 2.0f / static_cast<float>(p.scaled_size[0]);
  p.inverse_size[1] = -2.0f / static_cast<float>(p.scaled_size[1]);
  p.inverse_size[2] = 1.0f / static_cast<float>(p.slices);
  const VolumetricFogSettings& s = f.settings;
  p.density = s.density * 0.03f;
  p.setting_c = s.c;
  p.setting_d = s.d;
  p.setting_e = s.e;
  p.setting_b = s.b;
  const uint32_t n = qor::gfx::Gfx().present_count.load(std::memory_order_relaxed) % 16;
  for (uint32_t i = 0; i < 3; ++i) p.jitter[i] = RadicalInverse(n, 2 + i);
  p.setting_a = s.a;
  std::copy(f.stage.vector_a, f.stage.vector_a + 3, p.stage_vector_a);
  std::copy(f.stage.vector_b, f.stage.vector_b + 3, p.stage_vector_b);
  p.stage_value0 = f.stage.values[0];
  p.stage_value1 = f.stage.values[1];
  p.stage_value2 = f.stage.values[2];
  p.tile_width = FogLayoutOf(f.quality).tile;
  if (f.quarter_depth_drawn != 0) {
    p.quarter_size[0] = f.quarter_depth.width;
    p.quarter_size[1] = f.quarter_depth.height;
  }
  std::copy(s.f, s.f + 4, p.quadruple_f);
  FogVolumeUv(f.previous_scale, f.volume_size, p.previous_uv);
  f.previous_scale = scale;
  f.params.Upload(context);
}

bool PrepareQuarterDepth(CommandContext& c, bool reversed_depth) {
  VolumetricFogState& f = GetVolumetricFog();
  if (f.quarter_mask.resource == nullptr || f.quarter_depth.resource == nullptr) return false;
  constexpr float kZero[4] = {0.0f, 0.0f, 0.0f, 0.0f};
  c.ClearRenderTarget(f.quarter_mask, kZero);
  c.ClearDepthStencil(f.quarter_depth, reversed_depth ? 0.0f : 1.0f, 0, 0);
  ColorBuffer* targets[1] = {&f.quarter_mask};
  c.SetRenderTargets(targets, 1, &f.quarter_depth);
  SetViewportAndScissor(c, f.quarter_mask.width, f.quarter_mask.height);
  return true;
}

void RenderVolumetricFog(CommandContext** context) {
  VolumetricFogState& f = GetVolumetricFog();
  if (!VolumetricFogActive() || context == nullptr || *context == nullptr || f.volumes[0].resource == nullptr ||
      f.volumes[1].resource == nullptr) {
    f.quarter_depth_drawn = 0;
    return;
  }
  CommandContext& c = **context;
  const RendererState& r = Renderer();
  // 1-2. The constants, then the flip: the new index is this frame's injection.
  UpdateVolumetricFogParam(context);
  f.fog_index ^= 1;
  const ColorBuffer& current = f.volumes[f.fog_index];
  const ColorBuffer& history = f.volumes[f.fog_index ^ 1];
  const qor::gfx::ConstantBuffer& params = f.params.buffer();
  // 3. A new history starts cleared.
  if (f.volume_clear_pending != 0) {
    if (f.programs[0] != nullptr) {
      c.SetComputeShader(*f.programs[0]);
      c.SetCSUnorderedAccessViews(0, history, 0xFFFFFFFFu);
      c.SetCSConstantBuffers(0, params);
      c.Dispatch(Groups(f.volume_size[0], 4), Groups(f.volume_size[1], 4), Groups(f.volume_size[2], 4));
      c.UnbindCSUnorderedAccess(0, 1);
    }
    f.volume_clear_pending = 0;
  }
  // 4. Injection: with the quarter pair when drawn, else with the fog texture when present.
  const FogSources sources = GatherFogSources();
  const bool quarter = f.quarter_depth_drawn != 0;
  const bool textured = f.fog_texture.resource != nullptr;
  qor::gfx::ComputeShader* inject = f.programs[quarter ? 3 : textured ? 1 : 2];
  const ShadowCascades& s = GetShadowCascades();
  const ClusteredShading& clusters = GetClusteredShading();
  const VolumetricFogParam& p = f.params.data();
  // Noise the clouds have not supplied (no source registered, or none made yet) and the
  // quarter variant's absent fog texture read as zero, as an unbound view would; the
  // zero volume fills the binding.
  const auto noise = [&f](const qor::gfx::GPUResource* r) -> const qor::gfx::GPUResource* {
    return r != nullptr && r->resource != nullptr ? r : &f.zero_volume;
  };
  if (inject != nullptr) {
    c.SetComputeShader(*inject);
    c.SetCSConstantBuffers(0, params);
    c.SetCSConstantBuffers(1, r.view.constants.buffer());
    c.SetCSConstantBuffers(2, DeferredLightingBuffer().buffer());
    c.SetCSConstantBuffers(3, ClusteredShadingBuffer().buffer());
    c.SetCSUnorderedAccessViews(0, current, 0xFFFFFFFFu);
    const qor::gfx::GPUResource* resources[10] = {&history,
                                                  s.shadow_map.resource != nullptr ? &s.shadow_map : nullptr,
                                                  noise(sources.fog_noise),
                                                  &clusters.lights,
                                                  &clusters.block_mask,
                                                  &clusters.light_mask,
                                                  textured ? static_cast<const qor::gfx::GPUResource*>(&f.fog_texture) : quarter ? &f.zero_volume : nullptr,
                                                  noise(sources.base_cloud_noise),
                                                  quarter ? &f.quarter_depth : nullptr,
                                                  quarter ? &f.quarter_mask : nullptr};
    for (uint32_t i = 0; i < 10; ++i)
      if (resources[i] != nullptr && resources[i]->resource != nullptr) c.SetCSShaderResources(i, *resources[i]);
    c.SetCSSamplers(0, qor::gfx::SamplerBilinearClamp());
    c.SetCSSamplers(1, qor::gfx::SamplerBilinearWrap());
    c.SetCSSamplers(2, qor::gfx::SamplerShadowBilinear());
    c.Dispatch(Groups(p.scaled_size[0], 4), Groups(p.scaled_size[1], 4), Groups(p.slices, 4));
  }
  // 5. The history is written next, so it leaves the resource slots first.
  c.UnbindCSResources(0, 1);
  c.UnbindCSUnorderedAccess(0, 1);
  // 6. Integration of this frame's injection into the history volume.
  if (f.programs[4] != nullptr) {
    c.SetComputeShader(*f.programs[4]);
    c.SetCSUnorderedAccessViews(0, history, 0xFFFFFFFFu);
    c.SetCSShaderResources(0, current);
    c.SetCSConstantBuffers(0, params);
    c.Dispatch(Groups(p.scaled_size[0], 8), Groups(p.scaled_size[1], 8), 1);
  }
  // 7.
  UnbindResourceRange(c, qor::gfx::ShaderStage::kCompute, 0, 32);
  c.UnbindCSUnorderedAccess(0, 1);
  f.quarter_depth_drawn = 0;
}

}  // namespace mirra
