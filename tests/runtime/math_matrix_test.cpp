#include <gtest/gtest.h>

#include <cmath>

#include "runtime/math/matrix_ops.h"
#include "runtime/math/node_scale_mode.h"
#include "runtime/math/quaternion.h"
#include "runtime/math/vector_ops.h"

namespace qor::math {
namespace {

void ExpectNear(const Matrix34& a, const Matrix34& b, float eps = 1e-5f) {
  for (int i = 0; i < 3; ++i) {
    for (int j = 0; j < 4; ++j) EXPECT_NEAR(a.m[i][j], b.m[i][j], eps) << i << "," << j;
  }
}

Matrix34 RotationTranslation(float pitch, float yaw, float roll, Vector3 t, float scale = 1.0f) {
  Quaternion q;
  EulerToQuaternion(q, pitch, yaw, roll);
  Matrix34 m;
  QuaternionToMatrix34(m, q);
  for (int i = 0; i < 3; ++i) {
    for (int j = 0; j < 3; ++j) m.m[i][j] *= scale;
  }
  m.m[0][3] = t.x;
  m.m[1][3] = t.y;
  m.m[2][3] = t.z;
  return m;
}

TEST(Matrix34, InverseComposesToIdentity) {
  const Matrix34 cases[] = {
      IdentityMatrix34(),
      RotationTranslation(0, 0, 0, {1, 2, 3}),
      RotationTranslation(0.4f, -1.1f, 2.5f, {-7, 0.5f, 12}),
      RotationTranslation(1.0f, 0.2f, -0.3f, {3, 3, 3}, 2.5f),
      {{{2, 0, 0, 1}, {0, 0.5f, 0, 2}, {0, 0, -4, 3}}},
  };
  for (const auto& m : cases) {
    Matrix34 inv;
    ASSERT_TRUE(InvertAffineMatrix34(inv, m));
    Matrix34 product;
    MultiplyAffine34(product, m, inv);
    ExpectNear(product, IdentityMatrix34(), 1e-4f);
    MultiplyAffine34(product, inv, m);
    ExpectNear(product, IdentityMatrix34(), 1e-4f);
  }
  Matrix34 inv;
  ASSERT_TRUE(InvertAffineMatrix34(inv, RotationTranslation(0, 0, 0, {1, 2, 3})));
  EXPECT_FLOAT_EQ(inv.m[0][3], -1);
  EXPECT_FLOAT_EQ(inv.m[1][3], -2);
  EXPECT_FLOAT_EQ(inv.m[2][3], -3);
}

TEST(Matrix34, SingularInverseLeavesOutputUnchanged) {
  const Matrix34 singular{{{1, 2, 3, 4}, {2, 4, 6, 5}, {0, 1, 0, 6}}};
  Matrix34 out = RotationTranslation(0.1f, 0.2f, 0.3f, {9, 9, 9});
  const Matrix34 before = out;
  EXPECT_FALSE(InvertAffineMatrix34(out, singular));
  ExpectNear(out, before, 0);
}

TEST(Matrix34, ProductAppliesSecondFirstAndAllowsAliasing) {
  const Matrix34 a = RotationTranslation(0.3f, 0, 0, {1, 0, 0});
  const Matrix34 b = RotationTranslation(0, 0.6f, 0.2f, {0, 2, -1}, 1.5f);
  Matrix34 ab;
  MultiplyAffine34(ab, a, b);
  const Vector3 p{0.5f, -2, 4};
  Vector3 direct = p;
  TransformPoint34InPlace(direct, b);
  TransformPoint34InPlace(direct, a);
  Vector3 composed = p;
  TransformPoint34InPlace(composed, ab);
  EXPECT_NEAR(composed.x, direct.x, 1e-5f);
  EXPECT_NEAR(composed.y, direct.y, 1e-5f);
  EXPECT_NEAR(composed.z, direct.z, 1e-5f);

  Matrix34 in_place = a;
  MultiplyMatrix34(in_place, b);
  ExpectNear(in_place, ab, 0);
  Matrix34 alias_b = b;
  MultiplyAffine34(alias_b, a, alias_b);
  ExpectNear(alias_b, ab, 0);
}

TEST(Matrix34, EulerFromMatrixMatchesQuaternionPath) {
  const Matrix34 m = RotationTranslation(0.25f, -0.5f, 1.0f, {0, 0, 0});
  const Vector3 e = MatrixToEuler(m);
  EXPECT_NEAR(e.x, 0.25f, 1e-5f);
  EXPECT_NEAR(e.y, -0.5f, 1e-5f);
  EXPECT_NEAR(e.z, 1.0f, 1e-5f);
}

TEST(Matrix34, EulerToMatrixIsRzRyRxWithTranslation) {
  Matrix34 m;
  EulerToMatrix34(m, {0.25f, -0.5f, 1.0f}, {1, 2, 3});
  ExpectNear(m, RotationTranslation(0.25f, -0.5f, 1.0f, {1, 2, 3}), 1e-5f);
  const Vector3 e = MatrixToEuler(m);
  EXPECT_NEAR(e.x, 0.25f, 1e-5f);
  EXPECT_NEAR(e.y, -0.5f, 1e-5f);
  EXPECT_NEAR(e.z, 1.0f, 1e-5f);
}

TEST(Matrix34, LocalBasisRotationsComposeToEulerAndKeepTranslation) {
  // Rotating about local Z, then Y, then X builds T Rz Ry Rx.
  Matrix34 m = IdentityMatrix34();
  m.m[0][3] = 1;
  m.m[1][3] = 2;
  m.m[2][3] = 3;
  RotateBasisAboutLocalZ(m, 1.0f);
  RotateBasisAboutLocalY(m, -0.5f);
  RotateBasisAboutLocalX(m, 0.25f);
  Matrix34 expected;
  EulerToMatrix34(expected, {0.25f, -0.5f, 1.0f}, {1, 2, 3});
  ExpectNear(m, expected, 1e-5f);
  // About X, column 0 of a general basis is untouched.
  Matrix34 g = RotationTranslation(0.3f, 0.7f, -0.2f, {4, 5, 6}, 2.0f);
  const Matrix34 before = g;
  RotateBasisAboutLocalX(g, 0.6f);
  for (int i = 0; i < 3; ++i) {
    EXPECT_FLOAT_EQ(g.m[i][0], before.m[i][0]);
    EXPECT_FLOAT_EQ(g.m[i][3], before.m[i][3]);
    EXPECT_NEAR(g.m[i][1], std::cos(0.6f) * before.m[i][1] + std::sin(0.6f) * before.m[i][2], 1e-5f);
  }
}

TEST(Matrix, LookAtMapsEyeToOriginAndTargetDownMinusZ) {
  const Vector3 eye{3, 4, 5}, target{-1, 2, 0}, up{0, 1, 0};
  Matrix34 view;
  MakeLookAtMatrix(view, eye, up, target);
  Vector3 e = eye;
  TransformPoint34InPlace(e, view);
  EXPECT_NEAR(e.x, 0, 1e-5f);
  EXPECT_NEAR(e.y, 0, 1e-5f);
  EXPECT_NEAR(e.z, 0, 1e-5f);
  Vector3 t = target;
  TransformPoint34InPlace(t, view);
  const Vector3 d = target - eye;
  EXPECT_NEAR(t.x, 0, 1e-5f);
  EXPECT_NEAR(t.y, 0, 1e-5f);
  EXPECT_NEAR(t.z, -std::sqrt(Dot(d, d)), 1e-5f);
  // Rows are orthonormal.
  for (int i = 0; i < 3; ++i) {
    const Vector3 r{view.m[i][0], view.m[i][1], view.m[i][2]};
    EXPECT_NEAR(Dot(r, r), 1, 1e-5f);
  }
  // Eye on the target: the back axis stays zero and no NaN appears.
  MakeLookAtMatrix(view, eye, up, eye);
  for (int i = 0; i < 3; ++i) {
    for (int j = 0; j < 4; ++j) EXPECT_FALSE(std::isnan(view.m[i][j]));
  }
}

TEST(Matrix, PerspectiveMapsNearToZeroAndFarToOne) {
  Matrix44 p;
  const float n = 0.5f, f = 100.0f;
  MakePerspectiveMatrix(p, kPi / 2, 16.0f / 9.0f, n, f);
  EXPECT_NEAR(p.m[1][1], 1.0f, 1e-6f);
  EXPECT_NEAR(p.m[0][0], 9.0f / 16.0f, 1e-6f);
  EXPECT_EQ(p.m[3][2], -1.0f);
  EXPECT_EQ(p.m[3][3], 0.0f);
  auto depth = [&](float z) { return (p.m[2][2] * z + p.m[2][3]) / (p.m[3][2] * z); };
  EXPECT_NEAR(depth(-n), 0.0f, 1e-6f);
  EXPECT_NEAR(depth(-f), 1.0f, 1e-5f);
}

TEST(Vector3, NormalizeAndPlane) {
  Vector3 zero{0, 0, 0};
  EXPECT_FALSE(NormalizeVector3(zero));
  EXPECT_EQ(zero.x, 0.0f);
  Vector3 v{3, 0, 4};
  EXPECT_TRUE(NormalizeVector3(v));
  EXPECT_FLOAT_EQ(v.x, 0.6f);
  EXPECT_FLOAT_EQ(v.z, 0.8f);

  // Counter-clockwise a, b, c seen from +Z: n = (b - c) x (a - c) points to +Z.
  const Plane pl = MakePlaneFromPoints({0, 0, 2}, {1, 0, 2}, {0, 1, 2});
  EXPECT_NEAR(pl.nx, 0, 1e-6f);
  EXPECT_NEAR(pl.ny, 0, 1e-6f);
  EXPECT_NEAR(std::fabs(pl.nz), 1, 1e-6f);
  EXPECT_NEAR(pl.nz * 2 + pl.d, 0, 1e-6f);  // the points lie on the plane
  const Plane degenerate = MakePlaneFromPoints({1, 1, 1}, {1, 1, 1}, {1, 1, 1});
  EXPECT_EQ(degenerate.nx, 0.0f);
  EXPECT_EQ(degenerate.d, 0.0f);
}

TEST(NodeScaleMode, SwitchesOnlyBetweenScaledAndUnscaled) {
  struct Case {
    float scale[3];
    uint32_t kind, expected;
  };
  const Case cases[] = {
      {{1, 1, 1}, 2, 3},
      {{0.9999999f, 1.0000001f, 1}, 2, 3},
      {{1, 1, 1.001f}, 2, 2},
      {{1, 1, 1}, 3, 3},
      {{2, 1, 1}, 3, 2},
      {{1, 1, 1}, 1, 1},
      {{2, 2, 2}, 0, 0},
  };
  for (const auto& c : cases) EXPECT_EQ(SelectNodeScaleMode(c.scale, c.kind), c.expected);
}

}  // namespace
}  // namespace qor::math
