// Queries on a baked 256 x 256 terrain (131,072 triangles): a downward ray against
// Bullet's triangle-mesh ray cast on the same triangles, a sphere query and the height
// probe, each over 4,096 fixed points.
#include <benchmark/benchmark.h>

#include <array>
#include <cmath>
#include <cstring>
#include <random>
#include <vector>

#include "collision/collision_shape_mesh.h"
#include "formats/collision_mesh_writer.h"

#ifdef VELDRAKE_HAVE_BULLET
#include <btBulletCollisionCommon.h>
#endif

namespace {

constexpr uint32_t kSide = 257;  // vertices per side: 256 x 256 squares
constexpr int kPoints = 4096;

struct Terrain {
  Terrain() {
    heights.resize(kSide * kSide);
    for (uint32_t y = 0; y < kSide; ++y) {
      for (uint32_t x = 0; x < kSide; ++x) {
        heights[y * kSide + x] = 4.0f * std::sin(0.11f * x) * std::cos(0.07f * y) + 0.5f * std::sin(0.9f * (x + y));
      }
    }
    source = formats::HeightFieldSource(kSide, kSide, heights, 1.0f, 4);
    const std::vector<uint8_t> bytes = formats::BuildCollisionMeshImage(source);
    words.resize((bytes.size() + 3) / 4);
    std::memcpy(words.data(), bytes.data(), bytes.size());
    size = bytes.size();
    std::mt19937 rng(42);
    std::uniform_real_distribution<float> xz(0.5f, 255.5f);
    for (int i = 0; i < kPoints; ++i) points.push_back({xz(rng), xz(rng)});
  }
  std::vector<float> heights;
  formats::CollisionMeshSource source;
  std::vector<uint32_t> words;
  uint64_t size = 0;
  std::vector<std::array<float, 2>> points;
};

const Terrain& GetTerrain() {
  static const Terrain terrain;
  return terrain;
}

void BM_MeshRay(benchmark::State& state) {
  const Terrain& t = GetTerrain();
  zk::CollisionShapeHeightField mesh(1, t.words.data(), t.size);
  mesh.RefreshTransform();
  zk::CollisionQueryOption option;
  option.flags = zk::CollisionQueryOption::kBothFaces;
  size_t i = 0, hits = 0;
  for (auto _ : state) {
    const auto& p = t.points[i++ % kPoints];
    const float start[3] = {p[0], 10.0f, p[1]}, delta[3] = {0.3f, -20.0f, 0.2f};
    zk::CollisionHitRecord hit;
    hits += mesh.QueryLine(start, delta, option, &hit);
    benchmark::DoNotOptimize(hit.point[1]);
  }
  state.counters["hit rate"] = static_cast<double>(hits) / static_cast<double>(state.iterations());
}
BENCHMARK(BM_MeshRay)->Unit(benchmark::kNanosecond);

void BM_MeshSphere(benchmark::State& state) {
  const Terrain& t = GetTerrain();
  zk::CollisionShapeHeightField mesh(1, t.words.data(), t.size);
  mesh.RefreshTransform();
  zk::CollisionQueryOption option;
  option.flags = zk::CollisionQueryOption::kBothFaces;
  size_t i = 0, hits = 0;
  for (auto _ : state) {
    const auto& p = t.points[i++ % kPoints];
    const float centre[3] = {p[0], 0.5f, p[1]};
    zk::CollisionHitRecord hit;
    hits += mesh.QuerySphere(centre, 1.0f, option, &hit);
    benchmark::DoNotOptimize(hit.point[1]);
  }
  state.counters["hit rate"] = static_cast<double>(hits) / static_cast<double>(state.iterations());
}
BENCHMARK(BM_MeshSphere)->Unit(benchmark::kNanosecond);

void BM_HeightProbe(benchmark::State& state) {
  const Terrain& t = GetTerrain();
  zk::CollisionShapeHeightField mesh(1, t.words.data(), t.size);
  mesh.RefreshTransform();
  const zk::CollisionQueryOption option;
  size_t i = 0, hits = 0;
  for (auto _ : state) {
    const auto& p = t.points[i++ % kPoints];
    zk::CollisionHitRecord hit;
    hits += mesh.ProbeHeight(p[0], p[1], 10.0f, option, &hit);
    benchmark::DoNotOptimize(hit.point[1]);
  }
  state.counters["hit rate"] = static_cast<double>(hits) / static_cast<double>(state.iterations());
}
BENCHMARK(BM_HeightProbe)->Unit(benchmark::kNanosecond);

#ifdef VELDRAKE_HAVE_BULLET
struct ClosestHit : btTriangleCallback {
  float best = 2.0f;
  btVector3 from, to;
  void processTriangle(btVector3* tri, int, int) override {
    // The fraction along from -> to where the segment crosses the triangle's plane,
    // kept when it lies inside the triangle: what a ray-cast callback computes.
    const btVector3 n = (tri[1] - tri[0]).cross(tri[2] - tri[0]);
    const btScalar d0 = n.dot(from - tri[0]), d1 = n.dot(to - tri[0]);
    if (d0 * d1 >= 0) return;
    const btScalar f = d0 / (d0 - d1);
    const btVector3 x = from.lerp(to, f);
    const btVector3 e0 = (tri[1] - tri[0]).cross(x - tri[0]);
    const btVector3 e1 = (tri[2] - tri[1]).cross(x - tri[1]);
    const btVector3 e2 = (tri[0] - tri[2]).cross(x - tri[2]);
    if (e0.dot(n) >= 0 && e1.dot(n) >= 0 && e2.dot(n) >= 0 && f < best) best = f;
  }
};

void BM_BulletMeshRay(benchmark::State& state) {
  const Terrain& t = GetTerrain();
  std::vector<int> indices(t.source.indices.begin(), t.source.indices.end());
  btTriangleIndexVertexArray array(static_cast<int>(indices.size() / 3), indices.data(), 3 * sizeof(int),
                                   static_cast<int>(t.source.vertices.size() / 3),
                                   const_cast<btScalar*>(t.source.vertices.data()), 3 * sizeof(btScalar));
  btBvhTriangleMeshShape shape(&array, true);
  size_t i = 0, hits = 0;
  for (auto _ : state) {
    const auto& p = t.points[i++ % kPoints];
    ClosestHit callback;
    callback.from = btVector3(p[0], 10.0f, p[1]);
    callback.to = btVector3(p[0] + 0.3f, -10.0f, p[1] + 0.2f);
    shape.performRaycast(&callback, callback.from, callback.to);
    hits += callback.best <= 1.0f;
    benchmark::DoNotOptimize(callback.best);
  }
  state.counters["hit rate"] = static_cast<double>(hits) / static_cast<double>(state.iterations());
}
BENCHMARK(BM_BulletMeshRay)->Unit(benchmark::kNanosecond);
#endif

}  // namespace
