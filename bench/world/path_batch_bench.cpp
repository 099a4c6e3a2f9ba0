// One batch of path requests through the path finder against the same searches written
// as a plain loop of navigation-mesh queries on the same mesh.
#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

#include <recastnavigation/DetourNavMesh.h>
#include <recastnavigation/DetourNavMeshQuery.h>

#include "support/nav_fixture.h"
#include "world/path_finding/path_finder.h"

namespace {

using app::system::PathFinder;
using app::system::PathFindingQueue;
using app::system::testing::NavFixture;

struct World {
  World() {
    finder = std::make_unique<PathFinder>(0, 128, 128, 128, NavFixture::kOrigin, NavFixture::kMinimum,
                                          NavFixture::kChunk, 2, 2);
    for (const NavFixture::Tile& t : fixture.tiles) {
      storage.push_back(NavFixture::Aligned(t.record));
      finder->AddNavMeshTile(0, storage.back().data(), t.record.size());
    }
    // Starts and goals spread over the floor west and east of the gap and north of it.
    for (int i = 0; i < 128; ++i) {
      const float t = static_cast<float>(i % 16) / 16.0f;
      const float sx = -28.0f + 20.0f * t, sz = -28.0f + 3.0f * static_cast<float>(i / 16);
      const float gx = 26.0f - 20.0f * t, gz = -26.0f + 4.0f * static_cast<float>((i * 7) % 8);
      pairs.push_back({sx, 0, sz, gx, 0, gz});
    }
  }
  NavFixture fixture;
  std::vector<std::vector<uint32_t>> storage;
  std::unique_ptr<PathFinder> finder;
  struct Pair {
    float s[3];
    float g[3];
  };
  std::vector<Pair> pairs;
};

World& Shared() {
  static World world;
  return world;
}

void BM_PathBatch(benchmark::State& state) {
  World& w = Shared();
  const int n = static_cast<int>(state.range(0));
  std::vector<PathFindingQueue*> handles(n, nullptr);
  int found = 0;
  for (auto _ : state) {
    state.PauseTiming();
    // Hand the last batch's requests back and recycle them, so every request is served.
    for (auto*& h : handles) w.finder->CancelPath(&h);
    w.finder->ProcessRequests();
    for (int i = 0; i < n; ++i) {
      float s[3], g[3];
      for (int k = 0; k < 3; ++k) {
        s[k] = w.pairs[i].s[k] + NavFixture::kOrigin[k];
        g[k] = w.pairs[i].g[k] + NavFixture::kOrigin[k];
      }
      w.finder->RequestPath(&handles[i], s, g, 0xFFFF, 0);
    }
    state.ResumeTiming();
    w.finder->ProcessRequests();
    state.PauseTiming();
    for (auto* h : handles) found += h != nullptr && h->result() == 1 ? 1 : 0;
    state.ResumeTiming();
  }
  state.counters["found"] = benchmark::Counter(found, benchmark::Counter::kAvgIterations);
  state.counters["per_query_us"] =
      benchmark::Counter(static_cast<double>(n), benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
  for (auto*& h : handles) w.finder->CancelPath(&h);
  w.finder->ProcessRequests();
}
BENCHMARK(BM_PathBatch)->Arg(128)->Unit(benchmark::kMicrosecond);

void BM_DetourPlainLoop(benchmark::State& state) {
  World& w = Shared();
  const int n = static_cast<int>(state.range(0));
  dtNavMesh* mesh = w.finder->navigation_mesh();
  std::vector<dtNavMeshQuery*> queries(n);
  for (auto*& q : queries) {
    q = dtAllocNavMeshQuery();
    q->init(mesh, 128);
  }
  dtQueryFilter filter;
  filter.setAreaCost(1, 10.0f);
  filter.setAreaCost(4, 2.0f);
  const float extents[3] = {2.0f, 4.0f, 2.0f};
  std::vector<dtPolyRef> path(128);
  std::vector<float> straight(3 * 128);
  std::vector<unsigned char> flags(128);
  int found = 0;
  for (auto _ : state) {
    for (int i = 0; i < n; ++i) {
      dtNavMeshQuery* q = queries[i];
      const World::Pair& p = w.pairs[i];
      dtPolyRef start = 0, goal = 0;
      float nearest[3];
      q->findNearestPoly(p.s, extents, &filter, &start, nearest);
      q->findNearestPoly(p.g, extents, &filter, &goal, nearest);
      if (start == 0 || goal == 0) continue;
      int count = 0;
      q->findPath(start, goal, p.s, p.g, &filter, path.data(), &count, 128);
      if (count == 0) continue;
      float end[3] = {p.g[0], p.g[1], p.g[2]};
      if (path[count - 1] != goal) q->closestPointOnPoly(path[count - 1], p.g, end, nullptr);
      int points = 0;
      q->findStraightPath(p.s, end, path.data(), count, straight.data(), flags.data(), nullptr, &points, 128, 2);
      found += points > 0 ? 1 : 0;
      benchmark::DoNotOptimize(straight.data());
    }
  }
  state.counters["found"] = benchmark::Counter(found, benchmark::Counter::kAvgIterations);
  state.counters["per_query_us"] =
      benchmark::Counter(static_cast<double>(n), benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
  for (auto* q : queries) dtFreeNavMeshQuery(q);
}
BENCHMARK(BM_DetourPlainLoop)->Arg(128)->Unit(benchmark::kMicrosecond);

}  // namespace
