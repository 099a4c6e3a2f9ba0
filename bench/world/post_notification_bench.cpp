// Delivering one world notification to N observers against a mutex-guarded vector of
// observers called in a loop.
#include <benchmark/benchmark.h>

#include <mutex>
#include <vector>

#include "bench_observers.h"
#include "world/game_world/game_world.h"

namespace {

using app::system::GameWorld;

class BenchWorld : public GameWorld {
 public:
  BenchWorld() : GameWorld(qor::memory::GlobalAllocator()) {}

 protected:
  void OnShutdownRequested() override {}
  void OnStart() override {}
  void UpdateRunning(float) override {}
};

using world_bench::CountingObserver;

void BM_PostNotification(benchmark::State& state) {
  BenchWorld world;
  std::vector<CountingObserver> observers(static_cast<size_t>(state.range(0)));
  for (auto& o : observers) world.AddObserver(&o);
  uint32_t payload = 7;
  for (auto _ : state) world.PostNotification(4, &payload);
  benchmark::DoNotOptimize(observers[0].sum);
  for (auto& o : observers) world.RemoveObserver(&o);
}
BENCHMARK(BM_PostNotification)->Arg(1)->Arg(8)->Arg(32);

void BM_MutexVectorNotification(benchmark::State& state) {
  std::mutex mutex;
  std::vector<GameWorld::Observer*> list;
  std::vector<CountingObserver> observers(static_cast<size_t>(state.range(0)));
  for (auto& o : observers) list.push_back(&o);
  uint32_t payload = 7;
  const GameWorld::Notification n{4, &payload};
  for (auto _ : state) {
    std::lock_guard<std::mutex> hold(mutex);
    for (GameWorld::Observer* o : list) {
      if (o->AcceptsNotification(n.kind)) o->OnNotification(n);
    }
  }
  benchmark::DoNotOptimize(observers[0].sum);
}
BENCHMARK(BM_MutexVectorNotification)->Arg(1)->Arg(8)->Arg(32);

}  // namespace
