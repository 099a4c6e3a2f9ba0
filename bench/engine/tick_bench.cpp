// One tick phase of 64 tickers in a prerequisite graph, against the same graph as a
// oneTBB flow graph.
#include <benchmark/benchmark.h>

#include <atomic>
#include <random>
#include <vector>

#include "engine/engine_layer.h"
#include "engine/layer.h"
#include "engine/tick_manager.h"
#include "runtime/async/task_scheduler.h"
#include "runtime/async/thread.h"

#ifdef VELDRAKE_HAVE_TBB
#include <tbb/flow_graph.h>
#endif

namespace {

std::atomic<uint64_t> g_work{0};

// A little work per ticker, as a stand-in for a real update.
inline void Work() {
  uint64_t x = g_work.load(std::memory_order_relaxed);
  for (int i = 0; i < 200; ++i) x = x * 6364136223846793005ull + 1442695040888963407ull;
  benchmark::DoNotOptimize(x);
}

class BenchTicker : public zk::TickProxy {
 public:
  BenchTicker() : TickProxy("bench", 1) {}
  void Tick(const zk::TickArgument&) override { Work(); }
};

// Edges of the shared random graph: ticker i depends on up to three earlier ones.
std::vector<std::vector<int>> MakeEdges(int n) {
  std::mt19937 rng(77);
  std::vector<std::vector<int>> edges(n);
  for (int i = 1; i < n; ++i)
    for (int e = 0; e < 3; ++e) edges[i].push_back(static_cast<int>(rng() % i));
  return edges;
}

void BM_TickPhase(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  qor::async::TaskScheduler scheduler(qor::async::GetProcessorCount());
  zk::CreateTickManager();
  zk::EngineLayer* layers = zk::CreateEngineLayer();
  zk::TickManager* ticks = zk::TickManager::Get();
  const auto edges = MakeEdges(n);
  std::vector<BenchTicker*> tickers;
  for (int i = 0; i < n; ++i) {
    auto* t = new BenchTicker();
    ticks->AddTicker(t);
    layers->game_layer()->AddObject(t);
    for (int p : edges[i]) t->AddDependency(tickers[p]);
    tickers.push_back(t);
  }
  const zk::TickArgument argument{~uint64_t{0}, 1.0f / 60.0f, 1};
  for (auto _ : state) ticks->Tick(argument);
  state.SetItemsProcessed(state.iterations() * n);
  ticks->DetachAll();
  zk::DestroyEngineLayer();
  zk::DeleteTickManager();
}
BENCHMARK(BM_TickPhase)->Arg(64);

#ifdef VELDRAKE_HAVE_TBB
void BM_TickPhaseTbbFlowGraph(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  const auto edges = MakeEdges(n);
  tbb::flow::graph graph;
  tbb::flow::broadcast_node<tbb::flow::continue_msg> start(graph);
  std::vector<std::unique_ptr<tbb::flow::continue_node<tbb::flow::continue_msg>>> nodes;
  for (int i = 0; i < n; ++i) {
    nodes.push_back(std::make_unique<tbb::flow::continue_node<tbb::flow::continue_msg>>(
        graph, [](const tbb::flow::continue_msg&) { Work(); }));
    if (edges[i].empty()) tbb::flow::make_edge(start, *nodes[i]);
    for (int p : edges[i]) tbb::flow::make_edge(*nodes[p], *nodes[i]);
  }
  for (auto _ : state) {
    start.try_put(tbb::flow::continue_msg());
    graph.wait_for_all();
  }
  state.SetItemsProcessed(state.iterations() * n);
}
BENCHMARK(BM_TickPhaseTbbFlowGraph)->Arg(64);
#endif

}  // namespace
