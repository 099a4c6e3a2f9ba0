#include <gtest/gtest.h>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <limits>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "collision/collision_shape_box.h"
#include "collision/collision_shape_capsule.h"
#include "collision/collision_shape_group.h"
#include "collision/collision_shape_line.h"
#include "collision/collision_shape_sphere.h"
#include "collision/pairs/primitive_tests.h"
#include "collision_fixtures.h"
#include "runtime/math/matrix_ops.h"
#include "scene/nodes/transform_node.h"

namespace zk {
namespace {

using collision_test::At;
using collision_test::AxisAngle;
using collision_test::MakeMatrix;
using qor::math::Matrix34;

// One shape of each kind, all around the origin so that every supported pair touches.
struct Zoo {
  CollisionShapeSphere sphere{1};
  CollisionShapeBox box{1};
  CollisionShapeLine line{1};
  CollisionShapeCapsule capsule{1};
  CollisionShapeGroup group{1};
  CollisionShapeSphere member{1};

  Zoo() {
    sphere.SetRadius(1.0f);
    const float h[3] = {1, 1, 1};
    box.SetSizeVector(h);
    const float end[3] = {0, 4, 0};
    line.SetSizeVector(end);
    line.SetWorldMatrix(At(0.5f, -2, 0), false);
    capsule.SetSizeVector(end);
    capsule.SetRadius(0.5f);
    capsule.SetWorldMatrix(At(0.2f, -2, 0.1f), false);
    member.SetRadius(1.0f);
    member.SetEnabled(true);
    group.AddMember(&member);
    for (CollisionShape3D* s : All()) s->RefreshTransform();
  }
  std::vector<CollisionShape3D*> All() { return {&sphere, &box, &line, &capsule, &group}; }
};

std::string KindName(uint32_t kind) {
  switch (kind) {
    case kShapeSphere:
      return "sphere";
    case kShapeBox:
      return "box";
    case kShapeLine:
      return "line";
    case kShapeCapsule:
      return "capsule";
    case kShapeGroup:
      return "group";
    default:
      return "?";
  }
}

// Which pairs have a test, and which class owns it (reports itself as shape A).
uint32_t Owner(uint32_t a, uint32_t b) {
  if (a == kShapeGroup || b == kShapeGroup) return kShapeGroup;
  auto pair = [&](uint32_t x, uint32_t y) { return (a == x && b == y) || (a == y && b == x); };
  if (a == kShapeSphere && b == kShapeSphere) return kShapeSphere;
  if (pair(kShapeSphere, kShapeBox) || pair(kShapeSphere, kShapeLine) || pair(kShapeSphere, kShapeCapsule)) {
    return kShapeSphere;
  }
  if ((a == kShapeBox && b == kShapeBox) || pair(kShapeBox, kShapeLine)) return kShapeBox;
  if (pair(kShapeLine, kShapeCapsule)) return kShapeLine;
  return 0;  // box-capsule, capsule-capsule, line-line
}

TEST(PairDispatch, EveryPairReachesItsOneTestFromEitherSide) {
  Zoo zoo;
  for (CollisionShape3D* a : zoo.All()) {
    for (CollisionShape3D* b : zoo.All()) {
      if (a->GetKind() == kShapeGroup && b->GetKind() == kShapeGroup) continue;  // one group in the zoo
      const std::string name = KindName(a->GetKind()) + "-" + KindName(b->GetKind());
      const uint32_t owner = Owner(a->GetKind(), b->GetKind());
      CollisionHitRecord ab, ba;
      const bool hit_ab = a->Test(*b, &ab);
      const bool hit_ba = b->Test(*a, &ba);
      EXPECT_EQ(hit_ab, owner != 0) << name;
      EXPECT_EQ(hit_ab, hit_ba) << name;
      if (owner == 0 || a == b) continue;
      EXPECT_EQ(ab.hit, 1) << name;
      ASSERT_NE(ab.shape_a, nullptr) << name;
      EXPECT_EQ(ab.shape_a->GetKind(), owner) << name;
      EXPECT_EQ(ba.shape_a->GetKind(), owner) << name;
      EXPECT_EQ(ab.shape_a == a ? ab.shape_b : ab.shape_a, b) << name;
    }
  }
  // Two shapes of one class: the partner of the shape Test was called on answers.
  CollisionShapeSphere other(1);
  other.SetRadius(1.0f);
  other.SetWorldMatrix(At(1, 0, 0), true);
  CollisionHitRecord hit;
  ASSERT_TRUE(zoo.sphere.Test(other, &hit));
  EXPECT_EQ(hit.shape_a, &other);
  EXPECT_EQ(hit.leaf_b, &zoo.sphere);
}

TEST(PairDispatch, BoundsPreTestIsSkippedWithTheOptionFlag) {
  // Stale caches: the boxes moved apart in the cache only, the matrices touch.
  CollisionShapeBox a(1), b(1);
  CollisionShapeSphere s(1);
  const float h[3] = {1, 1, 1};
  a.SetSizeVector(h);
  b.SetSizeVector(h);
  s.SetRadius(1.0f);
  a.SetWorldMatrix(At(0, 0, 0), true);
  b.SetWorldMatrix(At(50, 0, 0), true);
  s.SetWorldMatrix(At(-50, 0, 0), true);
  b.SetWorldMatrix(At(1.5f, 0, 0), false);
  s.SetWorldMatrix(At(-1.5f, 0, 0), false);
  CollisionQueryOption skip;
  skip.flags = CollisionQueryOption::kSkipBoundsTest;
  EXPECT_FALSE(a.Test(b, nullptr));
  EXPECT_TRUE(a.Test(b, skip, nullptr));
  EXPECT_FALSE(a.Test(s, nullptr));
  EXPECT_TRUE(s.Test(a, skip, nullptr));
}

// A test reads the current world matrix even when the shape's cache was built from an
// older one: own matrix moved without a refresh, or the attached node moved.
TEST(PairDispatch, TestsFollowMatricesChangedSinceTheLastRefresh) {
  CollisionShapeSphere sphere(1);
  CollisionShapeBox box(1);
  sphere.SetRadius(1.0f);
  const float h[3] = {1, 1, 1};
  box.SetSizeVector(h);
  qor::node::TransformNode node;
  *node.world = At(0, 0, 0);
  box.SetTransformNode(&node, true);
  sphere.SetWorldMatrix(At(1.5f, 0, 0), true);
  CollisionQueryOption skip;
  skip.flags = CollisionQueryOption::kSkipBoundsTest;
  EXPECT_TRUE(sphere.Test(box, skip, nullptr));
  node.world->m[0][3] = 10.0f;
  EXPECT_FALSE(sphere.Test(box, skip, nullptr)) << "the node moved away";
  sphere.SetWorldMatrix(At(11.5f, 0, 0), false);
  CollisionHitRecord hit;
  ASSERT_TRUE(sphere.Test(box, skip, &hit)) << "the sphere followed without a refresh";
  EXPECT_FLOAT_EQ(hit.point[0], 11.0f);
}

// Sphere-box has a fast path for a plain box class with both frames cached; every other
// way to the same geometry must give the same answer, point bits and shapes.
TEST(PairDispatch, SphereBoxAnswersAlikeOnEveryPath) {
  struct DerivedBox : CollisionShapeBox {
    DerivedBox() : CollisionShapeBox(1) {}
  };
  std::mt19937 rng(6101);
  std::uniform_real_distribution<float> pos(-2.0f, 2.0f);
  std::uniform_real_distribution<float> size(0.3f, 1.0f);
  std::uniform_real_distribution<float> stretch(0.5f, 2.0f);
  CollisionQueryOption skip;
  skip.flags = CollisionQueryOption::kSkipBoundsTest;
  int hits = 0;
  for (int n = 0; n < 200; ++n) {
    const float h[3] = {size(rng), size(rng), size(rng)};
    const float t[3] = {pos(rng), pos(rng), pos(rng)};
    const float s[3] = {stretch(rng), stretch(rng), stretch(rng)};
    // A box turned by its own rotation; the others take its box frame as world matrix.
    CollisionShapeBox turned(1);
    turned.SetSizeVector(h);
    turned.SetRotation(collision_test::RandomRotation(rng));
    turned.SetWorldMatrix(MakeMatrix(t, collision_test::RandomRotation(rng), s), true);
    Matrix34 box_matrix;
    turned.GetBoxFrame(box_matrix);
    const float c[3] = {pos(rng), pos(rng), pos(rng)};
    const float u = stretch(rng);
    const float us[3] = {u, u, u};
    const Matrix34 sphere_matrix = MakeMatrix(c, collision_test::RandomRotation(rng), us);
    const float radius = size(rng);

    CollisionShapeSphere sphere(1), stale_sphere(1);
    CollisionShapeBox box(1), stale_box(1), node_box(1);
    DerivedBox derived;
    qor::node::TransformNode node;
    *node.world = box_matrix;
    for (CollisionShapeSphere* x : {&sphere, &stale_sphere}) x->SetRadius(radius);
    for (CollisionShapeBox* b : {&box, &stale_box, &node_box, static_cast<CollisionShapeBox*>(&derived)}) {
      b->SetSizeVector(h);
    }
    sphere.SetWorldMatrix(sphere_matrix, true);
    box.SetWorldMatrix(box_matrix, true);
    derived.SetWorldMatrix(box_matrix, true);
    node_box.SetTransformNode(&node, true);
    // Caches built from other matrices, then the matrices set without a refresh.
    stale_sphere.SetWorldMatrix(At(9, 9, 9), true);
    stale_sphere.SetWorldMatrix(sphere_matrix, false);
    stale_box.SetWorldMatrix(At(-9, 9, 9), true);
    stale_box.SetWorldMatrix(box_matrix, false);

    CollisionHitRecord fast;
    const bool answer = sphere.Test(box, skip, &fast);
    ASSERT_EQ(answer, box.Test(sphere, skip, nullptr)) << "pose " << n;
    if (answer) {
      EXPECT_EQ(fast.shape_a, &sphere);
      EXPECT_EQ(fast.shape_b, &box);
      ++hits;
    }
    const struct {
      const char* name;
      const CollisionShapeSphere* sphere;
      const CollisionShapeBox* box;
    } paths[] = {
        {"derived box class", &sphere, &derived},
        {"box with its own rotation", &sphere, &turned},
        {"box on a node", &sphere, &node_box},
        {"box frame not cached", &sphere, &stale_box},
        {"sphere frame not cached", &stale_sphere, &box},
    };
    for (const auto& p : paths) {
      CollisionHitRecord other;
      ASSERT_EQ(p.sphere->Test(*p.box, skip, &other), answer) << p.name << ", pose " << n;
      if (!answer) continue;
      EXPECT_EQ(other.hit, 1) << p.name;
      EXPECT_EQ(other.shape_a, p.sphere) << p.name;
      EXPECT_EQ(other.leaf_b, p.box) << p.name;
      for (int a = 0; a < 3; ++a) EXPECT_EQ(other.point[a], fast.point[a]) << p.name << ", pose " << n;
    }
  }
  EXPECT_GT(hits, 20);
}

struct SphereCase {
  const char* name;
  float distance;
  float scale_a[3];
  bool hit;
};

TEST(PrimitiveTests, SphereSphere) {
  const std::vector<SphereCase> cases = {
      {"overlapping", 1.0f, {1, 1, 1}, true},
      {"touching", 3.0f, {1, 1, 1}, true},
      {"apart", 3.01f, {1, 1, 1}, false},
      {"scaled (1, 3, 2) uses 3 x the radius", 5.0f, {1, 3, 2}, true},
      {"scaled (1, 3, 2), beyond", 5.1f, {1, 3, 2}, false},
  };
  for (const auto& c : cases) {
    const float origin[3] = {0, 0, 0};
    const Matrix34 a = MakeMatrix(origin, {0, 0, 0, 1}, c.scale_a);
    const Matrix34 b = At(c.distance, 0, 0);
    float point[3] = {-1, -1, -1};
    EXPECT_EQ(TestSphereSphere(a, 1.0f, b, 2.0f, point), c.hit) << c.name;
    if (c.hit) {
      EXPECT_FLOAT_EQ(point[0], c.distance * 0.5f) << c.name << ": midpoint whatever the radii";
    }
  }
}

TEST(PrimitiveTests, BoxSphereAndBoxBox) {
  const float h[3] = {1, 2, 3};
  const Matrix34 box = At(0, 0, 0);
  struct Case {
    const char* name;
    Matrix34 sphere;
    bool hit;
    float point[3];
  } cases[] = {
      {"centre inside", At(0.5f, 0.5f, 0.5f), true, {0.5f, 0.5f, 0.5f}},
      {"touching a face", At(2, 0, 0), true, {1, 0, 0}},
      {"beyond a face", At(2.01f, 0, 0), false, {}},
      {"near a corner", At(1.5f, 2.5f, 3.5f), true, {1, 2, 3}},
      {"off a corner", At(1.6f, 2.6f, 3.6f), false, {}},
  };
  for (const auto& c : cases) {
    float point[3];
    ASSERT_EQ(TestBoxSphere(box, h, c.sphere, 1.0f, point), c.hit) << c.name;
    if (c.hit) {
      for (int a = 0; a < 3; ++a) EXPECT_NEAR(point[a], c.point[a], 1e-6f) << c.name;
    }
  }
  // A degenerate box frame misses.
  Matrix34 flat = At(0, 0, 0);
  for (int r = 0; r < 3; ++r) flat.m[r][0] = 0.0f;
  EXPECT_FALSE(TestBoxSphere(flat, h, At(0, 0, 0), 1.0f, nullptr));

  const float cube[3] = {1, 1, 1};
  const float t[3] = {2.3f, 0, 0};
  // A cube turned 45 degrees about z reaches sqrt(2) along x.
  EXPECT_TRUE(TestBoxBox(At(0, 0, 0), cube, MakeMatrix(t, AxisAngle(0, 0, 1, 0.785398f)), cube, nullptr));
  const float t2[3] = {2.5f, 0, 0};
  EXPECT_FALSE(TestBoxBox(At(0, 0, 0), cube, MakeMatrix(t2, AxisAngle(0, 0, 1, 0.785398f)), cube, nullptr));
  float point[3];
  ASSERT_TRUE(TestBoxBox(At(0, 0, 0), cube, At(1.5f, 0, 1), cube, point));
  EXPECT_FLOAT_EQ(point[0], 0.75f);
  EXPECT_FLOAT_EQ(point[2], 0.5f);
}

// Distance from the surface of box (m, h) to box (other, oh), sampled on a grid of the
// surface; 0 when a sample lies inside the other box.
float SampledDistance(const Matrix34& m, const float h[3], const Matrix34& other, const float oh[3]) {
  Matrix34 inverse;
  qor::math::InvertAffineMatrix34(inverse, other);
  constexpr int kSteps = 32;
  float best = FLT_MAX;
  for (int face = 0; face < 6; ++face) {
    const int axis = face / 2;
    for (int i = 0; i <= kSteps; ++i) {
      for (int j = 0; j <= kSteps; ++j) {
        float local[3];
        local[axis] = (face & 1) ? h[axis] : -h[axis];
        local[(axis + 1) % 3] = h[(axis + 1) % 3] * (2.0f * i / kSteps - 1);
        local[(axis + 2) % 3] = h[(axis + 2) % 3] * (2.0f * j / kSteps - 1);
        qor::math::Vector3 p{local[0], local[1], local[2]};
        qor::math::TransformPoint34InPlace(p, m);
        qor::math::TransformPoint34InPlace(p, inverse);
        const float q[3] = {p.x, p.y, p.z};
        float d2 = 0.0f;
        for (int a = 0; a < 3; ++a) {
          const float out = std::max(std::fabs(q[a]) - oh[a], 0.0f);
          d2 += out * out;
        }
        best = std::min(best, d2);
      }
    }
  }
  return std::sqrt(best);
}

// Random poses against a sampled distance: touching samples must hit, and a hit must be
// within the sampling error of touching (an axis left out would report separated pairs).
TEST(PrimitiveTests, BoxBoxAgreesWithSampledDistance) {
  std::mt19937 rng(6120);
  std::uniform_real_distribution<float> pos(-2.5f, 2.5f);
  std::uniform_real_distribution<float> size(0.2f, 1.2f);
  int hits = 0, misses = 0;
  for (int n = 0; n < 300; ++n) {
    const float ha[3] = {size(rng), size(rng), size(rng)};
    const float hb[3] = {size(rng), size(rng), size(rng)};
    const float ta[3] = {0, 0, 0};
    const float tb[3] = {pos(rng), pos(rng), pos(rng)};
    const Matrix34 a = MakeMatrix(ta, collision_test::RandomRotation(rng));
    const Matrix34 b = MakeMatrix(tb, collision_test::RandomRotation(rng));
    const bool answer = TestBoxBox(a, ha, b, hb, nullptr);
    const float d = std::min(SampledDistance(b, hb, a, ha), SampledDistance(a, ha, b, hb));
    if (d == 0.0f) {
      EXPECT_TRUE(answer) << "pose " << n;
    }
    if (answer) {
      EXPECT_LE(d, 0.06f) << "pose " << n;
    }
    (answer ? hits : misses)++;
  }
  EXPECT_GT(hits, 30);
  EXPECT_GT(misses, 30);
}

// Turned and scaled boxes against the closest point worked out in the box's own space:
// an axis taken from the wrong column or a lane mixed up shows as a wrong answer or point.
TEST(PrimitiveTests, BoxSphereAgreesWithBoxLocalClosestPoint) {
  std::mt19937 rng(6121);
  std::uniform_real_distribution<float> pos(-2.5f, 2.5f);
  std::uniform_real_distribution<float> size(0.2f, 1.2f);
  std::uniform_real_distribution<float> stretch(0.5f, 2.0f);
  int hits = 0, misses = 0;
  for (int n = 0; n < 400; ++n) {
    const float h[3] = {size(rng), size(rng), size(rng)};
    const float t[3] = {pos(rng), pos(rng), pos(rng)};
    const float s[3] = {stretch(rng), stretch(rng), stretch(rng)};
    const Matrix34 box = MakeMatrix(t, collision_test::RandomRotation(rng), s);
    const qor::math::Vector3 centre{pos(rng), pos(rng), pos(rng)};
    const float radius = size(rng);
    // Box space: the rigid inverse, extents scaled by the axis lengths.
    Matrix34 frame = box;
    for (int c = 0; c < 3; ++c) {
      for (int r = 0; r < 3; ++r) frame.m[r][c] /= s[c];
    }
    Matrix34 inverse;
    ASSERT_TRUE(qor::math::InvertAffineMatrix34(inverse, frame));
    qor::math::Vector3 local = centre;
    qor::math::TransformPoint34InPlace(local, inverse);
    const float lv[3] = {local.x, local.y, local.z};
    qor::math::Vector3 nearest;
    float* nv[3] = {&nearest.x, &nearest.y, &nearest.z};
    float d2 = 0.0f;
    for (int a = 0; a < 3; ++a) {
      const float e = h[a] * s[a];
      *nv[a] = std::clamp(lv[a], -e, e);
      d2 += (lv[a] - *nv[a]) * (lv[a] - *nv[a]);
    }
    qor::math::TransformPoint34InPlace(nearest, frame);
    const float d = std::sqrt(d2);
    if (std::fabs(d - radius) < 1e-4f) continue;  // too close to call in floats
    float point[3];
    const bool answer = TestBoxSphere(box, h, At(centre.x, centre.y, centre.z), radius, point);
    ASSERT_EQ(answer, d < radius) << "pose " << n << " distance " << d << " radius " << radius;
    if (answer) {
      EXPECT_NEAR(point[0], nearest.x, 1e-4f) << "pose " << n;
      EXPECT_NEAR(point[1], nearest.y, 1e-4f) << "pose " << n;
      EXPECT_NEAR(point[2], nearest.z, 1e-4f) << "pose " << n;
    }
    (answer ? hits : misses)++;
  }
  EXPECT_GT(hits, 40);
  EXPECT_GT(misses, 40);
}

TEST(PrimitiveTests, SegmentsAgainstBoxesAndSpheres) {
  const float h[3] = {1, 1, 1};
  struct Case {
    const char* name;
    Matrix34 line;
    float end[3];
    bool hit;
    float point[3];
  } box_cases[] = {
      {"starts inside", At(0.5f, 0, 0), {5, 0, 0}, true, {0.5f, 0, 0}},
      {"enters the +x face", At(3, 0.5f, 0), {-4, 0, 0}, true, {1, 0.5f, 0}},
      {"stops short", At(3, 0.5f, 0), {-1.9f, 0, 0}, false, {}},
      {"passes beside", At(3, 1.5f, 0), {-6, 0, 0}, false, {}},
      {"zero length outside", At(3, 0, 0), {0, 0, 0}, false, {}},
      {"zero length inside", At(0, 0, 0), {0, 0, 0}, true, {0, 0, 0}},
  };
  for (const auto& c : box_cases) {
    float point[3];
    ASSERT_EQ(TestBoxSegment(At(0, 0, 0), h, c.line, c.end, point), c.hit) << c.name;
    if (c.hit) {
      for (int a = 0; a < 3; ++a) EXPECT_NEAR(point[a], c.point[a], 1e-5f) << c.name;
    }
  }
  struct SCase {
    const char* name;
    Matrix34 line;
    float end[3];
    bool hit;
    float point[3];
  } sphere_cases[] = {
      {"enters", At(-3, 0, 0), {6, 0, 0}, true, {-1, 0, 0}},
      {"ends before", At(-3, 0, 0), {1.5f, 0, 0}, false, {}},
      {"moves away", At(-3, 0, 0), {-6, 0, 0}, false, {}},
      {"inside, towards the centre", At(-0.5f, 0.5f, 0), {2, 0, 0}, true, {-0.5f, 0.5f, 0}},
      {"inside, away from the centre", At(-0.5f, 0.5f, 0), {-1, 0, 0}, true, {-1, 0.5f, 0}},
      {"zero length outside", At(3, 0, 0), {0, 0, 0}, false, {}},
  };
  for (const auto& c : sphere_cases) {
    float point[3];
    ASSERT_EQ(TestSphereSegment(At(0, 0, 0), 1.0f, c.line, c.end, point), c.hit) << c.name;
    if (c.hit) {
      for (int a = 0; a < 3; ++a) EXPECT_NEAR(point[a], c.point[a], 1e-5f) << c.name;
    }
  }
  // A line scaled (1, 2, 1) is twice as long as its end vector, whatever its direction.
  const float origin[3] = {-3, 0, 0};
  const float stretch[3] = {1, 2, 1};
  const float end[3] = {1.5f, 0, 0};
  EXPECT_TRUE(TestSphereSegment(At(0, 0, 0), 1.0f, MakeMatrix(origin, {0, 0, 0, 1}, stretch), end, nullptr));
}

TEST(PrimitiveTests, CapsulesAndCylinders) {
  const float up[3] = {0, 2, 0};
  const float zero[3] = {0, 0, 0};
  const float across[3] = {4, 0, 0};
  // Line against capsule: the point is on the line.
  float point[3];
  ASSERT_TRUE(TestCapsuleSegment(At(0, 0, 0), up, 0.5f, At(-2, 1, 0.4f), across, point));
  EXPECT_NEAR(point[0], 0.0f, 1e-5f);
  EXPECT_NEAR(point[1], 1.0f, 1e-5f);
  EXPECT_FALSE(TestCapsuleSegment(At(0, 0, 0), up, 0.5f, At(-2, 1, 0.6f), across, nullptr));
  EXPECT_FALSE(TestCapsuleSegment(At(0, 0, 0), zero, 0.5f, At(-2, 0, 0), across, nullptr)) << "degenerate capsule";
  EXPECT_FALSE(TestCapsuleSegment(At(0, 0, 0), up, 0.0f, At(-2, 1, 0), across, nullptr)) << "no radius";
  // A capsule with no end vector is a sphere at its origin; with no radius a line.
  EXPECT_TRUE(TestCapsuleSphere(At(0, 0, 0), zero, 1.0f, At(1.9f, 0, 0), 1.0f, nullptr));
  EXPECT_FALSE(TestCapsuleSphere(At(0, 0, 0), zero, 1.0f, At(2.1f, 0, 0), 1.0f, nullptr));
  EXPECT_TRUE(TestCapsuleSphere(At(0, 0, 0), up, 0.0f, At(0.9f, 1, 0), 1.0f, nullptr));
  ASSERT_TRUE(TestCapsuleSphere(At(0, 0, 0), up, 0.5f, At(1.4f, 1, 0), 1.0f, point));
  EXPECT_NEAR(point[0], 0.0f, 1e-5f) << "the point lies on the capsule axis";
  EXPECT_FALSE(TestCapsuleSphere(At(0, 0, 0), up, 0.5f, At(1.6f, 1, 0), 1.0f, nullptr));
  // Cylinders have flat ends: a sphere beyond the end cap touches only within the rim.
  EXPECT_TRUE(TestCylinderSphere(At(0, 0, 0), up, 1.0f, At(1.5f, 1, 0), 0.6f, nullptr));
  EXPECT_TRUE(TestCylinderSphere(At(0, 0, 0), up, 1.0f, At(0.5f, 2.5f, 0), 0.6f, nullptr));
  EXPECT_FALSE(TestCylinderSphere(At(0, 0, 0), up, 1.0f, At(0.5f, 2.7f, 0), 0.6f, nullptr));
  EXPECT_FALSE(TestCylinderSphere(At(0, 0, 0), up, 1.0f, At(1.5f, 2.5f, 0), 0.6f, nullptr)) << "past the rim";
  EXPECT_FALSE(TestCylinderSphere(At(0, 0, 0), zero, 1.0f, At(0, 0, 0), 0.6f, nullptr)) << "zero-length axis";
}

}  // namespace
}  // namespace zk

namespace zk {
namespace {

// A NaN centre or radius touches nothing: every pair that measures a distance misses.
TEST(PrimitiveTests, NaNCentresAndRadiiMiss) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const float up[3] = {0, 2, 0}, across[3] = {4, 0, 0}, half[3] = {1, 1, 1};
  const Matrix34 origin = collision_test::At(0, 0, 0);
  const Matrix34 at_nan = collision_test::At(nan, 0, 0);
  const Matrix34 line_start = collision_test::At(-2, 1, 0);
  struct Case {
    const char* name;
    bool (*test)(const Matrix34& place, float radius);
  };
  const Case cases[] = {
      {"sphere-sphere", [](const Matrix34& m, float r) { return TestSphereSphere(collision_test::At(0, 0, 0), 1.0f, m, r, nullptr); }},
      {"box-sphere",
       [](const Matrix34& m, float r) {
         const float h[3] = {1, 1, 1};
         return TestBoxSphere(collision_test::At(0, 0, 0), h, m, r, nullptr);
       }},
      {"capsule-sphere",
       [](const Matrix34& m, float r) {
         const float u[3] = {0, 2, 0};
         return TestCapsuleSphere(collision_test::At(0, 0, 0), u, 0.5f, m, r, nullptr);
       }},
      {"cylinder-sphere",
       [](const Matrix34& m, float r) {
         const float u[3] = {0, 2, 0};
         return TestCylinderSphere(collision_test::At(0, 0, 0), u, 1.0f, m, r, nullptr);
       }},
      {"sphere-segment",
       [](const Matrix34& m, float r) {
         const float a[3] = {4, 0, 0};
         return TestSphereSegment(m, r, collision_test::At(-2, 0, 0), a, nullptr);
       }},
      {"capsule-segment",
       [](const Matrix34& m, float r) {
         const float u[3] = {0, 2, 0}, a[3] = {4, 0, 0};
         return TestCapsuleSegment(m, u, r, collision_test::At(-2, 1, 0), a, nullptr);
       }},
  };
  for (const Case& c : cases) {
    EXPECT_TRUE(c.test(origin, 1.0f)) << c.name << " at the origin";
    EXPECT_FALSE(c.test(at_nan, 1.0f)) << c.name << " at NaN";
    EXPECT_FALSE(c.test(origin, nan)) << c.name << " with a NaN radius";
  }
  EXPECT_FALSE(TestBoxBox(origin, half, at_nan, half, nullptr));
  EXPECT_FALSE(TestBoxSegment(origin, half, at_nan, across, nullptr));
  EXPECT_FALSE(TestCapsuleSegment(origin, up, 0.5f, collision_test::At(nan, 1, 0), across, nullptr));
  EXPECT_TRUE(TestCapsuleSegment(origin, up, 0.5f, line_start, across, nullptr));
}

}  // namespace
}  // namespace zk
