#pragma once
// The four noise volumes the clouds and the volumetric fog sample: generated once on the
// GPU from fixed generator constants on the first frame after they were made.
#include <cstddef>
#include <cstdint>

#include "graphics_device/command_context.h"
#include "graphics_device/pixel_buffer.h"
#include "renderer/resources/constant_buffers.h"

namespace mirra {

inline constexpr uint32_t kBaseCloudNoiseCompute = 0x3DDB73DD;
inline constexpr uint32_t kCloudDetailNoiseCompute = 0xAA0AD44F;
inline constexpr uint32_t kCloudWeatherNoiseCompute = 0xE1C784A0;
inline constexpr uint32_t kFogNoiseCompute = 0x0C8AAAEA;

// Generator inputs; every word is fixed (what each means is the generator's business).
struct BaseCloudNoiseConstants {
  uint32_t octaves;
  float persistence;
  uint32_t seed;
  float threshold;
  uint32_t cells[3];
  float weight;
  float erosion;
  uint32_t periods[5];
  float scale;
  float bias;
};
static_assert(sizeof(BaseCloudNoiseConstants) == 64);
static_assert(offsetof(BaseCloudNoiseConstants, cells) == 16 && offsetof(BaseCloudNoiseConstants, periods) == 36);

struct CloudDetailNoiseConstants {
  uint32_t periods[9];
  uint32_t unused[3];
};
static_assert(sizeof(CloudDetailNoiseConstants) == 48);

struct CloudWeatherNoiseConstants {
  uint32_t first_seed;
  uint32_t first_period;
  float first_persistence;
  uint32_t first_octaves;
  float first_threshold;
  uint32_t second_period;
  uint32_t flags[2];
  uint32_t third_period;
  float third_persistence;
  uint32_t third_octaves;
  float coverage[3];
  uint32_t unused[2];
};
static_assert(sizeof(CloudWeatherNoiseConstants) == 64);
static_assert(offsetof(CloudWeatherNoiseConstants, third_period) == 32 &&
              offsetof(CloudWeatherNoiseConstants, coverage) == 44);

struct FogNoiseConstants {
  uint32_t octaves;
  float persistence;
  uint32_t seed;
  float threshold;
  float values[4];
};
static_assert(sizeof(FogNoiseConstants) == 32);

struct NoiseVolumes {
  qor::gfx::ColorBuffer base_cloud;     // 64^3 R16_UNORM
  qor::gfx::ColorBuffer cloud_detail;   // 32^3 R16_UNORM
  qor::gfx::ColorBuffer cloud_weather;  // 1024^2 R8G8B8A8_UNORM
  qor::gfx::ColorBuffer fog;            // 64^3 R8_UNORM
  qor::gfxt::RendererConstantBuffer<BaseCloudNoiseConstants> base_constants{"BaseCloudNoiseConstants"};
  qor::gfxt::RendererConstantBuffer<CloudDetailNoiseConstants> detail_constants{"CloudDetailNoiseConstants"};
  qor::gfxt::RendererConstantBuffer<CloudWeatherNoiseConstants> weather_constants{"CloudWeatherNoiseConstants"};
  qor::gfxt::RendererConstantBuffer<FogNoiseConstants> fog_constants{"FogNoiseConstants"};
  // Generators in the order base, detail, weather, fog; null when missing.
  qor::gfx::ComputeShader* generators[4] = {};
  uint8_t pending = 0;
};

NoiseVolumes& GetNoiseVolumes();

// The fixed generator blocks.
BaseCloudNoiseConstants MakeBaseCloudNoiseConstants();
CloudDetailNoiseConstants MakeCloudDetailNoiseConstants();
CloudWeatherNoiseConstants MakeCloudWeatherNoiseConstants();
FogNoiseConstants MakeFogNoiseConstants();

// Finds the generators, makes the four volumes and their constants; generation pending.
void CreateNoiseVolumes();
// While generation is pending: one dispatch per volume, then nothing more until the
// volumes are made again. A volume whose generator is missing stays as created (zero).
void GenerateNoiseVolumes(qor::gfx::CommandContext** context);
void ReleaseNoiseVolumes();

}  // namespace mirra
