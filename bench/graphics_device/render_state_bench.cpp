// Lazy sampler-table look-ups of filled slots, against std::unordered_map keyed by the
// packed four codes.
#include <benchmark/benchmark.h>

#include <unordered_map>

#include "graphics_device/device_binding.h"
#include "graphics_device/render_state.h"

namespace {

namespace gpu = host::gpu;
using namespace qor::gfx;

struct Device {
  gpu::Device* device = nullptr;
  gpu::Context* immediate = nullptr;
  Device() {
    gpu::CreateDevice(nullptr, gpu::kDriverHardware, 0, nullptr, 0, &device, nullptr, &immediate);
    BindDevice({device, immediate, nullptr});
    CreatePredefinedRenderStates();
  }
  ~Device() {
    ReleaseRenderStates();
    UnbindDevice();
    immediate->Release();
    device->Release();
  }
};

void BM_LazySamplerLookup(benchmark::State& state) {
  Device d;
  for (uint32_t i = 0; i < 135; ++i) LookupRenderState(i % 5, i / 45, i / 15 % 3, i / 5 % 3);
  uint32_t i = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(LookupRenderState(i % 5, i / 45, i / 15 % 3, i / 5 % 3));
    i = i == 134 ? 0 : i + 1;
  }
}
BENCHMARK(BM_LazySamplerLookup);

void BM_UnorderedMapSamplerLookup(benchmark::State& state) {
  std::unordered_map<uint32_t, SamplerHandle*> map;
  static SamplerHandle slots[135];
  auto key = [](uint32_t i) { return (i % 5) | (i / 45) << 8 | (i / 15 % 3) << 16 | (i / 5 % 3) << 24; };
  for (uint32_t i = 0; i < 135; ++i) map.emplace(key(i), &slots[i]);
  uint32_t i = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(map.find(key(i))->second);
    i = i == 134 ? 0 : i + 1;
  }
}
BENCHMARK(BM_UnorderedMapSamplerLookup);

}  // namespace
