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

#include "engine/assets/addon_source.h"
#include "engine/assets/asset_manager.h"
#include "engine/assets/asset_new_manager.h"
#include "formats/qarc_writer.h"
#include "game_data/database.h"
#include "runtime/archive/archive_reader.h"
#include "runtime/async/thread.h"
#include "runtime/io/file_system.h"
#include "runtime/memory/allocator.h"

namespace {

namespace fs = std::filesystem;

class NoAddons : public zk::AddonSource {
 public:
  int Count() override { return 0; }
  bool Entry(int, uint32_t*, bool*, char*, int) override { return false; }
};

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

std::vector<uint8_t> KeyedArchive(const std::vector<uint32_t>& keys, size_t record_size) {
  formats::QarcWriter writer;
  const std::vector<uint8_t> data(record_size, 1);
  for (uint32_t key : keys) writer.Add(0, key, data);
  return writer.Build({.sort_by_key = true, .names = false});
}

// A data folder with every resident table, a flag file of `flags` ids and a stage
// table of `records` records; the file system, the asset manager and a database over
// it, loaded and with table 2 in.
class LoadedDatabase {
 public:
  LoadedDatabase(const std::vector<uint32_t>& flags, const std::vector<uint32_t>& records) {
    std::string pattern = (fs::temp_directory_path() / "veldrake-bench-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) return;
    root_ = pattern;
    fs::create_directories(root_ / "param");
    for (uint32_t i = 0; i < app::system::kResidentTableCount; ++i) {
      const auto table = static_cast<app::system::ResidentTable>(i);
      Write(app::system::ResidentTableName(table),
            KeyedArchive(table == app::system::ResidentTable::kGameFlag ? flags : std::vector<uint32_t>{1}, 200));
    }
    Write("stage_base_param", KeyedArchive(records, 40));
    qor::io::SetLoaderCount(4);
    if (!qor::io::InitializeFileSystem(root_.c_str(), false, nullptr)) return;
    assets_ = std::make_unique<zk::AssetManager>(3, qor::memory::StaticAllocator(), &addons_);
    db_ = std::make_unique<app::system::Database>(qor::memory::StaticAllocator());
    db_->LoadParamTable(2);
    for (int i = 0; i < 100000 && !(db_->loaded() && !db_->IsParamTableLoading(2)); ++i) {
      assets_->Update();
      db_->Update();
      qor::async::Sleep(0);
    }
  }
  ~LoadedDatabase() {
    db_.reset();
    if (assets_) {
      assets_->manager()->StopArchives();
      assets_.reset();
      qor::io::FinalizeFileSystem();
    }
    std::error_code ignored;
    if (!root_.empty()) fs::remove_all(root_, ignored);
  }
  app::system::Database* ready() const {
    return db_ && db_->loaded() && db_->FindParamTable(2) != nullptr ? db_.get() : nullptr;
  }

 private:
  void Write(const std::string& name, const std::vector<uint8_t>& bytes) {
    std::ofstream out(root_ / "param" / (name + ".qarc"), std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  }

  fs::path root_;
  NoAddons addons_;
  std::unique_ptr<zk::AssetManager> assets_;
  std::unique_ptr<app::system::Database> db_;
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
