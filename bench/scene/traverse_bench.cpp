// The scene traversal of one main and four shadow views over a random scene, on the
// calling thread alone and with every worker, against a plain evaluator of the same
// culling rules that walks objects and items one at a time on one thread.
#include <benchmark/benchmark.h>

#include <memory>

#include "runtime/async/task_scheduler.h"
#include "scene/scene_graph_fixture.h"

namespace {

using qor::gfxt::testing::RandomScene;

// Arg 0: object count; arg 1: workers (0: none, the calling thread does every job).
void BM_Traverse(benchmark::State& state) {
  RandomScene scene(static_cast<uint32_t>(state.range(0)));
  std::unique_ptr<qor::async::TaskScheduler> scheduler;
  if (state.range(1) > 0) scheduler = std::make_unique<qor::async::TaskScheduler>(static_cast<uint32_t>(state.range(1)));
  scene.graph.Update();
  for (auto _ : state) {
    scene.graph.Traverse({scene.views.data(), static_cast<uint32_t>(scene.views.size())});
    benchmark::DoNotOptimize(scene.graph.collector(0)->packets.data());
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_Traverse)->Args({50000, 0})->Args({50000, 6})->UseRealTime()->Unit(benchmark::kMillisecond);

void BM_BruteForce(benchmark::State& state) {
  RandomScene scene(static_cast<uint32_t>(state.range(0)));
  scene.Traverse();  // levels and item bounds as a traversal leaves them
  for (auto _ : state) {
    auto packets = qor::gfxt::testing::BruteForcePackets(scene.graph, scene.views.data(),
                                                        static_cast<uint32_t>(scene.views.size()));
    benchmark::DoNotOptimize(packets.data());
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_BruteForce)->Arg(50000)->UseRealTime()->Unit(benchmark::kMillisecond);

}  // namespace
