// The clustered-light step over 512 visible lights (pack both light buffers into the
// frame's upload memory, fill and upload the constants, record the assignment dispatch)
// against a memcpy of the same bytes. Both sides are timed by hand around their own work
// and start from the same memory state, right after the device replayed the step's list
// (whose assignment dispatch sweeps the cluster buffers through the caches); the replay
// itself is the device's work and stays outside the time.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstring>
#include <string>
#include <vector>

#include "graphics_device/frame_submission.h"
#include "graphics_device/context_pool.h"
#include "graphics_device/graphics_device.h"
#include "host/gpu/device.h"
#include "mkdisc/sample_shaders.h"
#include "renderer/frame/renderer_lifecycle.h"
#include "renderer/frame/renderer_state.h"
#include "renderer/lighting/clustered_shading.h"
#include "runtime/memory/allocator.h"
#include "scene/display/shader_set.h"

namespace {

namespace gfx = qor::gfx;

class LightScene {
 public:
  explicit LightScene(uint32_t n) : lights(n) {
    gfx::DeviceWindow window;
    window.handle = host::gpu::kHeadlessWindow;
    window.client_width = 1920;
    window.client_height = 1080;
    gfx::CreateGraphicsDevice(window, 8);
    std::string error;
    mkdisc::LoadSampleShaderArchives(std::string(VELDRAKE_SOURCE_DIR) + "/data/sample/disc.txt", &error);
    mirra::CreateRenderer(1920, 1080, qor::memory::GlobalAllocator());
    mirra::RendererState& r = mirra::Renderer();
    qor::gfxt::SetupViewParameters(r.view, gfx::MainContextSlot(), r.render_camera, 0.0f, 1920.0f, 1080.0f, 1.0f);
    const float colour[3] = {1.0f, 0.9f, 0.8f};
    for (uint32_t i = 0; i < n; ++i) {
      const float at[3] = {static_cast<float>(i % 32) - 16.0f, 1.0f, -2.0f - static_cast<float>(i / 32)};
      lights[i].InitPoint(at, colour, 100.0f, 3.0f);
      pointers.push_back(&lights[i]);
    }
    gfx::FlushAndWaitForDevice();
  }
  ~LightScene() {
    gfx::FlushAndWaitForDevice();
    mirra::ReleaseRenderer();
    qor::gfxt::ReleaseShaderSets();
    gfx::ShutdownGraphicsDevice();
  }
  std::vector<qor::gfxt::LocalLight> lights;
  std::vector<const qor::gfxt::LocalLight*> pointers;
};

using Clock = std::chrono::steady_clock;

void Step(LightScene& scene) {
  mirra::UpdateClusteredLightList(gfx::MainContextSlot(), scene.pointers.data(),
                                  static_cast<uint32_t>(scene.pointers.size()));
}

// Replays what the step recorded; the lists come back as the frames' flips give them.
void ReplayOnDevice() {
  gfx::FlushAndWaitForDevice();
  gfx::GlobalContextPool().Flip();
  gfx::GlobalContextPool().Flip();
}

void BM_UpdateClusteredLights(benchmark::State& state) {
  LightScene scene(static_cast<uint32_t>(state.range(0)));
  if (mirra::GetClusteredShading().assign == nullptr) {
    state.SkipWithError("assignment program missing");
    return;
  }
  for (auto _ : state) {
    const Clock::time_point start = Clock::now();
    Step(scene);
    state.SetIterationTime(std::chrono::duration<double>(Clock::now() - start).count());
    ReplayOnDevice();
  }
}
BENCHMARK(BM_UpdateClusteredLights)->Arg(512)->UseManualTime()->Unit(benchmark::kMicrosecond);

// The bytes the step writes: both light records, their bounds and the constants.
void BM_MemcpyClusteredLightBytes(benchmark::State& state) {
  LightScene scene(static_cast<uint32_t>(state.range(0)));
  const size_t n = static_cast<size_t>(state.range(0));
  const size_t bytes = n * (sizeof(mirra::PackedLocalLight) + sizeof(mirra::LocalLightBounds)) +
                       sizeof(mirra::ClusteredShadingConstants);
  std::vector<uint8_t> from(bytes, 1), to(bytes);
  for (auto _ : state) {
    Step(scene);
    ReplayOnDevice();
    const Clock::time_point start = Clock::now();
    std::memcpy(to.data(), from.data(), bytes);
    benchmark::DoNotOptimize(to.data());
    benchmark::ClobberMemory();
    state.SetIterationTime(std::chrono::duration<double>(Clock::now() - start).count());
  }
}
BENCHMARK(BM_MemcpyClusteredLightBytes)->Arg(512)->UseManualTime()->Unit(benchmark::kMicrosecond);

}  // namespace
