// Task scheduler costs: empty tasks from schedule to finish, and parallel loops, each
// against oneTBB with the same number of participating threads. The loops come in two
// forms: many tiny items through the same opaque per-index function on both sides, and
// few large chunks of work.
#include <benchmark/benchmark.h>

#include <malloc.h>

#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>

#include "host/os/sync.h"
#include "runtime/async/event_pool.h"
#include "runtime/async/function_task.h"
#include "runtime/async/parallel_for_task.h"
#include "runtime/async/task_scheduler.h"
#include "runtime/async/thread.h"

#if __has_include(<tbb/parallel_for.h>)
#include <tbb/blocked_range.h>
#include <tbb/global_control.h>
#include <tbb/parallel_for.h>
#include <tbb/task_group.h>
#define VELDRAKE_HAVE_TBB 1
#endif

namespace {

using namespace qor::async;

constexpr int kEmptyTasks = 32768;

TaskScheduler& Scheduler() {
  static TaskScheduler* scheduler = new TaskScheduler(GetProcessorCount());
  return *scheduler;
}

// Threads taking part in a parallel loop: the workers and the caller.
int Participants() { return static_cast<int>(Scheduler().slot_count() - 1); }

struct Countdown {
  std::atomic<int> left{0};
  EventRecord* done = nullptr;
};

// Bytes in use on the general heap; the scheduler should not change it once warm.
int64_t HeapInUse() { return static_cast<int64_t>(mallinfo2().uordblks); }

void CountDown(uint64_t arg) {
  auto* c = reinterpret_cast<Countdown*>(arg);
  if (c->left.fetch_sub(1, std::memory_order_acq_rel) == 1) c->done->event.Set();
}

void BM_EmptyTask(benchmark::State& state) {
  Scheduler();
  Countdown countdown;
  countdown.done = EventPool::Instance().Acquire(EventPool::kAutoReset);
  auto round = [&] {
    countdown.left.store(kEmptyTasks, std::memory_order_relaxed);
    for (int i = 0; i < kEmptyTasks; ++i) {
      LaunchFunction(nullptr, kAnySlot, {}, &CountDown, reinterpret_cast<uint64_t>(&countdown));
    }
    countdown.done->event.Wait(host::os::kInfinite);
  };
  round();  // warm the pools
  const int64_t heap = HeapInUse();
  for (auto _ : state) round();
  state.counters["heap_growth_bytes"] = static_cast<double>(HeapInUse() - heap);
  EventPool::Instance().Return(countdown.done);
  state.counters["workers"] = Scheduler().worker_count();
  state.counters["per_task"] =
      benchmark::Counter(kEmptyTasks, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_EmptyTask)->UseRealTime()->Unit(benchmark::kMicrosecond);

std::vector<uint32_t>& Items(size_t n) {
  static std::vector<uint32_t> items;
  if (items.size() < n) items.resize(n);
  return items;
}

// The per-index body of both parallel-loop benchmarks: called through a pointer the
// optimiser cannot see through, so neither side's loop is vectorised or merged.
void TouchItem(void* context, const uint32_t* index) { static_cast<uint32_t*>(context)[*index] += 1; }
ParallelForFunction volatile g_touch = &TouchItem;

void BM_ParallelFor(benchmark::State& state) {
  Scheduler();
  const auto n = static_cast<uint32_t>(state.range(0));
  std::vector<uint32_t>& items = Items(n);
  ParallelFor(items.data(), g_touch, n);  // warm the pools
  const int64_t heap = HeapInUse();
  for (auto _ : state) {
    ParallelFor(items.data(), g_touch, n);
    benchmark::ClobberMemory();
  }
  state.counters["heap_growth_bytes"] = static_cast<double>(HeapInUse() - heap);
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * n);
}
BENCHMARK(BM_ParallelFor)->Arg(1000)->Arg(1000000)->UseRealTime()->Unit(benchmark::kMicrosecond);

// At least 20 microseconds of arithmetic that the optimiser cannot drop.
uint64_t Chunk(uint64_t seed) {
  uint64_t x = seed | 1;
  for (int i = 0; i < 11500; ++i) {
    x ^= x << 13;
    x ^= x >> 7;
    x ^= x << 17;
  }
  return x;
}

void BM_SerialChunks(benchmark::State& state) {
  const auto n = static_cast<uint32_t>(state.range(0));
  std::vector<uint64_t> out(n);
  for (auto _ : state) {
    for (uint32_t i = 0; i < n; ++i) out[i] = Chunk(i);
    benchmark::DoNotOptimize(out.data());
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * n);
}
BENCHMARK(BM_SerialChunks)->Arg(256)->UseRealTime()->Unit(benchmark::kMicrosecond);

void BM_ParallelForChunks(benchmark::State& state) {
  Scheduler();
  const auto n = static_cast<uint32_t>(state.range(0));
  std::vector<uint64_t> out(n);
  for (auto _ : state) {
    ParallelFor(n, [&](uint32_t i) { out[i] = Chunk(i); });
    benchmark::DoNotOptimize(out.data());
  }
  state.counters["participants"] = Participants();
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * n);
}
BENCHMARK(BM_ParallelForChunks)->Arg(256)->UseRealTime()->Unit(benchmark::kMicrosecond);

#ifdef VELDRAKE_HAVE_TBB

tbb::global_control& TbbLimit() {
  static tbb::global_control limit(tbb::global_control::max_allowed_parallelism,
                                   static_cast<size_t>(Participants()));
  return limit;
}

void BM_TbbEmptyTask(benchmark::State& state) {
  TbbLimit();
  tbb::task_group group;
  std::atomic<int> ran{0};
  for (auto _ : state) {
    for (int i = 0; i < kEmptyTasks; ++i) group.run([&ran] { ran.fetch_add(1, std::memory_order_relaxed); });
    group.wait();
  }
  state.counters["per_task"] =
      benchmark::Counter(kEmptyTasks, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_TbbEmptyTask)->UseRealTime()->Unit(benchmark::kMicrosecond);

void BM_TbbParallelFor(benchmark::State& state) {
  TbbLimit();
  const auto n = static_cast<uint32_t>(state.range(0));
  std::vector<uint32_t>& items = Items(n);
  for (auto _ : state) {
    tbb::parallel_for(tbb::blocked_range<uint32_t>(0, n), [&](const tbb::blocked_range<uint32_t>& r) {
      const ParallelForFunction touch = g_touch;
      for (uint32_t i = r.begin(); i != r.end(); ++i) touch(items.data(), &i);
    });
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * n);
}
BENCHMARK(BM_TbbParallelFor)->Arg(1000)->Arg(1000000)->UseRealTime()->Unit(benchmark::kMicrosecond);

void BM_TbbParallelForChunks(benchmark::State& state) {
  TbbLimit();
  const auto n = static_cast<uint32_t>(state.range(0));
  std::vector<uint64_t> out(n);
  for (auto _ : state) {
    tbb::parallel_for(uint32_t{0}, n, [&](uint32_t i) { out[i] = Chunk(i); });
    benchmark::DoNotOptimize(out.data());
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * n);
}
BENCHMARK(BM_TbbParallelForChunks)->Arg(256)->UseRealTime()->Unit(benchmark::kMicrosecond);

#endif

}  // namespace
