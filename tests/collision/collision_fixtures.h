#pragma once
// Matrices and helpers shared by the collision tests.
#include <cmath>
#include <random>

#include "runtime/math/math_types.h"
#include "runtime/math/matrix_ops.h"
#include "runtime/math/quaternion.h"

namespace collision_test {

using qor::math::Matrix34;
using qor::math::Quaternion;

inline Quaternion AxisAngle(float x, float y, float z, float angle) {
  const float len = std::sqrt(x * x + y * y + z * z);
  const float s = std::sin(angle * 0.5f) / len;
  return {x * s, y * s, z * s, std::cos(angle * 0.5f)};
}

// T x R x S: scale first, then the rotation, then the translation.
inline Matrix34 MakeMatrix(const float t[3], const Quaternion& q = qor::math::kIdentityQuaternion,
                           const float s[3] = nullptr) {
  Matrix34 m;
  qor::math::QuaternionToMatrix34(m, q);
  for (int r = 0; r < 3; ++r) {
    for (int c = 0; c < 3; ++c) m.m[r][c] *= s != nullptr ? s[c] : 1.0f;
    m.m[r][3] = t[r];
  }
  return m;
}

inline Matrix34 At(float x, float y, float z) {
  const float t[3] = {x, y, z};
  return MakeMatrix(t);
}

inline Quaternion RandomRotation(std::mt19937& rng) {
  std::normal_distribution<float> n(0.0f, 1.0f);
  Quaternion q{n(rng), n(rng), n(rng), n(rng)};
  const float len = std::sqrt(q.x * q.x + q.y * q.y + q.z * q.z + q.w * q.w);
  return {q.x / len, q.y / len, q.z / len, q.w / len};
}

}  // namespace collision_test
