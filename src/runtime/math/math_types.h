#pragma once
// Plain math records. Quaternions are (x, y, z, w) with w the scalar part. A Matrix34 is a
// 3 x 4 row-major affine matrix: columns 0-2 rotation and scale, column 3 translation, an
// implied last row (0, 0, 0, 1); a point p maps to (row_i . (p, 1)). A Matrix44 is row-major
// and multiplies column vectors.

namespace qor::math {

struct Vector3 {
  float x, y, z;
};

struct Quaternion {
  float x, y, z, w;

  // |x|, |y|, |z| and |w - 1| all within eps.
  static bool IsIdentity(const Quaternion& q, float eps);
};

// Plane n . p + d = 0.
struct Plane {
  float nx, ny, nz, d;
};

struct Matrix34 {
  float m[3][4];

  // Rotation matrix of q with translation t.
  static void FromRotationTranslation(Matrix34& out, const Quaternion& q, const Vector3& t);
  // Square root of the largest squared length of the three axis columns.
  static float MaxAxisScale(const Matrix34& m);
  // a = a x b over the 3 x 3 parts only: a's translation stays, b's is not used.
  static void Multiply(Matrix34& a, const Matrix34& b);
  // Unit axes of `in` with Z kept in direction: Z and X normalised, Y = Z x X, X = Y x Z,
  // X and Y normalised again (zero-length axes stay as they are); translation copied.
  static void Orthonormalize(Matrix34& out, const Matrix34& in);
  // v = m3 v, the 3 x 3 part only.
  static void RotateVector(Vector3& v, const Matrix34& m);
};

struct Matrix44 {
  float m[4][4];
};

inline constexpr float kPi = 3.14159265358979323846f;
inline constexpr float kTwoPi = 6.28318530717958647692f;

inline constexpr Quaternion kIdentityQuaternion{0.0f, 0.0f, 0.0f, 1.0f};

}  // namespace qor::math
