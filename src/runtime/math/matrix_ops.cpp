#include "runtime/math/matrix_ops.h"

#include <cmath>

#include "runtime/math/quaternion.h"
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

namespace {

// Column a becomes c a + s b and column b becomes c b - s a.
void RotateBasisColumns(Matrix34& m, int a, int b, float angle) {
  const float c = std::cos(angle);
  const float s = std::sin(angle);
  for (int i = 0; i < 3; ++i) {
    const float va = m.m[i][a];
    const float vb = m.m[i][b];
    m.m[i][a] = c * va + s * vb;
    m.m[i][b] = c * vb - s * va;
  }
}

}  // namespace

void RotateBasisAboutLocalX(Matrix34& m, float angle) { RotateBasisColumns(m, 1, 2, angle); }
void RotateBasisAboutLocalY(Matrix34& m, float angle) { RotateBasisColumns(m, 2, 0, angle); }
void RotateBasisAboutLocalZ(Matrix34& m, float angle) { RotateBasisColumns(m, 0, 1, angle); }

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

namespace qor::math {

void MakePerspectiveMatrixReversedZ(Matrix44& out, float fov, float aspect, float near_z, float far_z) {
  const float y = 1.0f / std::tan(fov * 0.5f);
  out = Matrix44{};
  out.m[0][0] = y / aspect;
  out.m[1][1] = y;
  out.m[2][2] = near_z / (far_z - near_z);
  out.m[2][3] = near_z * far_z / (far_z - near_z);
  out.m[3][2] = -1.0f;
}

void MakeOrthographicMatrix(Matrix44& out, float left, float top, float right, float bottom, float near_z,
                            float far_z) {
  out = Matrix44{};
  out.m[0][0] = 2.0f / (right - left);
  out.m[0][3] = -(left + right) / (right - left);
  out.m[1][1] = 2.0f / (top - bottom);
  out.m[1][3] = -(top + bottom) / (top - bottom);
  out.m[2][2] = 1.0f / (near_z - far_z);
  out.m[2][3] = near_z / (near_z - far_z);
  out.m[3][3] = 1.0f;
}

void MakeViewMatrixFromEuler(Matrix34& out, Vector3 eye, Vector3 angles) {
  const float sa = std::sin(angles.x), ca = std::cos(angles.x);
  const float sb = std::sin(angles.y), cb = std::cos(angles.y);
  const float sc = std::sin(angles.z), cc = std::cos(angles.z);
  const Vector3 rows[3] = {{sb * sa * sc + cc * cb, sc * ca, cb * sa * sc - cc * sb},
                           {sb * sa * cc - sc * cb, cc * ca, cb * sa * cc + sc * sb},
                           {sb * ca, -sa, cb * ca}};
  for (int i = 0; i < 3; ++i) {
    out.m[i][0] = rows[i].x;
    out.m[i][1] = rows[i].y;
    out.m[i][2] = rows[i].z;
    out.m[i][3] = -Dot(rows[i], eye);
  }
}

void MultiplyMatrix44By34(Matrix44& out, const Matrix44& a, const Matrix34& b) {
  Matrix44 r;
  for (int i = 0; i < 4; ++i) {
    for (int j = 0; j < 4; ++j) {
      r.m[i][j] = a.m[i][0] * b.m[0][j] + a.m[i][1] * b.m[1][j] + a.m[i][2] * b.m[2][j];
    }
    r.m[i][3] += a.m[i][3];
  }
  out = r;
}

void Matrix34::FromRotationTranslation(Matrix34& out, const Quaternion& q, const Vector3& t) {
  QuaternionToMatrix34(out, q);
  out.m[0][3] = t.x;
  out.m[1][3] = t.y;
  out.m[2][3] = t.z;
}

float Matrix34::MaxAxisScale(const Matrix34& m) {
  float best = 0.0f;
  for (int c = 0; c < 3; ++c) {
    const float sq = m.m[0][c] * m.m[0][c] + m.m[1][c] * m.m[1][c] + m.m[2][c] * m.m[2][c];
    if (sq > best) best = sq;
  }
  return std::sqrt(best);
}

void Matrix34::Multiply(Matrix34& a, const Matrix34& b) {
  Matrix34 r = a;
  for (int i = 0; i < 3; ++i) {
    for (int j = 0; j < 3; ++j) r.m[i][j] = a.m[i][0] * b.m[0][j] + a.m[i][1] * b.m[1][j] + a.m[i][2] * b.m[2][j];
  }
  a = r;
}

namespace {
Vector3 Column(const Matrix34& m, int c) { return {m.m[0][c], m.m[1][c], m.m[2][c]}; }
void SetColumn(Matrix34& m, int c, Vector3 v) {
  m.m[0][c] = v.x;
  m.m[1][c] = v.y;
  m.m[2][c] = v.z;
}
}  // namespace

void Matrix34::Orthonormalize(Matrix34& out, const Matrix34& in) {
  Vector3 z = Column(in, 2);
  Vector3 x = Column(in, 0);
  NormalizeVector3(z);
  NormalizeVector3(x);
  Vector3 y = Cross(z, x);
  x = Cross(y, z);
  NormalizeVector3(x);
  NormalizeVector3(y);
  const Vector3 t = Column(in, 3);
  SetColumn(out, 0, x);
  SetColumn(out, 1, y);
  SetColumn(out, 2, z);
  SetColumn(out, 3, t);
}

void Matrix34::RotateVector(Vector3& v, const Matrix34& m) {
  const Vector3 q = v;
  v.x = m.m[0][0] * q.x + m.m[0][1] * q.y + m.m[0][2] * q.z;
  v.y = m.m[1][0] * q.x + m.m[1][1] * q.y + m.m[1][2] * q.z;
  v.z = m.m[2][0] * q.x + m.m[2][1] * q.y + m.m[2][2] * q.z;
}

void EulerToMatrix34(Matrix34& out, const Vector3& a, const Vector3& t) {
  const float sx = std::sin(a.x), cx = std::cos(a.x);
  const float sy = std::sin(a.y), cy = std::cos(a.y);
  const float sz = std::sin(a.z), cz = std::cos(a.z);
  out.m[0][0] = cz * cy;
  out.m[0][1] = cz * sx * sy - sz * cx;
  out.m[0][2] = cz * cx * sy + sz * sx;
  out.m[0][3] = t.x;
  out.m[1][0] = sz * cy;
  out.m[1][1] = sz * sx * sy + cz * cx;
  out.m[1][2] = sz * cx * sy - cz * sx;
  out.m[1][3] = t.y;
  out.m[2][0] = -sy;
  out.m[2][1] = cy * sx;
  out.m[2][2] = cy * cx;
  out.m[2][3] = t.z;
}

}  // namespace qor::math
