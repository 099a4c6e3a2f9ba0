#include "runtime/math/quaternion.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "runtime/math/matrix_ops.h"
#include "runtime/math/vector_ops.h"

namespace qor::math {

Quaternion Multiply(const Quaternion& a, const Quaternion& b) {
  return {a.w * b.x + a.x * b.w + a.y * b.z - a.z * b.y,
          a.w * b.y - a.x * b.z + a.y * b.w + a.z * b.x,
          a.w * b.z + a.x * b.y - a.y * b.x + a.z * b.w,
          a.w * b.w - a.x * b.x - a.y * b.y - a.z * b.z};
}

float Dot(const Quaternion& a, const Quaternion& b) { return a.x * b.x + a.y * b.y + a.z * b.z + a.w * b.w; }

float WrapAngle(float angle) {
  float r = std::fmod(angle, kTwoPi);
  if (r < 0.0f) r += kTwoPi;
  // fmod of a tiny negative angle plus 2 pi can round up to 2 pi itself.
  return r >= kTwoPi ? 0.0f : r;
}

void QuaternionToMatrix34(Matrix34& out, const Quaternion& q) {
  const float x = q.x, y = q.y, z = q.z, w = q.w;
  out.m[0][0] = 1 - 2 * (y * y + z * z);
  out.m[0][1] = 2 * (x * y - w * z);
  out.m[0][2] = 2 * (x * z + w * y);
  out.m[1][0] = 2 * (x * y + w * z);
  out.m[1][1] = 1 - 2 * (x * x + z * z);
  out.m[1][2] = 2 * (y * z - w * x);
  out.m[2][0] = 2 * (x * z - w * y);
  out.m[2][1] = 2 * (y * z + w * x);
  out.m[2][2] = 1 - 2 * (x * x + y * y);
  out.m[0][3] = out.m[1][3] = out.m[2][3] = 0.0f;
}

void QuaternionToMatrix3x3(float out[9], const Quaternion& q) {
  Matrix34 m;
  QuaternionToMatrix34(m, q);
  for (int r = 0; r < 3; ++r) {
    for (int c = 0; c < 3; ++c) out[r * 3 + c] = m.m[r][c];
  }
}

void MatrixToQuaternion(Quaternion& out, const Matrix34& matrix) {
  const auto& m = matrix.m;
  const float trace = m[0][0] + m[1][1] + m[2][2];
  // Divide by the largest of the four candidates for accuracy.
  if (trace > 0.0f) {
    const float s = std::sqrt(trace + 1.0f) * 2.0f;  // 4w
    out = {(m[2][1] - m[1][2]) / s, (m[0][2] - m[2][0]) / s, (m[1][0] - m[0][1]) / s, 0.25f * s};
  } else if (m[0][0] > m[1][1] && m[0][0] > m[2][2]) {
    const float s = std::sqrt(1.0f + m[0][0] - m[1][1] - m[2][2]) * 2.0f;  // 4x
    out = {0.25f * s, (m[0][1] + m[1][0]) / s, (m[0][2] + m[2][0]) / s, (m[2][1] - m[1][2]) / s};
  } else if (m[1][1] > m[2][2]) {
    const float s = std::sqrt(1.0f + m[1][1] - m[0][0] - m[2][2]) * 2.0f;  // 4y
    out = {(m[0][1] + m[1][0]) / s, 0.25f * s, (m[1][2] + m[2][1]) / s, (m[0][2] - m[2][0]) / s};
  } else {
    const float s = std::sqrt(1.0f + m[2][2] - m[0][0] - m[1][1]) * 2.0f;  // 4z
    out = {(m[0][2] + m[2][0]) / s, (m[1][2] + m[2][1]) / s, 0.25f * s, (m[1][0] - m[0][1]) / s};
  }
}

void EulerToQuaternion(Quaternion& out, float pitch, float yaw, float roll) {
  const float hx = WrapAngle(pitch * 0.5f);
  const float hy = WrapAngle(yaw * 0.5f);
  const float hz = WrapAngle(roll * 0.5f);
  const Quaternion qx{std::sin(hx), 0, 0, std::cos(hx)};
  const Quaternion qy{0, std::sin(hy), 0, std::cos(hy)};
  const Quaternion qz{0, 0, std::sin(hz), std::cos(hz)};
  out = Multiply(qz, Multiply(qy, qx));
}

void QuaternionToEuler(const Quaternion& q, Vector3& angles) {
  Matrix34 m;
  QuaternionToMatrix34(m, q);
  angles = MatrixToEuler(m);
}

void QuaternionFromTo(Quaternion& out, Vector3 a, Vector3 b) {
  if (!NormalizeVector3(a) || !NormalizeVector3(b)) {
    out = kIdentityQuaternion;
    return;
  }
  const Vector3 c = Cross(b, a);
  // For opposite directions rounding leaves 1 + a.b a few units of the last place away
  // from 0, on either side: below 0 the root would be NaN, above it the cross product is
  // rounding noise and the quaternion would not be a rotation. Both count as opposite.
  const float one_plus_dot = 1.0f + Dot(a, b);
  if (one_plus_dot <= 4.0f * std::numeric_limits<float>::epsilon()) {
    out = kIdentityQuaternion;
    return;
  }
  const float s = std::sqrt(2.0f * one_plus_dot);
  out = {c.x / s, c.y / s, c.z / s, s * 0.5f};
}

void RotateByQuaternionTo(Vector3& out, const Quaternion& q, Vector3 v) {
  const Vector3 qv{q.x, q.y, q.z};
  const Vector3 tv = v * q.w + Cross(qv, v);
  const Quaternion t{tv.x, tv.y, tv.z, -Dot(qv, v)};
  const Quaternion r = Multiply(t, Quaternion{-q.x, -q.y, -q.z, q.w});
  out = {r.x, r.y, r.z};
}

void RotateByQuaternion(Vector3& v, const Quaternion& q) { RotateByQuaternionTo(v, q, v); }

void QuaternionSlerp(Quaternion& out, const Quaternion& a, const Quaternion& b, float t) {
  float c = Dot(a, b);
  float sign = 1.0f;
  if (c < 0.0f) {
    c = -c;
    sign = -1.0f;
  }
  c = std::min(c, 1.0f);
  float wa = 1.0f - t;
  float wb = t;
  if (c < 0.95f) {
    const float theta = std::acos(c);
    const float sin_theta = std::sin(theta);
    wa = std::sin((1.0f - t) * theta) / sin_theta;
    wb = std::sin(t * theta) / sin_theta;
  }
  wb *= sign;
  out = {wa * a.x + wb * b.x, wa * a.y + wb * b.y, wa * a.z + wb * b.z, wa * a.w + wb * b.w};
}

void QuaternionInverse(Quaternion& out, const Quaternion& in) {
  const float n = Dot(in, in);
  if (n == 0.0f) {
    out = in;
    return;
  }
  const float s = 1.0f / n;
  out = {-in.x * s, -in.y * s, -in.z * s, in.w * s};
}

bool Quaternion::IsIdentity(const Quaternion& q, float eps) {
  return std::fabs(q.x) <= eps && std::fabs(q.y) <= eps && std::fabs(q.z) <= eps && std::fabs(q.w - 1.0f) <= eps;
}

}  // namespace qor::math
