// The checker's whole update (commands, refresh, tree, pairs, tests, ended contacts) on
// moving spheres against Bullet's collision world with a dynamic-tree broad phase on the
// same spheres and motion (single-threaded). Both report the same quantity, the distinct
// touching pairs per update: here the begin and continue reports of each pair's lower
// id, there the manifolds that hold a contact point.
#include <benchmark/benchmark.h>

#include <atomic>
#include <cmath>
#include <memory>
#include <random>
#include <vector>

#include "collision/collision_checker.h"
#include "collision/collision_shape_sphere.h"
#include "runtime/async/task_scheduler.h"

#ifdef VELDRAKE_HAVE_BULLET
#include <btBulletCollisionCommon.h>
#endif

namespace {

// Spheres at the density of 1,000 in a 60-unit cube, moving and bouncing off its walls.
struct Motion {
  explicit Motion(int n) : side(60.0f * std::cbrt(n / 1000.0f)), pos(3 * n), vel(3 * n), radius(n) {
    std::mt19937 rng(5);
    std::uniform_real_distribution<float> p(0.0f, side), v(-0.5f, 0.5f), r(0.5f, 2.0f);
    for (int i = 0; i < n; ++i) {
      for (int a = 0; a < 3; ++a) {
        pos[3 * i + a] = p(rng);
        vel[3 * i + a] = v(rng);
      }
      radius[i] = r(rng);
    }
  }
  void Step() {
    for (size_t k = 0; k < pos.size(); ++k) {
      pos[k] += vel[k];
      if (pos[k] < 0.0f || pos[k] > side) vel[k] = -vel[k];
    }
  }
  float side;
  std::vector<float> pos, vel, radius;
};

qor::math::Matrix34 Translation(const float* p) {
  qor::math::Matrix34 m{};
  for (int r = 0; r < 3; ++r) {
    m.m[r][r] = 1.0f;
    m.m[r][3] = p[r];
  }
  return m;
}

// A touching pair is reported once from each side (both masks hold) with phase 0 or 1;
// phase 2 reports an ended contact.
void CountContact(uint32_t own, uint32_t partner, const float*, uint32_t phase, void* context) {
  if (phase == 2 || own > partner) return;
  static_cast<std::atomic<uint64_t>*>(context)->fetch_add(1, std::memory_order_relaxed);
}

void BM_CheckerUpdate(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  const int threads = static_cast<int>(state.range(1));
  // 1 thread: no scheduler, every stage runs on the caller; else `threads` task slots.
  std::unique_ptr<qor::async::TaskScheduler> scheduler;
  if (threads > 1) scheduler = std::make_unique<qor::async::TaskScheduler>(threads - 2);
  Motion motion(n);
  std::atomic<uint64_t> contacts{0};
  {
    zk::CollisionChecker checker(qor::memory::GlobalAllocator());
    checker.SetContactCallback(&CountContact, &contacts);
    checker.SetCategoryMask(1, 1);
    std::vector<zk::CollisionShapeSphere*> spheres;
    for (int i = 0; i < n; ++i) {
      auto* s = checker.CreateShape<zk::CollisionShapeSphere>(1);
      s->SetRadius(motion.radius[i]);
      s->SetEnabled(true);
      s->SetWorldMatrix(Translation(&motion.pos[3 * i]), false);
      checker.QueueActivateShape(s);
      spheres.push_back(s);
    }
    checker.Update();
    contacts.store(0);
    for (auto _ : state) {
      motion.Step();
      for (int i = 0; i < n; ++i) spheres[i]->SetWorldMatrix(Translation(&motion.pos[3 * i]), false);
      checker.Update();
    }
    const uint64_t touching = contacts.load();
    for (auto* s : spheres) checker.QueueRemoveShape(s);
    checker.Update();
    state.counters["pairs/update"] =
        benchmark::Counter(static_cast<double>(touching) / static_cast<double>(state.iterations()));
  }
}
BENCHMARK(BM_CheckerUpdate)
    ->ArgsProduct({{1000, 4000, 16000}, {1, 4, 8}})
    ->Unit(benchmark::kMicrosecond)
    ->UseRealTime();

#ifdef VELDRAKE_HAVE_BULLET
void BM_BulletCollisionWorld(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  Motion motion(n);
  btDefaultCollisionConfiguration config;
  btCollisionDispatcher dispatcher(&config);
  btDbvtBroadphase broadphase;
  btCollisionWorld world(&dispatcher, &broadphase, &config);
  std::vector<std::unique_ptr<btSphereShape>> shapes;
  std::vector<std::unique_ptr<btCollisionObject>> objects;
  for (int i = 0; i < n; ++i) {
    shapes.push_back(std::make_unique<btSphereShape>(motion.radius[i]));
    objects.push_back(std::make_unique<btCollisionObject>());
    objects[i]->setCollisionShape(shapes[i].get());
    objects[i]->getWorldTransform().setOrigin(btVector3(motion.pos[3 * i], motion.pos[3 * i + 1], motion.pos[3 * i + 2]));
    world.addCollisionObject(objects[i].get());
  }
  world.performDiscreteCollisionDetection();
  uint64_t contacts = 0;
  for (auto _ : state) {
    motion.Step();
    for (int i = 0; i < n; ++i) {
      objects[i]->getWorldTransform().setOrigin(
          btVector3(motion.pos[3 * i], motion.pos[3 * i + 1], motion.pos[3 * i + 2]));
    }
    world.performDiscreteCollisionDetection();
    for (int m = 0; m < dispatcher.getNumManifolds(); ++m) {
      contacts += dispatcher.getManifoldByIndexInternal(m)->getNumContacts() != 0;
    }
  }
  for (auto& o : objects) world.removeCollisionObject(o.get());
  state.counters["pairs/update"] = benchmark::Counter(static_cast<double>(contacts) / state.iterations());
}
BENCHMARK(BM_BulletCollisionWorld)->Arg(1000)->Arg(4000)->Arg(16000)->Unit(benchmark::kMicrosecond);
#endif

}  // namespace
