#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <random>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#ifdef VELDRAKE_HAS_ABSL
#include "absl/container/flat_hash_set.h"
#endif

#include "support/bench_database.h"
#include "engine/assets/asset_manager.h"
#include "engine/assets/asset_new_manager.h"
#include "formats/qarc_writer.h"
#include "game_data/database.h"
#include "runtime/archive/archive_reader.h"
#include "runtime/async/thread.h"
#include "runtime/io/file_system.h"
#include "runtime/memory/allocator.h"

namespace {


std::vector<uint32_t> DistinctIds(size_t n, uint32_t seed) {
  std::mt19937 rng(seed);
  std::unordered_set<uint32_t> seen;
  std::vector<uint32_t> ids;
  while (ids.size() < n) {
    const uint32_t v = rng();
    if (v != 0 && seen.insert(v).second) ids.push_back(v);
  }
  return ids;
}

// A data folder with every resident table, a flag file of `flags` ids and a stage
// table of `records` records; the file system, the asset manager and a database over
// it, loaded and with table 2 in.
class LoadedDatabase : public bench_support::BenchDatabase {
 public:
  LoadedDatabase(const std::vector<uint32_t>& flags, const std::vector<uint32_t>& records)
      : BenchDatabase(flags, 200, 1, {{"stage_base_param", bench_support::KeyedArchive(records, 40, 1)}}, 2) {}
};

std::vector<uint32_t> Shuffled(std::vector<uint32_t> ids, uint32_t seed) {
  std::mt19937 rng(seed);
  std::shuffle(ids.begin(), ids.end(), rng);
  return ids;
}

// Record look-ups by id in random order through the database.
void BM_FindParamRecord(benchmark::State& state) {
  const std::vector<uint32_t> ids = DistinctIds(static_cast<size_t>(state.range(0)), 7);
  LoadedDatabase loaded({1}, ids);
  app::system::Database* db = loaded.ready();
  if (db == nullptr) {
    state.SkipWithError("database did not load");
    return;
  }
  const std::vector<uint32_t> probes = Shuffled(ids, 8);
  size_t i = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(db->FindParamRecord(2, probes[i]));
    if (++i == probes.size()) i = 0;
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations()));
}
BENCHMARK(BM_FindParamRecord)->Arg(64)->Arg(4096);

// The same look-ups straight on the table's archive reader: the floor the database
// adds its checks to.
void BM_ParamTableFindByKey(benchmark::State& state) {
  const std::vector<uint32_t> ids = DistinctIds(static_cast<size_t>(state.range(0)), 7);
  LoadedDatabase loaded({1}, ids);
  app::system::Database* db = loaded.ready();
  if (db == nullptr) {
    state.SkipWithError("database did not load");
    return;
  }
  const qor::util::ArchiveReader* table = db->FindParamTable(2);
  const std::vector<uint32_t> probes = Shuffled(ids, 8);
  size_t i = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(table->FindByKey(probes[i]));
    if (++i == probes.size()) i = 0;
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations()));
}
BENCHMARK(BM_ParamTableFindByKey)->Arg(64)->Arg(4096);

void BM_UnorderedMapFindRecord(benchmark::State& state) {
  const std::vector<uint32_t> ids = DistinctIds(static_cast<size_t>(state.range(0)), 7);
  std::vector<uint8_t> records(ids.size() * 40, 1);
  std::unordered_map<uint32_t, const uint8_t*> map;
  for (size_t k = 0; k < ids.size(); ++k) map.emplace(ids[k], records.data() + k * 40);
  const std::vector<uint32_t> probes = Shuffled(ids, 8);
  size_t i = 0;
  for (auto _ : state) {
    const auto it = map.find(probes[i]);
    benchmark::DoNotOptimize(it == map.end() ? nullptr : it->second);
    if (++i == probes.size()) i = 0;
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations()));
}
BENCHMARK(BM_UnorderedMapFindRecord)->Arg(64)->Arg(4096);

// Flag tests by id in random order through the database.
void BM_IsGameFlagSet(benchmark::State& state) {
  const std::vector<uint32_t> ids = DistinctIds(static_cast<size_t>(state.range(0)), 9);
  LoadedDatabase loaded(ids, {1});
  app::system::Database* db = loaded.ready();
  if (db == nullptr) {
    state.SkipWithError("database did not load");
    return;
  }
  for (size_t k = 0; k < ids.size(); k += 2) db->SetGameFlag(ids[k]);
  const std::vector<uint32_t> probes = Shuffled(ids, 10);
  size_t i = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(db->IsGameFlagSet(probes[i]));
    if (++i == probes.size()) i = 0;
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations()));
}
BENCHMARK(BM_IsGameFlagSet)->Arg(1024)->Arg(16384);

#ifdef VELDRAKE_HAS_ABSL
void BM_FlatHashSetContains(benchmark::State& state) {
  const std::vector<uint32_t> ids = DistinctIds(static_cast<size_t>(state.range(0)), 9);
  absl::flat_hash_set<uint32_t> set;
  for (size_t k = 0; k < ids.size(); k += 2) set.insert(ids[k]);
  const std::vector<uint32_t> probes = Shuffled(ids, 10);
  size_t i = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(set.contains(probes[i]));
    if (++i == probes.size()) i = 0;
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations()));
}
BENCHMARK(BM_FlatHashSetContains)->Arg(1024)->Arg(16384);
#endif

}  // namespace
