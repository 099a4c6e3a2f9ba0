// Rays and ground probes through the terrain world: a 256 x 256 terrain cut into 64
// baked meshes, against Bullet's collision world ray test over 64 triangle-mesh shapes of
// the same triangles; the ray benchmark also runs on 4 and 8 threads.
#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>
#include <random>
#include <vector>

#include "actors/collision_world/collision_mesh_worlds.h"
#include "actors/collision_world/collision_world_queries.h"
#include "formats/collision_mesh_writer.h"

#ifdef VELDRAKE_HAVE_BULLET
#include <btBulletCollisionCommon.h>
#endif

namespace {

constexpr int kSide = 256;
constexpr int kPieces = 8;
constexpr int kPiece = kSide / kPieces;
constexpr int kRays = 4096;

float Height(float x, float z) { return 2.0f * std::sin(0.05f * x) + 1.5f * std::cos(0.07f * z) + 0.3f * std::sin(0.3f * x + 0.2f * z); }

// One piece's vertices and indices in world space.
struct Piece {
  std::vector<float> v;
  std::vector<uint32_t> i;
};

Piece MakePiece(int px, int pz) {
  Piece p;
  for (int z = 0; z <= kPiece; ++z) {
    for (int x = 0; x <= kPiece; ++x) {
      const float wx = static_cast<float>(px * kPiece + x), wz = static_cast<float>(pz * kPiece + z);
      p.v.insert(p.v.end(), {wx, Height(wx, wz), wz});
    }
  }
  const uint32_t row = kPiece + 1;
  for (uint32_t z = 0; z < kPiece; ++z) {
    for (uint32_t x = 0; x < kPiece; ++x) {
      const uint32_t a = z * row + x;
      p.i.insert(p.i.end(), {a, a + row, a + 1, a + 1, a + row, a + row + 1});
    }
  }
  return p;
}

struct Ray {
  float origin[3];
  float vector[3];
};

struct Scene {
  Scene() : world(qor::memory::GlobalAllocator()) {
    for (int pz = 0; pz < kPieces; ++pz) {
      for (int px = 0; px < kPieces; ++px) {
        pieces.push_back(MakePiece(px, pz));
        formats::CollisionMeshSource source;
        source.vertices = pieces.back().v;
        source.indices = pieces.back().i;
        images.push_back(std::make_unique<std::vector<uint8_t>>(formats::BuildCollisionMeshImage(source)));
        meshes.push_back(std::make_unique<zk::CollisionShapeMesh>(1, images.back()->data(), images.back()->size()));
        meshes.back()->SetEnabled(true);
        meshes.back()->RefreshTransform();
        items.push_back(std::make_unique<app::actor::CollisionMeshItem>(meshes.back().get()));
        world.InsertTerrain(items.back().get());
      }
    }
    std::mt19937 rng(256);
    std::uniform_real_distribution<float> at(8.0f, kSide - 8.0f), off(-40.0f, 40.0f);
    for (int k = 0; k < kRays; ++k) {
      Ray r{{at(rng), 12.0f, at(rng)}, {off(rng), -30.0f, off(rng)}};
      rays.push_back(r);
    }
  }
  ~Scene() {
    zk::ReaderWriterLock::WriteScope write(world.lock());
    for (auto& item : items) world.RemoveTerrain(item.get());
  }
  std::vector<Piece> pieces;
  std::vector<std::unique_ptr<std::vector<uint8_t>>> images;
  std::vector<std::unique_ptr<zk::CollisionShapeMesh>> meshes;
  std::vector<std::unique_ptr<app::actor::CollisionMeshItem>> items;
  app::actor::TerrainCollisionWorld world;
  std::vector<Ray> rays;
};

Scene& TheScene() {
  static Scene scene;
  return scene;
}

void BM_WorldRaycast(benchmark::State& state) {
  Scene& s = TheScene();
  uint32_t k = static_cast<uint32_t>(state.thread_index()) * 977u;
  int hits = 0;
  for (auto _ : state) {
    const Ray& r = s.rays[k++ % kRays];
    core::CollisionMeshQuery q;
    for (int a = 0; a < 3; ++a) q.direction[a] = r.vector[a];
    zk::CollisionHitRecord hit;
    hits += core::RaycastCollisionMeshes(s.world, r.origin, q, &hit);
    benchmark::DoNotOptimize(hit.point[1]);
  }
  state.counters["hit_rate"] = benchmark::Counter(hits, benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_WorldRaycast)->Threads(1)->Threads(4)->Threads(8)->UseRealTime();

void BM_WorldGroundProbe(benchmark::State& state) {
  Scene& s = TheScene();
  uint32_t k = 0;
  for (auto _ : state) {
    const Ray& r = s.rays[k++ % kRays];
    const float p[3] = {r.origin[0], 6.0f, r.origin[2]};
    benchmark::DoNotOptimize(app::actor::SweepSphereAgainstWorld(s.world, p, 1.0f, 1, 0, nullptr));
  }
}
BENCHMARK(BM_WorldGroundProbe);

#ifdef VELDRAKE_HAVE_BULLET
struct BulletScene {
  BulletScene() : dispatcher(&config), world(&dispatcher, &broadphase, &config) {
    Scene& s = TheScene();
    for (Piece& p : s.pieces) {
      auto arrays = std::make_unique<btTriangleIndexVertexArray>(
          static_cast<int>(p.i.size() / 3), reinterpret_cast<int*>(p.i.data()), 3 * static_cast<int>(sizeof(uint32_t)),
          static_cast<int>(p.v.size() / 3), p.v.data(), 3 * static_cast<int>(sizeof(float)));
      shapes.push_back(std::make_unique<btBvhTriangleMeshShape>(arrays.get(), true));
      objects.push_back(std::make_unique<btCollisionObject>());
      objects.back()->setCollisionShape(shapes.back().get());
      world.addCollisionObject(objects.back().get());
      arrays_.push_back(std::move(arrays));
    }
    world.updateAabbs();
  }
  btDefaultCollisionConfiguration config;
  btCollisionDispatcher dispatcher;
  btDbvtBroadphase broadphase;
  btCollisionWorld world;
  std::vector<std::unique_ptr<btTriangleIndexVertexArray>> arrays_;
  std::vector<std::unique_ptr<btBvhTriangleMeshShape>> shapes;
  std::vector<std::unique_ptr<btCollisionObject>> objects;
};

BulletScene& TheBulletScene() {
  static BulletScene scene;
  return scene;
}

void BM_BulletRaycast(benchmark::State& state) {
  Scene& s = TheScene();
  BulletScene& b = TheBulletScene();
  uint32_t k = 0;
  int hits = 0;
  for (auto _ : state) {
    const Ray& r = s.rays[k++ % kRays];
    const btVector3 from(r.origin[0], r.origin[1], r.origin[2]);
    const btVector3 to = from + btVector3(r.vector[0], r.vector[1], r.vector[2]);
    btCollisionWorld::ClosestRayResultCallback result(from, to);
    b.world.rayTest(from, to, result);
    hits += result.hasHit();
    benchmark::DoNotOptimize(result.m_hitPointWorld);
  }
  state.counters["hit_rate"] = benchmark::Counter(hits, benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_BulletRaycast);

void BM_BulletGroundProbe(benchmark::State& state) {
  Scene& s = TheScene();
  BulletScene& b = TheBulletScene();
  uint32_t k = 0;
  for (auto _ : state) {
    const Ray& r = s.rays[k++ % kRays];
    const btVector3 from(r.origin[0], 6.0f + 1.0f + 0.001f, r.origin[2]);
    const btVector3 to = from - btVector3(0.0f, 20000.0f, 0.0f);
    btCollisionWorld::ClosestRayResultCallback result(from, to);
    b.world.rayTest(from, to, result);
    benchmark::DoNotOptimize(result.hasHit() ? result.m_hitPointWorld.y() : -1000.0f);
  }
}
BENCHMARK(BM_BulletGroundProbe);
#endif

}  // namespace
