// Input-layout look-ups that hit the cache, against std::unordered_map under a mutex
// keyed by the same word sequence.
#include <benchmark/benchmark.h>

#include <array>
#include <cstring>
#include <mutex>
#include <unordered_map>
#include <vector>

#include "graphics_device/device_binding.h"
#include "graphics_device/input_layout_cache.h"

namespace {

namespace gpu = host::gpu;
using namespace qor::gfx;

constexpr uint32_t kKeys = 64;

struct Meshes {
  gpu::Device* device = nullptr;
  gpu::Context* immediate = nullptr;
  VertexShaderStage vs;
  GraphicsShader shader{&vs, nullptr};
  std::vector<std::array<VertexBuffer, 2>> buffers = std::vector<std::array<VertexBuffer, 2>>(kKeys);

  Meshes() {
    gpu::CreateDevice(nullptr, gpu::kDriverHardware, 0, nullptr, 0, &device, nullptr, &immediate);
    BindDevice({device, immediate, nullptr});
    vs.input_mask = 0x9;
    static const uint8_t code[4] = {1, 2, 3, 4};
    vs.bytecode = code;
    vs.bytecode_size = 4;
    InitializeInputLayoutCache();
    for (uint32_t k = 0; k < kKeys; ++k) {
      buffers[k][0].vertex_format_mask = 0x9 | (k << 21);
      buffers[k][0].stride = 20;
      buffers[k][1].vertex_format_mask = 0x4;
      buffers[k][1].stride = 4;
      GetInputLayout(shader, buffers[k].data(), 2);
    }
  }
  ~Meshes() {
    ReleaseInputLayouts();
    UnbindDevice();
    immediate->Release();
    device->Release();
  }
};

void BM_InputLayoutCacheHit(benchmark::State& state) {
  Meshes m;
  uint32_t k = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(GetInputLayout(m.shader, m.buffers[k].data(), 2));
    k = (k + 1) % kKeys;
  }
}
BENCHMARK(BM_InputLayoutCacheHit);

struct Key {
  std::array<uint32_t, 13> words{};
  uint32_t count = 0;
  bool operator==(const Key& o) const { return count == o.count && words == o.words; }
};
struct KeyHash {
  size_t operator()(const Key& k) const {
    size_t h = 0;
    for (uint32_t i = 0; i < k.count; ++i) h = h * 1000003u ^ std::hash<uint32_t>()(k.words[i]);
    return h;
  }
};

void BM_UnorderedMapHit(benchmark::State& state) {
  Meshes m;
  std::unordered_map<Key, InputLayoutRecord, KeyHash> map;
  std::mutex mutex;
  auto key_of = [&](uint32_t k) {
    Key key;
    key.words[0] = m.vs.input_mask;
    key.words[1] = 2;
    key.words[2] = m.buffers[k][0].vertex_format_mask;
    key.words[3] = m.buffers[k][1].vertex_format_mask;
    key.count = 4;
    return key;
  };
  for (uint32_t k = 0; k < kKeys; ++k) map.emplace(key_of(k), InputLayoutRecord{});
  uint32_t k = 0;
  for (auto _ : state) {
    // Built from the buffers each time, as the cache builds its key.
    const Key key = key_of(k);
    std::lock_guard<std::mutex> lock(mutex);
    benchmark::DoNotOptimize(&map.find(key)->second);
    k = (k + 1) % kKeys;
  }
}
BENCHMARK(BM_UnorderedMapHit);

}  // namespace
