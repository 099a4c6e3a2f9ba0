// Vashek's warp ring: 64 candidate points around a target, each with its sight ray, its
// head-room ray and its footing probe, over a 64 x 64 terrain baked as chunk meshes in
// the terrain world's tree, against the same rays tested against every triangle in a
// plain loop.
#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>
#include <vector>

#include "actors/collision_world/collision_mesh_item.h"
#include "actors/collision_world/collision_mesh_worlds.h"
#include "behaviours/bosses/vashek_state_behavior_component.h"
#include "collision/collision_shape_mesh.h"
#include "runtime/util/thread_random.h"
#include "support/allocation_counter.h"

namespace {

constexpr int kCells = 64;
constexpr int kChunk = 8;  // cells per chunk side: 64 chunk meshes of 128 triangles
constexpr float kRingRadius = 6.0f;

float Height(float x, float z) { return 0.8f * std::sin(x * 0.3f) + 0.6f * std::cos(z * 0.25f); }

struct RingTerrain {
  RingTerrain() {
    app::actor::CreateCollisionMeshWorlds();
    for (int cz = 0; cz < kCells; cz += kChunk) {
      for (int cx = 0; cx < kCells; cx += kChunk) {
        std::vector<float> v;
        std::vector<uint32_t> idx;
        for (int z = 0; z <= kChunk; ++z)
          for (int x = 0; x <= kChunk; ++x) {
            const float wx = static_cast<float>(cx + x), wz = static_cast<float>(cz + z);
            v.insert(v.end(), {wx, Height(wx, wz), wz});
          }
        for (int z = 0; z < kChunk; ++z)
          for (int x = 0; x < kChunk; ++x) {
            const uint32_t a = static_cast<uint32_t>(z * (kChunk + 1) + x), b = a + 1,
                           c = a + static_cast<uint32_t>(kChunk + 1), d = c + 1;
            idx.insert(idx.end(), {a, c, b, b, c, d});
          }
        for (uint32_t i : idx) triangles.insert(triangles.end(), {v[3 * i], v[3 * i + 1], v[3 * i + 2]});
        auto mesh = std::make_unique<zk::CollisionShapeMesh>(1, qor::memory::GlobalAllocator());
        mesh->BuildFromTriangles(v.data(), static_cast<uint32_t>(v.size() / 3), idx.data(),
                                 static_cast<uint32_t>(idx.size()));
        mesh->SetEnabled(true);
        mesh->RefreshTransform();
        items.push_back(std::make_unique<app::actor::CollisionMeshItem>(mesh.get()));
        app::actor::GetTerrainCollisionWorld()->InsertTerrain(items.back().get());
        meshes.push_back(std::move(mesh));
      }
    }
    const float cx = kCells * 0.5f, cz = kCells * 0.5f;
    ring.centre[0] = cx, ring.centre[1] = Height(cx, cz) + 1.0f, ring.centre[2] = cz;
    ring.radius = kRingRadius;
    ring.points = 64;
    ring.headRoom[1] = 2.0f;
    ring.footRise = 1.0f;
    ring.from[0] = cx, ring.from[1] = ring.centre[1], ring.from[2] = cz + 20.0f;
  }
  ~RingTerrain() {
    {
      app::actor::TerrainCollisionWorld* world = app::actor::GetTerrainCollisionWorld();
      zk::ReaderWriterLock::WriteScope write(world->lock());
      for (auto& item : items) world->RemoveTerrain(item.get());
    }
    app::actor::DestroyCollisionMeshWorlds();
  }
  std::vector<std::unique_ptr<zk::CollisionShapeMesh>> meshes;
  std::vector<std::unique_ptr<app::actor::CollisionMeshItem>> items;
  std::vector<float> triangles;  // nine floats each
  app::actor::vashek::WarpRing ring;
};

// The segment o + t d (t in [0, 1]) against a triangle; the hit's t, or -1.
float SegmentTriangle(const float o[3], const float d[3], const float* t) {
  const float e1[3] = {t[3] - t[0], t[4] - t[1], t[5] - t[2]};
  const float e2[3] = {t[6] - t[0], t[7] - t[1], t[8] - t[2]};
  const float p[3] = {d[1] * e2[2] - d[2] * e2[1], d[2] * e2[0] - d[0] * e2[2], d[0] * e2[1] - d[1] * e2[0]};
  const float det = e1[0] * p[0] + e1[1] * p[1] + e1[2] * p[2];
  if (std::fabs(det) < 1e-12f) return -1.0f;
  const float inv = 1.0f / det;
  const float s[3] = {o[0] - t[0], o[1] - t[1], o[2] - t[2]};
  const float u = (s[0] * p[0] + s[1] * p[1] + s[2] * p[2]) * inv;
  if (u < 0.0f || u > 1.0f) return -1.0f;
  const float q[3] = {s[1] * e1[2] - s[2] * e1[1], s[2] * e1[0] - s[0] * e1[2], s[0] * e1[1] - s[1] * e1[0]};
  const float v = (d[0] * q[0] + d[1] * q[1] + d[2] * q[2]) * inv;
  if (v < 0.0f || u + v > 1.0f) return -1.0f;
  const float h = (e2[0] * q[0] + e2[1] * q[1] + e2[2] * q[2]) * inv;
  return h >= 0.0f && h <= 1.0f ? h : -1.0f;
}

bool AnyHit(const std::vector<float>& tris, const float o[3], const float d[3]) {
  for (size_t i = 0; i < tris.size(); i += 9)
    if (SegmentTriangle(o, d, &tris[i]) >= 0.0f) return true;
  return false;
}

// The same three probes per point, every triangle each time; answers the accepted count.
uint32_t BruteForceRing(const std::vector<float>& tris, const app::actor::vashek::WarpRing& r) {
  uint32_t accepted = 0;
  for (uint32_t i = 0; i < r.points; ++i) {
    const float angle = static_cast<float>(i) * 6.2831855f / static_cast<float>(r.points);
    const float o[3] = {std::sin(angle) * r.radius, 0.0f, std::cos(angle) * r.radius};
    const float p[3] = {r.centre[0] + o[0], r.centre[1], r.centre[2] + o[2]};
    if (AnyHit(tris, r.centre, o) || AnyHit(tris, p, r.headRoom)) continue;
    const float top[3] = {p[0], p[1] + r.footRise + 0.001f, p[2]};
    const float down[3] = {0.0f, -20000.0f, 0.0f};
    float nearest = 2.0f;
    for (size_t k = 0; k < tris.size(); k += 9) {
      const float t = SegmentTriangle(top, down, &tris[k]);
      if (t >= 0.0f && t < nearest) nearest = t;
    }
    if (nearest <= 1.0f) ++accepted;
  }
  return accepted;
}

void BM_VashekRingSearch(benchmark::State& state) {
  RingTerrain terrain;
  terrain.ring.points = static_cast<uint32_t>(state.range(0));
  auto* world = app::actor::GetTerrainCollisionWorld();
  qor::util::ThreadRandom& random = qor::util::ThreadRandom::Get();
  float out[3];
  uint32_t accepted = app::actor::vashek::SearchWarpRing(*world, terrain.ring, random, out);  // warm
  uint64_t allocations = 0;
  for (auto _ : state) {
    zk::testing::AllocationCounter counter;
    accepted = app::actor::vashek::SearchWarpRing(*world, terrain.ring, random, out);
    allocations += counter.count();
    benchmark::DoNotOptimize(out);
  }
  state.counters["accepted"] = accepted;
  state.counters["allocations"] = static_cast<double>(allocations);
  if (accepted != BruteForceRing(terrain.triangles, terrain.ring))
    state.SkipWithError("the tree and the plain loop accept different points");
  if (allocations != 0) state.SkipWithError("a warm ring search allocated");
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_VashekRingSearch)->Arg(64);

void BM_BruteForceRingRays(benchmark::State& state) {
  RingTerrain terrain;
  terrain.ring.points = static_cast<uint32_t>(state.range(0));
  uint32_t accepted = 0;
  for (auto _ : state) {
    accepted = BruteForceRing(terrain.triangles, terrain.ring);
    benchmark::DoNotOptimize(accepted);
  }
  state.counters["accepted"] = accepted;
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_BruteForceRingRays)->Arg(64);

}  // namespace
