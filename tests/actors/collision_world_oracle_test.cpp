// Every query of the terrain world against the brute-force world on the same course.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <vector>

#include "actors/collision_world/collision_world_queries.h"
#include "collision_world_fixture.h"
#include "runtime/memory/thread_scratch_allocator.h"

namespace app::actor {
namespace {

constexpr int kQueries = 10000;
constexpr uint32_t kMasks[] = {course::kGround, course::kWall, course::kGround | course::kWall};

class OracleTest : public ::testing::Test {
 protected:
  float Uniform(float lo, float hi) { return std::uniform_real_distribution<float>(lo, hi)(rng_); }
  void Point(float p[3]) {
    p[0] = Uniform(-22.0f, 44.0f);
    p[1] = Uniform(-6.0f, 6.0f);
    p[2] = Uniform(-3.0f, 92.0f);
  }
  void Vector(float v[3], float reach) {
    for (int a = 0; a < 3; ++a) v[a] = Uniform(-reach, reach);
  }
  core::CollisionMeshQuery Query() {
    core::CollisionMeshQuery q;
    q.include_mask = kMasks[rng_() % 3];
    q.flags = zk::CollisionQueryOption::kNormals | zk::CollisionQueryOption::kCorrection;
    return q;
  }
  static void ExpectSameHit(bool expected, const zk::CollisionHitRecord& e, bool got, const zk::CollisionHitRecord& g) {
    ASSERT_EQ(expected, got);
    if (!expected) return;
    EXPECT_FLOAT_EQ(e.time, g.time);
    for (int a = 0; a < 3; ++a) {
      EXPECT_NEAR(e.point[a], g.point[a], 1e-5f);
      EXPECT_NEAR(e.normal[a], g.normal[a], 1e-5f);
    }
  }
  std::vector<zk::CollisionShapeMesh*> All() const {
    std::vector<zk::CollisionShapeMesh*> all;
    for (const auto& m : worlds_.course.meshes()) all.push_back(m.get());
    all.push_back(worlds_.height_field.get());
    return all;
  }
  static std::vector<const void*> Sorted(const core::CollisionMeshList& list) {
    std::vector<const void*> out(list.items, list.items + list.count);
    std::sort(out.begin(), out.end());
    return out;
  }

  testing::TwoWorlds worlds_;
  std::mt19937 rng_{58};
};

TEST_F(OracleTest, RaycastsFindTheSameNearestHits) {
  int hits = 0;
  for (int i = 0; i < kQueries; ++i) {
    float origin[3];
    Point(origin);
    core::CollisionMeshQuery q = Query();
    Vector(q.direction, 25.0f);
    zk::CollisionHitRecord e, g;
    const bool expected = core::RaycastCollisionMeshes(worlds_.course.world, origin, q, &e);
    const bool got = core::RaycastCollisionMeshes(worlds_.real, origin, q, &g);
    ASSERT_NO_FATAL_FAILURE(ExpectSameHit(expected, e, got, g)) << "query " << i;
    EXPECT_EQ(got, core::RaycastCollisionMeshes(worlds_.real, origin, q, nullptr));
    // Every mesh tested with the whole segment: the nearest hit is the same point.
    zk::CollisionQueryOption option;
    option.flags = q.flags;
    float nearest = INFINITY;
    float point[3] = {0, 0, 0};
    for (zk::CollisionShapeMesh* mesh : All()) {
      zk::CollisionHitRecord local;
      if (!core::CollisionMeshMatches(*mesh, q.include_mask, q.exclude_mask)) continue;
      if (!mesh->QueryLine(origin, q.direction, option, &local) || !(local.time < nearest)) continue;
      nearest = local.time;
      for (int a = 0; a < 3; ++a) point[a] = local.point[a];
    }
    ASSERT_EQ(nearest != INFINITY, got) << "query " << i;
    if (got) {
      EXPECT_NEAR(std::sqrt(nearest), std::sqrt(g.time), 1e-3f) << "query " << i;
      for (int a = 0; a < 3; ++a) EXPECT_NEAR(point[a], g.point[a], 1e-3f) << "query " << i;
    }
    hits += got;
  }
  EXPECT_GT(hits, kQueries / 40);
}

TEST_F(OracleTest, SpherePicksFindTheSameNearestHitsAndCorrections) {
  constexpr float kRadii[] = {0.0f, 0.3f, 1.2f};
  int hits = 0;
  for (int i = 0; i < kQueries; ++i) {
    float start[3], delta[3];
    Point(start);
    Vector(delta, i % 10 == 0 ? 0.0f : 8.0f);
    const float radius = kRadii[i % 3];
    const core::CollisionMeshQuery q = Query();
    zk::CollisionHitRecord e, g;
    const bool expected = core::PickCollisionMeshes(worlds_.course.world, start, delta, radius, q, &e);
    const bool got = core::PickCollisionMeshes(worlds_.real, start, delta, radius, q, &g);
    ASSERT_NO_FATAL_FAILURE(ExpectSameHit(expected, e, got, g)) << "query " << i;
    if (got) {
      ASSERT_EQ(e.filled & zk::CollisionHitRecord::kFilledCorrection,
                g.filled & zk::CollisionHitRecord::kFilledCorrection);
      for (int a = 0; a < 3; ++a) EXPECT_NEAR(e.correction[a], g.correction[a], 1e-5f);
    }
    hits += got;
  }
  EXPECT_GT(hits, kQueries / 40);
}

TEST_F(OracleTest, BoxOrientedBoxAndSweepCollectTheSameMeshes) {
  qor::memory::ScratchScope scope;
  for (int i = 0; i < kQueries; ++i) {
    float centre[3], half[3], to[3];
    Point(centre);
    for (float& h : half) h = Uniform(0.05f, 6.0f);
    const uint32_t mask = kMasks[i % 3];
    float min[3], max[3];
    for (int a = 0; a < 3; ++a) {
      min[a] = centre[a] - half[a];
      max[a] = centre[a] + half[a];
    }
    core::CollisionMeshList e, g;
    worlds_.course.world.CollectCollisionMeshesInBox(min, max, mask, 0, &e, scope.allocator());
    worlds_.real.CollectCollisionMeshesInBox(min, max, mask, 0, &g, scope.allocator());
    ASSERT_EQ(Sorted(e), Sorted(g)) << "box " << i;

    float axis[3];
    Vector(axis, 1.0f);
    const float angle = Uniform(0.0f, 3.1f);
    const float n = std::sqrt(axis[0] * axis[0] + axis[1] * axis[1] + axis[2] * axis[2]) + 1e-6f;
    const float s = std::sin(angle / 2) / n;
    const float rotation[4] = {axis[0] * s, axis[1] * s, axis[2] * s, std::cos(angle / 2)};
    core::CollisionMeshList eo, go;
    worlds_.course.world.CollectCollisionMeshesInOrientedBox(centre, half, rotation, mask, 0, &eo, scope.allocator());
    worlds_.real.CollectCollisionMeshesInOrientedBox(centre, half, rotation, mask, 0, &go, scope.allocator());
    ASSERT_EQ(Sorted(eo), Sorted(go)) << "oriented box " << i;

    Vector(to, 10.0f);
    for (int a = 0; a < 3; ++a) to[a] += centre[a];
    core::CollisionMeshList es, gs;
    worlds_.course.world.SweepSphereCollisionMeshes(centre, to, half[0], mask, 0, &es, scope.allocator());
    worlds_.real.SweepSphereCollisionMeshes(centre, to, half[0], mask, 0, &gs, scope.allocator());
    ASSERT_EQ(Sorted(es), Sorted(gs)) << "sweep " << i;
  }
}

// The hook box against every mesh tested directly, nearest contact by squared distance
// from the centre.
TEST_F(OracleTest, HookTargetsMatchEveryMeshTestedDirectly) {
  const std::vector<zk::CollisionShapeMesh*> all = All();
  int hits = 0;
  for (int i = 0; i < kQueries; ++i) {
    float centre[3], half[3], axis[3];
    Point(centre);
    for (float& h : half) h = Uniform(0.05f, 2.0f);
    Vector(axis, 1.0f);
    const float n = std::sqrt(axis[0] * axis[0] + axis[1] * axis[1] + axis[2] * axis[2]) + 1e-6f;
    const float s = std::sin(0.6f) / n;
    const float rotation[4] = {axis[0] * s, axis[1] * s, axis[2] * s, std::cos(0.6f)};
    const core::CollisionMeshQuery q = Query();
    bool expected = false;
    float best = INFINITY;
    zk::CollisionHitRecord e;
    zk::CollisionQueryOption option;
    option.flags = q.flags;
    for (zk::CollisionShapeMesh* mesh : all) {
      if (!core::CollisionMeshMatches(*mesh, q.include_mask, q.exclude_mask)) continue;
      zk::CollisionHitRecord local;
      if (!mesh->QueryBox(centre, half, rotation, option, &local)) continue;
      expected = true;
      float d2 = 0.0f;
      for (int a = 0; a < 3; ++a) d2 += (local.point[a] - centre[a]) * (local.point[a] - centre[a]);
      if (d2 < best) {
        best = d2;
        e = local;
        e.time = d2;
      }
    }
    zk::CollisionHitRecord g;
    const bool got = FindHookTarget(worlds_.real, centre, half, rotation, q, &g);
    ASSERT_EQ(expected, got) << "query " << i;
    EXPECT_EQ(got, FindHookTarget(worlds_.real, centre, half, rotation, q, nullptr));
    if (got) {
      EXPECT_FLOAT_EQ(e.time, g.time);
      for (int a = 0; a < 3; ++a) EXPECT_NEAR(e.point[a], g.point[a], 1e-5f);
    }
    hits += got;
  }
  EXPECT_GT(hits, kQueries / 40);
}

TEST_F(OracleTest, GroundProbesAgreeAndMissOverAHole) {
  for (int i = 0; i < kQueries; ++i) {
    float p[3];
    Point(p);
    const float rise = Uniform(0.0f, 2.0f);
    zk::CollisionHitRecord e, g;
    const float expected = SweepSphereAgainstWorld(worlds_.course.world, p, rise, course::kGround, 0, &e);
    const float got = SweepSphereAgainstWorld(worlds_.real, p, rise, course::kGround, 0, &g);
    ASSERT_FLOAT_EQ(expected, got) << "probe " << i;
    EXPECT_FLOAT_EQ(got, SweepSphereAgainstWorld(worlds_.real, p, rise, course::kGround, 0, nullptr));
  }
  struct Case {
    const char* name;
    float point[3];
    float rise;
    float height;
  } cases[] = {
      {"flat lane", {0.0f, 0.0f, 2.0f}, 0.5f, 0.0f},
      {"lower step", {12.0f, 0.0f, 2.0f}, 0.5f, -0.30f},
      {"a probe starting below the floor misses it", {0.0f, -0.5f, 2.0f}, 0.0f, kNoGroundHeight},
      {"hole between lanes", {0.0f, 5.0f, 7.0f}, 0.5f, kNoGroundHeight},
      {"beyond the course", {200.0f, 0.0f, 2.0f}, 0.5f, kNoGroundHeight},
      {"non-finite point", {NAN, 0.0f, 2.0f}, 0.5f, kNoGroundHeight},
  };
  for (const Case& c : cases) {
    EXPECT_FLOAT_EQ(c.height, SweepSphereAgainstWorld(worlds_.real, c.point, c.rise, course::kGround, 0, nullptr))
        << c.name;
  }
}

}  // namespace
}  // namespace app::actor
