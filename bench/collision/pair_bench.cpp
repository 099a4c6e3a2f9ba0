// Box-box and sphere-box pair tests through the shapes' dispatch against Bullet's box-box
// detector and its sphere-box distance, on the same 10,000 poses.
#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>
#include <random>
#include <vector>

#include "collision/collision_shape_box.h"
#include "collision/collision_shape_sphere.h"
#include "runtime/math/quaternion.h"

#ifdef VELDRAKE_HAVE_BULLET
#include <BulletCollision/CollisionDispatch/btBoxBoxDetector.h>
#include <BulletCollision/CollisionDispatch/btCollisionObject.h>
#include <BulletCollision/CollisionDispatch/btCollisionObjectWrapper.h>
#include <BulletCollision/CollisionDispatch/btSphereBoxCollisionAlgorithm.h>
#include <BulletCollision/CollisionShapes/btBoxShape.h>
#include <BulletCollision/NarrowPhaseCollision/btPersistentManifold.h>
#endif

namespace {

constexpr int kPoses = 10000;

struct Pose {
  qor::math::Quaternion rotation;
  float position[3];
  float half[3];
};

// Pairs of poses around the origin, about half of them touching.
const std::vector<Pose>& Poses() {
  static const std::vector<Pose> poses = [] {
    std::mt19937 rng(10000);
    std::normal_distribution<float> n(0.0f, 1.0f);
    std::uniform_real_distribution<float> pos(-2.2f, 2.2f);
    std::uniform_real_distribution<float> size(0.3f, 1.0f);
    std::vector<Pose> out(2 * kPoses);
    for (auto& p : out) {
      qor::math::Quaternion q{n(rng), n(rng), n(rng), n(rng)};
      const float len = std::sqrt(q.x * q.x + q.y * q.y + q.z * q.z + q.w * q.w);
      p.rotation = {q.x / len, q.y / len, q.z / len, q.w / len};
      for (int a = 0; a < 3; ++a) {
        p.position[a] = pos(rng);
        p.half[a] = size(rng);
      }
    }
    return out;
  }();
  return poses;
}

qor::math::Matrix34 MatrixOf(const Pose& p) {
  qor::math::Matrix34 m;
  qor::math::Matrix34::FromRotationTranslation(m, p.rotation, {p.position[0], p.position[1], p.position[2]});
  return m;
}

// One shape per pose of the given parity (0 the first of each pair, 1 the second), at
// index pose / 2.
template <typename Shape>
std::vector<std::unique_ptr<Shape>> MakeShapes(int parity, bool spheres) {
  std::vector<std::unique_ptr<Shape>> shapes;
  for (size_t i = static_cast<size_t>(parity); i < Poses().size(); i += 2) {
    const Pose& p = Poses()[i];
    auto s = std::make_unique<Shape>(1);
    if constexpr (std::is_same_v<Shape, zk::CollisionShapeSphere>) {
      s->SetRadius(p.half[0]);
    } else {
      s->SetSizeVector(p.half);
    }
    s->SetWorldMatrix(
        spheres ? qor::math::Matrix34{{{1, 0, 0, p.position[0]}, {0, 1, 0, p.position[1]}, {0, 0, 1, p.position[2]}}}
                : MatrixOf(p),
        true);
    shapes.push_back(std::move(s));
  }
  return shapes;
}

// Runs one pair test per pose and reports the hit rate and the time per test.
template <typename Test>
void RunPoses(benchmark::State& state, Test&& test) {
  int64_t hits = 0;
  for (auto _ : state) {
    for (int i = 0; i < kPoses; ++i) hits += test(i) ? 1 : 0;
  }
  const double tests = static_cast<double>(state.iterations() * kPoses);
  state.SetItemsProcessed(state.iterations() * kPoses);
  state.counters["hit rate"] = static_cast<double>(hits) / tests;
  state.counters["ns/test"] = benchmark::Counter(tests, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

// The exact test of every pose: the bounds pre-test is skipped, as Bullet has none.
void BM_PairBoxBox(benchmark::State& state) {
  const auto first = MakeShapes<zk::CollisionShapeBox>(0, false);
  const auto second = MakeShapes<zk::CollisionShapeBox>(1, false);
  zk::CollisionQueryOption option;
  option.flags = zk::CollisionQueryOption::kSkipBoundsTest;
  RunPoses(state, [&](int i) {
    zk::CollisionHitRecord hit;
    const bool touched = first[i]->Test(*second[i], option, &hit);
    benchmark::DoNotOptimize(hit.point);
    return touched;
  });
}
BENCHMARK(BM_PairBoxBox);

void BM_PairSphereBox(benchmark::State& state) {
  const auto spheres = MakeShapes<zk::CollisionShapeSphere>(0, true);
  const auto boxes = MakeShapes<zk::CollisionShapeBox>(1, false);
  zk::CollisionQueryOption option;
  option.flags = zk::CollisionQueryOption::kSkipBoundsTest;
  RunPoses(state, [&](int i) {
    zk::CollisionHitRecord hit;
    const bool touched = spheres[i]->Test(*boxes[i], option, &hit);
    benchmark::DoNotOptimize(hit.point);
    return touched;
  });
}
BENCHMARK(BM_PairSphereBox);

#ifdef VELDRAKE_HAVE_BULLET
btTransform TransformOf(const Pose& p, bool rotated) {
  btTransform t;
  t.setIdentity();
  if (rotated) t.setRotation(btQuaternion(p.rotation.x, p.rotation.y, p.rotation.z, p.rotation.w));
  t.setOrigin(btVector3(p.position[0], p.position[1], p.position[2]));
  return t;
}

struct CountingResult : btDiscreteCollisionDetectorInterface::Result {
  int contacts = 0;
  void setShapeIdentifiersA(int, int) override {}
  void setShapeIdentifiersB(int, int) override {}
  void addContactPoint(const btVector3&, const btVector3&, btScalar depth) override { contacts += depth <= 0 ? 1 : 0; }
};

void BM_BtBoxBoxDetector(benchmark::State& state) {
  const auto& poses = Poses();
  std::vector<std::unique_ptr<btBoxShape>> shapes;
  std::vector<btTransform> transforms;
  for (const Pose& p : poses) {
    shapes.push_back(std::make_unique<btBoxShape>(btVector3(p.half[0], p.half[1], p.half[2])));
    shapes.back()->setMargin(0);
    transforms.push_back(TransformOf(p, true));
  }
  RunPoses(state, [&](int i) {
    btBoxBoxDetector detector(shapes[2 * i].get(), shapes[2 * i + 1].get());
    btDiscreteCollisionDetectorInterface::ClosestPointInput input;
    input.m_transformA = transforms[2 * i];
    input.m_transformB = transforms[2 * i + 1];
    CountingResult result;
    detector.getClosestPoints(input, result, nullptr);
    return result.contacts > 0;
  });
}
BENCHMARK(BM_BtBoxBoxDetector);

void BM_BtSphereBoxDistance(benchmark::State& state) {
  const auto& poses = Poses();
  std::vector<std::unique_ptr<btBoxShape>> shapes;
  std::vector<std::unique_ptr<btCollisionObject>> objects;
  std::vector<btTransform> transforms;
  for (const Pose& p : poses) {
    shapes.push_back(std::make_unique<btBoxShape>(btVector3(p.half[0], p.half[1], p.half[2])));
    shapes.back()->setMargin(0);
    transforms.push_back(TransformOf(p, true));
    objects.push_back(std::make_unique<btCollisionObject>());
    objects.back()->setCollisionShape(shapes.back().get());
    objects.back()->setWorldTransform(transforms.back());
  }
  // The algorithm is given a manifold so that it never asks a dispatcher for one.
  btPersistentManifold manifold;
  btCollisionAlgorithmConstructionInfo info;
  btCollisionObjectWrapper first(nullptr, shapes[1].get(), objects[1].get(), transforms[1], -1, -1);
  btCollisionObjectWrapper second(nullptr, shapes[0].get(), objects[0].get(), transforms[0], -1, -1);
  btSphereBoxCollisionAlgorithm algorithm(&manifold, info, &second, &first, false);
  RunPoses(state, [&](int i) {
    const Pose& sphere = poses[2 * i];
    btCollisionObjectWrapper box(nullptr, shapes[2 * i + 1].get(), objects[2 * i + 1].get(), transforms[2 * i + 1], -1,
                                 -1);
    btVector3 point, normal;
    btScalar depth = 0;
    const bool touched = algorithm.getSphereDistance(
        &box, point, normal, depth, btVector3(sphere.position[0], sphere.position[1], sphere.position[2]),
        sphere.half[0], 0);
    benchmark::DoNotOptimize(point);
    return touched;
  });
}
BENCHMARK(BM_BtSphereBoxDistance);
#endif

}  // namespace
