// Placement bookkeeping and navigation-tile checks.
// BM_LocateItemMap/<n>/<k>: n placements each listed by k chunks are registered, built,
// let go of and drained; the peer BM_HashMapPlacements does the same bookkeeping with an
// absl::flat_hash_map (std::unordered_map without absl) and std::vector lists.
// BM_ValidateNavMeshTile checks one baked tile; the peer BM_DetourAddRemoveTile adds it
// to and removes it from a Detour mesh.
#include <benchmark/benchmark.h>

#include <DetourNavMesh.h>

#include <cstring>
#include <future>
#include <mutex>
#include <thread>
#include <vector>

#if VELDRAKE_HAVE_ABSL
#include <absl/container/flat_hash_map.h>
#else
#include <unordered_map>
#endif

#include "formats/navmesh_writer.h"
#include "stage/streaming/locate_item_map.h"
#include "stage/streaming/nav_mesh_tile.h"

namespace bench_stage {
struct Item {
  uint32_t id;
};
struct Spawn {
  uint32_t id;
};
}  // namespace bench_stage

template <>
struct app::game::LocateItemTraits<bench_stage::Item, bench_stage::Spawn> {
  static bench_stage::Item* Build(const bench_stage::Spawn& d) { return new bench_stage::Item{d.id}; }
  static zk::IFieldItem* FieldItemOf(bench_stage::Item*) { return nullptr; }
  static void Discard(bench_stage::Item* item) { delete item; }
  static void Merge(bench_stage::Spawn*, const bench_stage::Spawn&, bench_stage::Item*) {}
};

namespace bench_stage {
namespace {

using Map = app::game::LocateItemMap<Item, Spawn>;

void BM_LocateItemMap(benchmark::State& state) {
  const auto n = static_cast<uint32_t>(state.range(0));
  const auto k = static_cast<uint32_t>(state.range(1));
  Map map(nullptr, qor::memory::GlobalAllocator());
  for (auto _ : state) {
    for (uint32_t c = 0; c < k; ++c) {
      for (uint32_t i = 1; i <= n; ++i) map.Register(1, i * 2654435761u | 1, Spawn{i}, 1);
    }
    map.Generate(Map::kUnlimited);
    for (uint32_t c = 0; c < k; ++c) {
      for (uint32_t i = 1; i <= n; ++i) map.Unregister(i * 2654435761u | 1);
    }
    map.DrainRemovals();
  }
  state.SetItemsProcessed(int64_t(state.iterations()) * n * k);
}

struct PeerGenerator {
  Spawn* data;
  Item* item;
  uint32_t id;
  uint16_t references;
  uint8_t spawned;
  size_t list_index;
};

// The peer's operations under `lock` when given, one hold an operation as the map's.
struct PeerHold {
  explicit PeerHold(std::mutex* lock) : lock_(lock) {
    if (lock_ != nullptr) lock_->lock();
  }
  ~PeerHold() {
    if (lock_ != nullptr) lock_->unlock();
  }
  PeerHold(const PeerHold&) = delete;
  PeerHold& operator=(const PeerHold&) = delete;
  std::mutex* lock_;
};

void HashMapPlacements(benchmark::State& state, std::mutex* lock) {
  const auto n = static_cast<uint32_t>(state.range(0));
  const auto k = static_cast<uint32_t>(state.range(1));
#if VELDRAKE_HAVE_ABSL
  absl::flat_hash_map<uint32_t, PeerGenerator*> index;
#else
  std::unordered_map<uint32_t, PeerGenerator*> index;
#endif
  index.reserve(n);
  std::vector<PeerGenerator*> pending, spawned, removals;
  for (auto _ : state) {
    for (uint32_t c = 0; c < k; ++c) {
      for (uint32_t i = 1; i <= n; ++i) {
        const uint32_t id = i * 2654435761u | 1;
        PeerHold hold(lock);
        auto [it, fresh] = index.try_emplace(id, nullptr);
        if (!fresh) {
          ++it->second->references;
          continue;
        }
        it->second = new PeerGenerator{new Spawn{i}, nullptr, id, 1, 0, pending.size()};
        pending.push_back(it->second);
      }
    }
    {
      PeerHold generate(lock);
      for (PeerGenerator* g : pending) {
        if (g == nullptr) continue;
        g->item = new Item{g->data->id};
        delete g->data;
        g->data = nullptr;
        g->spawned = 1;
        g->list_index = spawned.size();
        spawned.push_back(g);
      }
      pending.clear();
    }
    for (uint32_t c = 0; c < k; ++c) {
      for (uint32_t i = 1; i <= n; ++i) {
        PeerHold hold(lock);
        auto it = index.find(i * 2654435761u | 1);
        if (it == index.end()) continue;
        PeerGenerator* g = it->second;
        if (g->references > 1) {
          --g->references;
          continue;
        }
        // Unlink from the spawned list in O(1): the last one takes its place.
        PeerGenerator* last = spawned.back();
        spawned[g->list_index] = last;
        last->list_index = g->list_index;
        spawned.pop_back();
        removals.push_back(g);
        index.erase(it);
      }
    }
    PeerHold drain(lock);  // the iteration's last step: held to its end
    for (PeerGenerator* g : removals) {
      delete g->item;
      delete g;
    }
    removals.clear();
  }
  state.SetItemsProcessed(int64_t(state.iterations()) * n * k);
}

void BM_HashMapPlacements(benchmark::State& state) { HashMapPlacements(state, nullptr); }

// The fair peer: the map takes its lock for every operation (the loaders and the queries
// run on different threads), the peer above takes none. This one holds a std::mutex for
// each, with a second thread alive as in the game (alone in its process, std::mutex takes
// glibc's single-thread path and pays no atomic instruction).
void BM_HashMapPlacementsLocked(benchmark::State& state) {
  std::promise<void> done;
  std::thread idle([waiting = done.get_future()]() mutable { waiting.wait(); });
  std::mutex lock;
  HashMapPlacements(state, &lock);
  done.set_value();
  idle.join();
}

void PlacementArgs(benchmark::internal::Benchmark* b) {
  for (int64_t n : {300, 50000}) {
    for (int64_t k : {1, 2, 4}) b->Args({n, k});
  }
}
BENCHMARK(BM_LocateItemMap)->Apply(PlacementArgs);
BENCHMARK(BM_HashMapPlacements)->Apply(PlacementArgs);
BENCHMARK(BM_HashMapPlacementsLocked)->Apply(PlacementArgs);

std::vector<uint32_t>& Tile() {
  static std::vector<uint32_t> words = [] {
    formats::NavMeshTileDesc d;
    d.bounds_min[1] = -1;
    d.bounds_max[0] = d.bounds_max[2] = 64;
    std::vector<uint8_t> record = formats::BuildNavMeshTileRecord(d);
    std::vector<uint32_t> w((record.size() + 3) / 4);
    std::memcpy(w.data(), record.data(), record.size());
    return w;
  }();
  return words;
}
uint64_t TileBytes() {
  return uint64_t{Tile()[0]} + sizeof(app::game::NavMeshTileRecord);
}

void BM_ValidateNavMeshTile(benchmark::State& state) {
  const void* entry = Tile().data();
  const uint64_t size = TileBytes();
  for (auto _ : state) benchmark::DoNotOptimize(app::game::ValidateNavMeshTile(entry, size));
}
BENCHMARK(BM_ValidateNavMeshTile);

void BM_DetourAddRemoveTile(benchmark::State& state) {
  dtNavMesh mesh;
  dtNavMeshParams p{};
  p.tileWidth = p.tileHeight = 64;
  p.maxTiles = 4;
  p.maxPolys = 4096;
  mesh.init(&p);
  auto* data = reinterpret_cast<unsigned char*>(Tile().data()) + sizeof(app::game::NavMeshTileRecord);
  const int size = static_cast<int>(Tile()[0]);
  for (auto _ : state) {
    dtTileRef ref = 0;
    mesh.addTile(data, size, 0, 0, &ref);
    mesh.removeTile(ref, nullptr, nullptr);
  }
}
BENCHMARK(BM_DetourAddRemoveTile);

}  // namespace
}  // namespace bench_stage
