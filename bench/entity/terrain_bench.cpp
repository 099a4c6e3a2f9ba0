// One capsule walking the test course: the terrain worker's step against Bullet's
// kinematic character controller over a triangle-mesh shape of the same triangles.
#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

#include "entity/move/terrain_collision_worker.h"
#include "support/terrain_course.h"

#ifdef VELDRAKE_HAVE_BULLET
#include <BulletCollision/CollisionDispatch/btGhostObject.h>
#include <BulletDynamics/Character/btKinematicCharacterController.h>
#include <btBulletDynamicsCommon.h>
#endif

namespace {

constexpr float kDt = 1.0f / 60.0f;
constexpr float kStride = 0.08f;  // per frame along +x
constexpr float kLaneZ = 2.0f;    // flat, then two steps down
constexpr float kStartX = -2.0f, kEndX = 16.0f;

void BM_TerrainStep(benchmark::State& state) {
  course::Course course;
  core::SetTerrainCollisionWorld(&course.world);
  core::TerrainCollisionWorker w;
  w.ground_mask = 1;
  w.wall_mask = 4;
  w.third_mask = 32;
  float p[3] = {kStartX, 0.0f, kLaneZ};
  for (int i = 0; i < 3; ++i) w.previous_position[i] = p[i];
  float fall = 0.0f;
  int64_t laps = 0;
  for (auto _ : state) {
    const bool grounded = (w.result_flags & core::TerrainCollisionWorker::kResultOnGround) != 0;
    fall = grounded ? 0.0f : fall - 9.8f * kDt;
    const float target[3] = {p[0] + kStride, p[1] + fall * kDt, p[2]};
    w.Step(kDt, target, p, 0.0f, grounded, nullptr);
    for (int i = 0; i < 3; ++i) p[i] = w.position[i];
    if (p[0] > kEndX) {
      ++laps;
      p[0] = kStartX;
      p[1] = 0.0f;
      for (int i = 0; i < 3; ++i) w.previous_position[i] = p[i];
    }
    benchmark::DoNotOptimize(p);
  }
  core::SetTerrainCollisionWorld(nullptr);
  state.SetItemsProcessed(state.iterations());
  state.counters["laps"] = static_cast<double>(laps);
}
BENCHMARK(BM_TerrainStep);

#ifdef VELDRAKE_HAVE_BULLET
void BM_BulletCharacterStep(benchmark::State& state) {
  course::Course course;
  const auto triangles = course.Triangles(course::kGround | course::kWall);
  btTriangleMesh mesh;
  for (const auto& t : triangles) {
    mesh.addTriangle(btVector3(t[0], t[1], t[2]), btVector3(t[3], t[4], t[5]), btVector3(t[6], t[7], t[8]));
  }
  btBvhTriangleMeshShape shape(&mesh, true);
  btDefaultCollisionConfiguration configuration;
  btCollisionDispatcher dispatcher(&configuration);
  btDbvtBroadphase broadphase;
  btGhostPairCallback ghost_callback;
  broadphase.getOverlappingPairCache()->setInternalGhostPairCallback(&ghost_callback);
  btSequentialImpulseConstraintSolver solver;
  btDiscreteDynamicsWorld world(&dispatcher, &broadphase, &solver, &configuration);
  world.setGravity(btVector3(0, -9.8f, 0));
  btCollisionObject terrain;
  terrain.setCollisionShape(&shape);
  world.addCollisionObject(&terrain, btBroadphaseProxy::StaticFilter,
                           btBroadphaseProxy::AllFilter ^ btBroadphaseProxy::StaticFilter);

  const float r = 0.5f, h = 1.0f;
  btCapsuleShape capsule(r, h);
  btPairCachingGhostObject ghost;
  ghost.setCollisionShape(&capsule);
  ghost.setCollisionFlags(btCollisionObject::CF_CHARACTER_OBJECT);
  const auto place = [&] {
    btTransform start;
    start.setIdentity();
    start.setOrigin(btVector3(kStartX, r + h * 0.5f, kLaneZ));
    ghost.setWorldTransform(start);
  };
  place();
  world.addCollisionObject(&ghost, btBroadphaseProxy::CharacterFilter,
                           btBroadphaseProxy::StaticFilter | btBroadphaseProxy::DefaultFilter);
  btKinematicCharacterController controller(&ghost, &capsule, 0.3f);
  controller.setGravity(btVector3(0, -9.8f, 0));
  controller.setMaxSlope(0.8726650f);
  world.addAction(&controller);
  controller.setWalkDirection(btVector3(kStride, 0, 0));
  int64_t laps = 0;
  for (auto _ : state) {
    world.stepSimulation(kDt, 0);
    if (ghost.getWorldTransform().getOrigin().x() > kEndX) {
      ++laps;
      place();
      controller.reset(&world);
      controller.warp(btVector3(kStartX, r + h * 0.5f, kLaneZ));
      controller.setWalkDirection(btVector3(kStride, 0, 0));  // reset clears it
    }
    benchmark::DoNotOptimize(ghost.getWorldTransform());
  }
  state.counters["laps"] = static_cast<double>(laps);
  world.removeAction(&controller);
  world.removeCollisionObject(&ghost);
  world.removeCollisionObject(&terrain);
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_BulletCharacterStep);
#endif

}  // namespace
