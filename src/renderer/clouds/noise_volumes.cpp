#include "renderer/clouds/noise_volumes.h"

#include "graphics_device/pixel_format.h"
#include "scene/display/shader_set.h"

namespace mirra {
namespace {

using qor::gfx::ColorBuffer;

uint32_t Engine(host::gpu::Format f) { return qor::gfx::DxgiToEngineFormat(f); }

uint32_t Groups(uint32_t size, uint32_t group) { return (size + group - 1) / group; }

// One generator over one volume: its constants in slot 0, the volume as the only
// unordered-access view.
void Generate(qor::gfx::CommandContext& c, qor::gfx::ComputeShader* program, const ColorBuffer& volume,
              const qor::gfx::ConstantBuffer& constants, uint32_t x, uint32_t y, uint32_t z) {
  if (program == nullptr || volume.resource == nullptr) return;
  c.SetComputeShader(*program);
  c.SetCSUnorderedAccessViews(0, volume, 0);
  c.SetCSConstantBuffers(0, constants);
  c.Dispatch(x, y, z);
}

}  // namespace

NoiseVolumes& GetNoiseVolumes() {
  static NoiseVolumes volumes;
  return volumes;
}

BaseCloudNoiseConstants MakeBaseCloudNoiseConstants() {
  return {7, 0.55f, 2, 0.05f, {8, 19, 32}, 1.0f, 0.34f, {12, 19, 25, 30, 37}, 1.0f, 0.324f};
}

CloudDetailNoiseConstants MakeCloudDetailNoiseConstants() { return {{4, 6, 9, 18, 21, 23, 26, 27, 29}, {0, 0, 0}}; }

CloudWeatherNoiseConstants MakeCloudWeatherNoiseConstants() {
  return {0, 35, 0.5f, 2, 0.085f, 10, {0, 0}, 8, 0.5f, 2, {0.2f, 0.25f, 0.45f}, {0, 0}};
}

FogNoiseConstants MakeFogNoiseConstants() { return {7, 0.5f, 2, 0.05f, {1.0f, 0.3f, 0.05f, 0.36f}}; }

void CreateNoiseVolumes() {
  NoiseVolumes& n = GetNoiseVolumes();
  const uint32_t ids[4] = {kBaseCloudNoiseCompute, kCloudDetailNoiseCompute, kCloudWeatherNoiseCompute,
                           kFogNoiseCompute};
  for (int i = 0; i < 4; ++i) n.generators[i] = qor::gfxt::FindComputeShader(ids[i]);
  ReleaseNoiseVolumes();
  using F = host::gpu::Format;
  n.base_cloud.CreateVolume(Engine(F::kR16Unorm), 64, 64, 64, 0, 1);
  n.cloud_detail.CreateVolume(Engine(F::kR16Unorm), 32, 32, 32, 0, 1);
  n.cloud_weather.Create(Engine(F::kR8G8B8A8Unorm), 1024, 1024, 1, 1, 1, 1);
  n.fog.CreateVolume(Engine(F::kR8Unorm), 64, 64, 64, 0, 1);
  n.base_constants.data() = MakeBaseCloudNoiseConstants();
  n.detail_constants.data() = MakeCloudDetailNoiseConstants();
  n.weather_constants.data() = MakeCloudWeatherNoiseConstants();
  n.fog_constants.data() = MakeFogNoiseConstants();
  n.pending = 1;
}

void GenerateNoiseVolumes(qor::gfx::CommandContext** context) {
  NoiseVolumes& n = GetNoiseVolumes();
  if (!n.pending || context == nullptr || *context == nullptr) return;
  qor::gfx::CommandContext& c = **context;
  n.base_constants.Upload(context);
  n.detail_constants.Upload(context);
  n.weather_constants.Upload(context);
  n.fog_constants.Upload(context);
  Generate(c, n.generators[0], n.base_cloud, n.base_constants.buffer(), Groups(64, 8), Groups(64, 8), Groups(64, 8));
  Generate(c, n.generators[1], n.cloud_detail, n.detail_constants.buffer(), Groups(32, 8), Groups(32, 8),
           Groups(32, 8));
  c.UnbindCSUnorderedAccess(0, 1);
  Generate(c, n.generators[2], n.cloud_weather, n.weather_constants.buffer(), 1024 / 16, 1024 / 16, 1);
  c.UnbindCSUnorderedAccess(0, 1);
  Generate(c, n.generators[3], n.fog, n.fog_constants.buffer(), Groups(64, 8), Groups(64, 8), Groups(64, 8));
  // The fog volume is read by the fog passes later in the frame: no view of it stays bound
  // for writing.
  c.UnbindCSUnorderedAccess(0, 1);
  n.pending = 0;
}

void ReleaseNoiseVolumes() {
  NoiseVolumes& n = GetNoiseVolumes();
  for (ColorBuffer* v : {&n.base_cloud, &n.cloud_detail, &n.cloud_weather, &n.fog}) v->Release();
  n.base_constants.Release();
  n.detail_constants.Release();
  n.weather_constants.Release();
  n.fog_constants.Release();
  n.pending = 0;
}

}  // namespace mirra
