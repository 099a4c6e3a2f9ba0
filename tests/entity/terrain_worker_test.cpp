#include <gtest/gtest.h>

#include <array>
#include <cfloat>
#include <cmath>
#include <vector>

#include "collision/pairs/triangle_kernels.h"
#include "entity/move/terrain_collision_worker.h"
#include "runtime/async/task_scheduler.h"
#include "runtime/math/matrix_ops.h"
#include "support/terrain_course.h"

namespace core {
namespace {

using W = TerrainCollisionWorker;
constexpr float kDt = 1.0f / 60.0f;

class TerrainFixture : public ::testing::Test {
 protected:
  void SetUp() override { SetTerrainCollisionWorld(&course_.world); }
  void TearDown() override { SetTerrainCollisionWorld(nullptr); }

  static void Configure(W& w) {
    w.ground_mask = 1;
    w.wall_mask = 4;
    w.third_mask = 32;
  }
  // A still step at p, the worker's previous position moved there first.
  static void StandAt(W& w, float x, float y, float z, bool grounded) {
    const float p[3] = {x, y, z};
    Copy(w.previous_position, p);
    w.Step(kDt, p, p, 0.0f, grounded, nullptr);
  }
  static void Copy(float out[3], const float in[3]) {
    for (int i = 0; i < 3; ++i) out[i] = in[i];
  }

  course::Course course_;
};

TEST_F(TerrainFixture, StillGroundedEntitySettlesOnlyWithinTheStepTolerance) {
  struct Case {
    float height;
    bool settles;
  } cases[] = {{0.0f, true}, {0.30f, true}, {0.31f, false}, {-0.2f, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.height);
    W w;
    Configure(w);
    StandAt(w, 0.0f, c.height, 2.0f, true);
    EXPECT_EQ((w.result_flags & W::kResultOnGround) != 0, c.settles);
    EXPECT_NEAR(w.position[1], c.settles ? 0.0f : c.height, 1e-5f);
    EXPECT_EQ(w.result_flags & W::kResultNoGround, 0);
  }
}

TEST_F(TerrainFixture, OppositeWallsCloserThanTheDiameterCrush) {
  for (bool escape : {true, false}) {
    SCOPED_TRACE(escape);
    W w;
    Configure(w);
    if (!escape) w.option_flags |= W::kOptionNoEscape;
    const float from[3] = {4.4f, 0.0f, 42.0f}, to[3] = {5.4f, 0.0f, 42.0f};
    StandAt(w, from[0], from[1], from[2], true);
    ASSERT_EQ(w.state_flags[0] & W::kStateCrushed, 0);
    w.Step(kDt, to, from, 0.0f, true, nullptr);
    EXPECT_NE(w.state_flags[0] & W::kStateCrushed, 0);
    // The pre-sweep stops the long motion at the corridor's mouth, already inside it;
    // the escape goes back along the motion to the first place clear of both walls
    // (their ends at x = 5 lie 0.4 to either side: clear from x = 5 - 0.3).
    if (escape) {
      EXPECT_NEAR(w.position[0], 4.7f, 2e-3f);
      EXPECT_NEAR(w.position[2], from[2], 1e-4f);
    } else {
      EXPECT_GT(w.position[0], 5.0f);
    }
    // One step later the crush moves into the last-step bit.
    w.Step(kDt, from, from, 0.0f, true, nullptr);
    EXPECT_NE(w.state_flags[0] & W::kStateWasCrushed, 0);
  }
}

// Walking into the narrowing wedge: where the push off one wall meets the other, the
// step slides on with the rest of its motion instead of stopping where the push left it;
// further in, the two walls crush the capsule.
TEST_F(TerrainFixture, SqueezedBetweenWedgeWallsTheStepSlidesOnTowardItsTarget) {
  W w;
  Configure(w);
  StandAt(w, 6.0f, 0.0f, 105.5f, true);
  float target[3] = {};
  for (int f = 0; f < 14; ++f) {
    const float from[3] = {w.position[0], w.position[1], w.position[2]};
    const float to[3] = {from[0] + 0.25f, from[1], from[2]};
    Copy(target, to);
    Copy(w.previous_position, from);
    w.Step(kDt, to, from, 0.0f, true, nullptr);
    ASSERT_EQ(w.state_flags[0] & W::kStateCrushed, 0) << f;
  }
  // The push alone left the capsule at x 9.117; sliding on takes it to 9.188.
  EXPECT_GT(w.position[0], 9.15f);
  EXPECT_LE(w.position[0], target[0] + 1e-4f);
  const float from[3] = {w.position[0], w.position[1], w.position[2]};
  const float to[3] = {from[0] + 0.25f, from[1], from[2]};
  w.Step(kDt, to, from, 0.0f, true, nullptr);
  EXPECT_NE(w.state_flags[0] & W::kStateCrushed, 0);
}

TEST_F(TerrainFixture, RingProbeReportsAnEnclosureAfterAFullRing) {
  W w;
  Configure(w);
  w.mode_flags |= W::kModeRingProbe;
  for (int i = 0; i < 9; ++i) {
    StandAt(w, 0.0f, 0.0f, 62.0f, true);
    ASSERT_EQ(w.option_flags & W::kOptionEnclosed, 0) << i;
  }
  StandAt(w, 0.0f, 0.0f, 62.0f, true);
  EXPECT_NE(w.option_flags & W::kOptionEnclosed, 0);
  course_.box[0]->SetEnabled(false);  // the +x side
  for (int i = 0; i < 2; ++i) StandAt(w, 0.0f, 0.0f, 62.0f, true);
  EXPECT_EQ(w.option_flags & W::kOptionEnclosed, 0);
}

TEST_F(TerrainFixture, GroundBelowProbeMarksMissingTerrain) {
  W w;
  Configure(w);
  w.mode_flags |= W::kModeGroundProbe;
  for (int i = 0; i < 2; ++i) StandAt(w, 1000.0f, 0.0f, 0.0f, false);
  EXPECT_NE(w.mode_flags & W::kModeNothingBelow, 0);
  for (int i = 0; i < 2; ++i) StandAt(w, 0.0f, 3.0f, 2.0f, false);
  EXPECT_EQ(w.mode_flags & W::kModeNothingBelow, 0);
}

// The least distance from the capsule's axis to any triangle.
float Clearance(const std::vector<std::array<float, 9>>& triangles, const float p[3], float r, float h) {
  float best = FLT_MAX;
  const float a[3] = {p[0], p[1] + r, p[2]}, d[3] = {0.0f, h, 0.0f};
  for (const auto& t : triangles) {
    // Sample the axis finely; the walls are planar so the nearest sample is within 1e-4.
    for (int k = 0; k <= 100; ++k) {
      const float q[3] = {a[0] + d[0] * k / 100, a[1] + d[1] * k / 100, a[2] + d[2] * k / 100};
      float c[3];
      zk::ClosestPointOnTriangle(c, q, &t[0], &t[3], &t[6]);
      best = std::min(best, std::sqrt((c[0] - q[0]) * (c[0] - q[0]) + (c[1] - q[1]) * (c[1] - q[1]) +
                                      (c[2] - q[2]) * (c[2] - q[2])));
    }
  }
  return best;
}

TEST_F(TerrainFixture, WalkedCapsuleKeepsClearOfWallsAndEndsWhereTheLaneLeadsIt) {
  struct Lane {
    const char* name;
    float z;
    int frames;
    float end_x_min, end_x_max, end_y;
  } lanes[] = {
      {"steps down 0.30 then 0.31 to the course end", 2.0f, 300, 17.9f, 18.0f, -0.61f},
      {"30 degree ramp to the plateau end", 12.0f, 200, 11.9f, 12.0f, 4.0f * std::tan(0.5235988f)},
      {"45 degree ramp to the plateau end", 22.0f, 200, 11.9f, 12.0f, 4.0f},
      {"60 degree ramp stops it", 32.0f, 120, -0.5f, 0.0f, 0.0f},
      {"narrow corridor stops it", 42.0f, 120, 4.0f, 5.0f, 0.0f},
      {"ledge over a drop stops it", 52.0f, 120, 4.9f, 5.0f, 0.0f},
  };
  const auto walls = course_.Triangles(course::kWall);
  for (const Lane& lane : lanes) {
    SCOPED_TRACE(lane.name);
    W w;
    Configure(w);
    float p[3] = {-2.0f, 0.0f, lane.z};
    StandAt(w, p[0], p[1], p[2], true);
    float fall = 0.0f;
    float clearance = FLT_MAX;
    bool airborne_after_first_step = false;
    for (int f = 0; f < lane.frames; ++f) {
      const bool grounded = (w.result_flags & W::kResultOnGround) != 0;
      fall = grounded ? 0.0f : fall - 9.8f * kDt;
      if (!grounded && p[0] > 14.0f) airborne_after_first_step = true;
      const float target[3] = {p[0] + 0.08f, p[1] + fall * kDt, p[2]};
      w.mode_flags = static_cast<uint8_t>((w.mode_flags & ~W::kModeAirborne) | (grounded ? 0 : W::kModeAirborne));
      w.Step(kDt, target, p, 0.0f, grounded, nullptr);
      Copy(p, w.position);
      clearance = std::min(clearance, Clearance(walls, p, w.radius, w.height));
    }
    EXPECT_GE(clearance, w.radius - 1e-3f);
    EXPECT_GE(p[0], lane.end_x_min);
    EXPECT_LE(p[0], lane.end_x_max);
    EXPECT_NEAR(p[1], lane.end_y, 1e-3f);
    EXPECT_NEAR(p[2], lane.z, 1e-3f);
    EXPECT_NE(w.result_flags & W::kResultOnGround, 0);
    if (lane.z == 2.0f) {
      EXPECT_TRUE(airborne_after_first_step);
    }
  }
}

// The wall contact reports the last step's walls only: a step on open ground after one
// against the steep ramp reports none.
TEST_F(TerrainFixture, WallContactDescribesOnlyTheLastStep) {
  W w;
  Configure(w);
  StandAt(w, -0.2f, 0.0f, 32.0f, true);
  ASSERT_NE(w.wall_categories, 0u);
  ASSERT_LT(w.wall_normal[0], -0.5f);
  StandAt(w, -2.0f, 0.0f, 2.0f, true);
  EXPECT_EQ(w.wall_categories, 0u);
  EXPECT_EQ(w.result_flags & W::kResultStopped, 0);
  EXPECT_FLOAT_EQ(w.wall_normal[0], 0.0f);
  EXPECT_FLOAT_EQ(w.wall_normal[1], 1.0f);
  EXPECT_FLOAT_EQ(w.wall_normal[2], 0.0f);
  EXPECT_FLOAT_EQ(w.wall_point[0], 0.0f);
  EXPECT_FLOAT_EQ(w.wall_point[2], 0.0f);
}

// One grounded step over an edge: a plain drop stops it unless only third-class drops
// stop it, a drop onto nothing stops it always; over a steep wall face with no ground under the step,
// the sphere swept up from the wall hit finds the ground at the face's foot, and the step
// goes on.
TEST_F(TerrainFixture, EdgeGuardStopsAGroundedStepOverADrop) {
  struct Case {
    const char* name;
    float z, from_x, to_x, to_y;
    bool third_only, stops;
  } cases[] = {
      {"ground 5 below", 52.0f, 4.95f, 5.05f, 0.0f, false, true},
      {"ground 5 below, third-class drops only", 52.0f, 4.95f, 5.05f, 0.0f, true, false},
      {"nothing below", 2.0f, -9.95f, -10.05f, 0.0f, false, true},
      {"nothing below, third-class drops only", 2.0f, -9.95f, -10.05f, 0.0f, true, true},
      {"wall face with ground at its foot", 122.0f, 4.95f, 5.05f, 0.0f, false, false},
      {"flat ground", 122.0f, 3.95f, 4.05f, 0.0f, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    W w;
    Configure(w);
    if (c.third_only) w.option_flags |= W::kOptionThirdDropsOnly;
    StandAt(w, c.from_x, 0.0f, c.z, true);
    ASSERT_NE(w.result_flags & W::kResultOnGround, 0);
    const float from[3] = {c.from_x, 0.0f, c.z}, to[3] = {c.to_x, c.to_y, c.z};
    Copy(w.previous_position, from);
    w.Step(kDt, to, from, 0.0f, true, nullptr);
    EXPECT_EQ((w.result_flags & W::kResultLedge) != 0, c.stops);
    EXPECT_NEAR(w.position[0], c.stops ? c.from_x : c.to_x, 1e-4f);
  }
}

TEST_F(TerrainFixture, LedgeEdgesGiveLedgeContactsNearTheEdge) {
  struct Case {
    float x;
    bool singular;  // a mesh transform without an inverse offers no edges
    bool ledge;
  } cases[] = {{4.8f, false, true}, {3.0f, false, false}, {4.8f, true, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.x);
    SCOPED_TRACE(c.singular);
    qor::math::Matrix34 m = qor::math::IdentityMatrix34();
    if (c.singular) m.m[1][1] = 0.0f;  // flattened: the edge stays where it was
    course_.ledge_mesh->SetWorldMatrix(m, true);
    W w;
    Configure(w);
    w.option_flags |= W::kOptionLedges;
    StandAt(w, c.x, 0.0f, 52.0f, true);
    EXPECT_EQ((w.result_flags & W::kResultLedge) != 0, c.ledge);
    EXPECT_EQ((w.mode_flags & W::kModeAtLedge) != 0, c.ledge);
  }
}

TEST(TerrainCorrections, CombineCorrections) {
  struct Case {
    float a[3], b[3], nb[3], na[3], expected[3];
  } cases[] = {
      {{0, 0, 0}, {0, 0, 0}, {1, 0, 0}, {1, 0, 0}, {0, 0, 0}},
      {{0, 0, 0}, {0.2f, 0, 0}, {1, 0, 0}, {1, 0, 0}, {0.2f, 0, 0}},
      {{0, 0.3f, 0}, {0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0.3f, 0}},
      {{0.1f, 0, 0}, {0.1f, 0, 0}, {1, 0, 0}, {1, 0, 0}, {0.1f, 0, 0}},  // one plane, one push
      {{0.1f, 0, 0}, {0, 0, 0.1f}, {0, 0, 1}, {1, 0, 0}, {0.1f, 0, 0.1f}},  // corner: both in full
      {{0.1f, 0, 0}, {-0.1f, 0, 0}, {-1, 0, 0}, {1, 0, 0}, {0, 0, 0}},  // opposite pushes cancel
  };
  for (const Case& c : cases) {
    float out[3];
    CombineCorrections(c.a, c.b, c.nb, c.na, out);
    for (int i = 0; i < 3; ++i) EXPECT_NEAR(out[i], c.expected[i], 1e-6f) << i;
  }
}

TEST(TerrainCorrections, ClosestPointsOfSegments) {
  struct Case {
    const char* name;
    float p0[3], p1[3], q0[3], q1[3], on_p[3], on_q[3];
  } cases[] = {
      {"crossing", {-1, 0, 0}, {1, 0, 0}, {0, 1, -1}, {0, 1, 1}, {0, 0, 0}, {0, 1, 0}},
      {"both degenerate", {1, 2, 3}, {1, 2, 3}, {4, 5, 6}, {4, 5, 6}, {1, 2, 3}, {4, 5, 6}},
      {"first degenerate", {0, 5, 0}, {0, 5, 0}, {0, 0, 0}, {0, 2, 0}, {0, 5, 0}, {0, 2, 0}},
      {"second degenerate", {0, 0, 0}, {2, 0, 0}, {-3, 1, 0}, {-3, 1, 0}, {0, 0, 0}, {-3, 1, 0}},
      {"parallel", {0, 0, 0}, {2, 0, 0}, {-1, 1, 0}, {3, 1, 0}, {0, 0, 0}, {0, 1, 0}},
      {"clamped ends", {0, 0, 0}, {1, 0, 0}, {3, 1, 0}, {3, 2, 0}, {1, 0, 0}, {3, 1, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    float p[3], q[3];
    ClosestPointsOfSegments(c.p0, c.p1, c.q0, c.q1, p, q);
    for (int i = 0; i < 3; ++i) {
      EXPECT_NEAR(p[i], c.on_p[i], 1e-5f);
      EXPECT_NEAR(q[i], c.on_q[i], 1e-5f);
    }
  }
}

TEST_F(TerrainFixture, ParallelSphereSweepHandsOverTheSerialContacts) {
  struct Record {
    uint32_t index;
    const zk::CollisionShapeMesh* mesh;
    float point[3];
  };
  const auto run = [](bool parallel) {
    std::vector<Record> out;
    TerrainContactCallback callback;
    callback.context = &out;
    callback.function = [](void* context, uint32_t index, const zk::CollisionShapeMesh* mesh, const TerrainContact& c) {
      static_cast<std::vector<Record>*>(context)->push_back({index, mesh, {c.point[0], c.point[1], c.point[2]}});
    };
    const float from[3] = {-1.0f, 0.3f, 0.0f}, to[3] = {6.0f, 0.3f, 64.0f};
    SweepSphereParallel(from, to, 0.8f, 0xFFFFFFFFu, 0, callback, parallel);
    return out;
  };
  qor::async::TaskScheduler scheduler{4};
  const std::vector<Record> serial = run(false);
  const std::vector<Record> parallel = run(true);
  ASSERT_GT(serial.size(), 2u);
  ASSERT_EQ(parallel.size(), serial.size());
  for (size_t i = 0; i < serial.size(); ++i) {
    EXPECT_EQ(parallel[i].index, i);
    EXPECT_EQ(parallel[i].mesh, serial[i].mesh);
    for (int a = 0; a < 3; ++a) EXPECT_EQ(parallel[i].point[a], serial[i].point[a]);
  }
}

TEST_F(TerrainFixture, BoxQueryFindsTheTerrainItOverlaps) {
  const float identity[4] = {0, 0, 0, 1}, half[3] = {0.5f, 0.5f, 0.5f};
  struct Case {
    float centre[3];
    uint32_t include;
    bool veto, expected;
  } cases[] = {
      {{0, 0.2f, 2}, 0x1, false, true},  {{0, 2.0f, 2}, 0x1, false, false}, {{0, 0.2f, 2}, 0x4, false, false},
      {{0, 0.2f, 2}, 0x1, true, false},
  };
  for (const Case& c : cases) {
    const TerrainPointFilter veto = [](const float*, void*) { return false; };
    EXPECT_EQ(QueryBox(c.centre, half, identity, c.include, 0, c.veto ? veto : nullptr, nullptr, 0), c.expected);
  }
}

}  // namespace
}  // namespace core
