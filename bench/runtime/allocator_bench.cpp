#include <benchmark/benchmark.h>
#include <dlfcn.h>

#include <cstddef>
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

// mimalloc as a second peer. Debian's shared library replaces malloc in any program it
// is linked into, which would turn the glibc peer above into mimalloc as well; it is
// loaded with local symbols instead and called through its own entry points.
struct Mimalloc {
  void* (*allocate)(size_t) = nullptr;
  void (*release)(void*) = nullptr;
  Mimalloc() {
    void* library = dlopen("libmimalloc.so.2", RTLD_NOW | RTLD_LOCAL);
    if (library == nullptr) return;
    allocate = reinterpret_cast<void* (*)(size_t)>(dlsym(library, "mi_malloc"));
    release = reinterpret_cast<void (*)(void*)>(dlsym(library, "mi_free"));
  }
};

void BM_Mimalloc(benchmark::State& state) {
  static const Mimalloc mi;
  if (mi.allocate == nullptr || mi.release == nullptr) {
    state.SkipWithError("libmimalloc.so.2 not found");
    return;
  }
  AllocateFreeLoop(
      state, [](uint64_t n) { return mi.allocate(n); }, [](void* p) { mi.release(p); });
}

BENCHMARK(BM_BinningAllocate)->Arg(16)->Arg(256)->Arg(4096);
BENCHMARK(BM_Malloc)->Arg(16)->Arg(256)->Arg(4096);
BENCHMARK(BM_Mimalloc)->Arg(16)->Arg(256)->Arg(4096);
BENCHMARK(BM_BinningAllocate)->Arg(16)->Arg(256)->Arg(4096)->Threads(8);
BENCHMARK(BM_Malloc)->Arg(16)->Arg(256)->Arg(4096)->Threads(8);
BENCHMARK(BM_Mimalloc)->Arg(16)->Arg(256)->Arg(4096)->Threads(8);

}  // namespace
