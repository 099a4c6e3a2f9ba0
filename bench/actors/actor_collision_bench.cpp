// One frame of actor collision detection: the manager's checker update, delivery and
// dispatch over moving damage, body and attack spheres, against a dynamic-tree broad phase
// with narrow phase whose overlapping pairs a plain loop hands to per-kind vectors. Both
// sides move their shapes the way their worlds do: here each actor's node is moved (the
// damage and body spheres follow it) and the attack sphere is placed, there each object's
// transform is set.
#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>
#include <vector>

#include "actors/status/actor_collision_manager.h"
#include "collision/collision_shape_3d.h"
#include "runtime/async/task_scheduler.h"
#include "runtime/memory/allocator.h"
#include "scene/nodes/transform_node.h"

#ifdef VELDRAKE_HAVE_BULLET
#include <btBulletCollisionCommon.h>
#endif

namespace {

using app::actor::ActorCollisionManager;
using app::actor::ActorStatus;
namespace G = app::actor::ActorCollisionGroup;

// Actors on a grid, each drifting on a small circle; side = sqrt(count) * 1.5 m.
void Place(uint32_t i, uint32_t count, uint32_t frame, float out[3]) {
  const uint32_t row = static_cast<uint32_t>(std::sqrt(static_cast<float>(count)));
  const float angle = 0.05f * static_cast<float>(frame) + static_cast<float>(i);
  out[0] = static_cast<float>(i % row) * 1.5f + std::cos(angle);
  out[1] = 0.0f;
  out[2] = static_cast<float>(i / row) * 1.5f + std::sin(angle);
}

// The three spheres of an actor: damage 0.5, body 0.6, attack 1.0 (every fourth actor).
struct Spec {
  uint32_t group;
  float radius;
};
const Spec kSpecs[3] = {{G::kDamage, 0.5f}, {G::kBody, 0.6f}, {G::kAttack, 1.0f}};

void BM_CollisionDetection(benchmark::State& state) {
  const auto count = static_cast<uint32_t>(state.range(0));
  qor::async::TaskScheduler scheduler(4);
  ActorCollisionManager::Create(qor::memory::GlobalAllocator());
  ActorCollisionManager* manager = ActorCollisionManager::GetManager();
  app::actor::AttackCollisionParam param;
  std::vector<std::unique_ptr<ActorStatus>> statuses;
  std::vector<std::unique_ptr<qor::node::TransformNode>> nodes;
  std::vector<zk::CollisionShape3D*> attacks(count, nullptr);
  const float kZero[3] = {0.0f, 0.0f, 0.0f};
  auto move = [&](uint32_t i, uint32_t frame) {
    float at[3];
    Place(i, count, frame, at);
    qor::node::TransformNode& n = *nodes[i];
    for (int a = 0; a < 3; ++a) n.position[a] = at[a];
    n.dirty |= qor::node::TransformNode::kDirtyPosition;
    n.UpdateSelf();
    // Refreshed by the checker's update, which then refits the shape's tree leaf.
    if (attacks[i] != nullptr) attacks[i]->SetPosition(at, false);
  };
  for (uint32_t i = 0; i < count; ++i) {
    float at[3];
    Place(i, count, 0, at);
    statuses.push_back(std::make_unique<ActorStatus>(nullptr, 0, 5));
    nodes.push_back(std::make_unique<qor::node::TransformNode>());
    move(i, 0);
    for (uint32_t k = 0; k < 2; ++k) statuses[i]->AddSphere(kSpecs[k].group, kZero, kSpecs[k].radius, nodes[i].get());
    if (i % 4 == 0) {
      attacks[i] = static_cast<zk::CollisionShape3D*>(
          statuses[i]->AddAttackSphere(at, kSpecs[2].radius, &param, 0, 1)->shape);
    }
  }
  manager->UpdateDetection();
  uint32_t frame = 0;
  for (auto _ : state) {
    ++frame;
    for (uint32_t i = 0; i < count; ++i) move(i, frame);
    manager->UpdateDetection();
    manager->UpdateStatus();
  }
  statuses.clear();
  ActorCollisionManager::Destroy();
}
BENCHMARK(BM_CollisionDetection)->Arg(500)->Arg(2000)->Unit(benchmark::kMicrosecond)->UseRealTime();

#ifdef VELDRAKE_HAVE_BULLET
void BM_BulletCollisionDetection(benchmark::State& state) {
  const auto count = static_cast<uint32_t>(state.range(0));
  btDefaultCollisionConfiguration config;
  btCollisionDispatcher dispatcher(&config);
  btDbvtBroadphase broadphase;
  btCollisionWorld world(&dispatcher, &broadphase, &config);
  std::vector<std::unique_ptr<btSphereShape>> spheres;
  std::vector<std::unique_ptr<btCollisionObject>> objects;
  std::vector<uint32_t> owner;
  for (uint32_t k = 0; k < 3; ++k) spheres.push_back(std::make_unique<btSphereShape>(kSpecs[k].radius));
  for (uint32_t i = 0; i < count; ++i) {
    float at[3];
    Place(i, count, 0, at);
    for (uint32_t k = 0; k < 3; ++k) {
      if (k == 2 && i % 4 != 0) continue;
      auto o = std::make_unique<btCollisionObject>();
      o->setCollisionShape(spheres[k].get());
      // Placed before it enters: objects entering at the origin would all overlap, and
      // the broad phase retires stale pairs only a tenth at a time.
      o->getWorldTransform().setOrigin(btVector3(at[0], at[1], at[2]));
      o->setUserIndex(static_cast<int>(k));
      o->setUserIndex2(static_cast<int>(i));
      // Groups as filter bits: attack looks for damage and body.
      const int group = 1 << k;
      const int mask = k == 2 ? 3 : 4;
      world.addCollisionObject(o.get(), group, mask);
      objects.push_back(std::move(o));
      owner.push_back(i);
    }
  }
  std::vector<std::pair<int, int>> kinds[5];
  world.performDiscreteCollisionDetection();
  uint32_t frame = 0;
  for (auto _ : state) {
    ++frame;
    for (size_t j = 0; j < objects.size(); ++j) {
      float at[3];
      Place(owner[j], count, frame, at);
      objects[j]->getWorldTransform().setOrigin(btVector3(at[0], at[1], at[2]));
    }
    world.performDiscreteCollisionDetection();
    for (auto& v : kinds) v.clear();
    const int manifolds = dispatcher.getNumManifolds();
    for (int m = 0; m < manifolds; ++m) {
      btPersistentManifold* pm = dispatcher.getManifoldByIndexInternal(m);
      if (pm->getNumContacts() == 0) continue;
      const auto* a = pm->getBody0();
      const auto* b = pm->getBody1();
      if (a->getUserIndex2() == b->getUserIndex2()) continue;
      const int ka = a->getUserIndex();
      const int kb = b->getUserIndex();
      const int other = ka == 2 ? kb : ka;
      kinds[other == 0 ? 0 : 2].emplace_back(a->getUserIndex2(), b->getUserIndex2());
    }
    benchmark::DoNotOptimize(kinds[0].size());
  }
  for (auto& o : objects) world.removeCollisionObject(o.get());
}
BENCHMARK(BM_BulletCollisionDetection)->Arg(500)->Arg(2000)->Unit(benchmark::kMicrosecond)->UseRealTime();
#endif

}  // namespace
