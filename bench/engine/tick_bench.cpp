// One tick phase of tickers in a prerequisite graph, against the same graph as a oneTBB
// flow graph with as many threads (the workers and the waiting caller). The tray form
// spreads the tickers over trays: every tray's task ticks its own small graph and waits
// for it, as a nested flow graph does inside its node.
#include <benchmark/benchmark.h>

#include <atomic>
#include <memory>
#include <random>
#include <vector>

#include "engine/objects/engine_layer.h"
#include "engine/objects/layer.h"
#include "engine/tick/tick_manager.h"
#include "runtime/async/task_scheduler.h"
#include "runtime/async/thread.h"

#ifdef VELDRAKE_HAVE_TBB
#include <tbb/flow_graph.h>
#include <tbb/global_control.h>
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

constexpr int kTickersPerTray = 4;

// The engine side: a scheduler, the tick manager and a layer for the tickers.
class TickWorld {
 public:
  TickWorld() : scheduler_(qor::async::GetProcessorCount()) {
    zk::CreateTickManager();
    layers_ = zk::CreateEngineLayer();
  }
  ~TickWorld() {
    zk::TickManager::Get()->DetachAll();
    zk::DestroyEngineLayer();
    zk::DeleteTickManager();
  }
  // Adds `n` tickers wired as MakeEdges(n) to `tray`.
  void AddGraph(zk::TickProxyTray* tray, int n) {
    const auto edges = MakeEdges(n);
    std::vector<BenchTicker*> tickers;
    for (int i = 0; i < n; ++i) {
      auto* t = new BenchTicker();
      Add(tray, t);
      for (int p : edges[i]) t->AddDependency(tickers[p]);
      tickers.push_back(t);
    }
  }
  void Add(zk::TickProxyTray* tray, zk::TickProxy* ticker) {
    tray->AddTicker(ticker);
    layers_->game_layer()->AddObject(ticker);
  }
  uint32_t participants() const { return scheduler_.slot_count() - 1; }

 private:
  qor::async::TaskScheduler scheduler_;
  zk::EngineLayer* layers_;
};

void RunPhases(benchmark::State& state, int tickers) {
  const zk::TickArgument argument{~uint64_t{0}, 1.0f / 60.0f, 1};
  zk::TickManager* ticks = zk::TickManager::Get();
  for (auto _ : state) ticks->Tick(argument);
  state.SetItemsProcessed(state.iterations() * tickers);
}

void BM_TickPhase(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  TickWorld world;
  world.AddGraph(zk::TickManager::Get(), n);
  RunPhases(state, n);
}
BENCHMARK(BM_TickPhase)->Arg(64)->Arg(512);

void BM_TickPhaseTrays(benchmark::State& state) {
  const int trays = static_cast<int>(state.range(0));
  TickWorld world;
  for (int t = 0; t < trays; ++t) {
    auto* tray = new zk::TickProxyTray("bench tray");
    world.Add(zk::TickManager::Get(), tray);
    world.AddGraph(tray, kTickersPerTray);
  }
  RunPhases(state, trays * kTickersPerTray);
}
BENCHMARK(BM_TickPhaseTrays)->Arg(16);

#ifdef VELDRAKE_HAVE_TBB
using ContinueNode = tbb::flow::continue_node<tbb::flow::continue_msg>;

tbb::global_control& TbbLimit() {
  static tbb::global_control limit(tbb::global_control::max_allowed_parallelism,
                                   qor::async::TaskScheduler(qor::async::GetProcessorCount()).slot_count() - 1);
  return limit;
}

// A flow graph of `n` nodes wired as MakeEdges(n), started by one broadcast.
struct FlowGraph {
  explicit FlowGraph(int n) : start(graph) {
    const auto edges = MakeEdges(n);
    for (int i = 0; i < n; ++i) {
      nodes.push_back(std::make_unique<ContinueNode>(graph, [](const tbb::flow::continue_msg&) { Work(); }));
      if (edges[i].empty()) tbb::flow::make_edge(start, *nodes[i]);
      for (int p : edges[i]) tbb::flow::make_edge(*nodes[p], *nodes[i]);
    }
  }
  void Run() {
    start.try_put(tbb::flow::continue_msg());
    graph.wait_for_all();
  }
  tbb::flow::graph graph;
  tbb::flow::broadcast_node<tbb::flow::continue_msg> start;
  std::vector<std::unique_ptr<ContinueNode>> nodes;
};

void BM_TickPhaseTbbFlowGraph(benchmark::State& state) {
  TbbLimit();
  const int n = static_cast<int>(state.range(0));
  FlowGraph flow(n);
  for (auto _ : state) flow.Run();
  state.SetItemsProcessed(state.iterations() * n);
}
BENCHMARK(BM_TickPhaseTbbFlowGraph)->Arg(64)->Arg(512);

void BM_TickPhaseTraysTbbFlowGraph(benchmark::State& state) {
  TbbLimit();
  const int trays = static_cast<int>(state.range(0));
  std::vector<std::unique_ptr<FlowGraph>> inner;
  for (int t = 0; t < trays; ++t) inner.push_back(std::make_unique<FlowGraph>(kTickersPerTray));
  tbb::flow::graph outer;
  tbb::flow::broadcast_node<tbb::flow::continue_msg> start(outer);
  std::vector<std::unique_ptr<ContinueNode>> nodes;
  for (int t = 0; t < trays; ++t) {
    FlowGraph* g = inner[t].get();
    nodes.push_back(std::make_unique<ContinueNode>(outer, [g](const tbb::flow::continue_msg&) { g->Run(); }));
    tbb::flow::make_edge(start, *nodes.back());
  }
  for (auto _ : state) {
    start.try_put(tbb::flow::continue_msg());
    outer.wait_for_all();
  }
  state.SetItemsProcessed(state.iterations() * trays * kTickersPerTray);
}
BENCHMARK(BM_TickPhaseTraysTbbFlowGraph)->Arg(16);
#endif

}  // namespace
