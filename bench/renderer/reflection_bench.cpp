// The reflection-capture update over 128 placed captures (dirty, no growth and no
// placement: the insertion sort of the records and the walk that rewrites the slots and
// records, then the records' upload) against std::stable_sort of the same records by the
// same keys followed by the same slot walk.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <vector>

#include "support/bench_device.h"
#include "renderer/reflection/reflection_env_map_manager.h"
#include "runtime/memory/allocator.h"
#include "runtime/memory/thread_scratch_allocator.h"

namespace {

// Captures of varied sizes whose cube faces were already copied (no own texture).
std::vector<std::unique_ptr<mirra::ReflectionCapture>> MakeCaptures(uint32_t n) {
  std::vector<std::unique_ptr<mirra::ReflectionCapture>> out;
  for (uint32_t i = 0; i < n; ++i) {
    auto c = std::make_unique<mirra::ReflectionCapture>();
    const float size = 1.0f + static_cast<float>((i * 37) % n);
    for (int k = 0; k < 3; ++k) c->influence[k] = c->blend[k] = size;
    c->placement[0] = c->placement[5] = c->placement[10] = 1.0f;
    out.push_back(std::move(c));
  }
  return out;
}

void BM_ReflectionEnvMapUpdate(benchmark::State& state) {
  bench_support::BenchDevice device;
  const auto n = static_cast<uint32_t>(state.range(0));
  auto captures = MakeCaptures(n);
  qor::gfx::CommandContext* slot = &device.main;
  {
    mirra::ReflectionEnvMapManager manager(qor::memory::GlobalAllocator());
    for (auto& c : captures) manager.AddCapture(c.get());
    manager.Update(&slot);
    bench_support::BenchDevice::FlushMain();
    // The update runs inside the rendering thread's frame scope, as in the frame.
    qor::memory::ScratchScope frame;
    uint32_t since_flush = 0;
    for (auto _ : state) {
      manager.dirty = 1;
      manager.Update(&slot);
      benchmark::DoNotOptimize(manager.slots.data());
      if (++since_flush == 8) {
        state.PauseTiming();
        bench_support::BenchDevice::FlushMain();
        qor::gfx::GlobalContextPool().Flip();  // upload memory comes back as frames flip it
        qor::gfx::GlobalContextPool().Flip();
        since_flush = 0;
        state.ResumeTiming();
      }
    }
    bench_support::BenchDevice::FlushMain();
  }
}
BENCHMARK(BM_ReflectionEnvMapUpdate)->Arg(128)->Unit(benchmark::kMicrosecond);

struct Record {
  mirra::ReflectionCapture* capture;
  int32_t slot;
  float key;
  mirra::EnvParameter saved;
};

void BM_StableSortCaptureRecords(benchmark::State& state) {
  const auto n = static_cast<uint32_t>(state.range(0));
  auto captures = MakeCaptures(n);
  std::vector<mirra::ReflectionCapture*> slots(n);
  std::vector<mirra::EnvParameter> parameters(n);
  for (uint32_t i = 0; i < n; ++i) {
    mirra::FillEnvParameter(parameters[i], *captures[i], i);
    slots[i] = captures[i].get();
  }
  std::vector<Record> records(n);
  for (auto _ : state) {
    for (uint32_t j = 0; j < n; ++j) {
      const float* e = slots[j]->influence;
      records[j] = {slots[j], static_cast<int32_t>(j), e[0] * e[0] + e[1] * e[1] + e[2] * e[2], parameters[j]};
    }
    std::stable_sort(records.begin(), records.end(), [](const Record& a, const Record& b) { return a.key < b.key; });
    for (uint32_t j = 0; j < n; ++j) {
      slots[j] = records[j].capture;
      parameters[j] = records[j].saved;
    }
    benchmark::DoNotOptimize(slots.data());
    benchmark::DoNotOptimize(parameters.data());
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_StableSortCaptureRecords)->Arg(128)->Unit(benchmark::kMicrosecond);

}  // namespace
