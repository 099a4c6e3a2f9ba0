// The per-frame preparation of a graphics item list (parallel update, visibility and
// preparation in list order) against a plain loop making the same virtual calls over a
// std::vector of the same trivial items.
#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

#include "engine/items/graphics_item_list.h"
#include "runtime/async/task_scheduler.h"
#include "runtime/async/thread.h"

namespace {

class TrivialItem : public zk::GraphicsItem {
 public:
  TrivialItem() : GraphicsItem(2, 1, false) { SetEnabled(true); }
  void Update(uint32_t argument) override { updates += argument + 1; }
  void Prepare(qor::gfx::CommandContext** context) override { prepares += context == nullptr; }
  void Draw(qor::gfx::CommandContext**) override {}
  uint64_t updates = 0;
  uint64_t prepares = 0;
};

std::vector<std::unique_ptr<TrivialItem>> MakeItems(int64_t n) {
  std::vector<std::unique_ptr<TrivialItem>> items;
  for (int64_t i = 0; i < n; ++i) items.push_back(std::make_unique<TrivialItem>());
  return items;
}

void RunPrepare(benchmark::State& state) {
  auto items = MakeItems(state.range(0));
  zk::GraphicsItemList list;
  for (auto& item : items) zk::AddToSceneList(&list, item.get());
  for (auto _ : state) zk::PrepareGraphicsItems(&list, nullptr);
  benchmark::DoNotOptimize(items.front()->updates);
  state.SetItemsProcessed(state.iterations() * state.range(0));
}

// With the engine's task workers, as in the frame.
void BM_PrepareGraphicsItems(benchmark::State& state) {
  qor::async::TaskScheduler scheduler(qor::async::GetProcessorCount());
  RunPrepare(state);
}
BENCHMARK(BM_PrepareGraphicsItems)->Arg(256)->Arg(4096)->UseRealTime();

// Without a task system: the update runs on the calling thread alone.
void BM_PrepareGraphicsItemsSerial(benchmark::State& state) { RunPrepare(state); }
BENCHMARK(BM_PrepareGraphicsItemsSerial)->Arg(256)->Arg(4096)->UseRealTime();

void BM_PlainVirtualLoop(benchmark::State& state) {
  auto items = MakeItems(state.range(0));
  std::vector<zk::GraphicsItem*> plain;
  for (auto& item : items) plain.push_back(item.get());
  for (auto _ : state) {
    for (zk::GraphicsItem* item : plain) item->Update(0);
    for (zk::GraphicsItem* item : plain) item->Prepare(nullptr);
    benchmark::ClobberMemory();
  }
  benchmark::DoNotOptimize(items.front()->updates);
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_PlainVirtualLoop)->Arg(256)->Arg(4096)->UseRealTime();

}  // namespace
