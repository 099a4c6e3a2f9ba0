#include <gtest/gtest.h>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <limits>
#include <random>
#include <vector>

#include "collision/pairs/triangle_kernels.h"

namespace zk {
namespace {

struct V {
  float v[3];
};

float Dist2(const float a[3], const float b[3]) {
  float d = 0;
  for (int i = 0; i < 3; ++i) d += (a[i] - b[i]) * (a[i] - b[i]);
  return d;
}

// The unit triangle in z = 0, front face towards +z.
const float kA[3] = {0, 0, 0};
const float kB[3] = {1, 0, 0};
const float kC[3] = {0, 1, 0};

TEST(TriangleKernels, AabbOverlapAndRaySlabs) {
  const float amin[3] = {0, 0, 0}, amax[3] = {1, 1, 1};
  struct Case {
    const char* name;
    float bmin[3], bmax[3];
    bool overlap;
  } cases[] = {
      {"inside", {0.2f, 0.2f, 0.2f}, {0.8f, 0.8f, 0.8f}, true},
      {"sharing a face", {1, 0, 0}, {2, 1, 1}, true},
      {"apart on z", {0, 0, 1.01f}, {1, 1, 2}, false},
      {"apart on x below", {-2, 0, 0}, {-0.01f, 1, 1}, false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(TestAabbAabb(amin, amax, c.bmin, c.bmax), c.overlap) << c.name;
    EXPECT_EQ(TestAabbAabb(c.bmin, c.bmax, amin, amax), c.overlap) << c.name;
  }
  struct Ray {
    const char* name;
    float p[3], d[3];
    bool hit;
    float tmin;
  } rays[] = {
      {"from outside", {-1, 0.5f, 0.5f}, {2, 0, 0}, true, 0.5f},
      {"from inside", {0.5f, 0.5f, 0.5f}, {0, 0, 1}, true, 0.0f},
      {"pointing away", {-1, 0.5f, 0.5f}, {-1, 0, 0}, false, 0},
      {"parallel outside", {-1, 2, 0.5f}, {1, 0, 0}, false, 0},
      {"parallel within the slab", {-1, 1, 0.5f}, {1, 0, 0}, true, 1.0f},
      {"far away still hits (no upper limit)", {-100, 0.5f, 0.5f}, {0.001f, 0, 0}, true, 100000.0f},
  };
  for (const auto& r : rays) {
    float t = -1;
    ASSERT_EQ(IntersectRayAabb(r.p, r.d, amin, amax, &t), r.hit) << r.name;
    if (r.hit) {
      EXPECT_NEAR(t, r.tmin, r.tmin * 1e-4f + 1e-6f) << r.name;
    }
  }
}

TEST(TriangleKernels, SolveQuadraticInRange) {
  struct Case {
    const char* name;
    float a, b, c, tmax;
    bool found;
    float t;
  } cases[] = {
      {"roots -1 and 0.5", 2, 1, -1, 1, true, 0.5f},
      {"roots 0.25 and 0.75", 1, -1, 0.1875f, 1, true, 0.25f},
      {"smaller root beyond tmax", 1, -1, 0.1875f, 0.2f, false, 0},
      {"double root", 1, -2, 1, 2, false, 0},
      {"no real root", 1, 0, 1, 1, false, 0},
      {"linear", 0, 1, -0.5f, 1, false, 0},
  };
  for (const auto& c : cases) {
    float t = -1;
    ASSERT_EQ(SolveQuadraticInRange(c.a, c.b, c.c, c.tmax, &t), c.found) << c.name;
    if (c.found) {
      EXPECT_NEAR(t, c.t, 1e-6f) << c.name;
    }
  }
}

TEST(TriangleKernels, SegmentTriangleFaceModesAndEnds) {
  struct Case {
    const char* name;
    float p[3], d[3];
    bool back, both, unbounded;
    bool hit;
  } cases[] = {
      {"front to back, front only", {0.2f, 0.2f, 1}, {0, 0, -2}, false, false, false, true},
      {"back to front, front only", {0.2f, 0.2f, -1}, {0, 0, 2}, false, false, false, false},
      {"back to front, back only", {0.2f, 0.2f, -1}, {0, 0, 2}, true, false, false, true},
      {"back to front, both faces", {0.2f, 0.2f, -1}, {0, 0, 2}, false, true, false, true},
      {"ends exactly on the face", {0.2f, 0.2f, 1}, {0, 0, -1}, false, false, false, true},
      {"ends just short", {0.2f, 0.2f, 1}, {0, 0, -0.999f}, false, false, false, false},
      {"short but unbounded", {0.2f, 0.2f, 1}, {0, 0, -0.5f}, false, false, true, true},
      {"outside the edges", {0.8f, 0.8f, 1}, {0, 0, -2}, false, true, false, false},
      {"parallel", {0.2f, 0.2f, 1}, {1, 0, 0}, false, true, true, false},
      {"triangle behind the start", {0.2f, 0.2f, -1}, {0, 0, -2}, false, true, true, false},
  };
  for (const auto& c : cases) {
    float point[3] = {9, 9, 9}, d2 = -1;
    ASSERT_EQ(IntersectSegmentTriangle(kA, kB, kC, c.p, c.d, point, &d2, c.back, c.both, c.unbounded, FLT_MAX), c.hit)
        << c.name;
    if (c.hit) {
      EXPECT_NEAR(point[0], c.p[0], 1e-6f) << c.name;
      EXPECT_NEAR(point[2], 0.0f, 1e-6f) << c.name;
      EXPECT_NEAR(d2, c.p[2] * c.p[2], 1e-5f) << c.name;
    }
  }
  const float p[3] = {0.2f, 0.2f, 1}, d[3] = {0, 0, -2};
  EXPECT_FALSE(IntersectSegmentTriangle(kA, kB, kC, p, d, nullptr, nullptr, false, false, false, 1.0f))
      << "not nearer than the best so far";
  EXPECT_TRUE(IntersectSegmentTriangle(kA, kB, kC, p, d, nullptr, nullptr, false, false, false, 1.01f));
}

TEST(TriangleKernels, BoxAndSphereAgainstATriangle) {
  const float axes[3][3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
  const float e[3] = {0.1f, 0.1f, 0.5f};
  struct Case {
    const char* name;
    float centre[3];
    bool back, both;
    bool hit;
  } boxes[] = {
      {"straddles the plane", {0.2f, 0.2f, 0.3f}, false, false, true},
      {"face touches the plane", {0.2f, 0.2f, 0.5f}, false, false, true},
      {"above the plane", {0.2f, 0.2f, 0.51f}, false, false, false},
      {"beside the hypotenuse", {0.65f, 0.65f, 0}, false, true, false},
      {"at the hypotenuse", {0.55f, 0.55f, 0}, false, true, true},
      {"behind, front only", {0.2f, 0.2f, -0.3f}, false, false, false},
      {"behind, back only", {0.2f, 0.2f, -0.3f}, true, false, true},
  };
  for (const auto& c : boxes) {
    float point[3], d2;
    ASSERT_EQ(TestBoxTriangle(kA, kB, kC, c.centre, axes, e, FLT_MAX, point, &d2, c.back, c.both, FLT_MAX), c.hit)
        << c.name;
    if (c.hit) {
      EXPECT_NEAR(d2, Dist2(point, c.centre), 1e-6f) << c.name;
    }
  }
  const float degenerate_b[3] = {0.0001f, 0, 0};
  const float centre[3] = {0, 0, 0};
  EXPECT_FALSE(TestBoxTriangle(kA, degenerate_b, kC, centre, axes, e, FLT_MAX, nullptr, nullptr, false, true, FLT_MAX));

  struct SCase {
    const char* name;
    float centre[3];
    float radius2;
    bool back, both;
    bool hit;
  } spheres[] = {
      {"over the face", {0.2f, 0.2f, 0.5f}, 0.25f, false, false, true},
      {"just out of reach", {0.2f, 0.2f, 0.5f}, 0.2499f, false, false, false},
      {"beyond a corner", {-0.3f, -0.4f, 0}, 0.25f, false, true, true},
      {"behind, front only", {0.2f, 0.2f, -0.4f}, 0.25f, false, false, false},
      {"behind, both faces", {0.2f, 0.2f, -0.4f}, 0.25f, false, true, true},
  };
  for (const auto& c : spheres) {
    EXPECT_EQ(TestSphereTriangle(kA, kB, kC, c.centre, c.radius2, nullptr, nullptr, c.back, c.both, FLT_MAX), c.hit)
        << c.name;
  }
}

TEST(TriangleKernels, SweptSphereAgainstATriangle) {
  // Already crossing the plane at t = 0, over the triangle, moving into its front face.
  const float p0[3] = {0.2f, 0.3f, 0.5f}, down[3] = {0, 0, -2};
  float point[3], t = -1;
  ASSERT_TRUE(SweepSphereTriangle(kA, kB, kC, p0, down, 1.0f, point, &t, false, false, 1.0f));
  EXPECT_FLOAT_EQ(t, 0.0f);
  EXPECT_NEAR(point[0], 0.2f, 1e-6f);
  EXPECT_NEAR(point[1], 0.3f, 1e-6f);
  EXPECT_NEAR(point[2], 0.0f, 1e-6f);
  // Falling onto the face from above: contact when the centre is one radius up.
  const float p1[3] = {0.2f, 0.3f, 3}, fall[3] = {0, 0, -4};
  ASSERT_TRUE(SweepSphereTriangle(kA, kB, kC, p1, fall, 1.0f, point, &t, false, false, 1.0f));
  EXPECT_NEAR(t, 0.5f, 1e-5f);
  EXPECT_FALSE(SweepSphereTriangle(kA, kB, kC, p1, fall, 1.0f, point, &t, false, false, 0.5f)) << "max t";
  const float up[3] = {0, 0, 4};
  EXPECT_FALSE(SweepSphereTriangle(kA, kB, kC, p1, up, 1.0f, point, &t, false, false, 1.0f)) << "moving away";
  // Passing the corner a = (0, 0, 0) sideways: first touches that vertex.
  const float p2[3] = {-3, -0.5f, 0}, side[3] = {4, 0, 0};
  ASSERT_TRUE(SweepSphereTriangle(kA, kB, kC, p2, side, 1.0f, point, &t, false, true, 1.0f));
  const float expected = (3.0f - std::sqrt(0.75f)) / 4.0f;
  EXPECT_NEAR(t, expected, 1e-5f);
  EXPECT_NEAR(point[0], 0.0f, 1e-5f);

  float t0, t1;
  const float plane[4] = {0, 0, 1, 0};
  ASSERT_TRUE(SphereSlabInterval(plane, p1, fall, 1.0f, &t0, &t1));
  EXPECT_NEAR(t0, 0.5f, 1e-6f);
  EXPECT_NEAR(t1, 1.0f, 1e-6f);
  const float flat[3] = {1, 0, 0};
  EXPECT_FALSE(SphereSlabInterval(plane, p1, flat, 1.0f, &t0, &t1)) << "parallel, out of reach";
}

// Fixed-seed sweeps against stepping the sphere along its path.
TEST(TriangleKernels, SweptSphereMatchesSteppedTimes) {
  std::mt19937 rng(121);
  std::uniform_real_distribution<float> u(-2.0f, 2.0f);
  int hits = 0;
  for (int n = 0; n < 200; ++n) {
    const float a[3] = {u(rng), u(rng), u(rng)}, b[3] = {u(rng), u(rng), u(rng)}, c[3] = {u(rng), u(rng), u(rng)};
    // Start a few units from the centroid and head roughly back towards it.
    const float offset[3] = {u(rng) * 1.5f, u(rng) * 1.5f, u(rng) * 1.5f};
    float p[3], dir[3];
    for (int k = 0; k < 3; ++k) {
      p[k] = (a[k] + b[k] + c[k]) / 3.0f + offset[k];
      dir[k] = -offset[k] * 1.6f + u(rng) * 0.4f;
    }
    const float r = 0.3f + 0.1f * std::fabs(u(rng));
    float point[3], t;
    const bool hit = SweepSphereTriangle(a, b, c, p, dir, r, point, &t, false, true, FLT_MAX);
    constexpr int kSteps = 2000;
    int first = -1;
    for (int i = 0; i <= kSteps && first < 0; ++i) {
      const float s = static_cast<float>(i) / kSteps;
      const float q[3] = {p[0] + dir[0] * s, p[1] + dir[1] * s, p[2] + dir[2] * s};
      if (TestSphereTriangle(a, b, c, q, r * r, nullptr, nullptr, false, true, FLT_MAX)) first = i;
    }
    if (first < 0) {
      EXPECT_FALSE(hit) << "case " << n;
      continue;
    }
    ASSERT_TRUE(hit) << "case " << n;
    ++hits;
    const float stepped = static_cast<float>(first) / kSteps;
    EXPECT_LE(t, stepped + 1e-4f) << "case " << n;
    EXPECT_GE(t, stepped - 1.0f / kSteps - 1e-4f) << "case " << n;
    // The contact point is on the triangle, one radius from the centre at time t (within
    // it when the sphere already overlaps the triangle at the start).
    const float q[3] = {p[0] + dir[0] * t, p[1] + dir[1] * t, p[2] + dir[2] * t};
    float on[3];
    ClosestPointOnTriangle(on, point, a, b, c);
    EXPECT_NEAR(Dist2(on, point), 0.0f, 1e-5f) << "case " << n;
    if (t > 0.0f) {
      EXPECT_NEAR(std::sqrt(Dist2(point, q)), r, 2e-3f) << "case " << n;
    } else {
      EXPECT_LE(std::sqrt(Dist2(point, q)), r + 1e-4f) << "case " << n;
    }
  }
  EXPECT_GT(hits, 10);
}

// Fixed-seed cross-checks of the closest-point routines against dense sampling.
TEST(TriangleKernels, ClosestPointsMatchDenseSampling) {
  std::mt19937 rng(1208);
  std::uniform_real_distribution<float> u(-3.0f, 3.0f);
  for (int n = 0; n < 150; ++n) {
    const float a[3] = {u(rng), u(rng), u(rng)}, b[3] = {u(rng), u(rng), u(rng)}, c[3] = {u(rng), u(rng), u(rng)};
    const float p[3] = {u(rng), u(rng), u(rng)};
    float q[3];
    ClosestPointOnTriangle(q, p, a, b, c);
    float best = FLT_MAX;
    constexpr int kSteps = 120;
    for (int i = 0; i <= kSteps; ++i) {
      for (int j = 0; i + j <= kSteps; ++j) {
        const float s = static_cast<float>(i) / kSteps, t = static_cast<float>(j) / kSteps;
        const float x[3] = {a[0] + (b[0] - a[0]) * s + (c[0] - a[0]) * t, a[1] + (b[1] - a[1]) * s + (c[1] - a[1]) * t,
                            a[2] + (b[2] - a[2]) * s + (c[2] - a[2]) * t};
        best = std::min(best, Dist2(x, p));
      }
    }
    EXPECT_LE(Dist2(q, p), best + 1e-4f) << "triangle " << n;
    EXPECT_GE(std::sqrt(Dist2(q, p)), std::sqrt(best) - 0.1f) << "triangle " << n;
  }
  for (int n = 0; n < 150; ++n) {
    const float p1[3] = {u(rng), u(rng), u(rng)}, d1[3] = {u(rng), u(rng), u(rng)};
    const float p2[3] = {u(rng), u(rng), u(rng)}, d2[3] = {u(rng), u(rng), u(rng)};
    float c1[3], c2[3], out[3];
    ASSERT_TRUE(ClosestPointsSegmentSegment(p1, d1, p2, d2, c1, c2, out));
    EXPECT_EQ(out[0], d2[0]);
    float best = FLT_MAX;
    constexpr int kSteps = 400;
    for (int i = 0; i <= kSteps; ++i) {
      const float s = static_cast<float>(i) / kSteps;
      const float x[3] = {p1[0] + d1[0] * s, p1[1] + d1[1] * s, p1[2] + d1[2] * s};
      for (int j = 0; j <= kSteps; ++j) {
        const float t = static_cast<float>(j) / kSteps;
        const float y[3] = {p2[0] + d2[0] * t, p2[1] + d2[1] * t, p2[2] + d2[2] * t};
        best = std::min(best, Dist2(x, y));
      }
    }
    EXPECT_LE(Dist2(c1, c2), best + 1e-4f) << "segments " << n;
  }
  // Parallel segments start from s = 0; a near-zero direction is refused.
  const float p1[3] = {0, 0, 0}, d1[3] = {2, 0, 0}, p2[3] = {-1, 1, 0}, d2[3] = {2, 0, 0}, tiny[3] = {1e-4f, 0, 0};
  float c1[3], c2[3], out[3];
  ASSERT_TRUE(ClosestPointsSegmentSegment(p1, d1, p2, d2, c1, c2, out));
  EXPECT_FLOAT_EQ(c1[0], 0.0f);
  EXPECT_FLOAT_EQ(c2[0], 0.0f) << "t = (b s + f) / e from s = 0";
  EXPECT_FALSE(ClosestPointsSegmentSegment(p1, tiny, p2, d2, c1, c2, out));
  const float q1[3] = {2, 0, 0}, q2[3] = {3, 1, 0};
  ASSERT_TRUE(ClosestPointsSegmentSegmentEnds(p1, q1, p2, q2, c1, c2, out));
  EXPECT_FLOAT_EQ(out[0], 4.0f);
}

// Triangles without area are their edges: zero-length edges in each position, all corners
// equal, and collinear corners in each order. The point is finite and as near as the
// nearest sampled edge point; a sphere reaches them from both faces and NaN misses.
TEST(TriangleKernels, ClosestPointOnTrianglesWithoutArea) {
  const float o[3] = {0, 0, 0}, up[3] = {0, 0, 2}, mid[3] = {1, 1, 1}, far[3] = {2, 2, 2};
  const float* tris[][3] = {{o, o, up}, {o, up, up}, {up, o, up}, {o, o, o},
                            {o, mid, far}, {mid, o, far}, {far, mid, o}, {o, far, mid}};
  std::mt19937 rng(54);
  std::uniform_real_distribution<float> u(-3.0f, 3.0f);
  for (int t = 0; t < 8; ++t) {
    const float* const* c = tris[t];
    for (int n = 0; n < 200; ++n) {
      const float p[3] = {u(rng), u(rng), u(rng)};
      float q[3];
      ClosestPointOnTriangle(q, p, c[0], c[1], c[2]);
      ASSERT_TRUE(std::isfinite(q[0]) && std::isfinite(q[1]) && std::isfinite(q[2])) << "triangle " << t;
      float best = FLT_MAX;
      for (int e = 0; e < 3; ++e) {
        const float* a = c[e];
        const float* b = c[(e + 1) % 3];
        for (int i = 0; i <= 400; ++i) {
          const float s = i / 400.0f;
          const float x[3] = {a[0] + (b[0] - a[0]) * s, a[1] + (b[1] - a[1]) * s, a[2] + (b[2] - a[2]) * s};
          best = std::min(best, Dist2(x, p));
        }
      }
      EXPECT_LE(Dist2(q, p), best + 1e-4f) << "triangle " << t << " point " << n;
      float point[3], d2 = -1.0f;
      ASSERT_TRUE(TestSphereTriangle(c[0], c[1], c[2], p, best + 0.01f, point, &d2, false, true, FLT_MAX))
          << "triangle " << t << " point " << n;
      EXPECT_TRUE(std::isfinite(d2));
    }
  }
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const float at_nan[3] = {nan, 0, 0};
  EXPECT_FALSE(TestSphereTriangle(kA, kB, kC, at_nan, 1.0f, nullptr, nullptr, false, true, FLT_MAX));
  const float centre[3] = {0.2f, 0.2f, 0.1f};
  EXPECT_FALSE(TestSphereTriangle(kA, kB, kC, centre, nan, nullptr, nullptr, false, true, FLT_MAX));
  const float axes[3][3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}, e[3] = {0.1f, 0.1f, 0.1f};
  EXPECT_FALSE(TestBoxTriangle(kA, kB, kC, centre, axes, e, nan, nullptr, nullptr, false, true, FLT_MAX));
}

TEST(TriangleKernels, PolygonsInThePlane) {
  const float square[4][2] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
  struct Case {
    const char* name;
    float p[2];
    bool inside;
  } cases[] = {{"inside", {0.5f, 0.5f}, true},
               {"on an edge", {1, 0.5f}, true},
               {"corner", {0, 0}, true},
               {"outside", {1.1f, 0.5f}, false}};
  for (const auto& c : cases) EXPECT_EQ(IsPointInConvexPolygon2D(square, 4, c.p), c.inside) << c.name;
  const float anywhere[2] = {5, 5};
  EXPECT_TRUE(IsPointInConvexPolygon2D(square, 0, anywhere)) << "an empty polygon holds every point";

  float out[2];
  const float right[2] = {1.5f, 0.5f};
  ASSERT_TRUE(ClosestPointOnPolygon2D(square, 4, right, FLT_MAX, out));
  EXPECT_FLOAT_EQ(out[0], 1.0f);
  EXPECT_FLOAT_EQ(out[1], 0.5f);
  EXPECT_FALSE(ClosestPointOnPolygon2D(square, 4, right, 0.2f, out)) << "beyond max distance2";
  const float corner[2] = {2, 2};
  ASSERT_TRUE(ClosestPointOnPolygon2D(square, 4, corner, FLT_MAX, out));
  EXPECT_FLOAT_EQ(out[0], 1.0f);
  EXPECT_FLOAT_EQ(out[1], 1.0f);

  // A circle of radius 0.5 moving right from x = -2 touches the left edge at t = 0.375.
  const float start[2] = {-2, 0.5f}, motion[2] = {4, 0};
  float t = -1;
  ASSERT_TRUE(SweepCirclePolygon2D(square, 4, start, motion, 0, 0, 0.25f, out, &t));
  EXPECT_NEAR(t, 0.375f, 1e-6f);
  EXPECT_NEAR(out[0], 0.0f, 1e-6f);
  EXPECT_NEAR(out[1], 0.5f, 1e-6f);
  const float miss[2] = {-2, 2};
  EXPECT_FALSE(SweepCirclePolygon2D(square, 4, miss, motion, 0, 0, 0.25f, out, &t));
}

}  // namespace
}  // namespace zk
