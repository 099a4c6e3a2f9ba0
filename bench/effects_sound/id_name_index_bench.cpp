// Finding ids in the id name index (each find formats eight hex digits and hashes them)
// against std::unordered_map over the same ids, all present, in a shuffled order.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <unordered_map>
#include <vector>

#include "effects_sound/service/id_name_index.h"
#include "runtime/memory/allocator.h"

namespace {

std::vector<uint32_t> Ids(int64_t count) {
  std::mt19937 random(7);
  std::vector<uint32_t> ids(static_cast<size_t>(count));
  for (auto& id : ids) id = random() | 1u;
  std::sort(ids.begin(), ids.end());
  ids.erase(std::unique(ids.begin(), ids.end()), ids.end());
  std::shuffle(ids.begin(), ids.end(), random);
  return ids;
}

// The game's sizes: 256 buckets for 600 ids, 65536 buckets for 50,000.
uint32_t BucketsFor(int64_t count) { return count <= 600 ? 255u : 65535u; }

void BM_IdNameIndexFind(benchmark::State& state) {
  qor::memory::Initialize();
  const std::vector<uint32_t> ids = Ids(state.range(0));
  app::system::IdNameIndex index(BucketsFor(state.range(0)), static_cast<uint16_t>(ids.size()),
                                 qor::memory::GlobalAllocator());
  for (uint32_t id : ids) index.Insert(id, uint64_t{id} * 3);
  size_t i = 0;
  for (auto _ : state) {
    const bool found = index.Find(ids[i]);
    benchmark::DoNotOptimize(found);
    benchmark::DoNotOptimize(index.cursor_value());
    if (++i == ids.size()) i = 0;
  }
}
BENCHMARK(BM_IdNameIndexFind)->Arg(600)->Arg(50000);

void BM_UnorderedMapFind(benchmark::State& state) {
  const std::vector<uint32_t> ids = Ids(state.range(0));
  std::unordered_map<uint32_t, uint64_t> map;
  for (uint32_t id : ids) map.emplace(id, uint64_t{id} * 3);
  size_t i = 0;
  for (auto _ : state) {
    auto it = map.find(ids[i]);
    benchmark::DoNotOptimize(it);
    benchmark::DoNotOptimize(it->second);
    if (++i == ids.size()) i = 0;
  }
}
BENCHMARK(BM_UnorderedMapFind)->Arg(600)->Arg(50000);

}  // namespace
