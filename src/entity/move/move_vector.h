#pragma once
// Small 3-vector helpers over float[3] shared by the move and its parts.
#include <cmath>

namespace core::move_vector {

inline float Dot(const float a[3], const float b[3]) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }
inline float Length(const float a[3]) { return std::sqrt(Dot(a, a)); }
inline float HorizontalLength(const float a[3]) { return std::sqrt(a[0] * a[0] + a[2] * a[2]); }
inline void Set(float out[3], float x, float y, float z) {
  out[0] = x;
  out[1] = y;
  out[2] = z;
}
inline void Copy(float out[3], const float a[3]) { Set(out, a[0], a[1], a[2]); }
// out = a + b s
// Written out per component (here and below) so that the compiler keeps small local
// vectors in registers instead of storing and reloading them.
inline void AddScaled(float out[3], const float a[3], const float b[3], float s) {
  out[0] = a[0] + b[0] * s;
  out[1] = a[1] + b[1] * s;
  out[2] = a[2] + b[2] * s;
}
// out = R v and out = R^T v for a row-major 3 x 3 R (out must not alias v).
inline void Sub(float out[3], const float a[3], const float b[3]) { Set(out, a[0] - b[0], a[1] - b[1], a[2] - b[2]); }
inline float Distance2(const float a[3], const float b[3]) {
  const float d[3] = {a[0] - b[0], a[1] - b[1], a[2] - b[2]};
  return Dot(d, d);
}
inline bool NearZero(const float a[3], float epsilon) {
  return std::fabs(a[0]) <= epsilon && std::fabs(a[1]) <= epsilon && std::fabs(a[2]) <= epsilon;
}
// Scales v to unit length in place; answers the old length (v unchanged when 0).
inline float Normalize(float v[3]) {
  const float l = Length(v);
  if (l > 0.0f) {
    v[0] /= l;
    v[1] /= l;
    v[2] /= l;
  }
  return l;
}
inline void Rotate(float out[3], const float r[9], const float v[3]) {
  const float x = v[0], y = v[1], z = v[2];
  out[0] = r[0] * x + r[1] * y + r[2] * z;
  out[1] = r[3] * x + r[4] * y + r[5] * z;
  out[2] = r[6] * x + r[7] * y + r[8] * z;
}
inline void RotateInverse(float out[3], const float r[9], const float v[3]) {
  const float x = v[0], y = v[1], z = v[2];
  out[0] = r[0] * x + r[3] * y + r[6] * z;
  out[1] = r[1] * x + r[4] * y + r[7] * z;
  out[2] = r[2] * x + r[5] * y + r[8] * z;
}

}  // namespace core::move_vector
