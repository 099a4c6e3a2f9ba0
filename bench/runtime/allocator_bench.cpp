#include <benchmark/benchmark.h>

#include <cstdlib>

#include "runtime/memory/allocator.h"

namespace {

// Each iteration frees the oldest of 64 live blocks and allocates a new one in its
// place: one allocation and one free in a steady working set.
template <typename Allocate, typename Free>
void AllocateFreeLoop(benchmark::State& state, Allocate allocate, Free release) {
  constexpr int kLive = 64;
  const auto size = static_cast<uint64_t>(state.range(0));
  void* ring[kLive];
  for (void*& p : ring) p = allocate(size);
  int i = 0;
  for (auto _ : state) {
    release(ring[i]);
    ring[i] = allocate(size);
    benchmark::DoNotOptimize(ring[i]);
    static_cast<char*>(ring[i])[0] = 1;
    i = (i + 1) & (kLive - 1);
  }
  for (void* p : ring) release(p);
  state.SetItemsProcessed(state.iterations());
}

void BM_BinningAllocate(benchmark::State& state) {
  qor::memory::Initialize();
  AllocateFreeLoop(
      state, [](uint64_t n) { return qor::memory::Allocate(n); }, [](void* p) { qor::memory::Free(p); });
}

void BM_Malloc(benchmark::State& state) {
  AllocateFreeLoop(
      state, [](uint64_t n) { return std::malloc(n); }, [](void* p) { std::free(p); });
}

BENCHMARK(BM_BinningAllocate)->Arg(16)->Arg(256)->Arg(4096);
BENCHMARK(BM_Malloc)->Arg(16)->Arg(256)->Arg(4096);
BENCHMARK(BM_BinningAllocate)->Arg(16)->Arg(256)->Arg(4096)->Threads(8);
BENCHMARK(BM_Malloc)->Arg(16)->Arg(256)->Arg(4096)->Threads(8);

}  // namespace
