#include <benchmark/benchmark.h>
#include <zlib.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <string>
#include <unordered_map>
#include <vector>

#include "formats/gzip_writer.h"
#include "formats/qarc_writer.h"
#include "formats/qcmp_writer.h"
#include "runtime/archive/archive_reader.h"
#include "runtime/archive/packed_data.h"

namespace {

struct Fixture {
  std::vector<uint8_t> image;
  std::vector<uint32_t> probes;  // every id or key, in random order
};

// A sorted archive of `n` entries with random distinct ids and keys and 8 bytes of data each.
Fixture SortedArchive(size_t n, bool by_key) {
  std::mt19937 rng(static_cast<uint32_t>(n) * 2 + by_key);
  std::vector<uint32_t> values;
  std::unordered_map<uint32_t, bool> seen;
  while (values.size() < n) {
    const uint32_t v = rng();
    if (seen.emplace(v, true).second) values.push_back(v);
  }
  formats::QarcWriter w;
  const uint8_t data[8] = {1, 2, 3, 4, 5, 6, 7, 8};
  for (uint32_t v : values) w.Add(by_key ? 0 : v, by_key ? v : 0, data);
  Fixture f{w.Build({.sort_by_id = !by_key, .sort_by_key = by_key, .names = false}), values};
  std::shuffle(f.probes.begin(), f.probes.end(), rng);
  return f;
}

// Looks every id (or key) of a sorted archive up in random order.
void ArchiveLookups(benchmark::State& state, bool by_key) {
  Fixture f = SortedArchive(static_cast<size_t>(state.range(0)), by_key);
  qor::util::ArchiveReader r;
  if (!r.Attach(f.image.data(), f.image.size())) state.SkipWithError("archive refused");
  size_t i = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(by_key ? r.FindByKey(f.probes[i]) : r.FindById(f.probes[i]));
    if (++i == f.probes.size()) i = 0;
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations()));
}

void BM_ArchiveFindById(benchmark::State& state) { ArchiveLookups(state, false); }
BENCHMARK(BM_ArchiveFindById)->Arg(64)->Arg(65536);

void BM_ArchiveFindByKey(benchmark::State& state) { ArchiveLookups(state, true); }
BENCHMARK(BM_ArchiveFindByKey)->Arg(64)->Arg(65536);

// Attaching checks the whole entry table against the image.
void BM_ArchiveAttach(benchmark::State& state) {
  Fixture f = SortedArchive(static_cast<size_t>(state.range(0)), false);
  for (auto _ : state) {
    qor::util::ArchiveReader r;
    benchmark::DoNotOptimize(r.Attach(f.image.data(), f.image.size()));
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * state.range(0));
}
BENCHMARK(BM_ArchiveAttach)->Arg(64)->Arg(65536);

// The same look-ups through a hash map from id to data pointer, for comparison.
void BM_HashMapFindById(benchmark::State& state) {
  Fixture f = SortedArchive(static_cast<size_t>(state.range(0)), false);
  std::unordered_map<uint32_t, const uint8_t*> map;
  for (uint32_t v : f.probes) map.emplace(v, f.image.data());
  size_t i = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(map.find(f.probes[i]));
    if (++i == f.probes.size()) i = 0;
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations()));
}
BENCHMARK(BM_HashMapFindById)->Arg(64)->Arg(65536);

// About 8 MiB shaped like game data: text lines from a small vocabulary, little-endian
// records with floats and indices, and a stretch of noisy samples.
std::vector<uint8_t> Corpus() {
  std::mt19937 rng(5);
  const char* words[] = {"mesh", "bone", "light", "scene", "node", "texture", "motion", "enemy",
                         "field", "zone",  "chunk", "layer", "cut",  "talk",    "menu",   "the"};
  std::vector<uint8_t> out;
  while (out.size() < 3u << 20) {
    std::string line;
    const int n = 4 + static_cast<int>(rng() % 9);
    for (int k = 0; k < n; ++k) line += std::string(words[rng() % 16]) + (k + 1 < n ? " " : ".\n");
    out.insert(out.end(), line.begin(), line.end());
  }
  float x = 0.0f;
  while (out.size() < 6u << 20) {
    x += 0.01f * static_cast<float>(rng() % 100);
    const float rec[4] = {x, x * 0.5f, -x, 1.0f};
    const uint32_t idx[2] = {static_cast<uint32_t>(out.size() / 64), static_cast<uint32_t>(rng() % 16)};
    const auto* a = reinterpret_cast<const uint8_t*>(rec);
    const auto* b = reinterpret_cast<const uint8_t*>(idx);
    out.insert(out.end(), a, a + sizeof rec);
    out.insert(out.end(), b, b + sizeof idx);
  }
  int v = 0;
  while (out.size() < 8u << 20) {
    v += static_cast<int>(rng() % 7) - 3;
    out.push_back(static_cast<uint8_t>(v));
  }
  return out;
}

struct PackedCorpus {
  std::vector<uint8_t> plain = Corpus();
  std::vector<uint8_t> qcmp = formats::WriteQcmp(plain);
  std::vector<uint8_t> gzip = formats::WriteGzip(plain);
};

const PackedCorpus& SharedCorpus() {
  static const PackedCorpus corpus;
  return corpus;
}

// Unpacks one packed image of the corpus through the engine's whole-buffer path.
void InflatePacked(benchmark::State& state, const std::vector<uint8_t>& image) {
  const PackedCorpus& c = SharedCorpus();
  std::vector<uint8_t> out(c.plain.size());
  for (auto _ : state) {
    uint64_t written = 0;
    if (!qor::util::DecompressInto(image.data(), image.size(), out.data(), out.size(), &written)) {
      state.SkipWithError("inflate failed");
    }
    benchmark::DoNotOptimize(out.data());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * c.plain.size()));
  state.counters["packed_ratio"] = static_cast<double>(image.size()) / static_cast<double>(c.plain.size());
}

void BM_InflateQcmp(benchmark::State& state) { InflatePacked(state, SharedCorpus().qcmp); }
BENCHMARK(BM_InflateQcmp)->Unit(benchmark::kMillisecond);

void BM_InflateGzip(benchmark::State& state) { InflatePacked(state, SharedCorpus().gzip); }
BENCHMARK(BM_InflateGzip)->Unit(benchmark::kMillisecond);

// zlib's one-call uncompress of the very same stream.
void BM_ZlibUncompress(benchmark::State& state) {
  const PackedCorpus& c = SharedCorpus();
  std::vector<uint8_t> out(c.plain.size());
  for (auto _ : state) {
    uLongf n = static_cast<uLongf>(out.size());
    if (uncompress(out.data(), &n, c.qcmp.data() + 20, static_cast<uLong>(c.qcmp.size() - 20)) != Z_OK) {
      state.SkipWithError("uncompress failed");
    }
    benchmark::DoNotOptimize(out.data());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * c.plain.size()));
}
BENCHMARK(BM_ZlibUncompress)->Unit(benchmark::kMillisecond);

// zlib's one-call inflate of the gzip stream, with the gzip wrapper.
void BM_ZlibInflateGzip(benchmark::State& state) {
  const PackedCorpus& c = SharedCorpus();
  std::vector<uint8_t> out(c.plain.size());
  for (auto _ : state) {
    z_stream zs{};
    inflateInit2(&zs, 15 + 16);
    zs.next_in = const_cast<Bytef*>(c.gzip.data());
    zs.avail_in = static_cast<uInt>(c.gzip.size());
    zs.next_out = out.data();
    zs.avail_out = static_cast<uInt>(out.size());
    if (inflate(&zs, Z_FINISH) != Z_STREAM_END) state.SkipWithError("inflate failed");
    inflateEnd(&zs);
    benchmark::DoNotOptimize(out.data());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * c.plain.size()));
}
BENCHMARK(BM_ZlibInflateGzip)->Unit(benchmark::kMillisecond);

}  // namespace
