#pragma once
// Small vector helpers shared by the pair tests and the kernels.
#include <algorithm>
#include <cmath>

#include "collision/collision_records.h"
#include "runtime/math/math_types.h"
#include "runtime/math/vector_ops.h"

namespace zk::geometry {

using qor::math::Matrix34;
using qor::math::Vector3;

inline Vector3 Load(const float v[3]) { return {v[0], v[1], v[2]}; }
inline void Store(float out[3], Vector3 v) {
  out[0] = v.x;
  out[1] = v.y;
  out[2] = v.z;
}
inline float LengthSquared(Vector3 v) { return qor::math::Dot(v, v); }
inline Vector3 Column(const Matrix34& m, int c) { return {m.m[0][c], m.m[1][c], m.m[2][c]}; }
inline Vector3 Translation(const Matrix34& m) { return Column(m, 3); }
// m's 3x3 part times v.
inline Vector3 Rotate(const Matrix34& m, Vector3 v) {
  return {m.m[0][0] * v.x + m.m[0][1] * v.y + m.m[0][2] * v.z, m.m[1][0] * v.x + m.m[1][1] * v.y + m.m[1][2] * v.z,
          m.m[2][0] * v.x + m.m[2][1] * v.y + m.m[2][2] * v.z};
}
// The transpose of m's 3x3 part times v (the inverse of a rotation).
inline Vector3 RotateInverse(const Matrix34& m, Vector3 v) {
  return {m.m[0][0] * v.x + m.m[1][0] * v.y + m.m[2][0] * v.z, m.m[0][1] * v.x + m.m[1][1] * v.y + m.m[2][1] * v.z,
          m.m[0][2] * v.x + m.m[1][2] * v.y + m.m[2][2] * v.z};
}
inline bool IsNearZero(Vector3 v) {
  return std::fabs(v.x) <= kCollisionZero && std::fabs(v.y) <= kCollisionZero && std::fabs(v.z) <= kCollisionZero;
}
// Branch-free: the clamped values of random poses defeat branch prediction.
inline float Clamp(float v, float lo, float hi) { return std::min(std::max(v, lo), hi); }

}  // namespace zk::geometry

namespace zk::geometry {

// The rigid frame of a matrix (x and z axes normalised, y = z x x, x = y x z, both
// normalised again; a zero axis stays) with the lengths of the matrix's own axes.
struct Frame {
  Matrix34 rigid;
  float scale[3];
};

inline bool NormalizeInPlace(Vector3& v) {
  const float sq = LengthSquared(v);
  if (sq == 0.0f) return false;
  v = v * (1.0f / std::sqrt(sq));
  return true;
}

inline void MakeFrame(const Matrix34& m, Frame& out) {
  Vector3 z = Column(m, 2);
  Vector3 x = Column(m, 0);
  out.scale[0] = std::sqrt(LengthSquared(x));
  out.scale[1] = std::sqrt(LengthSquared(Column(m, 1)));
  out.scale[2] = std::sqrt(LengthSquared(z));
  NormalizeInPlace(z);
  NormalizeInPlace(x);
  Vector3 y = qor::math::Cross(z, x);
  x = qor::math::Cross(y, z);
  NormalizeInPlace(x);
  NormalizeInPlace(y);
  const Vector3 axes[3] = {x, y, z};
  for (int c = 0; c < 3; ++c) {
    out.rigid.m[0][c] = axes[c].x;
    out.rigid.m[1][c] = axes[c].y;
    out.rigid.m[2][c] = axes[c].z;
  }
  for (int r = 0; r < 3; ++r) out.rigid.m[r][3] = m.m[r][3];
}

inline float MaxScale(const Frame& f) { return std::max(f.scale[0], std::max(f.scale[1], f.scale[2])); }

}  // namespace zk::geometry
