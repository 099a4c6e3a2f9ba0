#include "runtime/math/matrix_ops.h"

#include <cmath>

#include "runtime/math/vector_ops.h"

namespace qor::math {

Matrix34 IdentityMatrix34() { return {{{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}}}; }

void MultiplyAffine34(Matrix34& out, const Matrix34& a, const Matrix34& b) {
  Matrix34 r;
  for (int i = 0; i < 3; ++i) {
    for (int j = 0; j < 4; ++j) {
      r.m[i][j] = a.m[i][0] * b.m[0][j] + a.m[i][1] * b.m[1][j] + a.m[i][2] * b.m[2][j];
    }
    r.m[i][3] += a.m[i][3];
  }
  out = r;
}

void MultiplyMatrix34(Matrix34& a, const Matrix34& b) { MultiplyAffine34(a, a, b); }

bool InvertAffineMatrix34(Matrix34& out, const Matrix34& in) {
  const auto& m = in.m;
  const float c00 = m[1][1] * m[2][2] - m[1][2] * m[2][1];
  const float c01 = m[1][2] * m[2][0] - m[1][0] * m[2][2];
  const float c02 = m[1][0] * m[2][1] - m[1][1] * m[2][0];
  const float det = m[0][0] * c00 + m[0][1] * c01 + m[0][2] * c02;
  if (det == 0.0f) return false;
  const float s = 1.0f / det;
  Matrix34 r;
  r.m[0][0] = c00 * s;
  r.m[1][0] = c01 * s;
  r.m[2][0] = c02 * s;
  r.m[0][1] = (m[0][2] * m[2][1] - m[0][1] * m[2][2]) * s;
  r.m[1][1] = (m[0][0] * m[2][2] - m[0][2] * m[2][0]) * s;
  r.m[2][1] = (m[0][1] * m[2][0] - m[0][0] * m[2][1]) * s;
  r.m[0][2] = (m[0][1] * m[1][2] - m[0][2] * m[1][1]) * s;
  r.m[1][2] = (m[0][2] * m[1][0] - m[0][0] * m[1][2]) * s;
  r.m[2][2] = (m[0][0] * m[1][1] - m[0][1] * m[1][0]) * s;
  for (int i = 0; i < 3; ++i) {
    r.m[i][3] = -(r.m[i][0] * m[0][3] + r.m[i][1] * m[1][3] + r.m[i][2] * m[2][3]);
  }
  out = r;
  return true;
}

void TransformPoint34InPlace(Vector3& p, const Matrix34& m) {
  const Vector3 q = p;
  p.x = m.m[0][0] * q.x + m.m[0][1] * q.y + m.m[0][2] * q.z + m.m[0][3];
  p.y = m.m[1][0] * q.x + m.m[1][1] * q.y + m.m[1][2] * q.z + m.m[1][3];
  p.z = m.m[2][0] * q.x + m.m[2][1] * q.y + m.m[2][2] * q.z + m.m[2][3];
}

void MakePerspectiveMatrix(Matrix44& out, float fov, float aspect, float near_z, float far_z) {
  const float y = 1.0f / std::tan(fov * 0.5f);
  out = Matrix44{};
  out.m[0][0] = y / aspect;
  out.m[1][1] = y;
  out.m[2][2] = far_z / (near_z - far_z);
  out.m[2][3] = near_z * far_z / (near_z - far_z);
  out.m[3][2] = -1.0f;
}

void MakeLookAtMatrix(Matrix34& out, Vector3 eye, Vector3 up, Vector3 target) {
  Vector3 z = eye - target;
  NormalizeVector3(z);
  Vector3 x = Cross(up, z);
  NormalizeVector3(x);
  const Vector3 y = Cross(z, x);
  const Vector3 rows[3] = {x, y, z};
  for (int i = 0; i < 3; ++i) {
    out.m[i][0] = rows[i].x;
    out.m[i][1] = rows[i].y;
    out.m[i][2] = rows[i].z;
    out.m[i][3] = -Dot(rows[i], eye);
  }
}

Vector3 MatrixToEuler(const Matrix34& m) {
  const float s = std::sqrt(m.m[0][0] * m.m[0][0] + m.m[1][0] * m.m[1][0]);
  if (s > 1.9073486e-6f) {
    return {std::atan2(m.m[2][1], m.m[2][2]), std::atan2(-m.m[2][0], s), std::atan2(m.m[1][0], m.m[0][0])};
  }
  return {std::atan2(-m.m[1][2], m.m[1][1]), std::atan2(-m.m[2][0], s), 0.0f};
}

}  // namespace qor::math
