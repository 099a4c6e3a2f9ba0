// Entry look-ups in a bound pack's table against a hash map of the same names.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <unordered_map>
#include <vector>

#include "formats/kit_pack_writer.h"
#include "host/kit/fs/pack_table.h"

namespace {

std::string EntryName(uint32_t i) {
  char name[16];
  std::snprintf(name, sizeof(name), "%08x", i * 2654435761u);
  return name;
}

void* Allocate(void*, uint64_t size, uint32_t) { return std::malloc(size); }
void Release(void*, void* p) { std::free(p); }

struct Fixture {
  explicit Fixture(uint32_t count) {
    formats::KitPackWriter writer;
    for (uint32_t i = 0; i < count; ++i) {
      names.push_back(EntryName(i));
      writer.Add(i, names.back(), std::vector<uint8_t>{});
      map.emplace(names.back(), i);
    }
    image = writer.Build();
    table.ParseImage(image.data(), image.size(), Allocate, Release, nullptr);
  }
  std::vector<std::string> names;
  std::vector<uint8_t> image;
  host::kit::fs::PackTable table;
  std::unordered_map<std::string, uint32_t> map;
};

void BM_PackTableFindByName(benchmark::State& state) {
  Fixture f(static_cast<uint32_t>(state.range(0)));
  size_t i = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(f.table.Find(f.names[i].c_str()));
    i = (i + 7919) % f.names.size();
  }
}
BENCHMARK(BM_PackTableFindByName)->Arg(64)->Arg(65536);

void BM_UnorderedMapFindByName(benchmark::State& state) {
  Fixture f(static_cast<uint32_t>(state.range(0)));
  size_t i = 0;
  for (auto _ : state) {
    // The map needs a std::string key, as a caller holding a C string would build.
    benchmark::DoNotOptimize(f.map.find(std::string(f.names[i].c_str())));
    i = (i + 7919) % f.names.size();
  }
}
BENCHMARK(BM_UnorderedMapFindByName)->Arg(64)->Arg(65536);

void BM_PackTableFindById(benchmark::State& state) {
  Fixture f(static_cast<uint32_t>(state.range(0)));
  uint32_t i = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(f.table.FindById(i));
    i = (i + 7919) % static_cast<uint32_t>(f.names.size());
  }
}
BENCHMARK(BM_PackTableFindById)->Arg(64)->Arg(65536);

}  // namespace
