// Headless runs of the engine loop with the real clock, the task scheduler, the
// rendering thread and the render-command hand-over: frames paced to a cap of 60 per
// second. Reports the distribution of frame-start to frame-start times.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "engine/core/engine_proxy.h"
#include "renderer/engine_renderer_hooks.h"
#include "scene/display/rendering_thread.h"

namespace {

class PacedScheme : public zk::EngineScheme {
 public:
  PacedScheme() : EngineScheme(nullptr) {}
  float GetFrameRateCap() override { return 60.0f; }
  float GetBaseFrameRate() override { return 60.0f; }
};

class PacedEngine : public zk::EngineProxy {
 public:
  PacedEngine(zk::EngineScheme* scheme, int frames) : EngineProxy(scheme), frames_(frames) {}
  void StartSystems(uint32_t) override {}
  void StopSystems() override {}
  void OnAfterTickPhase(uint32_t) override {}
  void ExecuteFrame() override {
    starts.push_back(NowMicroseconds());
    if (static_cast<int>(starts.size()) >= frames_ + 1) {
      RequestQuit();
      return;
    }
    EngineProxy::ExecuteFrame();
  }
  std::vector<uint64_t> starts;

 private:
  int frames_;
};

void BM_FramePacing(benchmark::State& state) {
  const int frames = static_cast<int>(state.range(0));
  std::vector<double> ms;
  mirra::EngineRendererHooks::RegisterWithEngine();
  qor::gfxt::RenderingThreadEngineHooks::RegisterWithEngine();
  for (auto _ : state) {
    PacedScheme scheme;
    PacedEngine engine(&scheme, frames);
    engine.RunEngine();
    if (qor::gfxt::RenderingThread::IsRunning()) state.SkipWithError("rendering thread still running");
    for (size_t i = 1; i < engine.starts.size(); ++i)
      ms.push_back(static_cast<double>(engine.starts[i] - engine.starts[i - 1]) / 1000.0);
  }
  // The first interval has no pacing reference yet.
  if (!ms.empty()) ms.erase(ms.begin());
  std::vector<double> sorted = ms;
  std::sort(sorted.begin(), sorted.end());
  auto pct = [&](double p) { return sorted.empty() ? 0.0 : sorted[static_cast<size_t>(p * (sorted.size() - 1))]; };
  const double target = 1000.0 / 60.0;
  const auto within = std::count_if(ms.begin(), ms.end(), [&](double v) { return std::fabs(v - target) <= 0.5; });
  state.counters["frames"] = static_cast<double>(ms.size());
  state.counters["p01_ms"] = pct(0.01);
  state.counters["p50_ms"] = pct(0.50);
  state.counters["p99_ms"] = pct(0.99);
  state.counters["max_ms"] = sorted.empty() ? 0.0 : sorted.back();
  state.counters["within_0.5ms_pct"] = ms.empty() ? 0.0 : 100.0 * static_cast<double>(within) / ms.size();
}
BENCHMARK(BM_FramePacing)->Arg(300)->Arg(600)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace
