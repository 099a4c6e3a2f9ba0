// Archive table look-up (binary search over the table image in place) against a hash
// map built from the same entries.
#include <benchmark/benchmark.h>

#include <cstring>
#include <random>
#include <unordered_map>
#include <vector>

#include "engine/assets/archive_table.h"

namespace {

struct Table {
  std::vector<uint8_t> image;
  std::vector<uint32_t> hashes;
};

const Table& SampleTable() {
  static const Table table = [] {
    Table t;
    std::mt19937 random(7);
    for (uint32_t i = 0, h = 0; i < 16384; ++i) t.hashes.push_back(h += 1 + random() % 200000);
    t.image.resize(16 + t.hashes.size() * 16, 0);
    const auto n = static_cast<uint32_t>(t.hashes.size());
    std::memcpy(t.image.data(), &n, 4);
    for (size_t i = 0; i < t.hashes.size(); ++i) std::memcpy(t.image.data() + 16 + i * 16, &t.hashes[i], 4);
    std::shuffle(t.hashes.begin(), t.hashes.end(), random);
    return t;
  }();
  return table;
}

void BM_ArchiveTableFindEntry(benchmark::State& state) {
  const Table& t = SampleTable();
  zk::ArchiveTable view;
  view.Set(t.image.data(), t.image.size());
  size_t i = 0;
  for (auto _ : state) {
    zk::ArchiveFileEntry entry;
    benchmark::DoNotOptimize(view.FindEntry(t.hashes[i++ & 16383], &entry));
    benchmark::DoNotOptimize(entry);
  }
}
BENCHMARK(BM_ArchiveTableFindEntry);

void BM_UnorderedMapFind(benchmark::State& state) {
  const Table& t = SampleTable();
  std::unordered_map<uint32_t, zk::ArchiveFileEntry> map;
  for (uint32_t h : t.hashes) map[h] = zk::ArchiveFileEntry{h, 0, 255, {}};
  size_t i = 0;
  for (auto _ : state) {
    const auto it = map.find(t.hashes[i++ & 16383]);
    benchmark::DoNotOptimize(it->second);
  }
}
BENCHMARK(BM_UnorderedMapFind);

}  // namespace
