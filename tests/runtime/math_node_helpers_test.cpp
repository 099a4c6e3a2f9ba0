#include <gtest/gtest.h>

#include <cmath>

#include "runtime/math/matrix_ops.h"
#include "runtime/math/quaternion.h"
#include "runtime/math/vector_ops.h"

namespace qor::math {
namespace {

Vector3 Column(const Matrix34& m, int c) { return {m.m[0][c], m.m[1][c], m.m[2][c]}; }

TEST(Matrix34Helpers, RotationTranslationThreeByThreeProductAndRotation) {
  Quaternion q;
  EulerToQuaternion(q, 0.3f, -1.2f, 0.7f);
  Matrix34 r;
  Matrix34::FromRotationTranslation(r, q, {4, 5, 6});
  Matrix34 expect;
  QuaternionToMatrix34(expect, q);
  for (int i = 0; i < 3; ++i) {
    for (int j = 0; j < 3; ++j) EXPECT_FLOAT_EQ(r.m[i][j], expect.m[i][j]);
  }
  EXPECT_EQ(r.m[0][3], 4.0f);
  EXPECT_EQ(r.m[2][3], 6.0f);

  // Multiply leaves a's translation and ignores b's.
  Matrix34 a = r;
  Matrix34 b = IdentityMatrix34();
  b.m[0][0] = 2.0f;
  b.m[1][3] = 100.0f;
  Matrix34::Multiply(a, b);
  EXPECT_FLOAT_EQ(a.m[1][0], 2.0f * r.m[1][0]);
  EXPECT_FLOAT_EQ(a.m[1][1], r.m[1][1]);
  EXPECT_EQ(a.m[1][3], 5.0f);

  // RotateVector ignores the translation; MaxAxisScale is the longest axis column.
  Vector3 v{1, 0, 0};
  Matrix34::RotateVector(v, r);
  EXPECT_FLOAT_EQ(v.x, r.m[0][0]);
  EXPECT_FLOAT_EQ(v.z, r.m[2][0]);
  EXPECT_NEAR(Matrix34::MaxAxisScale(a), 2.0f, 1e-5f);
}

TEST(Matrix34Helpers, OrthonormalizeKeepsTheZDirection) {
  Matrix34 skewed = {{{2, 0.5f, 0, 7}, {0.1f, 3, 0, 8}, {0, 0.2f, 4, 9}}};
  Matrix34 out;
  Matrix34::Orthonormalize(out, skewed);
  const Vector3 x = Column(out, 0), y = Column(out, 1), z = Column(out, 2);
  for (Vector3 axis : {x, y, z}) EXPECT_NEAR(Dot(axis, axis), 1.0f, 1e-5f);
  EXPECT_NEAR(Dot(x, y), 0.0f, 1e-5f);
  EXPECT_NEAR(Dot(y, z), 0.0f, 1e-5f);
  EXPECT_NEAR(Dot(x, z), 0.0f, 1e-5f);
  Vector3 z_in = Column(skewed, 2);
  NormalizeVector3(z_in);
  EXPECT_FLOAT_EQ(z.x, z_in.x);
  EXPECT_FLOAT_EQ(z.y, z_in.y);
  EXPECT_FLOAT_EQ(z.z, z_in.z);
  EXPECT_EQ(out.m[2][3], 9.0f);
}

TEST(QuaternionHelpers, IdentityToleranceAndValidHeights) {
  EXPECT_TRUE(Quaternion::IsIdentity({0, 0, 0, 1.0000001f}, 1.1920929e-7f));
  EXPECT_TRUE(Quaternion::IsIdentity({1e-7f, 0, -1e-7f, 1}, 1.1920929e-7f));
  EXPECT_FALSE(Quaternion::IsIdentity({0, 1e-6f, 0, 1}, 1.1920929e-7f));
  EXPECT_FALSE(Quaternion::IsIdentity({0, 0, 0, -1}, 1.1920929e-7f));
  EXPECT_TRUE(IsValidHeight(-999.9f));
  EXPECT_FALSE(IsValidHeight(-1000.0f));
}

// Clip depth of view-space depth d (the camera looks along -Z).
float Depth(const Matrix44& p, float d) { return (p.m[2][2] * -d + p.m[2][3]) / (p.m[3][2] * -d + p.m[3][3]); }

TEST(ProjectionMatrices, DepthRangesAndTheViewProjectionProduct) {
  Matrix44 normal, reversed, ortho;
  MakePerspectiveMatrix(normal, 1.0f, 2.0f, 0.5f, 100.0f);
  MakePerspectiveMatrixReversedZ(reversed, 1.0f, 2.0f, 0.5f, 100.0f);
  EXPECT_NEAR(Depth(normal, 0.5f), 0.0f, 1e-6f);
  EXPECT_NEAR(Depth(normal, 100.0f), 1.0f, 1e-6f);
  EXPECT_NEAR(Depth(reversed, 0.5f), 1.0f, 1e-6f);
  EXPECT_NEAR(Depth(reversed, 100.0f), 0.0f, 1e-6f);
  EXPECT_EQ(reversed.m[0][0], normal.m[0][0]);

  MakeOrthographicMatrix(ortho, 0, 0, 200, 100, -10, 10);
  // Screen corners to clip corners, y down the screen.
  EXPECT_FLOAT_EQ(ortho.m[0][0] * 0 + ortho.m[0][3], -1.0f);
  EXPECT_FLOAT_EQ(ortho.m[0][0] * 200 + ortho.m[0][3], 1.0f);
  EXPECT_FLOAT_EQ(ortho.m[1][1] * 0 + ortho.m[1][3], 1.0f);
  EXPECT_FLOAT_EQ(ortho.m[1][1] * 100 + ortho.m[1][3], -1.0f);
  // Distance near (view z = -near) maps to 0, distance far to 1.
  EXPECT_FLOAT_EQ(ortho.m[2][2] * 10 + ortho.m[2][3], 0.0f);
  EXPECT_FLOAT_EQ(ortho.m[2][2] * -10 + ortho.m[2][3], 1.0f);

  Matrix34 view;
  MakeViewMatrixFromEuler(view, {1, 2, 3}, {0.2f, 0.4f, 0.1f});
  Matrix44 vp;
  MultiplyMatrix44By34(vp, normal, view);
  const float p[3] = {3, -1, -20};
  Vector3 in_view{p[0], p[1], p[2]};
  TransformPoint34InPlace(in_view, view);
  for (int r = 0; r < 4; ++r) {
    const float direct = vp.m[r][0] * p[0] + vp.m[r][1] * p[1] + vp.m[r][2] * p[2] + vp.m[r][3];
    const float staged =
        normal.m[r][0] * in_view.x + normal.m[r][1] * in_view.y + normal.m[r][2] * in_view.z + normal.m[r][3];
    EXPECT_NEAR(direct, staged, 1e-4f) << r;
  }
  // The Euler view matrix is the inverse of the camera's placement: the eye maps to 0.
  Vector3 eye{1, 2, 3};
  TransformPoint34InPlace(eye, view);
  EXPECT_NEAR(eye.x, 0.0f, 1e-5f);
  EXPECT_NEAR(eye.z, 0.0f, 1e-5f);
}

}  // namespace
}  // namespace qor::math
