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
};

// Plane n . p + d = 0.
struct Plane {
  float nx, ny, nz, d;
};

struct Matrix34 {
  float m[3][4];
};

struct Matrix44 {
  float m[4][4];
};

inline constexpr float kPi = 3.14159265358979323846f;
inline constexpr float kTwoPi = 6.28318530717958647692f;

inline constexpr Quaternion kIdentityQuaternion{0.0f, 0.0f, 0.0f, 1.0f};

}  // namespace qor::math
