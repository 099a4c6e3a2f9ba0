#include <benchmark/benchmark.h>

#include <cstdint>
#include <random>
#include <unordered_map>
#include <vector>

#include "runtime/util/hash_table.h"

namespace {

// Name-hash-like keys: uniformly spread 32-bit values.
std::vector<uint32_t> Keys(size_t n, uint32_t seed) {
  std::mt19937 rng(seed);
  std::vector<uint32_t> keys(n);
  for (auto& k : keys) k = static_cast<uint32_t>(rng());
  return keys;
}

void BM_HashTableInsert(benchmark::State& state) {
  const auto keys = Keys(static_cast<size_t>(state.range(0)), 1);
  for (auto _ : state) {
    qor::util::HashTable<uint64_t> table;
    for (uint32_t k : keys) table.Insert(k, k);
    benchmark::DoNotOptimize(table.count());
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * state.range(0));
}

void BM_UnorderedMapInsert(benchmark::State& state) {
  const auto keys = Keys(static_cast<size_t>(state.range(0)), 1);
  for (auto _ : state) {
    std::unordered_map<uint32_t, uint64_t> map;
    for (uint32_t k : keys) map[k] = k;
    benchmark::DoNotOptimize(map.size());
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * state.range(0));
}

// Finds: half the probes hit, half miss.
void BM_HashTableFind(benchmark::State& state) {
  const auto keys = Keys(static_cast<size_t>(state.range(0)), 1);
  const auto misses = Keys(static_cast<size_t>(state.range(0)), 2);
  qor::util::HashTable<uint64_t> table;
  for (uint32_t k : keys) table.Insert(k, k);
  for (auto _ : state) {
    uint64_t sum = 0;
    for (size_t i = 0; i < keys.size(); ++i) {
      if (const uint64_t* v = table.Find(keys[i])) sum += *v;
      if (const uint64_t* v = table.Find(misses[i])) sum += *v;
    }
    benchmark::DoNotOptimize(sum);
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * state.range(0) * 2);
}

void BM_UnorderedMapFind(benchmark::State& state) {
  const auto keys = Keys(static_cast<size_t>(state.range(0)), 1);
  const auto misses = Keys(static_cast<size_t>(state.range(0)), 2);
  std::unordered_map<uint32_t, uint64_t> map;
  for (uint32_t k : keys) map[k] = k;
  for (auto _ : state) {
    uint64_t sum = 0;
    for (size_t i = 0; i < keys.size(); ++i) {
      if (auto it = map.find(keys[i]); it != map.end()) sum += it->second;
      if (auto it = map.find(misses[i]); it != map.end()) sum += it->second;
    }
    benchmark::DoNotOptimize(sum);
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * state.range(0) * 2);
}

}  // namespace

BENCHMARK(BM_HashTableInsert)->Arg(64)->Arg(1024)->Arg(65536);
BENCHMARK(BM_UnorderedMapInsert)->Arg(64)->Arg(1024)->Arg(65536);
BENCHMARK(BM_HashTableFind)->Arg(64)->Arg(1024)->Arg(65536);
BENCHMARK(BM_UnorderedMapFind)->Arg(64)->Arg(1024)->Arg(65536);
