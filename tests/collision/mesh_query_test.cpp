#include <gtest/gtest.h>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstring>
#include <limits>
#include <random>
#include <vector>

#include "collision/collision_shape_box.h"
#include "collision/collision_shape_capsule.h"
#include "collision/collision_shape_line.h"
#include "collision/collision_shape_mesh.h"
#include "collision/collision_shape_sphere.h"
#include "collision/pairs/primitive_tests.h"
#include "collision/pairs/triangle_kernels.h"
#include "collision_fixtures.h"
#include "formats/collision_mesh_writer.h"

namespace zk {
namespace {

using collision_test::AxisAngle;
using collision_test::MakeMatrix;

// Baked meshes hold triangles without area. On a grid of terrain vertices: vertical
// ones with a zero-length edge in each position, and one with all corners equal.
void AddDegenerateTriangles(formats::CollisionMeshSource& src) {
  for (uint32_t gz = 2; gz < 64; gz += 6) {
    for (uint32_t gx = 2; gx < 64; gx += 6) {
      const float* p = &src.vertices[3 * (gz * 65 + gx)];
      const uint32_t a = static_cast<uint32_t>(src.vertices.size() / 3), b = a + 1;
      const float x = p[0], y = p[1], z = p[2];
      src.vertices.insert(src.vertices.end(), {x, y, z, x + 0.5f, y + 2.0f, z - 0.5f});
      src.indices.insert(src.indices.end(), {a, a, b, a, b, b, b, a, b, a, a, a});
    }
  }
}

// The baked image of `src` in 4-byte aligned storage, and its size in bytes.
void Bake(const formats::CollisionMeshSource& src, std::vector<uint32_t>* words, uint64_t* size) {
  const std::vector<uint8_t> bytes = formats::BuildCollisionMeshImage(src);
  words->resize((bytes.size() + 3) / 4);
  std::memcpy(words->data(), bytes.data(), bytes.size());
  *size = bytes.size();
}

struct Terrain {
  explicit Terrain(uint32_t cell_size = 4) {
    std::vector<float> heights(65 * 65);
    for (uint32_t y = 0; y < 65; ++y) {
      for (uint32_t x = 0; x < 65; ++x) heights[y * 65 + x] = 3.0f * std::sin(0.25f * x) * std::cos(0.17f * y);
    }
    formats::CollisionMeshSource src = formats::HeightFieldSource(65, 65, heights, 1.0f, cell_size);
    AddDegenerateTriangles(src);
    Bake(src, &words, &size);
  }
  std::vector<uint32_t> words;
  uint64_t size;
};

// Every triangle of the mesh in world space.
std::vector<std::array<std::array<float, 3>, 3>> WorldTriangles(const CollisionShapeMesh& mesh) {
  const CollisionMeshImage& v = mesh.GetImage();
  const qor::math::Matrix34& m = mesh.GetWorldMatrix();
  std::vector<std::array<std::array<float, 3>, 3>> out(v.triangle_count());
  for (uint32_t t = 0; t < v.triangle_count(); ++t) {
    for (int c = 0; c < 3; ++c) {
      const float* p = v.Vertex(v.indices[3 * t + c]);
      for (int r = 0; r < 3; ++r) out[t][c][r] = m.m[r][0] * p[0] + m.m[r][1] * p[1] + m.m[r][2] * p[2] + m.m[r][3];
    }
  }
  return out;
}

struct Placement {
  const char* name;
  float t[3];
  float angle;
  float s[3];
  bool refresh;
};

const Placement kPlacements[] = {
    {"world", {0, 0, 0}, 0.0f, {1, 1, 1}, true},
    {"moved and turned", {5, -2, 7}, 0.6f, {1, 1, 1}, true},
    {"uniform scale 1.5, never refreshed", {-3, 1, 2}, 0.4f, {1.5f, 1.5f, 1.5f}, false},
    {"non-uniform scale", {2, 0, -4}, 0.3f, {1.2f, 0.7f, 1.6f}, true},
    {"non-uniform scale, never refreshed", {2, 0, -4}, 0.3f, {1.2f, 0.7f, 1.6f}, false},
};

// Moving spheres around random corners of the mesh: start, delta and radius.
struct RandomMoves {
  RandomMoves(uint32_t seed, size_t triangles) : rng(seed), pick(0, triangles - 1) {}
  float Next(const std::vector<std::array<std::array<float, 3>, 3>>& tris, float start[3], float delta[3]) {
    const auto& corner = tris[pick(rng)][0];
    for (int a = 0; a < 3; ++a) {
      start[a] = corner[a] + offset(rng);
      delta[a] = offset(rng);
    }
    return radius(rng);
  }
  std::mt19937 rng;
  std::uniform_real_distribution<float> offset{-4.0f, 4.0f}, radius{0.2f, 1.5f};
  std::uniform_int_distribution<size_t> pick;
};

TEST(MeshSphereQuery, MatchesBruteForceInEveryQuerySpace) {
  Terrain terrain;
  for (const Placement& pl : kPlacements) {
    CollisionShapeHeightField mesh(1, terrain.words.data(), terrain.size);
    mesh.SetWorldMatrix(MakeMatrix(pl.t, AxisAngle(0.3f, 1, 0.2f, pl.angle), pl.s), pl.refresh);
    const auto tris = WorldTriangles(mesh);
    std::mt19937 rng(1234);
    std::uniform_real_distribution<float> offset(-3.0f, 3.0f), radius(0.2f, 3.0f);
    std::uniform_int_distribution<size_t> pick(0, tris.size() - 1);
    CollisionQueryOption option;
    option.flags = CollisionQueryOption::kBothFaces | CollisionQueryOption::kNormals;
    int hits = 0, compared = 0;
    for (int q = 0; q < 2000; ++q) {
      float centre[3];
      // Around a random corner: near, on and off the surface, and past the edges.
      const auto& corner = tris[pick(rng)][0];
      for (int a = 0; a < 3; ++a) centre[a] = corner[a] + offset(rng);
      const float r = radius(rng);
      float best = FLT_MAX;
      for (const auto& t : tris) {
        float point[3];
        ClosestPointOnTriangle(point, centre, t[0].data(), t[1].data(), t[2].data());
        float d2 = 0;
        for (int a = 0; a < 3; ++a) d2 += (point[a] - centre[a]) * (point[a] - centre[a]);
        best = std::min(best, d2);
      }
      if (std::fabs(std::sqrt(best) - r) < 1e-3f * (1 + r)) continue;  // too close to call
      ++compared;
      CollisionHitRecord hit;
      const bool got = mesh.QuerySphere(centre, r, option, &hit);
      ASSERT_EQ(got, best <= r * r) << pl.name << " query " << q;
      if (!got) continue;
      ++hits;
      EXPECT_NEAR(hit.time, best, 1e-3f * (1 + best)) << pl.name << " query " << q;
      EXPECT_EQ(hit.mesh, &mesh);
      EXPECT_NE(hit.filled & CollisionHitRecord::kFilledNormal, 0);
      // A unit normal, or none when the nearest triangle has no area.
      const float n2 = hit.normal[0] * hit.normal[0] + hit.normal[1] * hit.normal[1] + hit.normal[2] * hit.normal[2];
      EXPECT_TRUE(std::fabs(n2 - 1.0f) < 1e-4f || n2 == 0.0f) << n2;
    }
    EXPECT_GT(hits, compared / 4) << pl.name;
    EXPECT_LT(hits, compared) << pl.name;
  }
}

TEST(MeshSphereQuery, ScaledMeshShrinksTheLocalRadius) {
  // One triangle in the plane y = 0 under a uniform scale of 2.
  const float v[] = {-10, 0, -10, 10, 0, -10, 0, 0, 10};
  const uint32_t idx[] = {0, 2, 1};
  CollisionShapeMesh mesh(1, qor::memory::GlobalAllocator());
  ASSERT_TRUE(mesh.BuildFromTriangles(v, 3, idx, 3));
  const float t[3] = {0, 0, 0}, s[3] = {2, 2, 2};
  mesh.SetWorldMatrix(MakeMatrix(t, qor::math::kIdentityQuaternion, s), true);
  CollisionQueryOption option;
  const float far_centre[3] = {0, 1.5f, 0}, near_centre[3] = {0, 0.5f, 0};
  EXPECT_FALSE(mesh.QuerySphere(far_centre, 1.0f, option, nullptr));
  CollisionHitRecord hit;
  ASSERT_TRUE(mesh.QuerySphere(near_centre, 1.0f, option, &hit));
  EXPECT_NEAR(hit.point[1], 0.0f, 1e-5f);
  EXPECT_NEAR(hit.time, 0.25f, 1e-5f);
  // One-sided: a centre below the front face misses, unless back faces are asked for.
  const float below[3] = {0, -0.5f, 0};
  option.flags = 0;
  EXPECT_FALSE(mesh.QuerySphere(below, 1.0f, option, nullptr));
  option.flags = CollisionQueryOption::kBackFaces;
  EXPECT_TRUE(mesh.QuerySphere(below, 1.0f, option, nullptr));
}

// The correction is a world vector: a sphere of world radius 1 sunk 0.5 into a floor is
// lifted by 0.5 whichever space the query runs in, through either entry point.
TEST(MeshSphereQuery, CorrectionLiftsTheSphereByItsWorldDepthInEverySpace) {
  const float v[] = {-10, 0, -10, 10, 0, -10, 0, 0, 10};
  const uint32_t idx[] = {0, 2, 1};
  struct Case {
    const char* name;
    float s[3];
  };
  const Case cases[] = {
      {"world space", {1, 1, 1}},
      {"local space, uniform scale 2", {2, 2, 2}},
      {"local space, uniform scale 0.5", {0.5f, 0.5f, 0.5f}},
      {"rigid space, scale (2, 1, 2)", {2, 1, 2}},
  };
  for (const Case& c : cases) {
    CollisionShapeMesh mesh(1, qor::memory::GlobalAllocator());
    ASSERT_TRUE(mesh.BuildFromTriangles(v, 3, idx, 3));
    const float t[3] = {0, 0, 0};
    mesh.SetWorldMatrix(MakeMatrix(t, qor::math::kIdentityQuaternion, c.s), true);
    CollisionQueryOption option;
    option.flags = CollisionQueryOption::kCorrection;
    const float centre[3] = {1, 0.5f, 1};
    CollisionHitRecord direct;
    ASSERT_TRUE(mesh.QuerySphere(centre, 1.0f, option, &direct)) << c.name;
    CollisionShapeSphere sphere(2);
    sphere.SetRadius(1.0f);
    sphere.SetPosition(centre, true);
    CollisionHitRecord via_pair;
    ASSERT_TRUE(sphere.Test(mesh, option, &via_pair)) << c.name;
    for (const CollisionHitRecord* hit : {&direct, &via_pair}) {
      EXPECT_NE(hit->filled & CollisionHitRecord::kFilledCorrection, 0) << c.name;
      EXPECT_NEAR(hit->correction[0], 0.0f, 1e-5f) << c.name;
      EXPECT_NEAR(hit->correction[1], -0.5f, 1e-5f) << c.name;
      EXPECT_NEAR(hit->correction[2], 0.0f, 1e-5f) << c.name;
    }
  }
}

TEST(MeshSphereQuery, SphereShapeThroughDispatchMatchesTheDirectQuery) {
  Terrain terrain;
  CollisionShapeMesh mesh(1, terrain.words.data(), terrain.size);
  const float t[3] = {4, -1, 3};
  mesh.SetWorldMatrix(MakeMatrix(t, AxisAngle(0, 1, 0, 0.8f)), true);
  CollisionShapeSphere sphere(2);
  sphere.SetRadius(1.0f);
  const auto corner = WorldTriangles(mesh)[3000][0];
  const float st[3] = {corner[0], corner[1] + 1.0f, corner[2]}, ss[3] = {1.5f, 1.5f, 1.5f};
  sphere.SetWorldMatrix(MakeMatrix(st, qor::math::kIdentityQuaternion, ss), true);
  CollisionQueryOption option;
  option.flags = CollisionQueryOption::kBothFaces;
  CollisionHitRecord via_pair, direct;
  ASSERT_TRUE(sphere.Test(mesh, option, &via_pair));
  ASSERT_TRUE(mesh.QuerySphere(st, 1.5f, option, &direct));
  EXPECT_EQ(via_pair.shape_a, &mesh);
  EXPECT_EQ(via_pair.shape_b, &sphere);
  EXPECT_EQ(via_pair.cell_index, direct.cell_index);
  EXPECT_EQ(via_pair.cell_entry, direct.cell_entry);
  EXPECT_NEAR(via_pair.time, direct.time, 1e-4f);
}

TEST(MeshSphereQuery, InvalidMeshAnswersNothing) {
  std::vector<uint32_t> words(40, 0);
  std::memcpy(words.data(), "XMCL", 4);
  CollisionShapeMesh mesh(1, words.data(), words.size() * 4);
  EXPECT_FALSE(mesh.IsValid());
  const float centre[3] = {0, 0, 0};
  CollisionHitRecord hit;
  hit.hit = 1;
  EXPECT_FALSE(mesh.QuerySphere(centre, 100.0f, CollisionQueryOption{}, &hit));
  EXPECT_EQ(hit.hit, 0);
}

}  // namespace
}  // namespace zk

namespace zk {
namespace {

TEST(MeshSegmentQuery, MatchesBruteForceNearestHit) {
  Terrain terrain;
  for (const Placement& pl : kPlacements) {
    CollisionShapeHeightField mesh(1, terrain.words.data(), terrain.size);
    mesh.SetWorldMatrix(MakeMatrix(pl.t, AxisAngle(0.3f, 1, 0.2f, pl.angle), pl.s), pl.refresh);
    const auto tris = WorldTriangles(mesh);
    std::mt19937 rng(99);
    std::uniform_real_distribution<float> offset(-6.0f, 6.0f);
    std::uniform_int_distribution<size_t> pick(0, tris.size() - 1);
    CollisionQueryOption option;
    option.flags = CollisionQueryOption::kBothFaces;
    int hits = 0;
    for (int q = 0; q < 2000; ++q) {
      const auto& a = tris[pick(rng)][0];
      const auto& b = tris[pick(rng)][1];
      float start[3], delta[3];
      for (int k = 0; k < 3; ++k) {
        start[k] = a[k] + offset(rng);
        delta[k] = b[k] + offset(rng) - start[k];
      }
      float best = FLT_MAX;
      for (const auto& t : tris) {
        float x[3], q2;
        if (IntersectSegmentTriangle(t[0].data(), t[1].data(), t[2].data(), start, delta, x, &q2, false, true, false,
                                     FLT_MAX)) {
          best = std::min(best, q2);
        }
      }
      CollisionHitRecord hit;
      const bool got = mesh.QueryLine(start, delta, option, &hit);
      EXPECT_EQ(got, best < FLT_MAX) << pl.name << " query " << q;
      if (!got || best == FLT_MAX) continue;
      ++hits;
      EXPECT_NEAR(hit.time, best, 2e-3f * (1 + best)) << pl.name << " query " << q;
    }
    EXPECT_GT(hits, 200) << pl.name;
  }
}

// The triangle a segment record names through its cell and entry fields.
uint32_t RecordedTriangle(const CollisionShapeMesh& mesh, const CollisionHitRecord& hit) {
  const CollisionMeshImage& v = mesh.GetImage();
  return v.lists[v.cells[hit.cell_index] + 1 + hit.cell_entry] >> 12;
}

bool ShareACorner(const CollisionShapeMesh& mesh, uint32_t p, uint32_t q) {
  const uint32_t* i = mesh.GetImage().indices;
  for (int a = 0; a < 3; ++a) {
    for (int b = 0; b < 3; ++b) {
      if (i[p + a] == i[q + b]) return true;
    }
  }
  return false;
}

// Random triangles of every size and slant in a 24-unit box: surfaces cross, so a
// segment meets many of them, in cells of their own and in their neighbours'.
struct Soup {
  explicit Soup(uint32_t cell_size) {
    std::mt19937 rng(77 + cell_size);
    std::uniform_real_distribution<float> at(0.0f, 24.0f), off(-3.0f, 3.0f);
    formats::CollisionMeshSource src;
    src.cell_size = cell_size;
    for (uint32_t t = 0; t < 800; ++t) {
      const float c[3] = {at(rng), at(rng), at(rng)};
      const float reach = t % 3 == 0 ? 2.0f : 0.6f;
      for (int k = 0; k < 3; ++k) {
        for (int a = 0; a < 3; ++a) src.vertices.push_back(std::clamp(c[a] + reach * off(rng), 0.0f, 24.0f));
        src.indices.push_back(3 * t + k);
      }
    }
    Bake(src, &words, &size);
  }
  std::vector<uint32_t> words;
  uint64_t size;
};

// The walk along the segment's cells against the whole cell-range walk, on a terrain and
// on crossing triangles, with cell sizes that are and are not powers of two, in every
// placement and face mode: the same answer bit for bit, and cell fields that name the
// same triangle, or at exactly the same distance (through a shared corner) one beside it.
TEST(MeshSegmentQuery, NearestAlongTheCellsMatchesTheWholeWalk) {
  constexpr uint8_t kFlags[] = {0, CollisionQueryOption::kBothFaces | CollisionQueryOption::kNormals,
                                CollisionQueryOption::kBackFaces};
  struct Data {
    const char* name;
    std::vector<uint32_t> words;
    uint64_t size;
  };
  std::vector<Data> data;
  for (uint32_t cell_size : {4u, 3u}) {
    Terrain terrain(cell_size);
    data.push_back({"terrain", terrain.words, terrain.size});
  }
  for (uint32_t cell_size : {2u, 3u}) {
    Soup soup(cell_size);
    data.push_back({"crossing triangles", soup.words, soup.size});
  }
  for (const Data& mesh_data : data) {
    for (const Placement& pl : kPlacements) {
      CollisionShapeMesh mesh(1, mesh_data.words.data(), mesh_data.size);
      mesh.SetWorldMatrix(MakeMatrix(pl.t, AxisAngle(0.3f, 1, 0.2f, pl.angle), pl.s), pl.refresh);
      const auto tris = WorldTriangles(mesh);
      std::mt19937 rng(static_cast<uint32_t>(mesh_data.size));
      std::uniform_real_distribution<float> offset(-8.0f, 8.0f), unit(-1.0f, 1.0f), length(0.2f, 60.0f);
      std::uniform_int_distribution<size_t> pick(0, tris.size() - 1);
      int hits = 0, ties = 0;
      for (int q = 0; q < 100; ++q) {
        float start[3], delta[3];
        const auto& a = tris[pick(rng)][0];
        if (q % 3 == 0) {
          // Through two corners and on past them.
          const auto& b = tris[pick(rng)][1];
          for (int k = 0; k < 3; ++k) {
            start[k] = a[k] + offset(rng);
            delta[k] = 1.5f * (b[k] - start[k]);
          }
        } else {
          // From near a corner in any direction, some straight down or along an axis.
          const float reach = length(rng);
          float dir[3] = {unit(rng), unit(rng), unit(rng)};
          if (q % 7 == 1) dir[0] = dir[2] = 0.0f;
          if (q % 11 == 2) dir[1] = dir[2] = 0.0f;
          const float n = std::sqrt(dir[0] * dir[0] + dir[1] * dir[1] + dir[2] * dir[2]) + 1e-6f;
          for (int k = 0; k < 3; ++k) {
            start[k] = a[k] + offset(rng);
            delta[k] = dir[k] / n * reach;
          }
        }
        CollisionQueryOption option;
        option.flags = kFlags[q % 3];
        CollisionHitRecord whole, along;
        const bool expected = mesh.QueryLine(start, delta, option, &whole);
        ASSERT_EQ(expected, mesh.QueryLineNearest(start, delta, option, &along))
            << mesh_data.name << ", " << pl.name << ", query " << q;
        EXPECT_EQ(expected, mesh.QueryLineNearest(start, delta, option, nullptr));
        if (!expected) continue;
        ++hits;
        EXPECT_EQ(0, std::memcmp(whole.point, along.point, sizeof(whole.point)))
            << mesh_data.name << ", " << pl.name << ", query " << q;
        EXPECT_EQ(0, std::memcmp(whole.normal, along.normal, sizeof(whole.normal)));
        EXPECT_EQ(whole.time, along.time);
        EXPECT_EQ(whole.triangle_attribute, along.triangle_attribute);
        EXPECT_EQ(whole.filled, along.filled);
        EXPECT_EQ(along.mesh, &mesh);
        EXPECT_EQ(along.mesh_category, mesh.GetCategoryBits());
        const uint32_t expected_triangle = RecordedTriangle(mesh, whole), got = RecordedTriangle(mesh, along);
        EXPECT_TRUE(got == expected_triangle || ShareACorner(mesh, got, expected_triangle))
            << mesh_data.name << ", " << pl.name << ", query " << q;
        ties += got != expected_triangle;
        EXPECT_EQ(along.cell_index, along.cell[0] + mesh.GetCellCountX() * (along.cell[1] + mesh.GetCellCountY() *
                                                                           along.cell[2]));
      }
      EXPECT_GT(hits, 20) << mesh_data.name << ", " << pl.name;
      EXPECT_LT(ties, 3) << mesh_data.name << ", " << pl.name;
    }
  }
}

TEST(MeshSegmentQuery, OneSidedNearestAndCallbackOrder) {
  // Two stacked floors facing up (y = 0 and y = 1); the ray comes down from y = 5.
  const float v[] = {-5, 0, -5, 5, 0, -5, 0, 0, 5, -5, 1, -5, 5, 1, -5, 0, 1, 5};
  const uint32_t idx[] = {0, 2, 1, 3, 5, 4};
  CollisionShapeMesh mesh(1, qor::memory::GlobalAllocator());
  ASSERT_TRUE(mesh.BuildFromTriangles(v, 6, idx, 6));
  mesh.RefreshTransform();
  struct Seen {
    std::vector<float> y;
    static void Record(const CollisionShape*, const CollisionTriangleHit* hit, void* context) {
      static_cast<Seen*>(context)->y.push_back(hit->corners[0][1]);
    }
  } seen;
  CollisionQueryOption option;
  option.triangle_callback = &Seen::Record;
  option.callback_context = &seen;
  option.flags = CollisionQueryOption::kNormals;
  const float down[3] = {0, 5, 0}, delta_down[3] = {0, -10, 0};
  CollisionHitRecord hit;
  ASSERT_TRUE(mesh.QueryLine(down, delta_down, option, &hit));
  EXPECT_NEAR(hit.point[1], 1.0f, 1e-5f);
  EXPECT_NEAR(hit.time, 16.0f, 1e-4f);
  EXPECT_NEAR(hit.normal[1], 1.0f, 1e-5f);
  EXPECT_EQ(seen.y, (std::vector<float>{0.0f, 1.0f}));  // walk order, not distance order
  // From below, one-sided: no hit; both faces: the lower floor.
  const float up[3] = {0, -5, 0}, delta_up[3] = {0, 10, 0};
  EXPECT_FALSE(mesh.QueryLineSimple(up, delta_up, &hit));
  EXPECT_EQ(hit.hit, 0);
  option.flags = CollisionQueryOption::kBothFaces;
  option.triangle_callback = nullptr;
  ASSERT_TRUE(mesh.QueryLine(up, delta_up, option, &hit));
  EXPECT_NEAR(hit.point[1], 0.0f, 1e-5f);
  // A segment ending exactly on the upper floor hits at its full length.
  const float ends[3] = {0, 3, 0}, delta_ends[3] = {0, -2, 0};
  ASSERT_TRUE(mesh.QueryLineSimple(ends, delta_ends, &hit));
  EXPECT_NEAR(hit.time, 4.0f, 1e-5f);
  // Far, huge and NaN segments miss without undefined conversions.
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const float far_start[3] = {3e38f, 3e38f, 3e38f}, far_delta[3] = {-3e38f, -3e38f, -3e38f};
  const float nan_start[3] = {nan, 0, 0};
  mesh.QueryLineSimple(far_start, far_delta, &hit);
  EXPECT_FALSE(mesh.QueryLineSimple(nan_start, delta_down, &hit));
}

}  // namespace
}  // namespace zk

namespace zk {
namespace {

TEST(MeshHeightProbe, MatchesBruteForceAndScalesWithTheMesh) {
  Terrain terrain;
  struct Case {
    const char* name;
    float s[3];
  };
  for (const Case& c : {Case{"identity", {1, 1, 1}}, Case{"scale (1, 3, 1), never refreshed", {1, 3, 1}}}) {
    CollisionShapeHeightField mesh(1, terrain.words.data(), terrain.size);
    const float t[3] = {0, 0, 0};
    mesh.SetWorldMatrix(MakeMatrix(t, qor::math::kIdentityQuaternion, c.s), false);
    const CollisionMeshImage& v = mesh.GetImage();
    std::mt19937 rng(3);
    std::uniform_real_distribution<float> xz(-2.0f, 66.0f), top(-4.0f, 4.0f);
    CollisionQueryOption option;
    option.flags = CollisionQueryOption::kNormals;
    int found = 0;
    for (int q = 0; q < 2000; ++q) {
      const float x = xz(rng), z = xz(rng), local_top = top(rng);
      // The surface under (x, z) of a height grid with unit spacing, from the data.
      float best = -FLT_MAX;
      for (uint32_t k = 0; k < v.triangle_count(); ++k) {
        const float* a = v.Vertex(v.indices[3 * k]);
        const float* b = v.Vertex(v.indices[3 * k + 1]);
        const float* d = v.Vertex(v.indices[3 * k + 2]);
        const float w0 = (b[0] - x) * (d[2] - z) - (d[0] - x) * (b[2] - z);
        const float w1 = (d[0] - x) * (a[2] - z) - (a[0] - x) * (d[2] - z);
        const float w2 = (a[0] - x) * (b[2] - z) - (b[0] - x) * (a[2] - z);
        const float area = w0 + w1 + w2;
        if (area == 0 || w0 / area < -1e-6f || w1 / area < -1e-6f || w2 / area < -1e-6f) continue;
        const float h = (w0 * a[1] + w1 * b[1] + w2 * d[1]) / area;
        if (h <= local_top) best = std::max(best, h);
      }
      CollisionHitRecord hit;
      const bool got = mesh.ProbeHeight(x, z, local_top * c.s[1], option, &hit);
      ASSERT_EQ(got, best > -FLT_MAX) << c.name << " probe " << q << " at " << x << ", " << z;
      if (!got) continue;
      ++found;
      EXPECT_NEAR(hit.point[1], best * c.s[1], 1e-3f) << c.name << " probe " << q;
      EXPECT_GT(hit.normal[1], 0.0f);
    }
    EXPECT_GT(found, 500) << c.name;
  }
}

TEST(MeshHeightProbe, TwoStoreysWallsAndTheTopItself) {
  // Floors at y = 0 and y = 2 over [-5, 5]^2 and a vertical wall through the origin.
  const float v[] = {-5, 0, -5, 5, 0, -5, -5, 0, 5, 5, 0, 5, -5, 2, -5, 5, 2, -5, -5, 2, 5, 5, 2, 5,
                     -5, -1, 0, 5, -1, 0, 0, 4, 0};
  const uint32_t idx[] = {0, 2, 1, 1, 2, 3, 4, 6, 5, 5, 6, 7, 8, 9, 10};
  CollisionShapeMesh mesh(1, qor::memory::GlobalAllocator());
  ASSERT_TRUE(mesh.BuildFromTriangles(v, 11, idx, 15));
  const CollisionQueryOption option;
  CollisionHitRecord hit;
  ASSERT_TRUE(mesh.ProbeHeight(1, 1, 3, option, &hit));
  EXPECT_FLOAT_EQ(hit.point[1], 2.0f);
  ASSERT_TRUE(mesh.ProbeHeight(1, 1, 1.5f, option, &hit));
  EXPECT_FLOAT_EQ(hit.point[1], 0.0f);
  ASSERT_TRUE(mesh.ProbeHeight(1, 1, 2.0f, option, &hit));  // a surface at the top counts
  EXPECT_FLOAT_EQ(hit.point[1], 2.0f);
  ASSERT_TRUE(mesh.ProbeHeight(0, 0, 3.5f, option, &hit));  // on the wall and a shared edge
  EXPECT_FLOAT_EQ(hit.point[1], 2.0f);
  EXPECT_FALSE(mesh.ProbeHeight(9, 0, 3, option, &hit));
  EXPECT_FALSE(mesh.ProbeHeight(1, 1, -0.5f, option, &hit));
  EXPECT_EQ(hit.hit, 0);
  EXPECT_FALSE(mesh.ProbeHeight(std::numeric_limits<float>::quiet_NaN(), 0, 3, option, &hit));
  EXPECT_FALSE(mesh.ProbeHeight(1e30f, -1e30f, 3, option, &hit));
}

}  // namespace
}  // namespace zk

namespace zk {
namespace {

TEST(MeshBoxQuery, MatchesBruteForceOnScaledAndMovedMeshes) {
  Terrain terrain;
  // Without mesh rotation the walked box and the radius carry over exactly, so the
  // world-space oracle can use the same radius (the half-diagonal of the box's bounds).
  const Placement placements[] = {
      {"world", {0, 0, 0}, 0.0f, {1, 1, 1}, true},
      {"uniform scale 0.5, never refreshed", {3, -1, 2}, 0.0f, {0.5f, 0.5f, 0.5f}, false},
      {"scale (2, 1, 1)", {-4, 0, 1}, 0.0f, {2, 1, 1}, true},
  };
  for (const Placement& pl : placements) {
    CollisionShapeMesh mesh(1, terrain.words.data(), terrain.size);
    mesh.SetWorldMatrix(MakeMatrix(pl.t, qor::math::kIdentityQuaternion, pl.s), pl.refresh);
    const auto tris = WorldTriangles(mesh);
    std::mt19937 rng(77);
    std::uniform_real_distribution<float> offset(-2.5f, 2.5f), size(0.2f, 1.5f);
    std::uniform_int_distribution<size_t> pick(0, tris.size() - 1);
    CollisionQueryOption option;
    option.flags = CollisionQueryOption::kBothFaces;
    int hits = 0;
    for (int q = 0; q < 2000; ++q) {
      const auto& corner = tris[pick(rng)][0];
      float centre[3], half[3];
      for (int a = 0; a < 3; ++a) {
        centre[a] = corner[a] + offset(rng);
        half[a] = size(rng);
      }
      const qor::math::Quaternion rot = collision_test::RandomRotation(rng);
      const float rotation[4] = {rot.x, rot.y, rot.z, rot.w};
      qor::math::Matrix34 r;
      qor::math::QuaternionToMatrix34(r, rot);
      float axes[3][3], reach2 = 0;
      for (int i = 0; i < 3; ++i) {
        float w = 0;
        for (int k = 0; k < 3; ++k) {
          axes[i][k] = r.m[k][i];
          w += std::fabs(r.m[i][k]) * half[k];
        }
        reach2 += w * w;
      }
      bool want = false;
      for (const auto& t : tris) {
        want |= TestBoxTriangle(t[0].data(), t[1].data(), t[2].data(), centre, axes, half, reach2, nullptr, nullptr,
                                false, true, FLT_MAX);
      }
      CollisionHitRecord hit;
      const bool got = mesh.QueryBox(centre, half, rotation, option, &hit);
      EXPECT_EQ(got, want) << pl.name << " query " << q;
      hits += got;
      if (got) {
        EXPECT_EQ(hit.shape_a, nullptr);  // the direct query names no shapes
      }
    }
    EXPECT_GT(hits, 300) << pl.name;
  }
}

TEST(MeshBoxQuery, BoxShapeThroughDispatchAndFaces) {
  const float v[] = {-5, 0, -5, 5, 0, -5, 0, 0, 5};
  const uint32_t idx[] = {0, 2, 1};  // faces up
  CollisionShapeMesh mesh(1, qor::memory::GlobalAllocator());
  ASSERT_TRUE(mesh.BuildFromTriangles(v, 3, idx, 3));
  mesh.RefreshTransform();
  const float identity[4] = {0, 0, 0, 1}, half[3] = {1, 1, 1};
  const float above[3] = {0, 0.5f, 0}, below[3] = {0, -0.5f, 0};
  CollisionQueryOption option;
  EXPECT_TRUE(mesh.QueryBox(above, half, identity, option, nullptr));
  EXPECT_FALSE(mesh.QueryBox(below, half, identity, option, nullptr));
  option.flags = CollisionQueryOption::kBackFaces;
  EXPECT_TRUE(mesh.QueryBox(below, half, identity, option, nullptr));
  EXPECT_FALSE(mesh.QueryBox(above, half, identity, option, nullptr));
  CollisionShapeBox box(2);
  box.SetSizeVector(half);
  box.SetWorldMatrix(collision_test::At(0, 0.5f, 0), true);
  CollisionHitRecord hit;
  ASSERT_TRUE(box.Test(mesh, CollisionQueryOption{}, &hit));
  EXPECT_EQ(hit.shape_a, &mesh);
  EXPECT_EQ(hit.shape_b, &box);
  EXPECT_NEAR(hit.point[1], 0.0f, 1e-5f);
}

}  // namespace
}  // namespace zk

namespace zk {
namespace {

TEST(MeshCapsuleQuery, MatchesBruteForceFirstContact) {
  Terrain terrain;
  for (const Placement& pl : kPlacements) {
    CollisionShapeHeightField mesh(1, terrain.words.data(), terrain.size);
    mesh.SetWorldMatrix(MakeMatrix(pl.t, AxisAngle(0.3f, 1, 0.2f, pl.angle), pl.s), pl.refresh);
    const auto tris = WorldTriangles(mesh);
    RandomMoves moves(5, tris.size());
    CollisionQueryOption option;
    option.flags = CollisionQueryOption::kBothFaces;
    int hits = 0, compared = 0;
    for (int q = 0; q < 1000; ++q) {
      float start[3], delta[3];
      const float r = moves.Next(tris, start, delta);
      float best = FLT_MAX;
      for (const auto& t : tris) {
        float point[3], time;
        if (SweepSphereTriangle(t[0].data(), t[1].data(), t[2].data(), start, delta, r, point, &time, false, true,
                                FLT_MAX)) {
          best = std::min(best, time);
        }
      }
      // A sweep that only grazes a triangle may be decided either way by rounding.
      CollisionHitRecord hit;
      const bool got = mesh.QueryCapsule(start, delta, r, option, &hit);
      if (got != (best < FLT_MAX)) {
        // Accept only a graze: the other side's first contact at the very end.
        EXPECT_TRUE(got ? hit.time > 0.99f : best > 0.99f) << pl.name << " query " << q;
        continue;
      }
      ++compared;
      if (!got) continue;
      ++hits;
      EXPECT_NEAR(hit.time, best, 2e-3f) << pl.name << " query " << q;
      EXPECT_NE(hit.filled & CollisionHitRecord::kFilledContact, 0);
    }
    EXPECT_GT(hits, compared / 4) << pl.name;
  }
}

TEST(MeshCapsuleQuery, FallBacksAndCorrection) {
  const float v[] = {-5, 0, -5, 5, 0, -5, 0, 0, 5};
  const uint32_t idx[] = {0, 2, 1};  // faces up
  CollisionShapeMesh mesh(1, qor::memory::GlobalAllocator());
  ASSERT_TRUE(mesh.BuildFromTriangles(v, 3, idx, 3));
  mesh.RefreshTransform();
  CollisionQueryOption option;
  option.flags = CollisionQueryOption::kCorrection;
  // Falling 4 units onto the floor from 2 above with radius 1: contact at t = 0.25.
  const float start[3] = {0, 2, 0}, delta[3] = {0, -4, 0};
  CollisionHitRecord hit;
  ASSERT_TRUE(mesh.QueryCapsule(start, delta, 1.0f, option, &hit));
  EXPECT_NEAR(hit.time, 0.25f, 1e-5f);
  EXPECT_NEAR(hit.correction[1], 3.0f, 1e-4f);
  // Moving away from the front face, or coming from behind one-sided: no hit.
  const float up[3] = {0, 4, 0}, below[3] = {0, -2, 0};
  EXPECT_FALSE(mesh.QueryCapsuleSimple(start, up, 1.0f, &hit));
  EXPECT_FALSE(mesh.QueryCapsuleSimple(below, up, 1.0f, &hit));
  // A near-zero delta is a sphere query; a near-zero radius a segment query.
  const float still[3] = {0.0003f, 0, -0.0003f}, low[3] = {0, 0.5f, 0};
  ASSERT_TRUE(mesh.QueryCapsule(low, still, 1.0f, CollisionQueryOption{}, &hit));
  EXPECT_NE(hit.filled & CollisionHitRecord::kFilledClosest, 0);
  EXPECT_NEAR(hit.time, 0.25f, 1e-5f);  // squared distance
  ASSERT_TRUE(mesh.QueryCapsule(start, delta, kCollisionZero, CollisionQueryOption{}, &hit));
  EXPECT_NEAR(hit.time, 4.0f, 1e-4f);  // the segment's squared distance to the floor
}

// Closest approach of the segment s -> s + d to a triangle, in world space: 0 when the
// segment crosses it, else the nearest of its ends to the face and of the path to the edges.
struct Approach {
  bool crossed = false;
  float d2 = FLT_MAX;       // distance when not crossed
  float edge_d2 = FLT_MAX;  // nearest edge, to spot paths that graze a border
};

// A swept sphere passes through triangles that have no face (no area).
bool HasFace(const std::array<std::array<float, 3>, 3>& t) {
  float e1[3], e2[3];
  for (int a = 0; a < 3; ++a) {
    e1[a] = t[1][a] - t[0][a];
    e2[a] = t[2][a] - t[0][a];
  }
  const float n[3] = {e1[1] * e2[2] - e1[2] * e2[1], e1[2] * e2[0] - e1[0] * e2[2], e1[0] * e2[1] - e1[1] * e2[0]};
  return n[0] != 0.0f || n[1] != 0.0f || n[2] != 0.0f;
}

Approach ClosestApproach(const std::array<std::array<float, 3>, 3>& t, const float s[3], const float d[3]) {
  Approach out;
  const float e[3] = {s[0] + d[0], s[1] + d[1], s[2] + d[2]};
  float point[3];
  for (const float* p : {s, e}) {
    ClosestPointOnTriangle(point, p, t[0].data(), t[1].data(), t[2].data());
    float d2 = 0;
    for (int a = 0; a < 3; ++a) d2 += (point[a] - p[a]) * (point[a] - p[a]);
    out.d2 = std::min(out.d2, d2);
  }
  for (int k = 0; k < 3; ++k) {
    float x[3], y[3], scratch[3];
    if (!ClosestPointsSegmentSegmentEnds(s, e, t[k].data(), t[(k + 1) % 3].data(), x, y, scratch)) continue;
    float d2 = 0;
    for (int a = 0; a < 3; ++a) d2 += (x[a] - y[a]) * (x[a] - y[a]);
    out.edge_d2 = std::min(out.edge_d2, d2);
  }
  out.d2 = std::min(out.d2, out.edge_d2);
  float hit_point[3], q2;
  out.crossed = IntersectSegmentTriangle(t[0].data(), t[1].data(), t[2].data(), s, d, hit_point, &q2, false, true,
                                         false, FLT_MAX);
  return out;
}

TEST(MeshSweptSphereQuery, MatchesBruteForceClosestApproach) {
  Terrain terrain;
  for (const Placement& pl : kPlacements) {
    CollisionShapeHeightField mesh(1, terrain.words.data(), terrain.size);
    mesh.SetWorldMatrix(MakeMatrix(pl.t, AxisAngle(0.3f, 1, 0.2f, pl.angle), pl.s), pl.refresh);
    const auto tris = WorldTriangles(mesh);
    RandomMoves moves(77, tris.size());
    CollisionQueryOption option;
    option.flags = CollisionQueryOption::kBothFaces;
    int crossed = 0, near = 0, compared = 0;
    for (int q = 0; q < 2000; ++q) {
      float start[3], delta[3];
      const float r = moves.Next(tris, start, delta);
      bool any_crossed = false, graze = false;
      float best = FLT_MAX;
      for (const auto& t : tris) {
        bool far = false;
        for (int a = 0; a < 3 && !far; ++a) {
          const float lo = std::min(start[a], start[a] + delta[a]) - r;
          const float hi = std::max(start[a], start[a] + delta[a]) + r;
          far = std::min({t[0][a], t[1][a], t[2][a]}) > hi || std::max({t[0][a], t[1][a], t[2][a]}) < lo;
        }
        if (far || !HasFace(t)) continue;
        const Approach ap = ClosestApproach(t, start, delta);
        any_crossed |= ap.crossed;
        graze |= ap.edge_d2 < 1e-5f;
        if (!ap.crossed) best = std::min(best, ap.d2);
      }
      // Too close to call: a path along a triangle border, or an approach at the radius.
      if (graze || std::fabs(std::sqrt(best) - r) < 1e-3f * (1 + r)) continue;
      ++compared;
      CollisionHitRecord hit;
      const bool got = mesh.SweepSphere(start, delta, r, option, &hit);
      ASSERT_EQ(got, any_crossed || best < r * r) << pl.name << " query " << q;
      if (!got) continue;
      EXPECT_NE(hit.filled & CollisionHitRecord::kFilledClosest, 0);
      EXPECT_EQ(hit.filled & CollisionHitRecord::kFilledCorrection, 0);
      if (any_crossed) {
        // A crossing wins; its query point backs off by the radius along the motion.
        ++crossed;
        EXPECT_NEAR(hit.time, r * r, 1e-3f * (1 + r * r)) << pl.name << " query " << q;
      } else {
        ++near;
        EXPECT_NEAR(hit.time, best, 1e-3f * (1 + best)) << pl.name << " query " << q;
      }
    }
    EXPECT_GT(crossed, compared / 10) << pl.name;
    EXPECT_GT(near, compared / 20) << pl.name;
  }
}

// One upward-facing floor triangle over [-5, 5] in x and z at y = 0, and one facing down.
struct Floor {
  explicit Floor(bool facing_up = true) {
    const float v[] = {-5, 0, -5, 5, 0, -5, 0, 0, 5};
    const uint32_t up[] = {0, 2, 1}, down[] = {0, 1, 2};
    EXPECT_TRUE(mesh.BuildFromTriangles(v, 3, facing_up ? up : down, 3));
    mesh.RefreshTransform();
  }
  CollisionShapeMesh mesh{1, qor::memory::GlobalAllocator()};
};

void CountTriangle(const CollisionShape*, const CollisionTriangleHit* hit, void* context) {
  auto* seen = static_cast<std::vector<float>*>(context);
  seen->push_back(hit->distance2);
}

TEST(MeshSweptSphereQuery, CrossingsEndsEdgesAndFaceSides) {
  const uint8_t kBoth = CollisionQueryOption::kBothFaces, kBack = CollisionQueryOption::kBackFaces;
  struct Case {
    const char* name;
    bool facing_up;
    float start[3], delta[3], radius;
    uint8_t flags;
    bool hit;
    float distance2;  // world squared distance in the record
    float point[3];
  };
  const Case cases[] = {
      {"path pierces the floor", true, {0, 2, 0}, {0, -4, 0}, 1.0f, 0, true, 1.0f, {0, 0, 0}},
      {"pierces a floor facing away", false, {0, 2, 0}, {0, -4, 0}, 1.0f, 0, true, 1.0f, {0, 0, 0}},
      {"ends 0.5 above the floor", true, {1, 3, 0}, {0, -2.5f, 0}, 1.0f, 0, true, 0.25f, {1, 0, 0}},
      {"passes 0.2 beside an edge", true, {-1, 0, -5.2f}, {2, 0, 0}, 0.5f, 0, true, 0.04f, {-1, 0, -5}},
      {"under a one-sided floor", true, {0, -0.5f, 0}, {3, 0, 0}, 1.0f, 0, false, 0, {0, 0, 0}},
      {"under it, both faces", true, {0, -0.5f, 0}, {3, 0, 0}, 1.0f, kBoth, true, 0.25f, {0, 0, 0}},
      {"under it, back faces", true, {0, -0.5f, 0}, {3, 0, 0}, 1.0f, kBack, true, 0.25f, {0, 0, 0}},
      {"above it, back faces", true, {0, 0.5f, 0}, {3, 0, 0}, 1.0f, kBack, false, 0, {0, 0, 0}},
      {"out of reach", true, {0, 1.5f, 0}, {3, 0, 0}, 1.0f, kBoth, false, 0, {0, 0, 0}},
  };
  for (const Case& c : cases) {
    Floor floor(c.facing_up);
    std::vector<float> seen;
    CollisionQueryOption option;
    option.flags = static_cast<uint8_t>(c.flags | CollisionQueryOption::kCorrection);
    option.triangle_callback = &CountTriangle;
    option.callback_context = &seen;
    CollisionHitRecord hit;
    ASSERT_EQ(floor.mesh.SweepSphere(c.start, c.delta, c.radius, option, &hit), c.hit) << c.name;
    EXPECT_EQ(seen.size(), c.hit ? 1u : 0u) << c.name;
    if (!c.hit) continue;
    EXPECT_NEAR(hit.time, c.distance2, 1e-4f) << c.name;
    EXPECT_NEAR(seen[0], c.distance2, 1e-4f) << c.name;
    for (int a = 0; a < 3; ++a) EXPECT_NEAR(hit.point[a], c.point[a], 1e-4f) << c.name;
    EXPECT_EQ(hit.filled & CollisionHitRecord::kFilledCorrection, 0) << c.name;  // never a correction
  }
  // A path of 0.0003 per component is the sphere query, which does write the correction.
  Floor floor;
  CollisionQueryOption option;
  option.flags = CollisionQueryOption::kCorrection;
  const float low[3] = {0, 0.5f, 0}, tiny[3] = {0.0003f, 0.0003f, 0.0003f};
  CollisionHitRecord hit;
  ASSERT_TRUE(floor.mesh.SweepSphere(low, tiny, 1.0f, option, &hit));
  EXPECT_NE(hit.filled & CollisionHitRecord::kFilledCorrection, 0);
  EXPECT_TRUE(floor.mesh.SweepSphereSimple(low, low, 1.0f, &hit));
}

// A capsule shape through the pair dispatch answers as the world-space queries on its
// world segment, on meshes that were never refreshed (no valid cached inverse) too.
TEST(MeshCapsuleShapes, CapsuleAndLineShapesMatchTheWorldQueries) {
  Terrain terrain;
  std::mt19937 rng(9);
  std::uniform_real_distribution<float> unit(-1.0f, 1.0f);
  for (const Placement& pl : kPlacements) {
    CollisionShapeHeightField mesh(1, terrain.words.data(), terrain.size);
    mesh.SetWorldMatrix(MakeMatrix(pl.t, AxisAngle(0.3f, 1, 0.2f, pl.angle), pl.s), pl.refresh);
    const auto tris = WorldTriangles(mesh);
    int hits = 0;
    for (int q = 0; q < 200; ++q) {
      const auto& corner = tris[(q * 977) % tris.size()][0];
      const float at[3] = {corner[0] + 2 * unit(rng), corner[1] + 2 + unit(rng), corner[2] + 2 * unit(rng)};
      const float turn = 3.0f * unit(rng), scale[3] = {1.3f, 0.8f, 1.1f};
      const float end[3] = {unit(rng), -3.0f, unit(rng)};
      const qor::math::Matrix34 world = MakeMatrix(at, AxisAngle(1, 0.5f, 0, turn), q % 2 ? scale : nullptr);
      CollisionShapeCapsule capsule(2);
      capsule.SetSizeVector(end);
      capsule.SetRadius(0.6f);
      capsule.SetWorldMatrix(world, true);
      CollisionShapeLine line(2);
      line.SetSizeVector(end);
      line.SetWorldMatrix(world, true);
      // The world segment of each shape.
      float w[3], start[3], line_delta[3];
      geometry::Frame scratch;
      const geometry::Frame& frame = capsule.CurrentFrame(scratch);
      const float scaled[3] = {end[0] * frame.scale[0], end[1] * frame.scale[1], end[2] * frame.scale[2]};
      for (int r = 0; r < 3; ++r) {
        w[r] = frame.rigid.m[r][0] * scaled[0] + frame.rigid.m[r][1] * scaled[1] + frame.rigid.m[r][2] * scaled[2];
      }
      const float radius = 0.6f * std::max({frame.scale[0], frame.scale[1], frame.scale[2]});
      WorldSegment(world, end, start, line_delta);
      CollisionQueryOption option;
      option.flags = CollisionQueryOption::kBothFaces;
      // Each query once directly and once through the shapes, starting from either side.
      const auto same = [&](const char* what, const CollisionShape* partner, auto direct_query, auto shaped_query) {
        CollisionHitRecord direct, shaped;
        const bool got = direct_query(&direct);
        ASSERT_EQ(got, shaped_query(&shaped)) << pl.name << " " << what << " " << q;
        if (!got) return;
        ++hits;
        EXPECT_NEAR(direct.time, shaped.time, 1e-3f * (1 + direct.time)) << pl.name << " " << what << " " << q;
        for (int a = 0; a < 3; ++a) EXPECT_NEAR(direct.point[a], shaped.point[a], 2e-3f) << pl.name << " " << what;
        EXPECT_EQ(shaped.shape_a, &mesh);
        EXPECT_EQ(shaped.shape_b, partner);
      };
      same("capsule", &capsule, [&](CollisionHitRecord* h) { return mesh.QueryCapsule(at, w, radius, option, h); },
           [&](CollisionHitRecord* h) { return capsule.Test(mesh, option, h); });
      same("capsule from the mesh", &capsule,
           [&](CollisionHitRecord* h) { return mesh.QueryCapsule(at, w, radius, option, h); },
           [&](CollisionHitRecord* h) { return mesh.Test(capsule, option, h); });
      same("swept", &capsule, [&](CollisionHitRecord* h) { return mesh.SweepSphere(at, w, radius, option, h); },
           [&](CollisionHitRecord* h) { return mesh.TestSweptSphere(capsule, option, h); });
      same("line", &line, [&](CollisionHitRecord* h) { return mesh.QueryLine(start, line_delta, option, h); },
           [&](CollisionHitRecord* h) { return line.Test(mesh, option, h); });
      same("line from the mesh", &line,
           [&](CollisionHitRecord* h) { return mesh.QueryLine(start, line_delta, option, h); },
           [&](CollisionHitRecord* h) { return mesh.Test(line, option, h); });
    }
    EXPECT_GT(hits, 200) << pl.name;
  }
}

}  // namespace
}  // namespace zk
