#include <gtest/gtest.h>

#include <algorithm>
#include <cfloat>
#include <random>

#include "runtime/math/bounds_ops.h"
#include "runtime/math/matrix_ops.h"
#include "runtime/math/quaternion.h"

namespace qor::math {
namespace {

TEST(MathBounds, TransformAABBIsTheBoxOfTheCarriedCorners) {
  std::mt19937 rng(254);
  std::uniform_real_distribution<float> u(-3.0f, 3.0f);
  for (int n = 0; n < 50; ++n) {
    Matrix34 m;
    for (auto& row : m.m) {
      for (float& v : row) v = u(rng);
    }
    const float in_min[3] = {u(rng) - 3, u(rng) - 3, u(rng) - 3};
    const float in_max[3] = {in_min[0] + 2, in_min[1] + 1, in_min[2] + 4};
    float out_min[3], out_max[3];
    TransformAABB(m, in_min, in_max, out_min, out_max);
    float lo[3] = {FLT_MAX, FLT_MAX, FLT_MAX}, hi[3] = {-FLT_MAX, -FLT_MAX, -FLT_MAX};
    for (int c = 0; c < 8; ++c) {
      Vector3 p{(c & 1) ? in_max[0] : in_min[0], (c & 2) ? in_max[1] : in_min[1], (c & 4) ? in_max[2] : in_min[2]};
      TransformPoint34InPlace(p, m);
      const float v[3] = {p.x, p.y, p.z};
      for (int a = 0; a < 3; ++a) {
        lo[a] = std::min(lo[a], v[a]);
        hi[a] = std::max(hi[a], v[a]);
      }
    }
    for (int a = 0; a < 3; ++a) {
      EXPECT_NEAR(out_min[a], lo[a], 1e-4f);
      EXPECT_NEAR(out_max[a], hi[a], 1e-4f);
    }
  }
  // Outputs may alias the inputs.
  Matrix34 shift = IdentityMatrix34();
  shift.m[0][3] = 5.0f;
  float box_min[3] = {-1, -1, -1}, box_max[3] = {1, 1, 1};
  TransformAABB(shift, box_min, box_max, box_min, box_max);
  EXPECT_EQ(box_min[0], 4.0f);
  EXPECT_EQ(box_max[0], 6.0f);
}

TEST(MathBounds, MatrixScaleAndQuaternionMatrices) {
  Matrix34 m = IdentityMatrix34();
  m.m[0][0] = 3.0f;
  m.m[1][1] = 0.0f;
  m.m[2][1] = -4.0f;
  m.m[2][3] = 9.0f;  // translation does not count
  float s[3];
  GetMatrixScale(m, s);
  EXPECT_EQ(s[0], 3.0f);
  EXPECT_EQ(s[1], 4.0f);
  EXPECT_EQ(s[2], 1.0f);

  const Quaternion q{0.1f, 0.7f, -0.2f, 0.67f};  // not normalised: used as given
  Matrix34 r34;
  float r9[9];
  QuaternionToMatrix34(r34, q);
  QuaternionToMatrix3x3(r9, q);
  for (int r = 0; r < 3; ++r) {
    for (int c = 0; c < 3; ++c) EXPECT_EQ(r9[r * 3 + c], r34.m[r][c]);
  }
}

}  // namespace
}  // namespace qor::math
