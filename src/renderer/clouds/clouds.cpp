#include "renderer/clouds/clouds.h"

#include <algorithm>
#include <cmath>

#include "graphics_device/pixel_format.h"
#include "graphics_device/render_state.h"
#include "graphics_device/texture_image.h"
#include "renderer/clouds/noise_volumes.h"
#include "renderer/environment/environment_application.h"
#include "renderer/environment/light_set.h"
#include "renderer/fog/fog_constants.h"
#include "renderer/frame/full_screen_pass.h"
#include "renderer/frame/scene_targets.h"
#include "scene/display/shader_set.h"

namespace mirra {
namespace {

using qor::gfx::ColorBuffer;
using qor::gfx::CommandContext;

constexpr uint32_t kPattern[kCloudFrameCount][2] = {{0, 0}, {2, 0}, {3, 2}, {2, 2}, {1, 1}, {0, 3}, {2, 3}, {1, 3},
                                                    {1, 2}, {3, 3}, {0, 1}, {3, 1}, {0, 2}, {2, 1}, {3, 0}, {1, 0}};
constexpr float kZero[4] = {0.0f, 0.0f, 0.0f, 0.0f};

// floor(scale x size), at least 1.
uint32_t Scaled(float scale, uint32_t size) {
  const float v = std::floor(scale * static_cast<float>(size));
  return v < 1.0f ? 1u : static_cast<uint32_t>(v);
}

uint32_t Groups(uint32_t size) { return (size + 7) / 8; }

CloudParam MakeDefaults() {
  CloudParam p{};
  p.value12 = 0.1f;
  p.value28 = 0.73f;
  p.value32 = 0.15f;
  p.value36 = 1.4f;
  p.depth_direction = 1.0f;
  p.value48[0] = 1.0f;
  p.value48[1] = 0.15f;
  p.value48[2] = 1.0f;
  p.value48[3] = 1.0f;
  p.planet_radius = 6360000.0f;
  p.layer_bottom = 1500.0f;
  p.layer_top = 2000.0f;
  p.max_march_distance = 40000.0f;
  p.value112 = 0.15f;
  p.value116 = 1.0f;
  return p;
}

void ReceiveCloudTexture(LightSetBlock block, const void* data, uint32_t size) {
  SetCloudTexture(block == LightSetBlock::kCloudTexture0 ? 0 : 1, data, size);
}

// The march and the composite light the clouds and the fog from the atmosphere's tables
// and constants; without them neither runs.
bool AtmospherePresent(const CloudLinks& l) {
  return l.transmittance != nullptr && l.transmittance->resource != nullptr && l.lookup_volume != nullptr &&
         l.lookup_volume->resource != nullptr && l.atmospheric_fog_param != nullptr &&
         l.atmospheric_fog_param->buffer != nullptr;
}

void ReleaseCloudTargets() {
  CloudState& s = GetClouds();
  for (ColorBuffer& h : s.history) h.Release();
  s.march.Release();
  s.no_fog.Release();
}

// The four constant buffers the march and history passes share.
void BindPassConstants(CommandContext& c, const CloudState& s) {
  c.SetCSConstantBuffers(0, *s.links.atmospheric_fog_param);
  c.SetCSConstantBuffers(1, s.params.buffer());
  c.SetCSConstantBuffers(2, Renderer().unjittered_view.constants.buffer());
  c.SetCSConstantBuffers(3, DeferredLightingBuffer().buffer());
}

}  // namespace

CloudState& GetClouds() {
  static CloudState state;
  return state;
}

CloudTargetSize CloudTargetSizes(uint32_t width, uint32_t height) {
  return {{std::max(width / 8, 1u), std::max(height / 8, 1u)}, {std::max(width / 2, 1u), std::max(height / 2, 1u)}};
}

float RadicalInverseBase3(uint32_t index) {
  float result = 0.0f, digit = 1.0f / 3.0f;
  for (; index > 0; index /= 3, digit /= 3.0f) result += static_cast<float>(index % 3) * digit;
  return result;
}

void CloudPatternEntry(uint32_t index, uint32_t (&xy)[2]) {
  xy[0] = kPattern[index % kCloudFrameCount][0];
  xy[1] = kPattern[index % kCloudFrameCount][1];
}

void CloudUVScaleAndClamp(float scale, const ColorBuffer& target, float (&out)[4]) {
  const float w = static_cast<float>(std::max(target.width, 1u)), h = static_cast<float>(std::max(target.height, 1u));
  const float sw = static_cast<float>(Scaled(scale, target.width)), sh = static_cast<float>(Scaled(scale, target.height));
  out[0] = sw / w;
  out[1] = sh / h;
  out[2] = (sw - 0.5f) / w;
  out[3] = (sh - 0.5f) / h;
}

void CreateCloudTargets(uint32_t width, uint32_t height) {
  CloudState& s = GetClouds();
  const CloudTargetSize size = CloudTargetSizes(width, height);
  const uint32_t f = qor::gfx::DxgiToEngineFormat(host::gpu::Format::kR16G16B16A16Float);
  for (ColorBuffer& h : s.history) h.Create(f, size.history[0], size.history[1], 1, 1, 1, 1);
  s.march.Create(f, size.march[0], size.march[1], 1, 1, 1, 1);
  if (s.no_fog.resource == nullptr) s.no_fog.CreateVolume(f, 1, 1, 1, 0, 1);
  s.history_index = 0;
  s.frame_index = 0;
  s.first_frame = 1;
}

void CreateClouds(uint32_t width, uint32_t height) {
  CloudState& s = GetClouds();
  ReleaseCloudTargets();
  CreateCloudTargets(width, height);
  s.defaults = MakeDefaults();
  s.params.data() = s.defaults;
  s.wind_speed = 15.0f;
  s.wind_direction[0] = 1.0f;
  s.wind_direction[1] = 0.0f;
  s.enabled = 0;
  s.camera_above = 0;
  s.links = CloudLinks{};
  s.march_below = qor::gfxt::FindComputeShader(kCloudMarchBelowCompute);
  s.march_above = qor::gfxt::FindComputeShader(kCloudMarchAboveCompute);
  s.history_program = qor::gfxt::FindComputeShader(kCloudHistoryCompute);
  s.composite = FindGraphicsProgram(kFogAndCloudCompositeProgram);
  RegisterLightSetBlockSink(LightSetBlock::kCloudTexture0, &ReceiveCloudTexture);
  RegisterLightSetBlockSink(LightSetBlock::kCloudTexture1, &ReceiveCloudTexture);
  // The fog group has one applier, the fog's; the clouds take their share through it and
  // hand the fog block their values.
  RegisterFogGroupApplier(kFogSourceClouds, &ApplyCloudFogGroup);
  RegisterFogSource(kFogSourceClouds, &CloudFogSource);
}

void ResizeClouds(uint32_t width, uint32_t height) {
  ReleaseCloudTargets();
  CreateCloudTargets(width, height);
}

void ReleaseClouds() {
  CloudState& s = GetClouds();
  ReleaseCloudTargets();
  for (qor::gfx::Texture& t : s.textures) t.Release();
  s.params.Release();
  // The programs live in the shader tables, which may be rebuilt before the next renderer.
  s.march_below = s.march_above = s.history_program = nullptr;
  s.composite = nullptr;
  s.enabled = 0;
  s.links = CloudLinks{};
  // A light set applied without a renderer makes no cloud textures.
  RegisterLightSetBlockSink(LightSetBlock::kCloudTexture0, nullptr);
  RegisterLightSetBlockSink(LightSetBlock::kCloudTexture1, nullptr);
}

void ApplyCloudFogGroup(const EnvironmentParameters& active) { GetClouds().enabled = active.fog.e.enabled != 0; }

void CloudFogSource(FogSources& f) {
  const CloudState& s = GetClouds();
  const NoiseVolumes& n = GetNoiseVolumes();
  f.clouds_enabled = s.enabled;
  f.first_cloud_texture = s.textures[0].resource != nullptr ? 1 : 0;
  f.camera_above_cloud_base = s.camera_above;
  f.wind_direction[0] = s.wind_direction[0];
  f.wind_direction[1] = s.wind_direction[1];
  f.fog_noise = n.fog.resource != nullptr ? &n.fog : nullptr;
  f.base_cloud_noise = n.base_cloud.resource != nullptr ? &n.base_cloud : nullptr;
}

void SetCloudTexture(uint32_t index, const void* image, uint64_t size) {
  if (index > 1) return;
  qor::gfx::Texture& t = GetClouds().textures[index];
  t.Release();
  qor::gfx::QtexHeader h;
  if (image == nullptr || qor::gfx::ReadQtexHeader(image, size, &h) != 0) return;
  try {
    qor::gfx::CreateTextureFromImage(t, image, h.total_size, 0);
  } catch (int32_t) {
    t.Release();
  }
}

void UpdateCloudParams(CommandContext** context, const SunRecord& sun, float time) {
  CloudState& s = GetClouds();
  const RendererState& r = Renderer();
  CloudParam& p = s.params.data();
  for (int i = 0; i < 3; ++i) {
    p.sun_direction[i] = sun.direction[i];
    p.sun_colour[i] = sun.colour[i] * sun.intensity;
  }
  p.depth_direction = r.render_camera.reversed_depth != 0 ? 0.0f : 1.0f;
  p.wind_offset[0] = s.wind_direction[0] * s.wind_speed * time;
  p.wind_offset[1] = s.wind_direction[1] * s.wind_speed * time;
  const qor::gfxt::SceneView& view = r.unjittered_view;
  const float sw2 = static_cast<float>(Scaled(view.scale, s.history[0].width));
  const float sh2 = static_cast<float>(Scaled(view.scale, s.history[0].height));
  p.half_size[0] = sw2;
  p.half_size[1] = sh2;
  p.half_size[2] = 1.0f / sw2;
  p.half_size[3] = 1.0f / sh2;
  CloudUVScaleAndClamp(view.scale, s.march, p.march_uv);
  CloudUVScaleAndClamp(view.scale, s.history[0], p.history_uv);
  CloudUVScaleAndClamp(view.previous_scale, s.history[0], p.previous_history_uv);
  p.march_jitter = RadicalInverseBase3(s.frame_index);
  s.frame_index = (s.frame_index + 1) % kCloudFrameCount;
  CloudPatternEntry(s.frame_index, p.pixel_offset);
  UploadCloudParams(context);
  s.camera_above = r.render_camera.eye[1] - s.links.environment_base_height > p.layer_bottom ? 1 : 0;
}

void UploadCloudParams(CommandContext** context) { GetClouds().params.Upload(context); }

void RenderClouds(CommandContext** context, const ColorBuffer& depth) {
  CloudState& s = GetClouds();
  if (context == nullptr || *context == nullptr) return;
  if (!s.enabled || s.textures[0].resource == nullptr) {
    if (!s.params.created()) UploadCloudParams(context);
    return;
  }
  qor::gfx::ComputeShader* march = s.camera_above ? s.march_above : s.march_below;
  if (march == nullptr || s.history_program == nullptr || s.march.resource == nullptr || !AtmospherePresent(s.links))
    return;
  CommandContext& c = **context;
  s.history_index ^= 1;
  const ColorBuffer& current = s.history[s.history_index];
  const ColorBuffer& previous = s.history[s.history_index ^ 1];
  if (s.first_frame) {
    c.ClearRenderTarget(previous, kZero);
    s.first_frame = 0;
  }
  const NoiseVolumes& n = GetNoiseVolumes();
  const qor::gfxt::SceneView& view = Renderer().unjittered_view;
  qor::gfx::SamplerHandle* clamp = qor::gfx::LookupRenderState(2, 1, 1, 1);
  qor::gfx::SamplerHandle* wrap = qor::gfx::LookupRenderState(2, 0, 0, 0);

  // The march at one eighth of the target.
  c.SetComputeShader(*march);
  c.SetCSUnorderedAccessViews(0, s.march, 0);
  c.SetCSShaderResources(0, *s.links.transmittance);
  c.SetCSShaderResources(1, n.base_cloud);
  c.SetCSShaderResources(2, n.cloud_detail);
  c.SetCSShaderResources(3, n.cloud_weather);
  c.SetCSShaderResources(4, *s.links.lookup_volume);
  c.SetCSShaderResources(6, s.textures[0]);
  c.SetCSShaderResources(7, depth);
  c.SetCSSamplers(0, clamp);
  c.SetCSSamplers(1, wrap);
  BindPassConstants(c, s);
  c.Dispatch(Groups(Scaled(view.scale, s.march.width)), Groups(Scaled(view.scale, s.march.height)), 1);

  // This frame's march folded into the history; taking the history as the view to write
  // frees the march target for reading.
  c.SetComputeShader(*s.history_program);
  c.SetCSUnorderedAccessViews(0, current, 0);
  c.SetCSShaderResources(0, s.march);
  c.SetCSShaderResources(1, previous);
  c.SetCSSamplers(0, clamp);
  BindPassConstants(c, s);
  c.Dispatch(Groups(Scaled(view.scale, current.width)), Groups(Scaled(view.scale, current.height)), 1);
  c.UnbindCSUnorderedAccess(0, 1);
  c.UnbindCSResources(0, 6);
}

bool FogOrCloudsApply() {
  const CloudState& s = GetClouds();
  const CloudLinks& l = s.links;
  if (!l.first_fog_flag) return false;
  const bool clouds = s.enabled && s.textures[0].resource != nullptr;
  return l.volumetric_fog_active || l.second_fog_flag || (l.atmospheric_fog_enabled && (l.lookup_volume_enabled || clouds));
}

bool ApplyFogAndClouds(CommandContext** context, ColorBuffer& target, const ColorBuffer& colour,
                       const ColorBuffer& depth) {
  CloudState& s = GetClouds();
  if (context == nullptr || *context == nullptr || !FogOrCloudsApply() || !AtmospherePresent(s.links)) return false;
  CommandContext& c = **context;
  const RendererState& r = Renderer();
  BindTarget(c, target);
  SetViewportAndScissor(c, static_cast<uint32_t>(std::max(r.view.scaled_size[0], 1)),
                        static_cast<uint32_t>(std::max(r.view.scaled_size[1], 1)));
  c.SetPSShaderResources(0, depth);
  c.SetPSShaderResources(1, GetSceneTargets().scene_depth);
  c.SetPSShaderResources(2, *s.links.lookup_volume);
  c.SetPSShaderResources(3, colour);
  const qor::gfx::GPUResource* fog = s.links.volumetric_fog_result;
  c.SetPSShaderResources(4, fog != nullptr && fog->resource != nullptr ? *fog : s.no_fog);
  c.SetPSShaderResources(5, s.history[s.history_index]);
  c.SetPSSamplers(0, qor::gfx::LookupRenderState(2, 1, 1, 1));
  c.SetPSConstantBuffers(0, *s.links.atmospheric_fog_param);
  c.SetPSConstantBuffers(1, r.view.constants.buffer());
  c.SetPSConstantBuffers(2, DeferredLightingBuffer().buffer());
  if (!s.params.created()) UploadCloudParams(context);
  c.SetPSConstantBuffers(3, s.params.buffer());
  const bool drew = DrawFullScreenTriangle(c, s.composite, OpaqueFullScreenStates());
  UnbindTargets(c);
  c.UnbindPSResources(0, 6);
  return drew;
}

}  // namespace mirra
