#include <gtest/gtest.h>

#include <cmath>

#include "runtime/math/matrix_ops.h"
#include "runtime/math/quaternion.h"
#include "runtime/math/vector_ops.h"

namespace qor::math {
namespace {

constexpr float kEps = 1e-5f;

void ExpectNear(Vector3 a, Vector3 b, float eps = kEps) {
  EXPECT_NEAR(a.x, b.x, eps);
  EXPECT_NEAR(a.y, b.y, eps);
  EXPECT_NEAR(a.z, b.z, eps);
}

// Same rotation: q and -q are equal.
void ExpectSameRotation(const Quaternion& a, const Quaternion& b, float eps = kEps) {
  EXPECT_NEAR(std::fabs(Dot(a, b)), 1.0f, eps) << a.x << " " << a.y << " " << a.z << " " << a.w;
}

Vector3 RotateAboutX(Vector3 v, float a) {
  return {v.x, std::cos(a) * v.y - std::sin(a) * v.z, std::sin(a) * v.y + std::cos(a) * v.z};
}
Vector3 RotateAboutY(Vector3 v, float a) {
  return {std::cos(a) * v.x + std::sin(a) * v.z, v.y, -std::sin(a) * v.x + std::cos(a) * v.z};
}
Vector3 RotateAboutZ(Vector3 v, float a) {
  return {std::cos(a) * v.x - std::sin(a) * v.y, std::sin(a) * v.x + std::cos(a) * v.y, v.z};
}

struct EulerCase {
  float pitch, yaw, roll;
};
// Pitch and roll in (-pi, pi], yaw in (-pi/2, pi/2): the range MatrixToEuler answers in.
const EulerCase kEulerCases[] = {
    {0, 0, 0},       {0.3f, 0, 0},     {0, 0.4f, 0},      {0, 0, -0.5f},        {0.3f, -0.7f, 1.2f},
    {-2.5f, 1.2f, 3.0f}, {3.0f, -1.5f, -3.0f}, {1.0f, 0.0001f, -0.001f}, {-0.2f, 1.5f, 0.1f},
};

TEST(Quaternion, EulerComposesZThenYThenX) {
  const Vector3 v{0.3f, -1.1f, 2.0f};
  for (const auto& c : kEulerCases) {
    Quaternion q;
    EulerToQuaternion(q, c.pitch, c.yaw, c.roll);
    EXPECT_NEAR(Dot(q, q), 1.0f, kEps);
    Vector3 rotated = v;
    RotateByQuaternion(rotated, q);
    // q = qZ qY qX: X is applied first.
    ExpectNear(rotated, RotateAboutZ(RotateAboutY(RotateAboutX(v, c.pitch), c.yaw), c.roll), 1e-4f);
    // The matrix applies the same rotation.
    Matrix34 m;
    QuaternionToMatrix34(m, q);
    Vector3 p = v;
    TransformPoint34InPlace(p, m);
    ExpectNear(p, rotated, 1e-4f);
  }
}

TEST(Quaternion, EulerRoundTrips) {
  for (const auto& c : kEulerCases) {
    Quaternion q;
    EulerToQuaternion(q, c.pitch, c.yaw, c.roll);
    Vector3 angles;
    QuaternionToEuler(q, angles);
    ExpectNear(angles, {c.pitch, c.yaw, c.roll}, 1e-4f);
  }
}

TEST(Quaternion, EulerAtGimbalLockKeepsTheRotation) {
  // Yaw of +-90 degrees: roll folds into pitch, but the rotation stays the same.
  for (float yaw : {kPi / 2, -kPi / 2}) {
    Quaternion q;
    EulerToQuaternion(q, 0.4f, yaw, 0.0f);
    Vector3 angles;
    QuaternionToEuler(q, angles);
    EXPECT_EQ(angles.z, 0.0f);
    Quaternion back;
    EulerToQuaternion(back, angles.x, angles.y, angles.z);
    ExpectSameRotation(back, q, 1e-4f);
  }
}

TEST(Quaternion, HalfAnglesAreWrapped) {
  // 2 pi + a and a give the same quaternion up to sign, -a the conjugate rotation.
  Quaternion a, b;
  EulerToQuaternion(a, 0.5f, -0.25f, 0.75f);
  EulerToQuaternion(b, 0.5f + 4 * kPi, -0.25f - 4 * kPi, 0.75f);
  ExpectSameRotation(a, b, 1e-4f);
  EXPECT_FLOAT_EQ(WrapAngle(-0.0f), 0.0f);
  EXPECT_NEAR(WrapAngle(-kPi / 2), 1.5f * kPi, 1e-6f);
  EXPECT_LT(WrapAngle(-1e-9f), kTwoPi);
  EXPECT_GE(WrapAngle(-1e-9f), 0.0f);
}

TEST(Quaternion, MatrixRoundTripsIncludingHalfTurns) {
  const Quaternion cases[] = {
      {0, 0, 0, 1},
      {1, 0, 0, 0},  // half turns: trace -1, each branch of the conversion
      {0, 1, 0, 0},
      {0, 0, 1, 0},
      {0.5f, 0.5f, 0.5f, 0.5f},
      {0.1825742f, 0.3651484f, 0.5477226f, 0.7302967f},
      {-0.7071068f, 0, 0.7071068f, 0},
  };
  for (const auto& q : cases) {
    Matrix34 m;
    QuaternionToMatrix34(m, q);
    Quaternion back;
    MatrixToQuaternion(back, m);
    ExpectSameRotation(back, q);
  }
}

TEST(Quaternion, FromToTurnsSecondOntoFirst) {
  struct Case {
    Vector3 a, b;
  };
  const Case cases[] = {
      {{1, 0, 0}, {0, 1, 0}},
      {{0, 0, 5}, {3, 0, 0}},  // lengths do not matter
      {{1, 2, 3}, {-2, 0.5f, 1}},
      {{1, 0, 0}, {1, 1e-4f, 0}},   // nearly parallel
      {{1, 0, 0}, {-1, 0.1f, 0}},   // nearly opposite, still a true rotation
  };
  for (const auto& c : cases) {
    Quaternion q;
    QuaternionFromTo(q, c.a, c.b);
    Vector3 b = c.b, a = c.a;
    NormalizeVector3(a);
    NormalizeVector3(b);
    RotateByQuaternion(b, q);
    ExpectNear(b, a, 1e-4f);
  }
}

TEST(Quaternion, FromToOppositeOrDegenerateGivesIdentityWithoutNaN) {
  struct Case {
    Vector3 a, b;
  };
  // Opposite pairs whose dot product rounds to -1 or just below it.
  const Case cases[] = {
      {{1, 0, 0}, {-1, 0, 0}},
      {{0.1f, 0.2f, 0.3f}, {-0.1f, -0.2f, -0.3f}},
      {{0.3333333f, 0.6666667f, 0.6666666f}, {-0.3333333f, -0.6666667f, -0.6666666f}},
      {{1e-3f, 7.0f, -3.0f}, {-1e-3f, -7.0f, 3.0f}},
      {{0, 0, 0}, {1, 0, 0}},  // zero-length direction
      {{1, 0, 0}, {0, 0, 0}},
  };
  for (const auto& c : cases) {
    Quaternion q{9, 9, 9, 9};
    QuaternionFromTo(q, c.a, c.b);
    EXPECT_FALSE(std::isnan(q.x) || std::isnan(q.y) || std::isnan(q.z) || std::isnan(q.w));
    EXPECT_EQ(q.x, 0.0f);
    EXPECT_EQ(q.y, 0.0f);
    EXPECT_EQ(q.z, 0.0f);
    EXPECT_EQ(q.w, 1.0f);
  }
}

TEST(Quaternion, SlerpEndpointsShortestArcAndAliasing) {
  Quaternion a, b;
  EulerToQuaternion(a, 0, 0, 0);
  EulerToQuaternion(b, 0, 0, 2.0f);  // wide angle: the sine weights
  Quaternion out;
  QuaternionSlerp(out, a, b, 0.0f);
  ExpectSameRotation(out, a);
  QuaternionSlerp(out, a, b, 1.0f);
  ExpectSameRotation(out, b);
  QuaternionSlerp(out, a, b, 0.5f);
  Quaternion mid;
  EulerToQuaternion(mid, 0, 0, 1.0f);
  ExpectSameRotation(out, mid);

  // The negated end is the same rotation: the shortest arc passes the same middle.
  const Quaternion nb{-b.x, -b.y, -b.z, -b.w};
  QuaternionSlerp(out, a, nb, 0.5f);
  ExpectSameRotation(out, mid);

  // Close ends blend linearly (not normalised); out may be a.
  Quaternion c;
  EulerToQuaternion(c, 0, 0, 0.1f);
  Quaternion in_place = a;
  QuaternionSlerp(in_place, in_place, c, 0.5f);
  EXPECT_NEAR(in_place.w, 0.5f * (a.w + c.w), 1e-6f);
  EXPECT_NEAR(in_place.z, 0.5f * (a.z + c.z), 1e-6f);
}

TEST(Quaternion, InverseUndoesRotation) {
  Quaternion q;
  EulerToQuaternion(q, 0.7f, -0.2f, 1.9f);
  const Quaternion scaled{q.x * 2, q.y * 2, q.z * 2, q.w * 2};
  for (const auto& r : {q, scaled}) {
    Quaternion inv;
    QuaternionInverse(inv, r);
    const Quaternion p = Multiply(r, inv);
    EXPECT_NEAR(p.x, 0, kEps);
    EXPECT_NEAR(p.y, 0, kEps);
    EXPECT_NEAR(p.z, 0, kEps);
    EXPECT_NEAR(p.w, 1, kEps);
  }
  Quaternion zero{0, 0, 0, 0}, out;
  QuaternionInverse(out, zero);
  EXPECT_EQ(out.w, 0.0f);
  // Aliased output.
  Quaternion self = q;
  QuaternionInverse(self, self);
  EXPECT_FLOAT_EQ(self.x, -q.x);
}

TEST(Quaternion, RotateToMatchesInPlace) {
  Quaternion q;
  EulerToQuaternion(q, 0.1f, 0.2f, 0.3f);
  const Vector3 v{1, 2, 3};
  Vector3 out, in_place = v;
  RotateByQuaternionTo(out, q, v);
  RotateByQuaternion(in_place, q);
  ExpectNear(out, in_place, 0);
  EXPECT_NEAR(Dot(out, out), Dot(v, v), 1e-4f);  // rotation keeps length
}

}  // namespace
}  // namespace qor::math
